// The 16-byte GPU slots over a shader-code pool of a few chunks: slot offsets by chunk, the
// newest chunk first, a full pool, a record that cannot be had, and everything given back.
#include <gtest/gtest.h>

#include <optional>

#include "ks/gfx/GpuSlotPool.h"
#include "ks/memory/MemoryPoolLocalMemory.h"
#include "ks/memory/PoolTestSupport.h"

namespace {

using ks::gfx::GpuSlot;
using ks::gfx::GpuSlotPool;

struct GpuSlotPoolTest : ::testing::Test {
    static constexpr u32 Base = 0x100000; // the device's allocator base: offsets are addresses - Base
    kstest::ScopedPool bookkeeping{1 << 20, ks::memory::MemoryPoolKindDl, ks::memory::PoolAttrRegistered, "gpu book"};
    kstest::ScopedPool records{1 << 16, ks::memory::MemoryPoolKindDl, ks::memory::PoolAttrRegistered, "records"};
    // In place: a pool object is never handed to operator delete.
    std::optional<ks::memory::MemoryPoolLocalMemory> allocator;
    ks::gfx::GpuPoolRecord code;
    GpuSlotPool slots;

    // A shader-code pool of `chunks` chunks (its first 256 bytes taken by another user).
    void Make(u32 chunks) {
        ks::memory::MemoryPoolLocalMemory::Desc d;
        d.base = Base;
        d.size = 256 + chunks * GpuSlotPool::ChunkBytes;
        d.alignment = 256;
        d.maxBlocks = 64;
        d.bookkeeping = bookkeeping.pool;
        allocator.emplace(d);
        ASSERT_NE(allocator->allocate(256, 256), nullptr);
        nn::os::InitializeMutex(&code.mutex, false, 0);
        code.allocator = &*allocator;
        code.allocatorBase = Base;
        code.granule = 256;
        slots.attach(records.pool, &code, &code);
    }
    void TearDown() override {
        slots.releaseAll();
        if (allocator) nn::os::FinalizeMutex(&code.mutex);
    }
};

TEST_F(GpuSlotPoolTest, SlotsFillAChunkThenTheNextFromTheNewestChunk) {
    Make(3);
    const GpuSlot first = slots.allocate();
    ASSERT_TRUE(first.valid);
    EXPECT_EQ(first.pool, &code);
    EXPECT_EQ(first.size, 16u);
    EXPECT_EQ(first.offset, 256u); // the chunk after the other user's block
    EXPECT_EQ(slots.chunkCount(), 1u);
    GpuSlot slot{};
    for (u32 i = 1; i < GpuSlotPool::SlotsPerChunk; ++i)
        slot = slots.allocate();
    EXPECT_EQ(slot.offset, first.offset + 4080); // the 256th
    EXPECT_EQ(slots.chunkCount(), 1u);

    const GpuSlot second = slots.allocate(); // the 257th takes a chunk of its own
    EXPECT_EQ(slots.chunkCount(), 2u);
    EXPECT_EQ(second.offset, first.offset + GpuSlotPool::ChunkBytes);
    EXPECT_EQ(slots.firstChunk()->offset, second.offset);
    EXPECT_EQ(slots.allocate().offset, second.offset + 16);
}

TEST_F(GpuSlotPoolTest, AFullPoolAnswersAnInvalidSlotAndKeepsItsChunks) {
    Make(1);
    for (u32 i = 0; i < GpuSlotPool::SlotsPerChunk; ++i)
        ASSERT_TRUE(slots.allocate().valid);
    GpuSlotPool::Chunk* only = slots.firstChunk();
    const GpuSlot none = slots.allocate();
    EXPECT_FALSE(none.valid);
    EXPECT_EQ(none.pool, nullptr);
    EXPECT_EQ(none.offset, 0u);
    EXPECT_EQ(none.size, 0u);
    EXPECT_EQ(slots.chunkCount(), 1u);
    EXPECT_EQ(slots.firstChunk(), only);
    EXPECT_EQ(only->next, nullptr);
}

TEST_F(GpuSlotPoolTest, AChunkWithoutARecordGoesBackToTheGpuPool) {
    Make(2);
    GpuSlotPool noRecords;
    noRecords.attach(nullptr, &code, &code);
    const u32 before = allocator->getAllocationCount();
    EXPECT_FALSE(noRecords.allocate().valid);
    EXPECT_EQ(noRecords.chunkCount(), 0u);
    EXPECT_EQ(allocator->getAllocationCount(), before);
}

TEST_F(GpuSlotPoolTest, ReleasingGivesEveryChunkAndRecordBack) {
    Make(3);
    const u32 gpuBefore = allocator->getAllocationCount();
    const u32 recordsBefore = records.pool->getAllocationCount();
    for (u32 i = 0; i < 3 * GpuSlotPool::SlotsPerChunk; ++i)
        ASSERT_TRUE(slots.allocate().valid);
    EXPECT_EQ(slots.chunkCount(), 3u);
    EXPECT_EQ(allocator->getAllocationCount(), gpuBefore + 3);
    EXPECT_EQ(records.pool->getAllocationCount(), recordsBefore + 3);

    // A chunk not in the list is left alone by the unlink.
    GpuSlotPool::Chunk stranger;
    slots.unlinkChunk(&stranger);
    EXPECT_EQ(slots.chunkCount(), 3u);

    slots.releaseAll();
    EXPECT_EQ(slots.chunkCount(), 0u);
    EXPECT_EQ(slots.firstChunk(), nullptr);
    EXPECT_EQ(allocator->getAllocationCount(), gpuBefore);
    EXPECT_EQ(records.pool->getAllocationCount(), recordsBefore);
    // The pool is whole again: a new allocation starts over at the first chunk.
    EXPECT_EQ(slots.allocate().offset, 256u);
}

} // namespace
