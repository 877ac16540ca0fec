#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "nn/os/CoreMapping.h"
#include "nn/os/Event.h"
#include "nn/os/Results.h"
#include "nn/os/Thread.h"
#include "nn/os/Tick.h"
#include "nn/os/TestStack.h"

using nn_test::TestStack;

namespace {

constexpr std::size_t BigStack = 1024 * 1024; // above the host minimum, so used as given

// Threads start at their creator's nice and can only go lower in priority from there.
int ExpectedNice(int priority) {
    errno = 0;
    int base = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    return std::max(base, nn::os::host::PriorityToNice(priority));
}

struct Observed {
    char name[16] = {};
    const void* local = nullptr;
    nn::os::ThreadType* self = nullptr;
    int nice = -100;
    cpu_set_t affinity;
    std::atomic<bool> ran{false};
};

void Observe(void* arg) {
    auto* o = static_cast<Observed*>(arg);
    int local = 0;
    o->local = &local;
    pthread_getname_np(pthread_self(), o->name, sizeof(o->name));
    o->self = nn::os::GetCurrentThread();
    errno = 0;
    o->nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    CPU_ZERO(&o->affinity);
    sched_getaffinity(0, sizeof(o->affinity), &o->affinity);
    o->ran = true;
}

TEST(Thread, RunsOnTheGivenStackWithItsNameAndJoins) {
    TestStack stack(BigStack);
    nn::os::ThreadType t;
    Observed o;
    static const char name[] = "FileIOThread-and-more";
    ASSERT_TRUE(nn::os::CreateThread(&t, Observe, &o, stack.data(), stack.size(), 16).IsSuccess());
    nn::os::SetThreadNamePointer(&t, name);
    EXPECT_EQ(nn::os::GetThreadNamePointer(&t), name); // the pointer, not a copy
    nn::os::StartThread(&t);
    nn::os::WaitThread(&t);
    nn::os::WaitThread(&t); // joining twice is harmless
    EXPECT_TRUE(o.ran);
    EXPECT_STREQ(o.name, "FileIOThread-an"); // cut to 15 characters
    EXPECT_TRUE(stack.Contains(o.local));
    EXPECT_EQ(o.self, &t);
    EXPECT_FALSE(t.isMainThread);
    nn::os::DestroyThread(&t);
    EXPECT_EQ(t.state, nn::os::ThreadState_NotInitialized);
}

TEST(Thread, SmallStacksRunOnAHostStack) {
    // The engine's 8 KiB stacks are below what the host's C library accepts.
    for (std::size_t size : {std::size_t{0x1000}, std::size_t{0x2000}, std::size_t{0x4000}}) {
        TestStack stack(size);
        nn::os::ThreadType t;
        Observed o;
        ASSERT_TRUE(nn::os::CreateThread(&t, Observe, &o, stack.data(), stack.size(), 16).IsSuccess()) << size;
        nn::os::StartThread(&t);
        nn::os::WaitThread(&t);
        EXPECT_TRUE(o.ran) << size;
        EXPECT_FALSE(stack.Contains(o.local)) << size;
        EXPECT_EQ(t.stack, stack.data());
        EXPECT_EQ(t.stackSize, size);
        nn::os::DestroyThread(&t);
    }
}

TEST(Thread, RejectsBadArguments) {
    TestStack stack(0x4000 + 0x1000);
    auto* base = static_cast<u8*>(stack.data());
    struct Case {
        const char* what;
        void* stack;
        std::size_t size;
        int priority;
        nn::Result expected;
    } cases[] = {
        {"misaligned stack", base + 16, 0x4000, 16, nn::os::ResultInvalidAlignment()},
        {"size not a 4 KiB multiple", base, 0x4100, 16, nn::os::ResultInvalidAlignment()},
        {"zero size", base, 0, 16, nn::os::ResultInvalidAlignment()},
        {"no stack", nullptr, 0x4000, 16, nn::os::ResultInvalidParameter()},
        {"priority above 31", base, 0x4000, 32, nn::os::ResultInvalidParameter()},
        {"negative priority", base, 0x4000, -1, nn::os::ResultInvalidParameter()},
    };
    for (const Case& c : cases) {
        nn::os::ThreadType t{};
        Observed o;
        nn::Result r = nn::os::CreateThread(&t, Observe, &o, c.stack, c.size, c.priority);
        EXPECT_EQ(r, c.expected) << c.what;
        EXPECT_FALSE(o.ran) << c.what;
    }
}

struct Gate {
    nn::os::EventType go;
    nn::os::EventType inside;
    Gate() {
        nn::os::InitializeEvent(&go, false, nn::os::EventClearMode_ManualClear);
        nn::os::InitializeEvent(&inside, false, nn::os::EventClearMode_ManualClear);
    }
    ~Gate() {
        nn::os::FinalizeEvent(&go);
        nn::os::FinalizeEvent(&inside);
    }
};

void WaitAtGate(void* arg) {
    auto* g = static_cast<Gate*>(arg);
    nn::os::SignalEvent(&g->inside);
    nn::os::WaitEvent(&g->go);
}

TEST(Thread, TryWaitIsFalseWhileRunningAndTrueAfter) {
    TestStack stack(BigStack);
    nn::os::ThreadType t;
    Gate g;
    ASSERT_TRUE(nn::os::CreateThread(&t, WaitAtGate, &g, stack.data(), stack.size(), 16).IsSuccess());
    EXPECT_FALSE(nn::os::TryWaitThread(&t)); // created, not started
    nn::os::StartThread(&t);
    nn::os::WaitEvent(&g.inside);
    EXPECT_FALSE(nn::os::TryWaitThread(&t));
    nn::os::SignalEvent(&g.go);
    i64 start = nn::os::GetSystemTick().GetInt64Value();
    while (!nn::os::TryWaitThread(&t)) {
        ASSERT_LT(nn::os::GetSystemTick().GetInt64Value() - start, i64{10} * 1000000000) << "thread never finished";
        nn::os::SleepThread(nn::TimeSpan::FromMicroSeconds(100));
    }
    EXPECT_TRUE(nn::os::TryWaitThread(&t));
    nn::os::WaitThread(&t);
    nn::os::DestroyThread(&t);
}

struct NameWhileRunning {
    Gate gate;
    nn::os::EventType renamed;
    char name[16] = {};
};

void ReadNameAfterRename(void* arg) {
    auto* n = static_cast<NameWhileRunning*>(arg);
    nn::os::SignalEvent(&n->gate.inside);
    nn::os::WaitEvent(&n->renamed);
    pthread_getname_np(pthread_self(), n->name, sizeof(n->name));
}

TEST(Thread, NameSetWhileRunningReachesTheHostThread) {
    TestStack stack(BigStack);
    nn::os::ThreadType t;
    NameWhileRunning n;
    nn::os::InitializeEvent(&n.renamed, false, nn::os::EventClearMode_AutoClear);
    ASSERT_TRUE(nn::os::CreateThread(&t, ReadNameAfterRename, &n, stack.data(), stack.size(), 16).IsSuccess());
    nn::os::StartThread(&t);
    nn::os::WaitEvent(&n.gate.inside);
    nn::os::SetThreadNamePointer(&t, "save io");
    nn::os::SignalEvent(&n.renamed);
    nn::os::DestroyThread(&t); // joins first
    EXPECT_STREQ(n.name, "save io");
    nn::os::FinalizeEvent(&n.renamed);
}

TEST(Thread, PrioritiesAreKeptAndMappedToNice) {
    TestStack stack(BigStack);
    nn::os::ThreadType t;
    Gate g;
    ASSERT_TRUE(nn::os::CreateThread(&t, WaitAtGate, &g, stack.data(), stack.size(), 20).IsSuccess());
    EXPECT_EQ(nn::os::GetThreadPriority(&t), 20);
    EXPECT_EQ(nn::os::ChangeThreadPriority(&t, 5), 20);
    EXPECT_EQ(nn::os::ChangeThreadPriority(&t, 40), 5); // out of range: refused, old one kept
    EXPECT_EQ(nn::os::GetThreadPriority(&t), 5);
    nn::os::StartThread(&t);
    nn::os::WaitEvent(&g.inside);
    // Lowering a running thread is always allowed on the host.
    EXPECT_EQ(nn::os::ChangeThreadPriority(&t, 31), 5);
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(t.hostTid));
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(nice, ExpectedNice(31));
    nn::os::SignalEvent(&g.go);
    nn::os::DestroyThread(&t);
}

TEST(Thread, LowPriorityIsAppliedWhenTheThreadStarts) {
    TestStack stack(BigStack);
    nn::os::ThreadType t;
    Observed o;
    ASSERT_TRUE(nn::os::CreateThread(&t, Observe, &o, stack.data(), stack.size(), 26).IsSuccess());
    nn::os::StartThread(&t);
    nn::os::DestroyThread(&t);
    EXPECT_EQ(o.nice, ExpectedNice(26));
}

TEST(Thread, CoreMasksOfTheEngineRunOnThisMachine) {
    for (u64 mask : {u64{6}, u64{2}, u64{7}, u64{1}}) {
        TestStack stack(BigStack);
        nn::os::ThreadType t;
        Observed o;
        ASSERT_TRUE(nn::os::CreateThread(&t, Observe, &o, stack.data(), stack.size(), 16).IsSuccess());
        nn::os::SetThreadCoreMask(&t, nn::os::IdealCoreDontCare, mask);
        int ideal = 0;
        u64 kept = 0;
        nn::os::GetThreadCoreMask(&ideal, &kept, &t);
        EXPECT_EQ(kept, mask);
        nn::os::StartThread(&t);
        nn::os::WaitThread(&t);
        EXPECT_TRUE(o.ran) << mask;
        cpu_set_t expected;
        ASSERT_TRUE(nn::os::host::MapCoreMaskToCpuSet(mask, &expected));
        EXPECT_TRUE(CPU_EQUAL(&expected, &o.affinity)) << "mask " << mask;
        nn::os::DestroyThread(&t);
    }
}

TEST(Thread, DestroyingAThreadThatNeverStartedReturnsAtOnce) {
    TestStack stack(0x2000);
    nn::os::ThreadType t;
    Observed o;
    ASSERT_TRUE(nn::os::CreateThread(&t, Observe, &o, stack.data(), stack.size(), 16).IsSuccess());
    nn::os::DestroyThread(&t);
    EXPECT_FALSE(o.ran);
    EXPECT_EQ(t.state, nn::os::ThreadState_NotInitialized);
}

TEST(Thread, CurrentThreadOfUnmanagedThreads) {
    nn::os::ThreadType* main = nn::os::GetCurrentThread();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isMainThread);
    EXPECT_EQ(nn::os::GetCurrentThread(), main);
    EXPECT_EQ(nn::os::ChangeThreadPriority(main, 0), nn::os::DefaultThreadPriority);
    EXPECT_EQ(nn::os::ChangeThreadPriority(main, nn::os::DefaultThreadPriority), 0);

    nn::os::ThreadType* other = nullptr;
    bool otherIsMain = true;
    bool stable = false;
    std::thread host([&] {
        other = nn::os::GetCurrentThread();
        otherIsMain = other->isMainThread;
        stable = nn::os::GetCurrentThread() == other;
        nn::os::WaitThread(other); // not ours to join: returns
        EXPECT_FALSE(nn::os::TryWaitThread(other));
    });
    host.join();
    EXPECT_NE(other, main);
    EXPECT_FALSE(otherIsMain);
    EXPECT_TRUE(stable);
}

TEST(Thread, SleepAndYield) {
    i64 before = nn::os::GetSystemTick().GetInt64Value();
    nn::os::SleepThread(nn::TimeSpan::FromMilliSeconds(2));
    i64 after = nn::os::GetSystemTick().GetInt64Value();
    EXPECT_GE(after - before, 2000000);
    nn::os::SleepThread(nn::TimeSpan()); // a yield
    nn::os::YieldThread();
    EXPECT_EQ(nn::os::GetThreadAvailableCoreMask(), u64{0x7});
    int core = nn::os::GetCurrentCoreNumber();
    EXPECT_GE(core, 0);
    EXPECT_LE(core, 2);
}

void Count(void* arg) {
    static_cast<std::atomic<int>*>(arg)->fetch_add(1);
}

TEST(Thread, ManyWorkersStartAndJoin) {
    constexpr int N = 8;
    std::atomic<int> count{0};
    TestStack stacks[N] = {TestStack(0x2000),  TestStack(0x2000),  TestStack(0x2000),   TestStack(0x2000),
                           TestStack(0x10000), TestStack(0x10000), TestStack(BigStack), TestStack(BigStack)};
    nn::os::ThreadType threads[N];
    for (int i = 0; i < N; ++i) {
        ASSERT_TRUE(
            nn::os::CreateThread(&threads[i], Count, &count, stacks[i].data(), stacks[i].size(), 16).IsSuccess());
        nn::os::SetThreadCoreMask(&threads[i], nn::os::IdealCoreDontCare, i % 2 ? 6 : 2);
    }
    for (auto& t : threads)
        nn::os::StartThread(&t);
    for (auto& t : threads)
        nn::os::DestroyThread(&t);
    EXPECT_EQ(count.load(), N);
}

} // namespace
