#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "GameMainTestSupport.h"
#include "common/WorkInFlight.h"
#include "kivo/application/core/BackgroundTask.h"
#include "kivo/application/save/Activity.h"
#include "kivo/platform/HudMessage.h"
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
        ASSERT_TRUE(CreateBackgroundTasks());
        g_release = false;
        g_runs = 0;
    }
    void TearDown() override {
        g_release = true;
        DestroyBackgroundTasks();
    }
    gamemain_test::RecordingAllocator recorder;
    Ov::Threading::Kesto::KestoThreadManager threads;
};

TEST_F(BackgroundTaskTest, SlotsAreNamedAndStartIdle) {
    const BackgroundTaskSlots& r = *g_backgroundTaskSlots;
    EXPECT_EQ(r.setUpWord, 2u);
    for (int i = 0; i < BackgroundTaskSlots::SlotCount; ++i) {
        ASSERT_TRUE(r.threads[i]);
        EXPECT_EQ(std::string(r.threads[i]->name.c_str()), "bg thread " + std::to_string(i));
        EXPECT_EQ(r.threads[i]->priority, 35);
        EXPECT_EQ(r.threads[i]->stackSize, BackgroundTaskStackSizes[i]);
        EXPECT_FALSE(r.threads[i]->IsStarted()) << "created, not started";
        EXPECT_EQ(std::string(r.semaphores[i]->name.c_str()), "bg sema " + std::to_string(i));
        EXPECT_EQ(std::string(r.jobLocks[i]->name.c_str()), "bg func access " + std::to_string(i));
        EXPECT_TRUE(IsBackgroundTaskDone(i));
    }
    EXPECT_GE(BackgroundTaskStackSizes[1], 256 * 1024) << "the map loader's slot";
    EXPECT_EQ(std::string(r.mainSemaphore->name.c_str()), "main sema");
    EXPECT_TRUE(IsBackgroundTaskDone(-1));
    EXPECT_TRUE(IsBackgroundTaskDone(3));
    EXPECT_FALSE(PostBackgroundTask(3, QuickJob));
}

TEST(SyncObjectNames, NumberedOrPlainAndCutToTheField) {
    SemaphoreDesc desc;
    InitSyncObjectDesc(desc);
    EXPECT_EQ(desc.name[0], '\0');
    EXPECT_EQ(desc.initialCount, 1);
    EXPECT_EQ(desc.maxCount, 1);
    const struct {
        const char* name;
        bool numbered;
        int number;
        const char* want;
    } cases[] = {
        {"bg thread", true, 2, "bg thread 2"},
        {"bg thread", false, 2, "bg thread"},
        {"a name much longer than the field holds", false, 0, "a name much longer than the fiel"},
    };
    for (const auto& c : cases) {
        SetSyncObjectName(desc, c.name, c.numbered, c.number);
        EXPECT_EQ(std::string(desc.name), std::string(c.want).substr(0, 31)) << c.name;
        Kivo::Framework::ThreadDesc thread;
        thread.Init();
        SetSyncObjectName(thread, c.name, c.numbered, c.number);
        EXPECT_STREQ(thread.name, desc.name);
    }
}

TEST_F(BackgroundTaskTest, ASlotWithoutAThreadKeepsItsJobAndANullJobClearsTheSlot) {
    // No thread: the start does nothing, so the job stays pending.
    g_backgroundTaskSlots->threads[2].reset();
    SetBackgroundTask(2, QuickJob);
    StartBackgroundTask(2);
    EXPECT_FALSE(IsBackgroundTaskDone(2));
    EXPECT_FALSE(PostBackgroundTask(2, QuickJob));
    EXPECT_EQ(g_runs.load(), 0);
    // Making the slot again fills in only what it lacks.
    const auto semaphore = g_backgroundTaskSlots->semaphores[2];
    CreateBackgroundTaskSlot(2);
    ASSERT_TRUE(g_backgroundTaskSlots->threads[2]);
    EXPECT_EQ(g_backgroundTaskSlots->semaphores[2], semaphore);
    StartBackgroundTask(2);
    JoinBackgroundTask(2);
    EXPECT_TRUE(IsBackgroundTaskDone(2));
    EXPECT_EQ(g_runs.load(), 1);
    // A null job posted and started: the run calls nothing and clears the slot.
    SetBackgroundTask(0, nullptr);
    StartBackgroundTask(0);
    JoinBackgroundTask(0);
    EXPECT_TRUE(IsBackgroundTaskDone(0));
    EXPECT_EQ(g_runs.load(), 1);
}

TEST_F(BackgroundTaskTest, AResetReleasesTheOldSlotObjectsBeforeMakingNewOnes) {
    ASSERT_TRUE(PostBackgroundTask(1, QuickJob));
    JoinBackgroundTask(1);
    std::weak_ptr<Ov::Threading::Thread> oldThread = g_backgroundTaskSlots->threads[1];
    std::weak_ptr<Ov::Threading::Semaphore> oldSemaphore = g_backgroundTaskSlots->semaphores[1];
    std::weak_ptr<Ov::Threading::Mutex> oldLock = g_backgroundTaskSlots->jobLocks[1];
    ResetBackgroundTaskSlots();
    EXPECT_TRUE(oldThread.expired());
    EXPECT_TRUE(oldSemaphore.expired());
    EXPECT_TRUE(oldLock.expired());
    ASSERT_TRUE(g_backgroundTaskSlots->threads[1]);
    ASSERT_TRUE(PostBackgroundTask(1, QuickJob));
    JoinBackgroundTask(1);
    EXPECT_EQ(g_runs.load(), 2);
}

TEST_F(BackgroundTaskTest, TheHudSemaphoreAndTheActivityRecordAreReplacedByASecondCall) {
    CreateHudMessageSemaphore();
    ASSERT_TRUE(Kivo::Platform::g_hudMessageSema);
    EXPECT_EQ(std::string(Kivo::Platform::g_hudMessageSema->name.c_str()), "HUDMessageSema");
    std::weak_ptr<Ov::Threading::Semaphore> first = Kivo::Platform::g_hudMessageSema;
    CreateHudMessageSemaphore();
    EXPECT_TRUE(first.expired());
    Kivo::Platform::g_hudMessageSema.reset();
    const u32 before = recorder.liveBlocks;
    CreateActivityMutex();
    ASSERT_NE(g_activity, nullptr);
    CreateActivityMutex();
    ASSERT_NE(g_activity, nullptr);
    EXPECT_EQ(recorder.liveBlocks, before + 1) << "the first record was freed";
    GameMainDelete(g_activity);
}

TEST_F(BackgroundTaskTest, APostReadsBusyUntilItsFunctionReturnsAndJoinWaits) {
    ASSERT_TRUE(PostBackgroundTask(1, BlockingJob));
    for (int i = 0; i < 20; ++i) {
        EXPECT_FALSE(IsBackgroundTaskDone(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(IsBackgroundTaskDone(0));
    // A second post to a busy slot would be lost: refused.
    EXPECT_FALSE(PostBackgroundTask(1, QuickJob));
    g_release = true;
    JoinBackgroundTask(1);
    EXPECT_TRUE(IsBackgroundTaskDone(1));
    EXPECT_EQ(g_runs.load(), 1);
    // The slot can be posted again, and every slot runs its own job.
    for (int i = 0; i < BackgroundTaskSlots::SlotCount; ++i)
        ASSERT_TRUE(PostBackgroundTask(i, QuickJob));
    for (int i = 0; i < BackgroundTaskSlots::SlotCount; ++i)
        JoinBackgroundTask(i);
    EXPECT_EQ(g_runs.load(), 4);
}

// The game's stepped wait sleeps on the end signal instead of polling: a job's end wakes it, and
// by then the slot reads idle.
TEST_F(BackgroundTaskTest, AJobsEndIsSignalledAfterItsSlotReadsIdle) {
    ASSERT_TRUE(PostBackgroundTask(2, BlockingJob));
    const u64 seen = common::WorkEndCount();
    EXPECT_FALSE(common::WaitForWorkEnd(seen, std::chrono::milliseconds(0)));
    EXPECT_TRUE(IsBackgroundTaskRunning(2));
    g_release = true;
    ASSERT_TRUE(common::WaitForWorkEnd(seen, std::chrono::seconds(60)));
    EXPECT_FALSE(IsBackgroundTaskRunning(2));
    JoinBackgroundTask(2);
    // Counted work signals its end too.
    const u64 before = common::WorkEndCount();
    common::BeginWorkInFlight();
    EXPECT_TRUE(common::AnyWorkInFlight());
    common::EndWorkInFlight();
    EXPECT_FALSE(common::AnyWorkInFlight());
    EXPECT_TRUE(common::WaitForWorkEnd(before, std::chrono::milliseconds(0)));
}

// The stepped clock is the whole process's: the check runs in a child of its own (re-run, so
// that the slots' threads exist there).
TEST_F(BackgroundTaskTest, OnTheSteppedClockAJobIsSeenDoneFromTheStepAfterItsPostOn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [] {
        nn::os::host::EnableSteppedClock(1000000000LL);
        bool ok = PostBackgroundTask(1, QuickJob);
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
    g_backgroundTaskSlots->semaphores[slot]->Release();
    EXPECT_EQ(BackgroundTaskMain(sizeof slot, &slot), 0);
    EXPECT_TRUE(IsBackgroundTaskDone(slot));
    EXPECT_EQ(BackgroundTaskMain(0, &slot), 0); // too short an argument: nothing touched
    EXPECT_EQ(BackgroundTaskMain(sizeof slot, nullptr), 0);
}

TEST_F(BackgroundTaskTest, ShutdownJoinsARunningJobAndFreesTheRecord) {
    ASSERT_TRUE(PostBackgroundTask(0, BlockingJob));
    std::thread releaser([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        g_release = true;
    });
    DestroyBackgroundTasks();
    releaser.join();
    EXPECT_EQ(g_runs.load(), 1);
    EXPECT_EQ(g_backgroundTaskSlots, nullptr);
    EXPECT_EQ(recorder.liveBlocks, 0u);
}

} // namespace
