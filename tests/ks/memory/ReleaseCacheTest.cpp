// Both back ends keep freed small blocks for the next request of their size. What the tests pin
// down is that nobody can tell, except by speed: free totals, the failure point, errno, double
// releases and sharing between threads behave as if every block had gone straight back.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "PoolTestSupport.h"
#include "ks/memory/MemoryPool.h"

namespace {

using kstest::ScopedPool;
using namespace ks::memory;

class ReleaseCache : public ::testing::TestWithParam<i32> {};

TEST_P(ReleaseCache, AFreedSmallBlockServesTheNextRequestOfItsSize) {
    ScopedPool pool(1 << 20, GetParam());
    void* wall = pool->allocate(64, 8);
    void* p = pool->allocate(100, 8);
    void* q = pool->allocate(100, 8);
    pool->free(p);
    pool->free(q);
    // Last freed, first served; another size does not take them.
    void* other = pool->allocate(40, 8);
    EXPECT_NE(other, q);
    EXPECT_NE(other, p);
    EXPECT_EQ(pool->allocate(100, 8), q);
    EXPECT_EQ(pool->allocate(100, 8), p);
    EXPECT_EQ(pool->getAllocationCount(), 4u);
    for (void* b : {wall, p, q, other})
        pool->free(b);
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

TEST_P(ReleaseCache, FreeTotalsCountCachedBlocksAsFree) {
    ScopedPool pool(1 << 20, GetParam());
    const u64 total = pool->getTotalFreeSize();
    const u64 largest = pool->getMaxFreeSize();
    std::vector<void*> blocks;
    for (u32 i = 0; i < 500; ++i)
        blocks.push_back(pool->allocate(16 + (i * 7) % 240, i % 3 ? 8 : 16));
    for (void* b : blocks)
        pool->free(b);
    EXPECT_EQ(pool->getTotalFreeSize(), total);
    EXPECT_EQ(pool->getMaxFreeSize(), largest);
}

// A reset, or a new pool over the same memory, hands out the places cached blocks had; an aligned
// block there keeps its old bytes, and its one release must not be taken for a second one.
TEST_P(ReleaseCache, CachedBlocksAreForgottenByAResetAndByANewPoolOverTheirMemory) {
    ScopedPool pool(1 << 20, GetParam());
    const auto allocateAndFree = [&] {
        std::vector<void*> blocks;
        for (u32 i = 0; i < 500; ++i)
            blocks.push_back(pool->allocate(16 + (i * 7) % 240, i % 3 ? 8 : 16));
        for (void* b : blocks)
            pool->free(b);
    };
    allocateAndFree();
    pool->freeAll();
    allocateAndFree();
    pool->~MemoryPool();
    MemoryPoolDesc desc;
    desc.memory = pool.buffer.get();
    desc.size = 1 << 20;
    desc.name = "test";
    desc.kind = GetParam();
    pool.pool = createMemoryPool(desc);
    allocateAndFree();
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

// A pool full of freed small blocks still serves one request that needs all of them merged,
// and errno is not touched by the retry.
TEST_P(ReleaseCache, ARequestThatNeedsCachedMemoryIsServed) {
    ScopedPool pool(64 << 10, GetParam());
    const u64 largest = pool->getMaxFreeSize();
    // One release while there is room, so the cache is in place before the pool fills.
    pool->free(pool->allocate(48, 8));
    std::vector<void*> blocks;
    while (void* p = pool->allocate(48, 8))
        blocks.push_back(p);
    ASSERT_GT(blocks.size(), 500u);
    // Every eighth block first: those are cached, spread over the pool, and keep the rest apart.
    for (std::size_t i = 0; i < blocks.size(); i += 8)
        pool->free(blocks[i]);
    for (std::size_t i = 0; i < blocks.size(); ++i)
        if (i % 8) pool->free(blocks[i]);
    errno = 0;
    // Well below the largest block, so that the segregated fit finds it too.
    void* big = pool->allocate(largest * 7 / 8, 8);
    EXPECT_NE(big, nullptr);
    EXPECT_EQ(errno, 0);
    pool->free(big);
    EXPECT_EQ(pool->allocate(largest + 4096, 8), nullptr);
}

TEST_P(ReleaseCache, AlignedRequestsTakeOnlyBlocksThatAreAligned) {
    ScopedPool pool(1 << 20, GetParam());
    std::vector<void*> blocks;
    for (int i = 0; i < 64; ++i)
        blocks.push_back(pool->allocate(72, 8));
    for (void* b : blocks)
        pool->free(b);
    for (int i = 0; i < 64; ++i) {
        void* p = pool->allocate(72, 64);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
        std::memset(p, 0x5A, 72);
    }
}

TEST_P(ReleaseCache, TwoThreadsShareAThreadSafePool) {
    ScopedPool pool(8 << 20, GetParam(), PoolAttrThreadSafe);
    const u64 total = pool->getTotalFreeSize();
    auto work = [&pool](u8 seed) {
        std::vector<u8*> live;
        for (int round = 0; round < 200; ++round) {
            for (int i = 0; i < 40; ++i) {
                const u64 size = 16 + (round * 13 + i * 29) % 240;
                auto* p = static_cast<u8*>(pool->allocate(size, 8));
                ASSERT_NE(p, nullptr);
                std::memset(p, seed, size);
                live.push_back(p);
            }
            for (u8* p : live) {
                ASSERT_EQ(p[0], seed);
                pool->free(p);
            }
            live.clear();
        }
    };
    std::thread a(work, u8(0x11));
    std::thread b(work, u8(0x22));
    a.join();
    b.join();
    EXPECT_EQ(pool->getAllocationCount(), 0u);
    EXPECT_EQ(pool->getTotalFreeSize(), total);
}

using ReleaseCacheDeathTest = ReleaseCache;

TEST_P(ReleaseCacheDeathTest, ReleasingACachedBlockAgainStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScopedPool pool(1 << 16, GetParam());
    void* keep = pool->allocate(64, 8);
    void* p = pool->allocate(64, 8);
    pool->free(p);
    EXPECT_DEATH(pool->free(p), "");
    pool->free(keep);
}

std::string kindName(const ::testing::TestParamInfo<i32>& info) {
    return info.param == MemoryPoolKindDl ? "Dl" : "Tlsf";
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReleaseCache, ::testing::Values(MemoryPoolKindDl, MemoryPoolKindTlsf), kindName);
INSTANTIATE_TEST_SUITE_P(Kinds, ReleaseCacheDeathTest, ::testing::Values(MemoryPoolKindDl, MemoryPoolKindTlsf),
                         kindName);

} // namespace
