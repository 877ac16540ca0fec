// Under AddressSanitizer the pools poison a block's bytes while it is free; elsewhere skipped.
#include <gtest/gtest.h>

#include "ks/memory/MemoryPool.h"
#include "ks/memory/PoolPoison.h"
#include "ks/memory/PoolTestSupport.h"

using namespace ks::memory;

namespace {

#if KS_POOL_POISON

bool poisoned(const void* p) {
    return __asan_address_is_poisoned(p) != 0;
}
bool live(const void* p, std::size_t n) {
    return __asan_region_is_poisoned(const_cast<void*>(p), n) == nullptr;
}

class PoolPoison : public ::testing::TestWithParam<i32> {};

TEST_P(PoolPoison, FreedBytesArePoisonedUntilHandedOutAgain) {
    kstest::ScopedPool top(1 << 20, GetParam());
    ASSERT_NE(top.pool, nullptr);
    auto* small = static_cast<u8*>(top->allocate(64, 16));
    auto* large = static_cast<u8*>(top->allocate(4096, 16));
    auto* aligned = static_cast<u8*>(top->allocate(100, 64));
    auto* neighbour = static_cast<u8*>(top->allocate(64, 16));
    ASSERT_TRUE(small && large && aligned && neighbour);
    EXPECT_TRUE(live(small, 64));
    EXPECT_TRUE(live(large, 4096));
    EXPECT_TRUE(live(aligned, 100));
    // The never-used rest of the range is free too.
    EXPECT_TRUE(poisoned(static_cast<u8*>(top->getBase()) + top->getSize() / 2));

    // A small block (kept in the pool's cache) and a large one (merged into the free space).
    top->free(small);
    top->free(large);
    EXPECT_TRUE(poisoned(small));
    EXPECT_TRUE(poisoned(small + 63));
    EXPECT_TRUE(poisoned(large));
    EXPECT_TRUE(poisoned(large + 4095));
    EXPECT_TRUE(live(neighbour, 64));
    EXPECT_TRUE(live(aligned, 100));

    auto* again = static_cast<u8*>(top->allocate(64, 16));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(live(again, 64));
    auto* zeroed = static_cast<u8*>(top->allocateZeroed(2000, 16));
    ASSERT_NE(zeroed, nullptr);
    EXPECT_TRUE(live(zeroed, 2000));

    // A block that cannot grow in place moves: its old bytes are free, the new ones live.
    auto* grown = static_cast<u8*>(top->reallocate(aligned, 3000));
    ASSERT_NE(grown, nullptr);
    ASSERT_NE(grown, aligned);
    EXPECT_TRUE(poisoned(aligned));
    EXPECT_TRUE(live(grown, 3000));
    // Shrunk in place: the tail split off is free.
    auto* shrunk = static_cast<u8*>(top->reallocate(grown, 64));
    ASSERT_EQ(shrunk, grown);
    EXPECT_TRUE(live(shrunk, 64));
    EXPECT_TRUE(poisoned(shrunk + 2048));

    // A reset frees everything.
    top->freeAll();
    EXPECT_TRUE(poisoned(neighbour));
    EXPECT_TRUE(poisoned(zeroed));
}

TEST_P(PoolPoison, ChildPoolsRangeIsFreeInItsParentOnceDeleted) {
    kstest::ScopedPool top(1 << 20, GetParam());
    ASSERT_NE(top.pool, nullptr);
    MemoryPoolDesc desc;
    desc.size = 0x8000;
    desc.name = "child";
    desc.parent = top.pool;
    desc.kind = GetParam();
    MemoryPool* child = createMemoryPool(desc);
    ASSERT_NE(child, nullptr);
    auto* block = static_cast<u8*>(child->allocate(256, 16));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(live(block, 256));
    child->free(block);
    EXPECT_TRUE(poisoned(block));
    delete child;
    EXPECT_TRUE(poisoned(block));
    EXPECT_TRUE(poisoned(reinterpret_cast<u8*>(child) + 0x4000));
}

TEST_P(PoolPoison, CallerMemoryIsPlainAgainOnceThePoolEnds) {
    constexpr std::size_t Size = 1 << 16;
    auto buffer = kstest::makeBuffer(Size);
    MemoryPoolDesc desc;
    desc.memory = buffer.get();
    desc.size = Size;
    desc.name = "over caller memory";
    desc.kind = GetParam();
    MemoryPool* pool = createMemoryPool(desc);
    ASSERT_NE(pool, nullptr);
    void* block = pool->allocate(128, 16);
    ASSERT_NE(block, nullptr);
    pool->free(block);
    EXPECT_TRUE(poisoned(block));
    pool->~MemoryPool();
    EXPECT_TRUE(live(buffer.get(), Size));
}

INSTANTIATE_TEST_SUITE_P(Kinds, PoolPoison, ::testing::Values(MemoryPoolKindDl, MemoryPoolKindTlsf),
                         [](const auto& info) { return info.param == MemoryPoolKindDl ? "Dl" : "Tlsf"; });

#else

TEST(PoolPoison, OnlyUnderTheAddressSanitizer) {
    GTEST_SKIP() << "the pools poison free blocks only in an address sanitizer build configured with KIVO_POOL_POISON";
}

#endif

} // namespace
