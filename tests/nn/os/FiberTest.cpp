#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "nn/os/Fiber.h"
#include "nn/os/TestStack.h"

using nn_test::TestStack;

namespace {

// Two fibers and the thread hand control around; each step records where it ran.
struct Script {
    std::vector<std::string> log;
    nn::os::FiberType a, b;
    bool aLocalsKept = false, bLocalsKept = false;
    const void* aLocal = nullptr;
};

nn::os::FiberType* RunA(void* arg) {
    auto* s = static_cast<Script*>(arg);
    int values[64];
    for (int i = 0; i < 64; ++i)
        values[i] = i * 3;
    s->aLocal = values;
    s->log.push_back(nn::os::GetCurrentFiber() == &s->a ? "A1" : "A1?");
    nn::os::SwitchToFiber(&s->b);
    s->log.push_back("A2");
    nn::os::SwitchToFiber(nullptr);
    s->log.push_back("A3");
    bool kept = true;
    for (int i = 0; i < 64; ++i)
        kept = kept && values[i] == i * 3;
    s->aLocalsKept = kept;
    return &s->b; // continue in B
}

nn::os::FiberType* RunB(void* arg) {
    auto* s = static_cast<Script*>(arg);
    std::string mine = "kept across switches";
    s->log.push_back(nn::os::GetCurrentFiber() == &s->b ? "B1" : "B1?");
    nn::os::SwitchToFiber(&s->a);
    s->log.push_back("B2");
    nn::os::SwitchToFiber(nullptr);
    s->log.push_back("B3");
    s->bLocalsKept = mine == "kept across switches";
    return nullptr; // back to the thread
}

TEST(Fiber, FibersAndTheThreadSwitchInOrderAndKeepTheirStacks) {
    TestStack stackA(1024 * 1024), stackB(0x1000); // one used as given, one below the host minimum
    Script s;
    nn::os::InitializeFiber(&s.a, RunA, &s, stackA.data(), stackA.size(), 0);
    nn::os::InitializeFiber(&s.b, RunB, &s, stackB.data(), stackB.size(), 0);
    EXPECT_EQ(nn::os::GetCurrentFiber(), nullptr);

    s.log.push_back("T0");
    nn::os::SwitchToFiber(&s.a); // A1, B1, A2, then A returns to the thread
    s.log.push_back(nn::os::GetCurrentFiber() == nullptr ? "T1" : "T1?");
    nn::os::SwitchToFiber(&s.b); // B2, back to the thread
    s.log.push_back("T2");
    nn::os::SwitchToFiber(&s.a); // A3 returns B, B3 returns null
    s.log.push_back("T3");
    nn::os::SwitchToFiber(nullptr); // already on the thread: nothing

    EXPECT_EQ(s.log, (std::vector<std::string>{"T0", "A1", "B1", "A2", "T1", "B2", "T2", "A3", "B3", "T3"}));
    EXPECT_TRUE(s.aLocalsKept);
    EXPECT_TRUE(s.bLocalsKept);
    EXPECT_TRUE(stackA.Contains(s.aLocal));
    EXPECT_EQ(nn::os::GetCurrentFiber(), nullptr);
    EXPECT_EQ(s.a.state, 3);
    EXPECT_EQ(s.b.state, 3);
    nn::os::FinalizeFiber(&s.a);
    nn::os::FinalizeFiber(&s.b);
}

struct PingPong {
    nn::os::FiberType fiber;
    int turns = 0;
};

nn::os::FiberType* Loop(void* arg) {
    auto* p = static_cast<PingPong*>(arg);
    for (;;) {
        ++p->turns;
        nn::os::SwitchToFiber(nullptr);
    }
}

TEST(Fiber, EachThreadReturnsToItsOwnContext) {
    auto run = [](int rounds, int* turnsSeen, bool* backOnThread) {
        TestStack stack(0x40000);
        PingPong p;
        nn::os::InitializeFiber(&p.fiber, Loop, &p, stack.data(), stack.size(), 0);
        bool ok = true;
        for (int i = 0; i < rounds; ++i) {
            nn::os::SwitchToFiber(&p.fiber);
            ok = ok && nn::os::GetCurrentFiber() == nullptr && p.turns == i + 1;
        }
        *turnsSeen = p.turns;
        *backOnThread = ok;
        nn::os::FinalizeFiber(&p.fiber); // suspended, not running: allowed
    };
    int turns1 = 0, turns2 = 0;
    bool ok1 = false, ok2 = false;
    std::thread t1(run, 2000, &turns1, &ok1);
    std::thread t2(run, 3000, &turns2, &ok2);
    t1.join();
    t2.join();
    EXPECT_EQ(turns1, 2000);
    EXPECT_EQ(turns2, 3000);
    EXPECT_TRUE(ok1);
    EXPECT_TRUE(ok2);
}

nn::os::FiberType* ReturnAtOnce(void*) {
    return nullptr;
}

TEST(FiberDeathTest, SwitchingToAFinishedFiberStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            TestStack stack(0x10000);
            nn::os::FiberType f;
            nn::os::InitializeFiber(&f, ReturnAtOnce, nullptr, stack.data(), stack.size(), 0);
            nn::os::SwitchToFiber(&f);
            nn::os::SwitchToFiber(&f);
        },
        "finished");
}

} // namespace
