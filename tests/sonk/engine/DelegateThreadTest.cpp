#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "../SonkTestSupport.h"
#include "sonk/engine/DelegateThread.h"

namespace {

using namespace std::chrono_literals;

// Jobs record their order; the gate holds the first one until the test opens it.
struct Journal {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<int> order;
    bool gateOpen = false;
    bool blockerStarted = false;
};

struct Job : sonk::DelegateJob {
    Job(Journal* j, int i, bool blocks) : journal(j), id(i), blocker(blocks) {}
    void Run() override {
        std::unique_lock<std::mutex> lock(journal->mutex);
        if (blocker) {
            journal->blockerStarted = true;
            journal->cv.notify_all();
            journal->cv.wait_for(lock, 30s, [&] { return journal->gateOpen; });
        }
        journal->order.push_back(id);
    }
    Journal* journal;
    int id;
    bool blocker;
};

// Polls with a generous limit; a loaded machine may take long, a broken one never finishes.
template <typename F> bool WaitFor(F done) {
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(SonkDelegate, HoldsFortyEightPendingJobsAndRunsThemInOrder) {
    sonk_test::ScopedEngineHeap heap;
    const std::size_t before = sonk_test::TrackingHeap::Get().LiveCount();
    i32 ticket = -1;
    Journal journal;
    Job blocker(&journal, 0, true);
    EXPECT_EQ(sonk::PostDelegateJob(&blocker, &ticket), -1); // not running yet
    EXPECT_EQ(ticket, 0);

    ASSERT_EQ(sonk::StartDelegateThread(15, 6), 0);
    EXPECT_EQ(sonk::StartDelegateThread(15, 6), 0);
    EXPECT_FALSE(sonk::IsDelegateJobPending(0));
    ASSERT_EQ(sonk::PostDelegateJob(&blocker, &ticket), 0);
    EXPECT_EQ(ticket, 1);
    {
        std::unique_lock<std::mutex> lock(journal.mutex);
        ASSERT_TRUE(journal.cv.wait_for(lock, 20s, [&] { return journal.blockerStarted; }));
    }
    EXPECT_TRUE(sonk::IsDelegateJobPending(1)); // running counts as pending

    std::vector<Job> jobs;
    jobs.reserve(50);
    for (int i = 1; i <= 50; ++i)
        jobs.emplace_back(&journal, i, false);
    std::vector<i32> tickets;
    for (int i = 0; i < 48; ++i) {
        ASSERT_EQ(sonk::PostDelegateJob(&jobs[i], &ticket), 0);
        tickets.push_back(ticket);
    }
    EXPECT_EQ(tickets.front(), 2);
    EXPECT_EQ(tickets.back(), 49);
    EXPECT_EQ(sonk::PostDelegateJob(&jobs[48], &ticket), -1);
    EXPECT_EQ(ticket, 0);
    EXPECT_TRUE(sonk::IsDelegateJobPending(49));
    EXPECT_FALSE(sonk::IsDelegateJobPending(50));

    {
        std::lock_guard<std::mutex> lock(journal.mutex);
        journal.gateOpen = true;
        journal.cv.notify_all();
    }
    ASSERT_TRUE(WaitFor([] { return !sonk::IsDelegateJobPending(49); }));
    // Past the ring's wrap the order still holds.
    ASSERT_EQ(sonk::PostDelegateJob(&jobs[48], &ticket), 0);
    ASSERT_EQ(sonk::PostDelegateJob(&jobs[49], &ticket), 0);
    EXPECT_EQ(ticket, 51);
    ASSERT_TRUE(WaitFor([&] { return !sonk::IsDelegateJobPending(ticket); }));
    {
        std::lock_guard<std::mutex> lock(journal.mutex);
        ASSERT_EQ(journal.order.size(), 51u);
        for (int i = 0; i <= 50; ++i)
            EXPECT_EQ(journal.order[i], i);
    }
    sonk::StopDelegateThread();
    EXPECT_EQ(sonk::PostDelegateJob(&jobs[0], &ticket), -1);
    EXPECT_EQ(sonk_test::TrackingHeap::Get().LiveCount(), before);
}

} // namespace
