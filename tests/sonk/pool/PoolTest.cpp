#include <gtest/gtest.h>

#include <thread>
#include <vector>
#include "sonk/pool/BlockPool.h"
#include "sonk/pool/ObjectTable.h"
#include "sonk/SonkTestSupport.h"

namespace {

class BlockPoolTest : public ::testing::Test {
protected:
    void SetUp() override { pool.Init(); }
    void TearDown() override { pool.Destroy(); }
    sonk_test::ScopedEngineHeap hooks;
    sonk::BlockPool pool;
};

TEST_F(BlockPoolTest, StrideComesFromSizeAndAlignment) {
    struct Case {
        i32 size, alignment, stride;
    };
    for (const Case& c : {Case{936, 16, 944}, Case{1, 4, 8}, Case{8, 8, 8}, Case{24, 16, 32}}) {
        ASSERT_EQ(pool.Create(c.size, 3, 1, c.alignment), 0);
        EXPECT_EQ(pool.GetStride(), c.stride) << c.size << "/" << c.alignment;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pool.GetBase()) % std::uintptr_t(c.alignment < 8 ? 8 : c.alignment),
                  0u);
        pool.Release();
    }
}

TEST_F(BlockPoolTest, OneElementIsHandedOutOnce) {
    ASSERT_EQ(pool.Create(32, 1, 1, 16), 0);
    void* first = pool.Alloc();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(pool.Alloc(), nullptr);
    pool.Free(nullptr); // ignored
    EXPECT_EQ(pool.GetUsed(), 1);
    pool.Free(first);
    EXPECT_EQ(pool.Alloc(), first);
}

TEST_F(BlockPoolTest, ReusesLastInFirstOutAndIndexesElements) {
    ASSERT_EQ(pool.Create(40, 5, 1, 16), 0);
    std::vector<void*> blocks;
    for (int i = 0; i < 5; ++i)
        blocks.push_back(pool.Alloc());
    EXPECT_EQ(pool.IndexOf(blocks.front()), 0);
    EXPECT_EQ(pool.IndexOf(blocks.back()), 4);
    pool.Free(blocks[1]);
    pool.Free(blocks[3]);
    EXPECT_EQ(pool.Alloc(), blocks[3]);
    EXPECT_EQ(pool.Alloc(), blocks[1]);
    EXPECT_EQ(pool.Alloc(), nullptr);
}

TEST_F(BlockPoolTest, FailedBufferLeavesAnEmptyPool) {
    sonk_test::TrackingHeap::Get().failAfter = 0;
    EXPECT_EQ(pool.Create(64, 4, 1, 16), -1);
    EXPECT_EQ(pool.Alloc(), nullptr);
}

TEST_F(BlockPoolTest, UsedPlusFreeIsCountUnderTwoThreads) {
    constexpr int kCount = 64;
    ASSERT_EQ(pool.Create(48, kCount, 1, 16), 0);
    auto churn = [this] {
        void* held[8];
        for (int round = 0; round < 2000; ++round) {
            int n = 0;
            for (; n < 8; ++n)
                if ((held[n] = pool.Alloc()) == nullptr) break;
            for (int i = 0; i < n; ++i)
                pool.Free(held[i]);
        }
    };
    std::thread a(churn);
    std::thread b(churn);
    a.join();
    b.join();
    EXPECT_EQ(pool.GetUsed(), 0);
    EXPECT_EQ(pool.GetUsed() + pool.CountFree(), kCount);
    void* one = pool.Alloc();
    EXPECT_EQ(pool.GetUsed() + pool.CountFree(), kCount);
    pool.Free(one);
}

struct Entry : sonk::ObjectTableEntry {
    explicit Entry(i32 b) : bucket(b) {}
    i32 GetBucket() const override { return bucket; }
    sonk::ObjectTableLink* GetLink() override { return &link; }
    i32 bucket;
    sonk::ObjectTableLink link;
};

std::vector<Entry*> Chain(const sonk::ObjectTable& t, i32 bucket) {
    std::vector<Entry*> out;
    for (sonk::ObjectTableEntry* e = t.Head(bucket); e != nullptr; e = e->GetLink()->next)
        out.push_back(static_cast<Entry*>(e));
    return out;
}

TEST(ObjectTableTest, MoveToFrontOfTheLastOfThree) {
    sonk::ObjectTable table;
    table.Clear();
    Entry first(7), middle(7), last(7);
    // Inserting puts each at the head: the chain reads last, middle, first.
    table.Insert(&first);
    table.Insert(&middle);
    table.Insert(&last);
    ASSERT_EQ(Chain(table, 7), (std::vector<Entry*>{&last, &middle, &first}));
    table.MoveToFront(7, &first); // the last of the chain
    EXPECT_EQ(Chain(table, 7), (std::vector<Entry*>{&first, &last, &middle}));
    EXPECT_EQ(middle.link.next, nullptr);
    EXPECT_EQ(first.link.prev, nullptr);
    table.MoveToFront(7, &first); // already the head
    EXPECT_EQ(Chain(table, 7), (std::vector<Entry*>{&first, &last, &middle}));
}

TEST(ObjectTableTest, RemoveUnlinksAndRefusesObjectsInNoTable) {
    sonk::ObjectTable table;
    table.Clear();
    Entry a(3), b(3), alone(256), stray(3);
    EXPECT_EQ(table.Insert(nullptr), -1);
    table.Insert(&a);
    table.Insert(&b);
    table.Insert(&alone);
    EXPECT_EQ(table.Remove(&stray), -1);
    EXPECT_EQ(table.Remove(nullptr), -1);
    EXPECT_EQ(Chain(table, 3), (std::vector<Entry*>{&b, &a}));
    EXPECT_EQ(table.Remove(&b), 0);
    EXPECT_EQ(b.link.bucket, -1);
    EXPECT_EQ(Chain(table, 3), (std::vector<Entry*>{&a}));
    EXPECT_EQ(a.link.prev, nullptr);
    EXPECT_EQ(table.Remove(&alone), 0);
    EXPECT_EQ(table.Head(256), nullptr);
    EXPECT_EQ(table.Remove(&alone), -1);
}

} // namespace
