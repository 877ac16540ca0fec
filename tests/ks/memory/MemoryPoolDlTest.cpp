#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include "ks/memory/MemoryPoolDl.h"
#include "ks/memory/PoolRegistry.h"
#include "ks/memory/PoolTestSupport.h"

using ks::memory::MemoryPoolDl;
using kstest::ScopedPool;

namespace {

TEST(MemoryPoolDl, ChunkSizeFollowsTheRequest) {
    struct Case {
        u64 request;
        u64 chunk;
    };
    const Case cases[] = {{0, 32}, {1, 32}, {23, 32}, {24, 32}, {25, 40}, {240, 248}, {241, 256}, {1000, 1008}};
    for (const Case& c : cases) {
        ScopedPool pool(0x10000);
        ASSERT_NE(pool.pool, nullptr);
        const u64 before = pool->getTotalFreeSize();
        void* p = pool->allocate(c.request, 8);
        ASSERT_NE(p, nullptr) << c.request;
        EXPECT_EQ(MemoryPoolDl::chunkSizeOf(p), c.chunk) << c.request;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
        // The chunk came off the top, so the free space shrank by exactly the chunk.
        EXPECT_EQ(before - pool->getTotalFreeSize(), c.chunk) << c.request;
        EXPECT_EQ(pool->getAllocationCount(), 1u);
    }
}

TEST(MemoryPoolDl, StateAndFencepostTakeTheirBytesAtCreation) {
    // The registry's bootstrap layout: 4,864 bytes, 4,608 managed after the pool object.
    ScopedPool pool(4864);
    ASSERT_NE(pool.pool, nullptr);
    auto* dl = static_cast<MemoryPoolDl*>(pool.pool);
    EXPECT_EQ(pool->getSize(), 4608u);
    EXPECT_EQ(dl->getTopSize(), 4608u - 1016u);
    EXPECT_EQ(pool->getTotalFreeSize(), 4608u - 1016u - 64u);
    EXPECT_EQ(pool->getMaxFreeSize(), pool->getTotalFreeSize());

    ks::memory::MemoryPool* bootstrap = ks::memory::getRegistryBootstrapPool();
    ASSERT_NE(bootstrap, nullptr);
    EXPECT_EQ(bootstrap->getSize(), 4608u);
}

TEST(MemoryPoolDl, RangesTooSmallForTheStateHaveNoBackEnd) {
    // 256 + 1016 bytes leave exactly the state and the fencepost: refused.
    ScopedPool tiny(256 + 1016);
    ASSERT_NE(tiny.pool, nullptr);
    EXPECT_EQ(static_cast<MemoryPoolDl*>(tiny.pool)->getBackend(), nullptr);
    EXPECT_EQ(tiny->allocate(1, 8), nullptr);
    EXPECT_EQ(tiny->getTotalFreeSize(), 0u);
    tiny->free(nullptr);

    ScopedPool justEnough(256 + 1024 + 64);
    EXPECT_NE(justEnough->allocate(1, 8), nullptr);
}

TEST(MemoryPoolDl, FreeAllRestoresTheFreeSizeOfCreation) {
    ScopedPool pool(1 << 20);
    const u64 initial = pool->getTotalFreeSize();
    std::mt19937 rng(7);
    for (int i = 0; i < 500; ++i)
        pool->allocate(rng() % 3000 + 1, (i % 3) ? 8 : 64);
    EXPECT_LT(pool->getTotalFreeSize(), initial);
    EXPECT_EQ(pool->getAllocationCount(), 500u);
    pool->freeAll();
    EXPECT_EQ(pool->getTotalFreeSize(), initial);
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

TEST(MemoryPoolDl, ExhaustionFailsWithEnomemAndLeavesThePoolUsable) {
    ScopedPool pool(0x10000);
    const u64 initial = pool->getTotalFreeSize();
    const u64 requests[] = {0x10000, ~u64(0), ~u64(0) - 127, ~u64(0) - 200};
    for (u64 r : requests) {
        for (u32 alignment : {8u, 64u}) {
            errno = 0;
            EXPECT_EQ(pool->allocate(r, alignment), nullptr) << r;
            EXPECT_EQ(errno, ENOMEM) << r;
        }
    }
    EXPECT_EQ(pool->getTotalFreeSize(), initial);
    EXPECT_EQ(pool->getAllocationCount(), 0u);

    // Fill the pool, then the next request fails while smaller ones still fit.
    std::vector<void*> blocks;
    while (void* p = pool->allocate(1000, 8))
        blocks.push_back(p);
    EXPECT_GT(blocks.size(), 50u);
    EXPECT_NE(pool->allocate(16, 8), nullptr);
    for (void* p : blocks)
        pool->free(p);
}

TEST(MemoryPoolDl, AlignedRequestsAreAlignedAndTrimmed) {
    ScopedPool pool(1 << 20);
    const u64 initial = pool->getTotalFreeSize();
    for (u32 alignment : {16u, 32u, 48u, 64u, 256u, 4096u, 65536u}) {
        for (u64 size : {1u, 40u, 300u, 5000u}) {
            void* p = pool->allocate(size, alignment);
            ASSERT_NE(p, nullptr);
            u32 effective = 32;
            while (effective < alignment)
                effective <<= 1;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % effective, 0u) << size << " @" << alignment;
            // Leading and trailing slack go back to the pool.
            EXPECT_LE(MemoryPoolDl::chunkSizeOf(p), (size < 23 ? 32 : ((size + 15) & ~u64(7))) + 32);
            std::memset(p, 0xAB, size);
            pool->free(p);
        }
    }
    EXPECT_EQ(pool->getTotalFreeSize(), initial);
}

TEST(MemoryPoolDl, ReallocateKeepsTheContents) {
    ScopedPool pool(1 << 20);
    const u64 initial = pool->getTotalFreeSize();
    auto* p = static_cast<u8*>(pool->reallocate(nullptr, 100));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(pool->getAllocationCount(), 1u);
    for (int i = 0; i < 100; ++i)
        p[i] = static_cast<u8>(i);

    // Grows into the top chunk in place.
    auto* q = static_cast<u8*>(pool->reallocate(p, 4000));
    EXPECT_EQ(q, p);
    // A neighbour blocks in-place growth: the block moves and the contents come along.
    void* wall = pool->allocate(64, 8);
    auto* r = static_cast<u8*>(pool->reallocate(q, 20000));
    ASSERT_NE(r, nullptr);
    EXPECT_NE(r, q);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(r[i], static_cast<u8>(i));
    // Shrinking stays in place.
    EXPECT_EQ(pool->reallocate(r, 50), r);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(r[i], static_cast<u8>(i));
    EXPECT_EQ(pool->getAllocationCount(), 2u);
    errno = 0;
    EXPECT_EQ(pool->reallocate(r, 1 << 21), nullptr);
    EXPECT_EQ(errno, ENOMEM);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(r[i], static_cast<u8>(i));
    pool->free(r);
    pool->free(wall);
    EXPECT_EQ(pool->getTotalFreeSize(), initial);
}

// Random allocations, reallocations and frees with every block pattern-filled and checked;
// freeing everything must coalesce back into the single top chunk.
TEST(MemoryPoolDl, RandomWorkloadKeepsBlocksIntactAndCoalescesFully) {
    ScopedPool pool(8 << 20);
    const u64 initial = pool->getTotalFreeSize();
    struct Block {
        u8* p;
        u64 size;
        u8 seed;
    };
    std::vector<Block> live;
    std::mt19937 rng(12345);
    auto fill = [](const Block& b) {
        for (u64 i = 0; i < b.size; ++i)
            b.p[i] = static_cast<u8>(b.seed + i * 7);
    };
    auto check = [](const Block& b) {
        for (u64 i = 0; i < b.size; ++i)
            if (b.p[i] != static_cast<u8>(b.seed + i * 7)) return false;
        return true;
    };
    const u32 alignments[] = {8, 8, 8, 16, 16, 64, 4096};
    for (int step = 0; step < 20000; ++step) {
        const u32 op = rng() % 10;
        if (op < 5 || live.empty()) {
            const u64 size = (rng() % 8 == 0) ? rng() % 40000 + 1 : rng() % 300 + 1;
            const u32 alignment = alignments[rng() % 7];
            auto* p = static_cast<u8*>(pool->allocate(size, alignment));
            if (!p) continue;
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % (alignment <= 8 ? 8 : alignment), 0u);
            Block b{p, size, static_cast<u8>(rng())};
            fill(b);
            live.push_back(b);
        } else if (op < 8) {
            const std::size_t i = rng() % live.size();
            ASSERT_TRUE(check(live[i])) << "step " << step;
            pool->free(live[i].p);
            live[i] = live.back();
            live.pop_back();
        } else {
            const std::size_t i = rng() % live.size();
            Block& b = live[i];
            ASSERT_TRUE(check(b)) << "step " << step;
            const u64 size = rng() % 6000 + 1;
            auto* p = static_cast<u8*>(pool->reallocate(b.p, size));
            if (!p) continue;
            b.p = p;
            b.size = size < b.size ? size : b.size;
            ASSERT_TRUE(check(b)) << "step " << step;
            b.size = size;
            fill(b);
        }
    }
    EXPECT_EQ(pool->getAllocationCount(), live.size());
    for (const Block& b : live) {
        ASSERT_TRUE(check(b));
        pool->free(b.p);
    }
    EXPECT_EQ(pool->getAllocationCount(), 0u);
    EXPECT_EQ(pool->getTotalFreeSize(), initial);
    EXPECT_EQ(pool->getMaxFreeSize(), initial);
}

// Freed chunks of every size class, the largest class included, are found again by best fit.
TEST(MemoryPoolDl, FreedChunksOfAllSizeClassesAreReusedBestFit) {
    ScopedPool pool(192u << 20);
    const u64 initial = pool->getTotalFreeSize();
    const u64 sizes[] = {300, 700, 1500, 5000, 20000, 100000, 1 << 20, 5 << 20, 20 << 20, 40 << 20};
    std::vector<void*> holes, walls;
    for (u64 size : sizes) {
        holes.push_back(pool->allocate(size, 8));
        walls.push_back(pool->allocate(16, 8)); // keeps the hole from merging
        ASSERT_NE(holes.back(), nullptr) << size;
    }
    for (void* h : holes)
        pool->free(h);
    // Largest first, so each request could also be served by a bigger hole: best fit picks its own.
    for (int i = static_cast<int>(std::size(sizes)) - 1; i >= 0; --i) {
        void* p = pool->allocate(sizes[i], 8);
        EXPECT_EQ(p, holes[i]) << sizes[i];
    }
    for (void* p : holes)
        pool->free(p);
    for (void* w : walls)
        pool->free(w);
    EXPECT_EQ(pool->getTotalFreeSize(), initial);
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

TEST(MemoryPoolDlDeathTest, FreeingABlockTwiceStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScopedPool pool(0x10000);
    void* keep = pool->allocate(64, 8);
    void* p = pool->allocate(64, 8);
    pool->free(p);
    EXPECT_DEATH(pool->free(p), "");
    pool->free(keep);
}

} // namespace
