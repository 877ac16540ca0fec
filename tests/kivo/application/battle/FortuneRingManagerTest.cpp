#include <gtest/gtest.h>

#include <cstring>

#include "BattleTestSupport.h"
#include "kivo/application/battle/FortuneRingManager.h"
#include "kivo/application/event/EventRingHold.h"
#include "kivo/application/fortunering/FortuneRingRoot.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemoryPool.h"

using namespace Kivo::Application;

namespace {

class FortuneRingManagerTest : public battle_test::BattleTest {
protected:
    void TearDown() override {
        g_eventRingHoldA = g_eventRingHoldB = 0;
        FortuneRingManager::Release(state);
        FortuneRingManager::Release(other);
        battle_test::BattleTest::TearDown();
    }
    static u64 RingFree() {
        const int area = 10;
        return ks::memory::GetAreaPool(area)->getTotalFreeSize();
    }
    // Every slot free and every other byte of the heap zero.
    static void ExpectFreshHeap(u8* heap) {
        ASSERT_NE(heap, nullptr);
        const FortuneRingNode* slots = FortuneRingManager::Slots(heap);
        for (int i = 0; i < FortuneRingSlotCount; ++i)
            ASSERT_EQ(slots[i].id, -1) << i;
        u64 nonZero = 0;
        for (u64 i = 0; i < FortuneRingHeapSize; ++i) {
            const u64 inSlot = i >= FortuneRingSlotsOffset ? (i - FortuneRingSlotsOffset) % sizeof(FortuneRingNode) : 0;
            const bool idByte = i >= FortuneRingSlotsOffset && (inSlot == offsetof(FortuneRingNode, id) || inSlot == offsetof(FortuneRingNode, id) + 1);
            if (!idByte && heap[i] != 0) ++nonZero;
        }
        EXPECT_EQ(nonZero, 0u);
    }
    FortuneRingState state;
    FortuneRingState other;
};

TEST_F(FortuneRingManagerTest, SetupClearsTheHeapFreesEverySlotAndMakesARoot) {
    const u64 before = RingFree();
    FortuneRingManager::Setup(state);
    ASSERT_NE(g_fortuneRingHeap, nullptr);
    EXPECT_EQ(g_fortuneRingState, &state);
    ASSERT_NE(state.root, nullptr);
    EXPECT_EQ(state.current, state.root);
    EXPECT_EQ(state.root->heap, g_fortuneRingHeap);
    // The heap is the ring area's (its free total is no measure here: merging the small blocks
    // earlier tests left cached gives a few bytes of chunk headers back).
    EXPECT_TRUE(ks::memory::GetAreaPool(10)->contains(g_fortuneRingHeap));
    EXPECT_LT(RingFree(), before);
    ExpectFreshHeap(g_fortuneRingHeap);

    // Whatever the menus left in the heap is gone after a release and a new set-up.
    std::memset(g_fortuneRingHeap, 0x5A, FortuneRingHeapSize);
    state.aux = &other;
    state.auxValue = 7;
    state.word = 9;
    FortuneRingManager::Release(state);
    EXPECT_EQ(g_fortuneRingHeap, nullptr);
    EXPECT_EQ(g_fortuneRingState, nullptr);
    EXPECT_EQ(state.root, nullptr);
    EXPECT_EQ(state.current, nullptr);
    EXPECT_EQ(state.aux, nullptr);
    EXPECT_EQ(state.auxValue, 0u);
    EXPECT_EQ(state.word, 0u);
    EXPECT_EQ(RingFree(), before);

    FortuneRingManager::Setup(state);
    ExpectFreshHeap(g_fortuneRingHeap);
}

TEST_F(FortuneRingManagerTest, ReleasingTwiceFreesNothingTheSecondTime) {
    FortuneRingManager::Setup(state);
    FortuneRingManager::Release(state);
    const u64 released = RingFree();
    FortuneRingManager::Release(state);
    EXPECT_EQ(RingFree(), released);
    EXPECT_EQ(g_fortuneRingHeap, nullptr);
    EXPECT_EQ(state.root, nullptr);
}

TEST_F(FortuneRingManagerTest, SettingUpAgainWithoutAReleaseKeepsOneHeap) {
    const u64 before = RingFree();
    FortuneRingManager::Setup(state);
    const u64 once = RingFree();
    FortuneRingManager::Setup(state);
    // No second heap is taken (the blocks may land elsewhere in the area).
    EXPECT_GT(RingFree() + FortuneRingHeapSize / 2, once);
    FortuneRingManager::Release(state);
    EXPECT_EQ(RingFree(), before);
}

TEST_F(FortuneRingManagerTest, AHoldByteDefersTheSetupAndTheReleaseLeavesTheLiveRingAlone) {
    struct Case {
        const char* name;
        u8 holdA, holdB;
        u8 deferredA, deferredB;
    };
    const Case cases[] = {
        {"first hold", 1, 0, 1, 0},
        {"second hold", 0, 1, 0, 1},
        {"both: the first wins", 1, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FortuneRingManager::Setup(state);
        u8* const heap = g_fortuneRingHeap;
        const u64 live = RingFree();
        other = FortuneRingState{};
        g_eventRingHoldA = c.holdA;
        g_eventRingHoldB = c.holdB;
        FortuneRingManager::Setup(other);
        EXPECT_EQ(other.deferredA, c.deferredA);
        EXPECT_EQ(other.deferredB, c.deferredB);
        EXPECT_EQ(other.root, nullptr);
        EXPECT_EQ(RingFree(), live);
        EXPECT_EQ(g_fortuneRingHeap, heap);
        EXPECT_EQ(g_fortuneRingState, &state);
        g_eventRingHoldA = g_eventRingHoldB = 0;
        if (c.deferredA != 0) {
            // The release only forgets the held-back set-up.
            FortuneRingManager::Release(other);
            EXPECT_EQ(other.deferredA, 0);
            EXPECT_EQ(g_fortuneRingHeap, heap);
            EXPECT_EQ(g_fortuneRingState, &state);
            EXPECT_EQ(RingFree(), live);
        }
        FortuneRingManager::Release(state);
    }
}

class FortuneRingBattleTest : public battle_test::BattleTest {
protected:
    void TearDown() override {
        manager.Finalize();
        battle_test::BattleTest::TearDown();
    }
    BattleManager manager;
};

TEST_F(FortuneRingBattleTest, TheBattleManagerSetsTheRingUpRebuildsItOnRestartAndReleasesIt) {
    manager.Initialize();
    ASSERT_NE(manager.battles, nullptr);
    ASSERT_NE(manager.ringState.root, nullptr);
    EXPECT_EQ(g_fortuneRingState, &manager.ringState);
    std::memset(g_fortuneRingHeap, 0x11, 64);

    manager.Restart();
    ASSERT_NE(manager.ringState.root, nullptr);
    EXPECT_EQ(manager.ringState.current, manager.ringState.root);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(g_fortuneRingHeap[i], 0) << i;

    manager.Finalize();
    EXPECT_EQ(manager.ringState.root, nullptr);
    EXPECT_EQ(g_fortuneRingHeap, nullptr);
    EXPECT_EQ(g_fortuneRingState, nullptr);

    // A second battle after the teardown gets a ring again.
    manager.Initialize();
    EXPECT_NE(manager.ringState.root, nullptr);
    EXPECT_NE(g_fortuneRingHeap, nullptr);
}

} // namespace
