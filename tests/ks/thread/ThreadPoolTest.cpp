#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <new>
#include "ks/memory/MemoryPool.h"
#include "ks/thread/Runnable.h"
#include "ks/thread/Thread.h"
#include "ks/thread/ThreadPool.h"
#include "TestSupport.h"

namespace ks::thread {
namespace {

using test::TestPool;

class Counter : public Runnable {
public:
    void run() override { runs.fetch_add(1); }
    std::atomic<int> runs{0};
};

TEST(ThreadPoolTest, InitializeMakesItsPoolAndThirtyTwoSlots) {
    TestPool parent(4 << 20);
    const u32 allocationsBefore = parent->getAllocationCount();
    ThreadPool threadPool;
    ASSERT_TRUE(threadPool.initialize(parent.get()));

    ks::memory::MemoryPool* memory = threadPool.getMemoryPool();
    ASSERT_NE(memory, nullptr);
    EXPECT_STREQ(memory->getName(), "thread-pool-memory");
    EXPECT_EQ(memory->getSize(), 0x20000u);
    EXPECT_EQ(memory->getParent(), parent.get());
    EXPECT_TRUE(parent->contains(memory));

    ASSERT_EQ(threadPool.getSlotCount(), 32u);
    for (u32 i = 0; i < 32; ++i) {
        ThreadPool::Slot* slot = threadPool.getSlot(i);
        ASSERT_NE(slot, nullptr) << i;
        EXPECT_EQ(slot->index, i);
        EXPECT_EQ(slot->owner, &threadPool);
        EXPECT_STREQ(slot->name, "noname");
        EXPECT_GE(slot->threads.capacity, 64u);
        EXPECT_TRUE(parent->contains(slot->threads.data));
        EXPECT_EQ(slot->getThreadCount(), 0u);
    }
    EXPECT_EQ(threadPool.getSlot(32), nullptr);

    threadPool.finalize();
    EXPECT_EQ(threadPool.getMemoryPool(), nullptr);
    EXPECT_EQ(threadPool.getSlotCount(), 0u);
    EXPECT_EQ(parent->getAllocationCount(), allocationsBefore);
    threadPool.finalize(); // nothing left the second time
}

TEST(ThreadPoolTest, TeardownJoinsAndDeletesListedThreads) {
    TestPool parent(4 << 20);
    const u32 allocationsBefore = parent->getAllocationCount();
    Counter counter;
    {
        ThreadPool threadPool;
        ASSERT_TRUE(threadPool.initialize(parent.get()));
        ThreadPool::Slot* slot = threadPool.getSlot(5);
        ASSERT_NE(slot, nullptr);
        // More threads than the reserved room, so the list grows.
        for (int i = 0; i < 70; ++i) {
            void* memory = parent->allocate(sizeof(Thread), 16);
            ASSERT_NE(memory, nullptr);
            Thread* thread = new (memory) Thread(ThreadDesc{"listed", 16, 0x1000 * 4, &counter, parent.get(), 0});
            ASSERT_TRUE(thread->start());
            ASSERT_TRUE(slot->addThread(thread));
        }
        EXPECT_EQ(slot->getThreadCount(), 70u);
        // The at-exit form: the destructor runs the same teardown.
    }
    EXPECT_EQ(counter.runs.load(), 70);
    EXPECT_EQ(parent->getAllocationCount(), allocationsBefore);
}

TEST(ThreadPoolTest, StaticInstanceIsTornDownExplicitly) {
    TestPool parent(4 << 20);
    const u32 allocationsBefore = parent->getAllocationCount();
    ThreadPool& threadPool = ThreadPool::getInstance();
    ASSERT_TRUE(threadPool.initialize(parent.get()));
    EXPECT_EQ(threadPool.getSlotCount(), 32u);
    // Set-up again starts from an empty table rather than leaking the first one: one block, no slot used.
    const u32 allocationsWithSlots = parent->getAllocationCount();
    ASSERT_TRUE(setUpThreadPoolSlots(parent.get()));
    EXPECT_EQ(threadPool.getSlotCount(), 32u);
    EXPECT_EQ(parent->getAllocationCount(), allocationsWithSlots - 32); // the 32 lists went, one block for one
    for (u32 i = 0; i < 32; ++i) {
        EXPECT_EQ(threadPool.getSlot(i), nullptr) << i;
    }
    releaseThreadPoolSlots(threadPool);
    EXPECT_EQ(threadPool.getSlotCount(), 0u);
    releaseThreadPoolSlots(threadPool); // no block: nothing

    // A pool too small for the table leaves it empty, the old table released all the same.
    TestPool tiny(1024);
    ASSERT_TRUE(setUpThreadPoolSlots(parent.get()));
    EXPECT_FALSE(setUpThreadPoolSlots(tiny.get()));
    EXPECT_EQ(threadPool.getSlotCount(), 0u);
    EXPECT_EQ(threadPool.getSlot(0), nullptr);
    threadPool.finalize();
    EXPECT_EQ(threadPool.getMemoryPool(), nullptr);
    EXPECT_EQ(parent->getAllocationCount(), allocationsBefore);
}

} // namespace
} // namespace ks::thread
