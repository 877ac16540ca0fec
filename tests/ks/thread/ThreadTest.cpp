#include <gtest/gtest.h>
#include <pthread.h>
#include <atomic>
#include <cstdint>
#include <string>
#include "ks/thread/Runnable.h"
#include "ks/thread/Semaphore.h"
#include "ks/thread/Thread.h"
#include "nn/os/Thread.h"
#include "TestSupport.h"

namespace ks::thread {
namespace {

using test::TestPool;

TEST(ThreadDescTest, StackIsRoundedUpToWholePagesFromThePool) {
    struct Case {
        u32 requested;
        u64 expected;
    };
    const Case cases[] = {{0x2001, 0x3000}, {0x1000, 0x1000}, {1, 0x1000}, {0x1001, 0x2000}, {0x10000, 0x10000}};
    TestPool pool(1 << 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        const u64 freeBefore = pool->getTotalFreeSize();
        {
            Thread thread(ThreadDesc{"sized", 16, c.requested, nullptr, pool.get(), 0});
            EXPECT_EQ(thread.getStackSize(), c.expected);
            EXPECT_EQ(thread.getRequestedStackSize(), c.requested);
            ASSERT_NE(thread.getStack(), nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(thread.getStack()) % 0x1000, 0u);
            EXPECT_TRUE(pool->contains(thread.getStack()));
            EXPECT_GE(freeBefore - pool->getTotalFreeSize(), c.expected);
            EXPECT_FALSE(thread.isCreated());
        }
        // Never started: destruction does not wait and the stack goes back.
        EXPECT_EQ(pool->getTotalFreeSize(), freeBefore);
    }
}

TEST(ThreadDescTest, CoreMaskKeepsCoresZeroToTwoAndEmptyMeansAll) {
    struct Case {
        u32 requested;
        u8 expected;
    };
    const Case cases[] = {{0, 7}, {0x0E, 6}, {1, 1}, {2, 2}, {6, 6}, {7, 7}, {8, 7}, {0xFFFFFFFF, 7}, {0x11, 1}};
    TestPool pool(1 << 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        Thread thread(ThreadDesc{nullptr, 16, 0x1000, nullptr, pool.get(), c.requested});
        EXPECT_EQ(thread.getCoreMask(), c.expected);
    }
    // Set before main runs: every available core but core 0.
    EXPECT_EQ(workerCoreMask, nn::os::GetThreadAvailableCoreMask() & ~u64(1));
    EXPECT_NE(workerCoreMask, 0u);
}

// Records what the body sees of its own thread.
class Probe : public Runnable {
public:
    void run() override {
        nn::os::ThreadType* current = nn::os::GetCurrentThread();
        namePointer = nn::os::GetThreadNamePointer(current);
        char buffer[16] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof(buffer));
        hostName = buffer;
        platformThread = current;
        sawRunning = self != nullptr && self->isRunning() && self->isActive();
        runs.fetch_add(1);
    }

    Thread* self = nullptr;
    std::atomic<int> runs{0};
    const char* namePointer = nullptr;
    std::string hostName;
    nn::os::ThreadType* platformThread = nullptr;
    bool sawRunning = false;
};

TEST(ThreadTest, RunsItsRunnableUnderItsNameAndJoins) {
    static const char kName[] = "ks-test-worker";
    TestPool pool(1 << 20);
    Probe probe;
    Thread thread(ThreadDesc{kName, 16, 0x4000, &probe, pool.get(), 0x0E});
    probe.self = &thread;
    EXPECT_FALSE(thread.isRunning());

    ASSERT_TRUE(thread.start());
    EXPECT_TRUE(thread.isCreated());
    EXPECT_TRUE(thread.join());

    EXPECT_EQ(probe.runs.load(), 1);
    EXPECT_TRUE(probe.sawRunning);
    EXPECT_FALSE(thread.isRunning());
    EXPECT_EQ(probe.platformThread, thread.getPlatformThread());
    EXPECT_EQ(probe.namePointer, kName); // the pointer itself, not a copy
    EXPECT_EQ(probe.hostName, kName);

    int idealCore = 0;
    u64 mask = 0;
    nn::os::GetThreadCoreMask(&idealCore, &mask, thread.getPlatformThread());
    EXPECT_EQ(mask, 6u);
    // Joining again and destroying a finished thread return at once.
    EXPECT_TRUE(thread.join());
}

TEST(ThreadTest, PriorityChangesReachThePlatformThread) {
    TestPool pool(1 << 20);
    Probe probe;
    Thread thread(ThreadDesc{"prio", 16, 0x4000, &probe, pool.get(), 0});
    thread.setPriority(12); // before start: the priority the thread is created with
    EXPECT_EQ(thread.getPriority(), 12);
    ASSERT_TRUE(thread.start());
    EXPECT_EQ(nn::os::GetThreadPriority(thread.getPlatformThread()), 12);
    thread.setPriority(20);
    EXPECT_EQ(nn::os::GetThreadPriority(thread.getPlatformThread()), 20);
    thread.join();
}

TEST(ThreadTest, NoStackMeansStartFailsAndNothingWaits) {
    // Too small a pool, and no pool while no memory area is selected.
    TestPool tiny(0x2000);
    ks::memory::MemoryPool* pools[] = {tiny.get(), nullptr};
    for (ks::memory::MemoryPool* p : pools) {
        SCOPED_TRACE(p == nullptr ? "no pool" : "tiny pool");
        Probe probe;
        {
            Thread thread(ThreadDesc{"nostack", 16, 0x10000, &probe, p, 0});
            EXPECT_EQ(thread.getStack(), nullptr);
            EXPECT_FALSE(thread.start());
            EXPECT_FALSE(thread.isCreated());
            EXPECT_TRUE(thread.join());
        }
        EXPECT_EQ(probe.runs.load(), 0);
    }
}

TEST(ThreadTest, SleepAndYieldReturn) {
    const auto before = std::chrono::steady_clock::now();
    sleepMicroseconds(2000);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::microseconds(2000));
    sleepMicroseconds(0);
    yield();
}

// Two threads hand a token back and forth through a pair of semaphores.
class PingPong : public Runnable {
public:
    void run() override {
        for (int i = 0; i < kRounds; ++i) {
            ping.acquire();
            ++value;
            pong.release();
        }
    }
    static constexpr int kRounds = 500;
    Semaphore ping;
    Semaphore pong;
    int value = 0;
};

TEST(SemaphoreTest, HandsATokenBetweenThreads) {
    TestPool pool(1 << 20);
    PingPong body;
    body.ping.initialize("ping", 0, 1);
    body.pong.initialize("pong", 0, 1);
    Thread thread(ThreadDesc{"pingpong", 16, 0x4000, &body, pool.get(), 0});
    ASSERT_TRUE(thread.start());
    for (int i = 0; i < PingPong::kRounds; ++i) {
        body.ping.release();
        body.pong.acquire();
        ASSERT_EQ(body.value, i + 1); // the other side ran exactly once per token
    }
    thread.join();
    body.ping.finalize();
    body.pong.finalize();
}

} // namespace
} // namespace ks::thread
