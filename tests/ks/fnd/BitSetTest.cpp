#include <gtest/gtest.h>

#include <vector>

#include "ks/fnd/BitSet.h"
#include "ks/memory/MemoryPool.h"

using ks::fnd::BitSet;
using ks::fnd::DynamicBitSet;
using ks::fnd::StaticBitSet;

namespace {

void setRange(BitSet& bits, u32 from, u32 to) {
    for (u32 i = from; i < to; ++i)
        bits.set(i);
}

TEST(BitSet, FindFirstZeroRespectsStartAndTheBitCount) {
    struct Case {
        u32 bitCount;
        u32 setFrom, setTo; // bits set before the search
        u32 start;
        bool found;
        u32 index;
    };
    const Case cases[] = {
        {40, 0, 40, 0, false, 0},                              // the second word's clear bits above bit 7 do not count
        {256, 0, 256, 0, false, 0},                            // full
        {256, 0, 0, 5, true, 5},                               // empty set, start inside the first word
        {256, 0, 255, 0, true, 255},                           // last bit
        {256, 0, 64, 10, true, 64},                            // skips whole words
        {40, 0, 33, 0, true, 33},                              // partial last word
        {40, 0, 0, 39, true, 39},                              // start at the last bit
        {40, 0, 0, 40, false, 0},                              // start past the end
        {40, 0, 0, 200, false, 0},                             // far past the end
        {31, 0, 30, 0, true, 30},                              // below one word
        {31, 0, 31, 0, false, 0},    {64, 0, 64, 0, false, 0}, // whole words plus the spare word of the buffer rule
        {70, 0, 3, 34, true, 34},    {70, 34, 70, 34, false, 0}, {70, 34, 69, 40, true, 69},
    };
    for (const Case& c : cases) {
        std::vector<u32> words(BitSet::bufferWords(c.bitCount), 0);
        BitSet bits(c.bitCount, words.data());
        setRange(bits, c.setFrom, c.setTo);
        const auto r = bits.findFirstZero(c.start);
        EXPECT_EQ(r.found, c.found) << c.bitCount << " from " << c.start;
        if (c.found) {
            EXPECT_EQ(r.index, c.index) << c.bitCount << " from " << c.start;
        }
    }
}

TEST(BitSet, IsFullAndSetFirstZeroAllocateIds) {
    StaticBitSet<256u> ids;
    EXPECT_FALSE(ids.isFull());
    for (u32 i = 0; i < 256; ++i) {
        const auto r = ids.setFirstZero(0);
        ASSERT_TRUE(r.found);
        ASSERT_EQ(r.index, i);
    }
    EXPECT_TRUE(ids.isFull());
    EXPECT_FALSE(ids.setFirstZero(0).found);
    ids.reset(77);
    EXPECT_FALSE(ids.isFull());
    EXPECT_EQ(ids.setFirstZero(0).index, 77u);
    ids.resetAll();
    EXPECT_FALSE(ids.test(0));
    EXPECT_EQ(ids.findFirstZero(0).index, 0u);

    struct Case {
        u32 bitCount;
    };
    for (const Case c : {Case{40}, Case{31}, Case{1}, Case{33}}) {
        std::vector<u32> words(BitSet::bufferWords(c.bitCount), 0);
        BitSet bits(c.bitCount, words.data());
        setRange(bits, 0, c.bitCount - 1);
        EXPECT_FALSE(bits.isFull()) << c.bitCount;
        bits.set(c.bitCount - 1);
        EXPECT_TRUE(bits.isFull()) << c.bitCount;
        // Bits past the count are out of reach.
        bits.set(c.bitCount);
        EXPECT_FALSE(bits.test(c.bitCount));
    }
}

TEST(BitSet, BufferRuleAndDynamicStorage) {
    EXPECT_EQ(BitSet::bufferWords(0), 1u);
    EXPECT_EQ(BitSet::bufferWords(31), 1u);
    EXPECT_EQ(BitSet::bufferWords(32), 2u);
    EXPECT_EQ(BitSet::bufferWords(40), 2u);
    EXPECT_EQ(BitSet::bufferWords(63), 3u);
    EXPECT_EQ(BitSet::bufferWords(256), 9u);

    alignas(16) static u8 buffer[0x4000];
    ks::memory::MemoryPoolDesc desc;
    desc.memory = buffer;
    desc.size = sizeof(buffer);
    desc.name = "bits";
    desc.flags = 0x1000000; // registered: the set releases its words by address
    ks::memory::MemoryPool* pool = ks::memory::createMemoryPool(desc);
    ASSERT_NE(pool, nullptr);
    {
        DynamicBitSet bits;
        EXPECT_FALSE(bits.findFirstZero(0).found);
        ASSERT_TRUE(bits.initialize(100, pool));
        EXPECT_EQ(bits.getBitCount(), 100u);
        EXPECT_EQ(bits.getWordCount(), 3u);
        EXPECT_EQ(pool->getAllocationCount(), 1u);
        for (u32 i = 0; i < 100; ++i)
            ASSERT_EQ(bits.setFirstZero(0).index, i);
        EXPECT_TRUE(bits.isFull());
        // Re-initialising releases the old words and starts clear.
        ASSERT_TRUE(bits.initialize(10, pool));
        EXPECT_EQ(pool->getAllocationCount(), 1u);
        EXPECT_EQ(bits.findFirstZero(0).index, 0u);
        EXPECT_FALSE(bits.initialize(1u << 30, pool)); // more than the pool holds
        EXPECT_EQ(bits.getBitCount(), 0u);
        EXPECT_EQ(pool->getAllocationCount(), 0u);
        ASSERT_TRUE(bits.initialize(64, pool));
    }
    EXPECT_EQ(pool->getAllocationCount(), 0u);
    pool->~MemoryPool();
}

} // namespace
