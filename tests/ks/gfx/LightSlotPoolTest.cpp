// The light slot pool: slots taken lowest id first, looked up and let go by id, their records
// made and destroyed in place, the lists and counts kept, a full pool, and slots taken and let go
// from several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ks/gfx/LightSlotPool.h"
#include "ks/memory/PoolTestSupport.h"

namespace {

using ks::gfx::LightSlotPool;

struct Counted {
    static inline std::atomic<int> alive{0};
    explicit Counted(int v) : value(v) { ++alive; }
    ~Counted() { --alive; }
    int value;
};

struct LightSlotPoolTest : ::testing::Test {
    kstest::ScopedPool memory{1 << 20, ks::memory::MemoryPoolKindDl, ks::memory::PoolAttrRegistered, "light slots"};
    void SetUp() override { Counted::alive = 0; }
};

TEST_F(LightSlotPoolTest, SlotsAreTakenLowestFirstLookedUpAndLetGoInPlace) {
    LightSlotPool<Counted> pool;
    ASSERT_TRUE(pool.initialize(3, memory.pool));
    EXPECT_EQ(pool.freeCount(), 3u);
    u32 a = pool.acquire(10), b = pool.acquire(11), c = pool.acquire(12);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 1u);
    EXPECT_EQ(c, 2u);
    EXPECT_EQ(pool.acquire(13), LightSlotPool<Counted>::None) << "a full pool";
    EXPECT_EQ(Counted::alive, 3);
    ASSERT_NE(pool.get(b), nullptr);
    EXPECT_EQ(pool.get(b)->value, 11);
    EXPECT_EQ(pool.activeCount(), 3u);
    EXPECT_EQ(pool.freeCount(), 0u);

    u32 kept = b;
    pool.release(b);
    EXPECT_EQ(b, LightSlotPool<Counted>::None);
    EXPECT_EQ(pool.get(kept), nullptr);
    EXPECT_EQ(Counted::alive, 2);
    EXPECT_EQ(pool.activeCount(), 2u);
    EXPECT_EQ(pool.freeCount(), 1u);
    // A second release through a stale copy of the id changes nothing but the copy.
    u32 stale = kept;
    pool.release(stale);
    EXPECT_EQ(stale, LightSlotPool<Counted>::None);
    EXPECT_EQ(Counted::alive, 2);
    EXPECT_EQ(pool.freeCount(), 1u);

    // The freed slot is taken again, and the active list keeps the order of taking.
    EXPECT_EQ(pool.acquire(20), kept);
    std::vector<int> order;
    pool.forEachActive([&](u32, Counted& r) { order.push_back(r.value); });
    EXPECT_EQ(order, (std::vector<int>{10, 12, 20}));

    for (u32 id : {LightSlotPool<Counted>::None, 3u, 1000u})
        EXPECT_EQ(pool.get(id), nullptr) << id;
    u32 none = LightSlotPool<Counted>::None;
    pool.release(none);
    EXPECT_EQ(pool.activeCount(), 3u);

    // The records still used go with the pool.
    pool.finalize();
    EXPECT_EQ(Counted::alive, 0);
    EXPECT_EQ(pool.acquire(1), LightSlotPool<Counted>::None);
    (void)a;
    (void)c;
}

TEST_F(LightSlotPoolTest, ThreadsTakingAndLettingGoNeverShareASlot) {
    LightSlotPool<Counted> pool;
    ASSERT_TRUE(pool.initialize(8, memory.pool));
    std::atomic<int> owners[8] = {};
    std::atomic<bool> shared{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                u32 id = pool.acquire(t);
                if (id == LightSlotPool<Counted>::None) continue;
                if (owners[id].fetch_add(1) != 0) shared = true;
                if (pool.get(id) == nullptr || pool.get(id)->value != t) shared = true;
                owners[id].fetch_sub(1);
                pool.release(id);
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_FALSE(shared);
    EXPECT_EQ(pool.activeCount(), 0u);
    EXPECT_EQ(pool.freeCount(), 8u);
    EXPECT_EQ(Counted::alive, 0);
}

} // namespace
