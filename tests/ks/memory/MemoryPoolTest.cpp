#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPoolDl.h"
#include "ks/memory/MemoryPoolGlobal.h"
#include "ks/memory/PoolRegistry.h"
#include "ks/memory/PoolTestSupport.h"

using namespace ks::memory;
using kstest::ScopedPool;

namespace {

MemoryPool* childOf(MemoryPool* parent, u64 size, i32 kind = MemoryPoolKindDl, u32 flags = 0,
                    const char* name = "child") {
    MemoryPoolDesc desc;
    desc.size = size;
    desc.name = name;
    desc.parent = parent;
    desc.kind = kind;
    desc.flags = flags;
    return createMemoryPool(desc);
}

u8* at(MemoryPool* pool, u64 offset) {
    return static_cast<u8*>(pool->getBase()) + offset;
}

TEST(MemoryPool, PoolObjectTakesTheFirst256BytesOfItsBlock) {
    ScopedPool top(1 << 20);
    ASSERT_NE(top.pool, nullptr);
    EXPECT_EQ(static_cast<void*>(top.pool), top.buffer.get());
    EXPECT_EQ(top->getBase(), top.buffer.get() + 256);
    EXPECT_EQ(top->getSize(), (1u << 20) - 256);
    EXPECT_STREQ(top->getName(), "test");
    EXPECT_EQ(top->getParent(), nullptr);

    const u64 parentFree = top->getTotalFreeSize();
    MemoryPool* child = childOf(top.pool, 0x10000);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->getSize(), 0x10000u);
    EXPECT_EQ(child->getBase(), reinterpret_cast<u8*>(child) + 256);
    EXPECT_EQ(child->getParent(), top.pool);
    // The child's block is one 0x10100-byte allocation of the parent (plus its map node).
    EXPECT_GE(MemoryPoolDl::chunkSizeOf(child), 0x10100u);
    EXPECT_LT(MemoryPoolDl::chunkSizeOf(child), 0x10100u + 64);
    EXPECT_GE(parentFree - top->getTotalFreeSize(), 0x10100u);
    EXPECT_EQ(top->getAllocationCount(), 2u);
    EXPECT_TRUE(top->contains(child->getBase()));
    EXPECT_TRUE(top->contains(at(child, child->getSize())));

    delete child;
    EXPECT_EQ(top->getAllocationCount(), 0u);
    EXPECT_EQ(top->getTotalFreeSize(), parentFree);
}

TEST(MemoryPool, CreationRefusesMissingBlocksAndUnknownKinds) {
    MemoryPoolDesc desc;
    desc.size = 4096;
    EXPECT_EQ(createMemoryPool(desc), nullptr); // no memory, no parent

    auto buffer = kstest::makeBuffer(4096);
    desc.memory = buffer.get();
    for (i32 kind : {3, -1, 100}) {
        desc.kind = kind;
        EXPECT_EQ(createMemoryPool(desc), nullptr) << kind;
    }
    desc.kind = MemoryPoolKindDl;
    desc.size = 100; // smaller than the pool object
    EXPECT_EQ(createMemoryPool(desc), nullptr);

    // A parent without room: null, and the parent keeps working.
    ScopedPool small(0x4000);
    EXPECT_EQ(childOf(small.pool, 0x10000), nullptr);
    EXPECT_EQ(small->getAllocationCount(), 0u);
    EXPECT_NE(small->allocate(100, 8), nullptr);
}

// A registered top-level pool with two levels of children below it: every block goes back to
// the innermost pool that covers it, whatever address is released.
TEST(MemoryPool, ReleaseByAddressReachesTheInnermostPool) {
    ScopedPool top(4 << 20, MemoryPoolKindDl, PoolAttrRegistered, "registered");
    ASSERT_NE(top.pool, nullptr);
    MemoryPool* child = childOf(top.pool, 1 << 20);
    MemoryPool* grandchild = childOf(child, 0x10000, MemoryPoolKindDl, 0, "grandchild");
    ASSERT_NE(grandchild, nullptr);

    struct Case {
        MemoryPool* pool;
        u32 startCount;
    };
    const Case cases[] = {{top.pool, top->getAllocationCount()},
                          {child, child->getAllocationCount()},
                          {grandchild, grandchild->getAllocationCount()}};
    for (const Case& c : cases) {
        void* p = c.pool->allocate(200, 16);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(top->findOwner(p), c.pool);
        EXPECT_EQ(c.pool->getAllocationCount(), c.startCount + 1);
        ks::memory::free(p);
        EXPECT_EQ(c.pool->getAllocationCount(), c.startCount) << c.pool->getName();
    }

    // Both ends of a child's range are the child's.
    EXPECT_EQ(top->findOwner(grandchild->getBase()), grandchild);
    EXPECT_EQ(top->findOwner(at(grandchild, grandchild->getSize())), grandchild);
    EXPECT_EQ(top->findOwner(at(grandchild, grandchild->getSize() + 1)), child);
    EXPECT_EQ(getPoolRangeMap().find(reinterpret_cast<unsigned long>(at(top.pool, top->getSize()))), top.pool);

    // Children are visited each node before its subtrees.
    struct Collect : MemoryPoolVisitor {
        std::vector<MemoryPool*> seen;
        void visit(MemoryPool* p) override { seen.push_back(p); }
    } collect;
    top->forEachChild(collect);
    EXPECT_EQ(collect.seen, std::vector<MemoryPool*>{child});

    // Deleting a pool releases its block by address into its parent.
    const u32 childCount = child->getAllocationCount();
    delete grandchild;
    EXPECT_EQ(child->getAllocationCount(), childCount - 2); // the block and the map node
    delete child;
    EXPECT_EQ(top->getAllocationCount(), 0u);

    // Once unregistered, the range is no one's.
    void* inside = top->getBase();
    top.pool->~MemoryPool();
    top.pool = nullptr;
    EXPECT_EQ(getPoolRangeMap().find(reinterpret_cast<unsigned long>(inside)), nullptr);
}

TEST(MemoryPool, CHeapPoolHandsOutBlocksNoPoolCovers) {
    struct Case {
        i32 kind;
        u32 flags;
    };
    for (const Case& c : {Case{MemoryPoolKindGlobal, 0}, Case{MemoryPoolKindDl, PoolAttrCHeap},
                          Case{MemoryPoolKindTlsf, PoolAttrCHeap | PoolAttrRegistered}}) {
        ScopedPool heap(4096, c.kind, c.flags, "cheap");
        ASSERT_NE(heap.pool, nullptr);
        EXPECT_NE(dynamic_cast<MemoryPoolGlobal*>(heap.pool), nullptr);
        EXPECT_EQ(heap->getAttributes(), (c.flags & ~PoolAttrRegistered) | PoolAttrCHeap);
        void* p = heap->allocate(100, 8);
        ASSERT_NE(p, nullptr);
        EXPECT_FALSE(heap->contains(p));
        EXPECT_EQ(getPoolRangeMap().find(reinterpret_cast<unsigned long>(p)), nullptr);
        EXPECT_EQ(heap->getAllocationCount(), 0u);
        EXPECT_EQ(heap->getTotalFreeSize(), 0u);
        std::memset(p, 1, 100);
        p = heap->reallocate(p, 5000);
        ASSERT_NE(p, nullptr);
        ks::memory::free(p); // goes to the C heap
        // A child of a C-heap pool is a C-heap pool too.
        MemoryPool* child = childOf(heap.pool, 0x1000);
        ASSERT_NE(child, nullptr);
        EXPECT_NE(dynamic_cast<MemoryPoolGlobal*>(child), nullptr);
        delete child;
    }
}

TEST(MemoryPool, AlignmentIsHonouredAcrossKinds) {
    struct Case {
        i32 kind;
        u32 maxAlignment;
    };
    const Case cases[] = {{MemoryPoolKindDl, 65536}, {MemoryPoolKindTlsf, 65536}, {MemoryPoolKindGlobal, 16}};
    for (const Case& c : cases) {
        ScopedPool pool(4 << 20, c.kind);
        ASSERT_NE(pool.pool, nullptr) << c.kind;
        std::vector<void*> blocks;
        for (u32 alignment = 8; alignment <= c.maxAlignment; alignment <<= 1) {
            for (u64 size : {1u, 24u, 100u, 3000u, 70000u}) {
                void* p = pool->allocate(size, alignment);
                ASSERT_NE(p, nullptr) << c.kind << " " << size << "@" << alignment;
                EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << c.kind << " " << size << "@" << alignment;
                std::memset(p, 0x5A, size);
                blocks.push_back(p);
            }
        }
        void* z = pool->allocateZeroed(512, 16);
        ASSERT_NE(z, nullptr);
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(static_cast<u8*>(z)[i], 0);
        pool->free(z);
        for (void* p : blocks)
            pool->free(p);
        EXPECT_EQ(pool->getAllocationCount(), 0u);
    }
}

TEST(MemoryPool, LeakCheckReportsThroughTheFailureHook) {
    struct Reporting : MemoryPoolDl {
        using MemoryPoolDl::MemoryPoolDl;
        int reports = 0;
        void onAllocationFailure(int) override { ++reports; }
    };
    auto buffer = kstest::makeBuffer(0x10000);
    auto* pool = ::new (buffer.get()) Reporting("leaky", buffer.get() + 256, 0x10000 - 256, 0, nullptr);
    pool->freeAll();
    pool->checkLeaks(1);
    EXPECT_EQ(pool->reports, 0);
    void* p = pool->allocate(10, 8);
    pool->checkLeaks(0);
    EXPECT_EQ(pool->reports, 0);
    pool->checkLeaks(1);
    EXPECT_EQ(pool->reports, 1);
    pool->free(p);
    pool->~Reporting();
}

TEST(MemoryPool, ThreadSafePoolsShareTheMutexSet) {
    const u32 before = getSharedMutexesInUse();
    {
        ScopedPool plain(0x4000);
        EXPECT_EQ(getSharedMutexesInUse(), before);
        ScopedPool safe(0x4000, MemoryPoolKindDl, PoolAttrThreadSafe);
        EXPECT_EQ(getSharedMutexesInUse(), before + 2);
        auto* base = static_cast<MemoryPoolBase*>(safe.pool);
        EXPECT_TRUE(base->getPoolMutex().enabled);
        EXPECT_TRUE(base->getMapMutex().enabled);
        EXPECT_NE(base->getPoolMutex().slot, base->getMapMutex().slot);
        // Child pools of a locked pool take both of its locks in turn.
        void* p = safe->allocate(64, 8);
        MemoryPool* child = childOf(safe.pool, 0x1000);
        ASSERT_NE(child, nullptr);
        delete child;
        safe->free(p);
    }
    EXPECT_EQ(getSharedMutexesInUse(), before);

    // Take every slot; the next thread-safe pool works without locking.
    const u32 available = (256 - before) / 2;
    std::vector<std::unique_ptr<ScopedPool>> pools;
    for (u32 i = 0; i < available; ++i)
        pools.push_back(std::make_unique<ScopedPool>(2048, MemoryPoolKindDl, PoolAttrThreadSafe));
    EXPECT_EQ(getSharedMutexesInUse(), before + available * 2);
    if (before % 2 == 0) {
        EXPECT_EQ(getSharedMutexesInUse(), 256u);
        ScopedPool extra(2048, MemoryPoolKindDl, PoolAttrThreadSafe);
        ASSERT_NE(extra.pool, nullptr);
        EXPECT_FALSE(static_cast<MemoryPoolBase*>(extra.pool)->getPoolMutex().enabled);
        void* p = extra->allocate(100, 8);
        EXPECT_NE(p, nullptr);
        extra->free(p);
    }
    pools.clear();
    EXPECT_EQ(getSharedMutexesInUse(), before);
}

// Several threads allocate, fill, check and free blocks of one thread-safe pool, handing part
// of their blocks to other threads, which release them by address.
TEST(MemoryPool, ThreadSafePoolLosesAndCorruptsNothingUnderContention) {
    ScopedPool pool(16 << 20, MemoryPoolKindDl, PoolAttrThreadSafe | PoolAttrRegistered, "shared");
    ASSERT_NE(pool.pool, nullptr);
    const u64 initial = pool->getTotalFreeSize();
    constexpr int Threads = 4;
    constexpr int Steps = 15000;

    struct Block {
        u32* p;
        u32 words;
        u32 tag;
    };
    std::mutex handOffMutex;
    std::vector<Block> handOff;
    std::atomic<int> corrupt{0};
    std::atomic<int> failures{0};

    auto fill = [](const Block& b) {
        for (u32 i = 0; i < b.words; ++i)
            b.p[i] = b.tag ^ (i * 2654435761u);
    };
    auto intact = [](const Block& b) {
        for (u32 i = 0; i < b.words; ++i)
            if (b.p[i] != (b.tag ^ (i * 2654435761u))) return false;
        return true;
    };

    auto worker = [&](int id) {
        std::mt19937 rng(1000 + id);
        std::vector<Block> mine;
        for (int step = 0; step < Steps; ++step) {
            const u32 op = rng() % 8;
            if (op < 4 || mine.empty()) {
                const u32 words = (rng() % 16 == 0) ? rng() % 4096 + 1 : rng() % 64 + 1;
                auto* p = static_cast<u32*>(pool->allocate(words * 4, (rng() & 1) ? 16 : 8));
                if (!p) {
                    failures++;
                    continue;
                }
                Block b{p, words, static_cast<u32>(id) << 24 | static_cast<u32>(step)};
                fill(b);
                mine.push_back(b);
            } else if (op < 7) {
                const std::size_t i = rng() % mine.size();
                if (!intact(mine[i])) corrupt++;
                pool->free(mine[i].p);
                mine[i] = mine.back();
                mine.pop_back();
            } else {
                const std::size_t i = rng() % mine.size();
                Block b = mine[i];
                mine[i] = mine.back();
                mine.pop_back();
                std::vector<Block> taken;
                {
                    std::lock_guard<std::mutex> lock(handOffMutex);
                    handOff.push_back(b);
                    if (handOff.size() > 8) taken.swap(handOff);
                }
                for (const Block& t : taken) {
                    if (!intact(t)) corrupt++;
                    ks::memory::free(t.p);
                }
            }
        }
        for (const Block& b : mine) {
            if (!intact(b)) corrupt++;
            ks::memory::free(b.p);
        }
    };

    // Free-space walks run alongside and must see consistent chunks.
    std::atomic<bool> done{false};
    std::atomic<int> badReadings{0};
    std::thread observer([&] {
        while (!done.load()) {
            const u64 total = pool->getTotalFreeSize();
            if (total > initial || pool->getMaxFreeSize() > initial) badReadings++;
        }
    });
    std::vector<std::thread> threads;
    for (int i = 0; i < Threads; ++i)
        threads.emplace_back(worker, i);
    for (auto& t : threads)
        t.join();
    done = true;
    observer.join();
    EXPECT_EQ(badReadings.load(), 0);
    for (const Block& b : handOff) {
        if (!intact(b)) corrupt++;
        pool->free(b.p);
    }
    EXPECT_EQ(corrupt.load(), 0);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(pool->getAllocationCount(), 0u);
    EXPECT_EQ(pool->getTotalFreeSize(), initial);
}

} // namespace
