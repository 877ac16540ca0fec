#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "GameMainTestSupport.h"
#include "kivo/application/core/BackgroundTask.h"
#include "nn/os/SteppedClock.h"
#include "ov/threading/KestoThreadManager.h"

using namespace Kivo::Application;

namespace {

std::atomic<bool> g_release{false};
std::atomic<int> g_runs{0};

void BlockingJob(void* argument) {
    EXPECT_EQ(argument, nullptr);
    while (!g_release.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    g_runs.fetch_add(1);
}

void QuickJob(void*) {
    g_runs.fetch_add(1);
}

class BackgroundTaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        gamemain_test::EnsureMemoryAreas();
        ASSERT_TRUE(CreateBackgroundTaskSlots());
        g_release = false;
        g_runs = 0;
    }
    void TearDown() override {
        g_release = true;
        ShutdownBackgroundTaskSlots();
    }
    gamemain_test::RecordingAllocator recorder;
    Ov::Threading::Kesto::KestoThreadManager threads;
};

TEST_F(BackgroundTaskTest, SlotsAreNamedAndStartIdle) {
    for (int i = 0; i < BackgroundTaskSlots::SlotCount; ++i) {
        const BackgroundTaskSlots::Slot& s = g_backgroundTaskSlots->slots[i];
        ASSERT_TRUE(s.thread);
        EXPECT_EQ(std::string(s.thread->name.c_str()), "bg thread" + std::to_string(i));
        EXPECT_EQ(std::string(s.semaphore->name.c_str()), "bg sema" + std::to_string(i));
        EXPECT_EQ(std::string(s.lock->name.c_str()), "bg func access" + std::to_string(i));
        EXPECT_TRUE(IsBackgroundTaskDone(i));
    }
    EXPECT_EQ(std::string(g_backgroundTaskSlots->mainSemaphore->name.c_str()), "main sema");
    EXPECT_TRUE(IsBackgroundTaskDone(-1));
    EXPECT_TRUE(IsBackgroundTaskDone(3));
    EXPECT_FALSE(StartBackgroundTask(3, QuickJob));
}

TEST_F(BackgroundTaskTest, APostReadsBusyUntilItsFunctionReturnsAndJoinWaits) {
    ASSERT_TRUE(StartBackgroundTask(1, BlockingJob));
    for (int i = 0; i < 20; ++i) {
        EXPECT_FALSE(IsBackgroundTaskDone(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(IsBackgroundTaskDone(0));
    // A second post to a busy slot would be lost: refused.
    EXPECT_FALSE(StartBackgroundTask(1, QuickJob));
    g_release = true;
    JoinBackgroundTask(1);
    EXPECT_TRUE(IsBackgroundTaskDone(1));
    EXPECT_EQ(g_runs.load(), 1);
    // The slot can be posted again, and every slot runs its own job.
    for (int i = 0; i < BackgroundTaskSlots::SlotCount; ++i)
        ASSERT_TRUE(StartBackgroundTask(i, QuickJob));
    for (int i = 0; i < BackgroundTaskSlots::SlotCount; ++i)
        JoinBackgroundTask(i);
    EXPECT_EQ(g_runs.load(), 4);
}

// The stepped clock is the whole process's: the check runs in a child of its own (re-run, so
// that the slots' threads exist there).
TEST_F(BackgroundTaskTest, OnTheSteppedClockAJobIsSeenDoneFromTheStepAfterItsPostOn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [] {
        nn::os::host::EnableSteppedClock(1000000000LL);
        bool ok = StartBackgroundTask(1, QuickJob);
        JoinBackgroundTask(1);
        // Finished, and no longer waited for, but the step it was posted in does not see it.
        ok = ok && g_runs.load() == 1 && !IsBackgroundTaskRunning(1) && !IsBackgroundTaskDone(1);
        ok = ok && IsBackgroundTaskDone(0); // a slot never posted
        nn::os::host::AdvanceSteppedClock();
        ok = ok && IsBackgroundTaskDone(1);
        std::exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

TEST_F(BackgroundTaskTest, ABodyWithNothingPostedEndsAndLeavesTheSlotDone) {
    const int slot = 2;
    g_backgroundTaskSlots->slots[slot].semaphore->Release();
    EXPECT_EQ(BackgroundTaskBody(sizeof slot, &slot), 0);
    EXPECT_TRUE(IsBackgroundTaskDone(slot));
    EXPECT_EQ(BackgroundTaskBody(0, &slot), 0); // too short an argument: nothing touched
    EXPECT_EQ(BackgroundTaskBody(sizeof slot, nullptr), 0);
}

TEST_F(BackgroundTaskTest, ShutdownJoinsARunningJobAndFreesTheRecord) {
    ASSERT_TRUE(StartBackgroundTask(0, BlockingJob));
    std::thread releaser([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        g_release = true;
    });
    ShutdownBackgroundTaskSlots();
    releaser.join();
    EXPECT_EQ(g_runs.load(), 1);
    EXPECT_EQ(g_backgroundTaskSlots, nullptr);
    EXPECT_EQ(recorder.liveBlocks, 0u);
}

} // namespace
