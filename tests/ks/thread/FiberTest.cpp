#include <gtest/gtest.h>
#include <pthread.h>
#include <string>
#include <vector>
#include "ks/thread/Fiber.h"
#include "nn/os/Fiber.h"
#include "TestSupport.h"

namespace ks::thread {
namespace {

using test::TestPool;

TEST(FiberTest, StackIsWholePagesAndAtLeastOne) {
    struct Case {
        u32 requested;
        u64 expected;
    };
    const Case cases[] = {{0, 0x1000}, {100, 0x1000}, {0x1000, 0x1000}, {0x1001, 0x2000}, {0x2001, 0x3000}};
    TestPool pool(1 << 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        const u64 freeBefore = pool->getTotalFreeSize();
        {
            Fiber fiber(FiberDesc{"sized", c.requested, nullptr, pool.get()});
            EXPECT_TRUE(fiber.isValid());
            EXPECT_EQ(fiber.getStackSize(), c.expected);
            EXPECT_EQ(fiber.getRequestedStackSize(), c.requested);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(fiber.getStack()) % 0x1000, 0u);
            EXPECT_TRUE(pool->contains(fiber.getStack()));
        }
        EXPECT_EQ(pool->getTotalFreeSize(), freeBefore);
    }
}

struct Script {
    std::vector<std::string> log;
    Fiber* a = nullptr;
    Fiber* b = nullptr;
    pthread_t thread{};
    bool sameThread = true;
    bool currentWasA = false;
};

void entryA(void* user) {
    Script& s = *static_cast<Script*>(user);
    s.sameThread = s.sameThread && pthread_equal(pthread_self(), s.thread);
    s.currentWasA = nn::os::GetCurrentFiber() == s.a->getPlatformFiber();
    s.log.push_back("A1");
    s.a->switchTo(); // already current: nothing happens
    s.log.push_back("A2");
    s.a->switchToFiber(*s.b);
    s.log.push_back("A3");
    // Returning ends the fiber and resumes the thread.
}

void entryB(void* user) {
    Script& s = *static_cast<Script*>(user);
    s.sameThread = s.sameThread && pthread_equal(pthread_self(), s.thread);
    s.log.push_back("B1");
    s.b->switchToThread();
    s.log.push_back("B2");
    s.b->switchToFiber(*s.a);
    s.log.push_back("B never resumed");
}

TEST(FiberTest, FibersSwitchInOrderAndBackToTheThread) {
    TestPool pool(1 << 20);
    Script script;
    script.thread = pthread_self();
    Fiber a(FiberDesc{"A", 0x10000, &entryA, pool.get()});
    Fiber b(FiberDesc{"B", 0x10000, &entryB, pool.get()});
    a.setUserPointer(&script);
    b.setUserPointer(&script);
    script.a = &a;
    script.b = &b;

    FiberContext context;
    context.enter(a);
    EXPECT_EQ(a.getContext(), &context);
    script.log.push_back("T1");
    b.switchTo();
    script.log.push_back("T2");

    const std::vector<std::string> expected = {"A1", "A2", "B1", "T1", "B2", "A3", "T2"};
    EXPECT_EQ(script.log, expected);
    EXPECT_TRUE(script.sameThread);
    EXPECT_TRUE(script.currentWasA);
    EXPECT_EQ(b.getContext(), nullptr);
}

TEST(FiberTest, FiberWithoutStackIsNeverEntered) {
    TestPool tiny(0x2000);
    Script script;
    Fiber fiber(FiberDesc{"nostack", 0x10000, &entryA, tiny.get()});
    fiber.setUserPointer(&script);
    EXPECT_FALSE(fiber.isValid());
    fiber.switchTo();
    EXPECT_TRUE(script.log.empty());
}

} // namespace
} // namespace ks::thread
