#include <gtest/gtest.h>

#include "ks/memory/MemoryPoolLocalMemory.h"
#include "ks/memory/PoolTestSupport.h"

using namespace ks::memory;

namespace {

// The bookkeeping must be found by address when the pool releases it, as in the system, where
// it comes from an area or a pool below one.
struct LocalFixture : ::testing::Test {
    kstest::ScopedPool bookkeeping{1 << 20, MemoryPoolKindDl, PoolAttrRegistered, "bookkeeping"};
    static constexpr u64 Base = 0x7f0000000000ull; // never touched: the range is not CPU memory

    MemoryPoolLocalMemory::Desc desc(u32 size, u32 alignment, u32 maxBlocks) {
        MemoryPoolLocalMemory::Desc d;
        d.base = Base;
        d.size = size;
        d.alignment = alignment;
        d.maxBlocks = maxBlocks;
        d.bookkeeping = bookkeeping.pool;
        return d;
    }
};

TEST_F(LocalFixture, RequestsRoundToThePoolAlignmentAndFreedBytesReturnToTheNeighbour) {
    MemoryPoolLocalMemory pool(desc(0x10000, 0x100, 8));
    ASSERT_TRUE(pool.isValid());
    EXPECT_EQ(pool.getTotalFreeSize(), 0x10000u);

    void* a = pool.allocate(1, 16);
    EXPECT_EQ(reinterpret_cast<u64>(a), Base);
    EXPECT_EQ(pool.getTotalFreeSize(), 0x10000u - 0x100);
    void* b = pool.allocate(0x101, 4096); // the argument alignment is not used
    EXPECT_EQ(reinterpret_cast<u64>(b), Base + 0x100);
    EXPECT_EQ(pool.getTotalFreeSize(), 0x10000u - 0x300);
    EXPECT_EQ(pool.getAllocationCount(), 2u);

    // Freeing the latest block gives its bytes to the preceding block's free space.
    EXPECT_TRUE(pool.free(b));
    EXPECT_EQ(pool.getTotalFreeSize(), 0x10000u - 0x100);
    void* c = pool.allocate(0x200, 8);
    EXPECT_EQ(c, b);
    EXPECT_FALSE(pool.free(reinterpret_cast<void*>(Base + 0x40)));
    EXPECT_FALSE(pool.free(nullptr));

    // Freeing the first block: its bytes join the head node.
    EXPECT_TRUE(pool.free(a));
    EXPECT_EQ(pool.getTotalFreeSize(), 0x10000u - 0x200);
    EXPECT_EQ(pool.getAllocationCount(), 1u);
}

TEST_F(LocalFixture, ContainsExcludesTheEndAndOtherSlotsAnswerNothing) {
    MemoryPoolLocalMemory pool(desc(0x1000, 0x10, 4));
    EXPECT_TRUE(pool.contains(reinterpret_cast<void*>(Base)));
    EXPECT_TRUE(pool.contains(reinterpret_cast<void*>(Base + 0xFFF)));
    EXPECT_FALSE(pool.contains(reinterpret_cast<void*>(Base + 0x1000)));
    EXPECT_EQ(pool.getBase(), reinterpret_cast<void*>(Base));
    EXPECT_EQ(pool.getSize(), 0x1000u);
    EXPECT_EQ(pool.getMaxFreeSize(), 0u);
    EXPECT_EQ(pool.allocateZeroed(16, 16), nullptr);
    EXPECT_EQ(pool.reallocate(nullptr, 16), nullptr);
    EXPECT_EQ(pool.findOwner(reinterpret_cast<void*>(Base)), nullptr);
    EXPECT_EQ(pool.getParent(), nullptr);
}

TEST_F(LocalFixture, LimitsRefuseInsteadOfOverrunning) {
    MemoryPoolLocalMemory pool(desc(0x1000, 0x10, 3));
    EXPECT_EQ(pool.allocate(0x1001, 8), nullptr); // larger than the range
    EXPECT_NE(pool.allocate(0x10, 8), nullptr);
    EXPECT_NE(pool.allocate(0x10, 8), nullptr);
    void* third = pool.allocate(0x10, 8);
    EXPECT_NE(third, nullptr);
    EXPECT_EQ(pool.allocate(0x10, 8), nullptr); // every node record in use
    EXPECT_TRUE(pool.free(third));
    EXPECT_EQ(pool.allocate(0x10, 8), third);
    EXPECT_TRUE(pool.free(third));
    EXPECT_EQ(pool.allocate(0xFE1, 8), nullptr); // more than is free
    EXPECT_EQ(pool.getAllocationCount(), 2u);
}

TEST_F(LocalFixture, BookkeepingComesFromTheGivenPoolAndGoesBack) {
    const u32 before = bookkeeping->getAllocationCount();
    {
        MemoryPoolLocalMemory pool(desc(0x10000, 0x100, 64));
        EXPECT_GT(bookkeeping->getAllocationCount(), before);
        pool.allocate(10, 8);
    }
    EXPECT_EQ(bookkeeping->getAllocationCount(), before);

    MemoryPoolLocalMemory::Desc noBookkeeping = desc(0x1000, 0x10, 4);
    noBookkeeping.bookkeeping = nullptr;
    MemoryPoolLocalMemory orphan(noBookkeeping);
    EXPECT_FALSE(orphan.isValid());
    EXPECT_EQ(orphan.allocate(16, 8), nullptr);
}

} // namespace
