// The encyclopedia's work record in its first state, and its texture sets' reset.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "kivo/application/encyclopedia/HRCommonWork.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"

namespace {

using namespace Kivo::Application::HadrelReport;

class HRCommonWorkTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
    }
};

// A record whose every field was left over from an earlier stay.
std::unique_ptr<HRCommonWork> UsedRecord() {
    auto w = std::make_unique<HRCommonWork>();
    w->values[0] = w->values[1] = 7;
    w->work[0] = w->work[HRCommonWork::WorkBytes - 1] = 0xAB;
    for (auto& h : w->holders)
        h.resourceId = 12;
    w->counters[1].store(3);
    for (HRTextureSet& set : w->textureSets) {
        set.table[100] = 1;
        set.pair[1] = 5;
        set.flag = 1;
        set.counters[2] = 9;
        for (auto& h : set.holders)
            h.resourceId = 4;
    }
    return w;
}

TEST_F(HRCommonWorkTest, SetUpLeavesEveryHolderEmptyAndBothPoolsWithFourSlots) {
    auto w = UsedRecord();
    ASSERT_TRUE(InitHRCommonWork(*w));
    EXPECT_EQ(w->values[0], 0);
    EXPECT_EQ(w->values[1], 0);
    EXPECT_EQ(w->work[0], 0);
    EXPECT_EQ(w->work[HRCommonWork::WorkBytes - 1], 0);
    EXPECT_EQ(w->counters[1].load(), 0u);
    for (const auto& h : w->holders)
        EXPECT_EQ(h.resourceId, -1);
    for (const HRTextureSet& set : w->textureSets) {
        EXPECT_EQ(set.table[100], 0);
        EXPECT_EQ(set.pair[0], 0);
        EXPECT_EQ(set.pair[1], -1);
        EXPECT_EQ(set.flag, 0);
        EXPECT_EQ(set.counters[2], 0u);
        for (const auto& h : set.holders)
            EXPECT_EQ(h.resourceId, -1);
    }
    for (Kivo::Platform::CacheSlot& pool : w->pools) {
        ASSERT_EQ(pool.entryCount, HRCommonWork::PoolSlots);
        for (u32 i = 0; i < pool.entryCount; ++i) {
            EXPECT_NE(pool.entries[i].buffer, nullptr);
            EXPECT_EQ(pool.entries[i].capacity, HRCommonWork::PoolSlotBytes);
            EXPECT_EQ(pool.entries[i].flags, 0u);
        }
        EXPECT_TRUE(pool.FreeBlock());
        EXPECT_EQ(pool.entries, nullptr);
    }
}

TEST_F(HRCommonWorkTest, APoolRoundsItsSlotsUpAndRefusesASecondSetUp) {
    Kivo::Platform::CacheSlot pool;
    ASSERT_TRUE(pool.Init(HRCommonWork::PoolArea, 2, 100, 1));
    EXPECT_EQ(pool.entries[0].capacity, 128u);
    Kivo::Platform::CacheSlot::Entry* held = pool.entries;
    EXPECT_FALSE(pool.Init(HRCommonWork::PoolArea, 4, 64, 1)) << "a held table is never leaked";
    EXPECT_EQ(pool.entries, held);
    pool.entries[1].flags = Kivo::Platform::CacheSlot::EntryLoading;
    EXPECT_FALSE(pool.FreeBlock()) << "a buffer a load still fills stays";
    pool.entries[1].flags = 0;
    EXPECT_TRUE(pool.FreeBlock());
    EXPECT_EQ(pool.entryCount, 0u);
}

TEST_F(HRCommonWorkTest, AResetOfAnEmptySetReleasesNothing) {
    HRTextureSet set;
    set.Reset();
    for (const auto& h : set.holders) {
        EXPECT_EQ(h.resourceId, -1);
        EXPECT_EQ(h.texture, nullptr);
        EXPECT_TRUE(h.requests.empty());
    }
    set.Release();
    for (const auto& h : set.holders)
        EXPECT_EQ(h.resourceId, -1);
}

TEST_F(HRCommonWorkTest, OneRecordIsMadeOnFirstUseAndGoesOnceNoReaderHoldsIt) {
    ASSERT_EQ(GetHRCommonWork(), nullptr);
    ReleaseHRCommonWork(); // nothing to release
    HRCommonWork* w = AcquireHRCommonWork();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(AcquireHRCommonWork(), w);
    EXPECT_EQ(GetHRCommonWork(), w);
    for (const Kivo::Platform::CacheSlot& pool : w->pools)
        EXPECT_EQ(pool.entryCount, HRCommonWork::PoolSlots);

    // A reader still counted keeps the record until it lets go.
    w->counters[1].store(1);
    std::thread leave([] { ReleaseHRCommonWork(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(GetHRCommonWork(), w);
    w->counters[1].store(0);
    leave.join();
    EXPECT_EQ(GetHRCommonWork(), nullptr);

    // The next stay gets a fresh record.
    HRCommonWork* again = AcquireHRCommonWork();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->counters[1].load(), 0u);
    ReleaseHRCommonWork();
    EXPECT_EQ(GetHRCommonWork(), nullptr);
}

} // namespace
