#include <gtest/gtest.h>

#include <cstdint>

#include "ks/memory/MemoryPool.h"
#include "ks/util/IncrementalBuffer.h"

namespace {

TEST(IncrementalBufferTest, SixteenBytesTakeOneTenByteBlockAtAlignmentEight) {
    ks::util::IncrementalBuffer buffer(16);
    ASSERT_TRUE(buffer.ownsBuffer());
    void* first = buffer.allocate(10, 8);
    EXPECT_EQ(first, buffer.getBuffer());
    EXPECT_EQ(buffer.getUsedSize(), 16u);
    EXPECT_EQ(buffer.allocate(1, 8), nullptr);
    EXPECT_EQ(buffer.getUsedSize(), 16u);
    buffer.reset();
    EXPECT_EQ(buffer.allocate(16, 8), buffer.getBuffer());
}

TEST(IncrementalBufferTest, CursorMovesByAlignedStartAndEnd) {
    alignas(64) static unsigned char memory[64];
    struct Step {
        u64 size;
        u32 alignment;
        long offset; // -1: refused
        u64 usedAfter;
    };
    const Step steps[] = {
        {3, 0, 0, 3},                                        // alignment 0: no rounding
        {1, 4, 4, 8},                                        // start rounded up to 4, end rounded up to 4
        {5, 16, 16, 32}, {0, 8, 32, 32},                     // an empty block returns the cursor
        {30, 1, 32, 62}, {1, 4, -1, 62},                     // start 64 fits, but the block does not
        {2, 1, 62, 64},  {1, 0, -1, 64}, {~0ull, 1, -1, 64}, // a size that would wrap around
    };
    ks::util::IncrementalBuffer buffer(memory, sizeof(memory));
    EXPECT_FALSE(buffer.ownsBuffer());
    for (const Step& s : steps) {
        void* p = buffer.allocate(s.size, s.alignment);
        if (s.offset < 0)
            EXPECT_EQ(p, nullptr) << s.size << "/" << s.alignment;
        else
            EXPECT_EQ(p, memory + s.offset) << s.size << "/" << s.alignment;
        EXPECT_EQ(buffer.getUsedSize(), s.usedAfter) << s.size << "/" << s.alignment;
    }
    buffer.free(memory); // does nothing
    EXPECT_EQ(buffer.getUsedSize(), 64u);
}

TEST(IncrementalBufferTest, StaticBufferLiesInsideTheObject) {
    static ks::util::StaticIncrementalBuffer<1048576u> buffer;
    auto* object = reinterpret_cast<unsigned char*>(&buffer);
    auto* p = static_cast<unsigned char*>(buffer.allocate(1048576u, 16));
    ASSERT_NE(p, nullptr);
    EXPECT_GE(p, object);
    EXPECT_LT(p, object + sizeof(buffer));
    EXPECT_EQ(buffer.getCapacity(), 1048576u);
    EXPECT_EQ(buffer.allocate(1, 0), nullptr);
}

TEST(IncrementalBufferTest, AnOwnedPoolBlockIsReleasedByTheDestructor) {
    alignas(16) static unsigned char block[8192];
    ks::memory::MemoryPoolDesc desc;
    desc.memory = block;
    desc.size = sizeof(block);
    desc.name = "bump test";
    ks::memory::MemoryPool* pool = ks::memory::createMemoryPool(desc);
    ASSERT_NE(pool, nullptr);
    {
        ks::util::IncrementalBuffer buffer(256, pool);
        EXPECT_TRUE(pool->contains(buffer.getBuffer()));
        EXPECT_EQ(pool->getAllocationCount(), 1u);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.getBuffer()) % 16, 0u);
    }
    EXPECT_EQ(pool->getAllocationCount(), 0u);
    {
        ks::util::IncrementalBuffer tooBig(1u << 20, pool); // the pool cannot give it
        EXPECT_EQ(tooBig.getCapacity(), 0u);
        EXPECT_EQ(tooBig.allocate(1, 1), nullptr);
    }
    pool->~MemoryPool();
}

} // namespace
