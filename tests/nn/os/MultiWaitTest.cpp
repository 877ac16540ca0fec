#include "nn/os/MultiWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

struct Linked {
    nn::os::MultiWaitType wait;
    nn::os::EventType events[3];
    nn::os::MultiWaitHolderType holders[3];
    Linked() {
        nn::os::InitializeMultiWait(&wait);
        for (int i = 0; i < 3; ++i) {
            nn::os::InitializeEvent(&events[i], false, nn::os::EventClearMode_ManualClear);
            nn::os::InitializeMultiWaitHolder(&holders[i], &events[i]);
            nn::os::SetMultiWaitHolderUserData(&holders[i], static_cast<uintptr_t>(i + 1));
            nn::os::LinkMultiWaitHolder(&wait, &holders[i]);
        }
    }
    ~Linked() {
        for (int i = 0; i < 3; ++i) {
            nn::os::FinalizeMultiWaitHolder(&holders[i]);
            nn::os::FinalizeEvent(&events[i]);
        }
        nn::os::FinalizeMultiWait(&wait);
    }
};

TEST(MultiWaitTest, TheFirstSignalledHolderAnswersAndStaysSignalledUntilCleared) {
    Linked l;
    EXPECT_EQ(nn::os::TryWaitAny(&l.wait), nullptr);
    EXPECT_EQ(nn::os::TimedWaitAny(&l.wait, nn::TimeSpan::FromMilliSeconds(2)), nullptr) << "times out";
    nn::os::SignalEvent(&l.events[2]);
    nn::os::SignalEvent(&l.events[1]);
    nn::os::MultiWaitHolderType* h = nn::os::WaitAny(&l.wait);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(nn::os::GetMultiWaitHolderUserData(h), 2u) << "link order";
    EXPECT_EQ(nn::os::WaitAny(&l.wait), h) << "a wait does not clear";
    nn::os::ClearEvent(h->event);
    EXPECT_EQ(nn::os::GetMultiWaitHolderUserData(nn::os::WaitAny(&l.wait)), 3u);

    // An unlinked holder's event no longer answers.
    nn::os::ClearEvent(&l.events[2]);
    nn::os::UnlinkMultiWaitHolder(&l.holders[0]);
    nn::os::SignalEvent(&l.events[0]);
    EXPECT_EQ(nn::os::TryWaitAny(&l.wait), nullptr);
}

TEST(MultiWaitTest, ASignalFromAnotherThreadWakesTheWaiter) {
    Linked l;
    std::atomic<uintptr_t> seen{0};
    std::thread waiter([&] { seen = nn::os::GetMultiWaitHolderUserData(nn::os::WaitAny(&l.wait)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    nn::os::SignalEvent(&l.events[1]);
    waiter.join();
    EXPECT_EQ(seen.load(), 2u);
}

} // namespace
