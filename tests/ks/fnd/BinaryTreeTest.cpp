#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "ks/fnd/RangeMap.h"
#include "ks/memory/MemoryPool.h"

namespace {

using Map = ks::util::RangeMap<int, unsigned long>;

struct TreeFixture : ::testing::Test {
    alignas(16) u8 buffer[0x10000];
    ks::memory::MemoryPool* pool = nullptr;

    void SetUp() override {
        ks::memory::MemoryPoolDesc desc;
        desc.memory = buffer;
        desc.size = sizeof(buffer);
        pool = ks::memory::createMemoryPool(desc);
        ASSERT_NE(pool, nullptr);
    }
    void TearDown() override { pool->~MemoryPool(); }
};

TEST_F(TreeFixture, FindCoversBothEndsOfEachInterval) {
    Map map(pool);
    ASSERT_TRUE(map.insert(100, 199, 1));
    ASSERT_TRUE(map.insert(300, 399, 2));
    ASSERT_TRUE(map.insert(0, 50, 3));
    ASSERT_TRUE(map.insert(200, 250, 4));
    EXPECT_EQ(map.size(), 4u);
    EXPECT_EQ(pool->getAllocationCount(), 4u); // one 40-byte node each, from the map's pool
    struct Case {
        unsigned long key;
        int value;
    };
    for (const Case& c : {Case{100, 1}, Case{199, 1}, Case{150, 1}, Case{300, 2}, Case{399, 2}, Case{0, 3}, Case{50, 3},
                          Case{200, 4}, Case{250, 4}, Case{51, 0}, Case{260, 0}, Case{400, 0}})
        EXPECT_EQ(map.find(c.key), c.value) << c.key;

    // The same interval again replaces the value.
    ASSERT_TRUE(map.insert(300, 399, 7));
    EXPECT_EQ(map.size(), 4u);
    EXPECT_EQ(map.find(350), 7);
}

TEST_F(TreeFixture, RemovalNeedsTheExactIntervalAndKeepsTheRestFindable) {
    std::vector<unsigned long> starts;
    for (unsigned long i = 0; i < 60; ++i)
        starts.push_back(i * 1000);
    std::mt19937 rng(3);
    std::shuffle(starts.begin(), starts.end(), rng);
    Map map(pool);
    for (unsigned long s : starts)
        ASSERT_TRUE(map.insert(s, s + 999, static_cast<int>(s / 1000) + 1));

    EXPECT_EQ(map.remove(5000, 5998), 0); // not exactly an interval of the map
    EXPECT_EQ(map.size(), 60u);
    std::shuffle(starts.begin(), starts.end(), rng);
    for (std::size_t n = 0; n < starts.size(); ++n) {
        const unsigned long s = starts[n];
        ASSERT_EQ(map.remove(s, s + 999), static_cast<int>(s / 1000) + 1);
        ASSERT_EQ(map.find(s + 500), 0);
        for (std::size_t k = n + 1; k < starts.size(); ++k)
            ASSERT_EQ(map.find(starts[k] + 999), static_cast<int>(starts[k] / 1000) + 1);
    }
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

TEST_F(TreeFixture, VisitsEachNodeBeforeItsSubtreesAndReleasesAllNodes) {
    {
        Map map(pool);
        for (unsigned long s : {50ul, 20ul, 80ul, 10ul, 30ul, 90ul})
            map.insert(s, s + 5, static_cast<int>(s));
        std::vector<int> order;
        map.forEach([&order](int v) { order.push_back(v); });
        EXPECT_EQ(order, (std::vector<int>{50, 20, 10, 30, 80, 90}));
        EXPECT_EQ(pool->getAllocationCount(), 6u);
    }
    EXPECT_EQ(pool->getAllocationCount(), 0u);

    // No allocator: nothing can be inserted.
    Map bare;
    EXPECT_FALSE(bare.insert(1, 2, 3));
    EXPECT_EQ(bare.find(1), 0);
}

} // namespace
