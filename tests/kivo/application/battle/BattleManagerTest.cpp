#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "BattleTestSupport.h"
#include "kivo/application/battle/SpoilsList.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "ks/memory/MemoryArea.h"
#include "ov/collision/CollisionKesto.h"

using namespace Kivo::Application;

namespace {

class BattleManagerTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        manager.Initialize();
        ASSERT_NE(manager.battles, nullptr);
    }
    void TearDown() override {
        manager.Finalize();
        battle_test::BattleTest::TearDown();
    }
    BattleManager manager;
};

TEST_F(BattleManagerTest, InitializeResetsTheThreeRecordsUnderTheirOwnIndices) {
    const u8 primary[3] = {1, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const Battle& b = manager.battles[i];
        EXPECT_EQ(b.index, i);
        EXPECT_EQ(b.dropItemsPrimary, primary[i]) << i;
        EXPECT_EQ(b.units[0].battle, &b);
        EXPECT_EQ(b.unitLimit, 30u);
        EXPECT_EQ(b.rowByte, 255);
        // Map objects 0-109 then dropped items 0-59, each knowing its position.
        ASSERT_EQ(b.objects.count, 170u);
        EXPECT_EQ(b.objects.entries[0], &b.mapObjects[0]);
        EXPECT_EQ(b.objects.entries[110], &b.dropItems[0]);
        EXPECT_EQ(b.dropItems[59].listIndex, 169);
        EXPECT_EQ(b.listA, &g_battleDataManager.GrowthPairA());
        EXPECT_EQ(b.listB, &g_battleDataManager.GrowthPairB());
    }
    EXPECT_EQ(manager.GetBattles(), manager.battles);
    EXPECT_EQ(manager.GetCurrentUnits(), manager.battles[0].units);
    EXPECT_EQ(manager.GetPreviewBattle(), &manager.battles[2]);
    EXPECT_EQ(manager.GetPreviewUnit(29), &manager.battles[2].units[29]);
    EXPECT_EQ(manager.GetPreviewUnit(30), nullptr);
    EXPECT_NE(PanelRender::Outline(15), nullptr);
}

// The battle flow's work block comes cleared with every set-up and goes with the teardown; a
// set-up over a live manager frees the old block first (the address sanitizer sees a leak).
TEST_F(BattleManagerTest, TheWorkBlockLivesFromInitializeToFinalize) {
    ASSERT_NE(manager.workBlock, nullptr);
    const u8* bytes = static_cast<const u8*>(manager.workBlock);
    for (u64 i = 0; i < BattleManager::WorkBlockSize; i += 511)
        EXPECT_EQ(bytes[i], 0) << i;
    std::memset(manager.workBlock, 0xA5, BattleManager::WorkBlockSize);
    manager.Initialize();
    ASSERT_NE(manager.workBlock, nullptr);
    EXPECT_EQ(static_cast<const u8*>(manager.workBlock)[0], 0);
    manager.Finalize();
    EXPECT_EQ(manager.workBlock, nullptr);
    manager.Initialize();
    EXPECT_NE(manager.workBlock, nullptr);
}

TEST_F(BattleManagerTest, RelinkingListsUnitsFirstUnlessFull) {
    for (int i = 0; i < 3; ++i) {
        manager.battles[i].mapObjects[3].inUse = 1;
        manager.battles[i].dropItems[2].inUse = 1;
    }
    manager.RelinkObjects(false);
    for (int i = 0; i < 3; ++i) {
        const Battle& b = manager.battles[i];
        // No unit is in use, yet all 30 are listed.
        ASSERT_EQ(b.objects.count, 200u);
        EXPECT_EQ(b.objects.entries[29], &b.units[29]);
        EXPECT_EQ(b.objects.entries[30], &b.mapObjects[0]);
        EXPECT_EQ(b.objects.entries[140], &b.dropItems[0]);
        EXPECT_EQ(b.mapObjects[0].listIndex, 30);
        EXPECT_EQ(b.mapObjects[3].inUse, 1); // a plain relink keeps the objects
        EXPECT_EQ(b.dropItems[2].inUse, 0);  // dropped items are reset as they are listed
        EXPECT_EQ(b.dropItemsPrimary, i == 0 ? 1 : 0);
    }
    manager.RelinkObjects(true);
    for (int i = 0; i < 3; ++i) {
        const Battle& b = manager.battles[i];
        EXPECT_EQ(b.objects.count, 170u);
        EXPECT_EQ(b.objects.entries[0], &b.mapObjects[0]);
        EXPECT_EQ(b.mapObjects[3].inUse, 0);
    }
}

TEST_F(BattleManagerTest, ObjectListRefusesPastItsLimit) {
    auto list = std::make_unique<ObjectList>();
    MAP_OBJECT object;
    for (u32 i = 0; i < ObjectList::Capacity; ++i)
        ASSERT_TRUE(list->Add(&object));
    EXPECT_EQ(object.listIndex, 247);
    MAP_OBJECT late;
    late.listIndex = 9;
    EXPECT_FALSE(list->Add(&late));
    EXPECT_EQ(list->count, 248u);
    EXPECT_EQ(late.listIndex, 9);
    list->Clear();
    EXPECT_EQ(list->count, 0u);
    EXPECT_EQ(list->entries[0], nullptr);
}

TEST_F(BattleManagerTest, ThePreviewRecordKeepsItsFlowContextOverAReset) {
    for (int i = 0; i < 3; ++i) {
        Battle& b = manager.battles[i];
        b.flowRoot.phase = 7;
        b.animationMarker = 5;
        b.fadeLevel = 0.25f;
        b.unitLimit = 4;
        b.units[3].inUse = 1;
        b.units[3].savedPairs[1][0] = 1;
        b.units[3].savedPairs[1][1] = 2;
        b.Reset(i);
        EXPECT_EQ(b.flowRoot.phase, i == 2 ? 7u : 0u) << i;
        EXPECT_EQ(b.animationMarker, i == 2 ? 5 : EmptyAnimationMarker) << i;
        // The rest goes back to its start either way.
        EXPECT_EQ(b.fadeLevel, 1.0f);
        EXPECT_EQ(b.unitLimit, 30u);
        EXPECT_EQ(b.units[3].inUse, 0);
        EXPECT_EQ(b.units[3].savedPairs[1][0], 2u);
    }
}

TEST_F(BattleManagerTest, TheCarriedBytesGoIntoEveryRecordAndComeBackFromTheLiveOne) {
    g_battleCarry[0] = 0x11;
    manager.battles[1].Reset(1);
    EXPECT_EQ(manager.battles[1].carry[0], 0x11);
    manager.battles[0].carry[3] = 0x33;
    manager.Finalize();
    EXPECT_EQ(g_battleCarry[3], 0x33);
    EXPECT_EQ(g_battleCarry[0], 0); // record 0 was reset before the carry was set
    EXPECT_EQ(PanelRender::Outline(0), nullptr);
    for (u8& b : g_battleCarry)
        b = 0;
}

TEST_F(BattleManagerTest, AFreshUnitIsAFreeSlotAndAResetOneBelongsToItsRecord) {
    auto unit = std::make_unique<UNIT>();
    EXPECT_EQ(unit->inUse, 0);
    EXPECT_EQ(unit->perform, nullptr);
    EXPECT_EQ(unit->battle, nullptr);
    EXPECT_EQ(unit->resourceId, -1);
    EXPECT_EQ(unit->complete, 1);
    EXPECT_FLOAT_EQ(unit->pickLength, 0.2f);
    EXPECT_FLOAT_EQ(unit->pickRadius, 0.5f);

    unit->inUse = 1;
    unit->param.classId = 9;
    unit->links[0] = 4;
    unit->flagRecords[2] = 1;
    unit->actionFlags = 0xFF;
    unit->resourceId = 12;
    unit->savedPairs[0][0] = 5;
    unit->savedPairs[0][1] = 6;
    unit->sharedPane = std::make_shared<int>(1);
    unit->Reset(&manager.battles[1]);
    EXPECT_EQ(unit->inUse, 0);
    EXPECT_EQ(unit->param.classId, 0);
    EXPECT_EQ(unit->param.copyMarker, 255); // the parameter defaults
    EXPECT_EQ(unit->links[0], -1);
    EXPECT_EQ(unit->links[1], -1);
    EXPECT_EQ(unit->flagRecords[2], 0);
    EXPECT_EQ(unit->actionFlags, 0xE0);
    EXPECT_EQ(unit->resourceId, -1);
    EXPECT_EQ(unit->savedPairs[0][0], 6u);
    EXPECT_EQ(unit->savedPairs[0][1], 6u);
    EXPECT_EQ(unit->sharedPane, nullptr);
    EXPECT_EQ(unit->battle, &manager.battles[1]);
    EXPECT_FLOAT_EQ(unit->world.w, 1.0f);
}

} // namespace

namespace {

int g_leaves = 0;

TEST_F(BattleManagerTest, LeavingABattleStopsTheUnitsWithoutPlayingTheirDefeatOut) {
    static const UnitStateHandler handler{nullptr, [](UNIT*) { ++g_leaves; }, nullptr};
    g_leaves = 0;
    Battle& b = manager.battles[0];
    UNIT& u = b.units[2];
    u.inUse = 1;
    u.param.side = 2;
    u.handler = &handler;
    const DefeatRequest defeat{2, 0, 0, 0};
    u.SetPerform(PerformDead, &defeat);
    b.units[3].pendingDefeat = defeat;
    manager.StopUnitLogic(0);
    EXPECT_EQ(g_leaves, 1);
    EXPECT_EQ(u.handler, nullptr);
    EXPECT_EQ(u.perform, nullptr);
    EXPECT_EQ(u.inUse, 1); // the defeat did not take effect on the way out
    EXPECT_EQ(b.units[3].pendingDefeat.defeatKind, 0u);
    manager.StopUnitLogic(3); // no such record
}

// The collision world outlives a battle: a unit's capsule left in it would be picked as that
// slot's unit in the next battle, wherever the new unit stands. Leaving the battle and tearing
// the records down each take every capsule out.
TEST_F(BattleManagerTest, LeavingABattleTakesTheUnitsCapsulesOutOfTheCollisionWorld) {
    Ov::Collision::Kesto::CollisionKesto world(ks::memory::GetAreaPool(25));
    auto give = [&](UNIT& u) {
        Ov::Collision::CollisionBodyDesc desc{};
        desc.userValue0 = u.slot;
        u.pickBody = world.CreateCapsuleBody(desc, 0.2f, 0.5f);
        ASSERT_NE(u.pickBody, nullptr);
        world.AddBody(u.pickBody);
    };
    give(manager.battles[0].units[4]);
    give(manager.battles[0].units[9]);
    ASSERT_EQ(world.GetBodies().size(), 2u);
    manager.StopUnitLogic(0);
    EXPECT_TRUE(world.GetBodies().empty());
    EXPECT_EQ(manager.battles[0].units[4].pickBody, nullptr);

    give(manager.battles[0].units[1]);
    manager.Finalize();
    EXPECT_TRUE(world.GetBodies().empty());
    manager.Initialize();
}

TEST_F(BattleManagerTest, ResettingTheMapRenderStateForgetsTheStage) {
    g_stageTerrain.mapSize = 12 | (10 << 8);
    g_stageTerrain.tables.heights[5] = 3;
    for (int i = 0; i < 7; ++i)
        PanelRender::StepCounters();
    manager.ResetMapRenderState();
    EXPECT_EQ(g_stageTerrain.mapSize, 0);
    EXPECT_EQ(g_stageTerrain.tables.heights[5], 0);
    EXPECT_EQ(PanelRender::counters.stepA, 0);
    EXPECT_EQ(PanelRender::counters.frameA, 0);
}

// A spoils entry of the loot table.
void Entry(LootEntry& e, u16 id, u8 category, u8 collected, u8 quantity) {
    e.bytes[SpoilsByte::IdLow] = static_cast<u8>(id);
    e.bytes[SpoilsByte::IdHigh] = static_cast<u8>(id >> 8);
    e.bytes[SpoilsByte::Category] = category;
    e.bytes[SpoilsByte::Collected] = collected;
    e.bytes[SpoilsByte::Quantity] = quantity;
}

TEST_F(BattleManagerTest, OpenItemsAreTheCollectedEntriesMergedById) {
    LootTable& loot = manager.battles[0].loot;
    Entry(loot.entries[0], 4, 1, 1, 1);
    Entry(loot.entries[3], 7, 2, 0, 1); // not collected
    Entry(loot.entries[8], 4, 3, 1, 2);
    Entry(loot.entries[449], 9, 3, 1, 1);
    SpoilsList::ItemListEntry out[8];
    ASSERT_EQ(manager.CollectOpenItems(out, 8), 2u);
    EXPECT_EQ(out[0].id, 4);
    EXPECT_EQ(out[0].quantity, 3);
    EXPECT_EQ(out[1].id, 9);
    // The unset ones leave out the categories whose roster bit is set.
    manager.battles[0].sides[1].rosterBits[0] = 0x08; // bit 3
    ASSERT_EQ(manager.CollectUnsetItems(out, 8), 1u);
    EXPECT_EQ(out[0].id, 4);
    EXPECT_EQ(out[0].quantity, 1);
    EXPECT_EQ(manager.CollectOpenItems(out, 1), 1u) << "no more than asked for";
}

TEST_F(BattleManagerTest, FinishedObjectsLeaveAndWithdrawnUnitsStay) {
    Battle& b = manager.battles[0];
    struct Case {
        u8 side, withdrawn, inUseAfter;
    } cases[] = {{2, 0, 0}, {2, 2, 1}, {1, 0, 1}, {3, 0, 1}};
    for (u32 i = 0; i < std::size(cases); ++i) {
        b.units[i].inUse = 1;
        b.units[i].param.side = cases[i].side;
        b.units[i].param.withdrawn = cases[i].withdrawn;
    }
    b.mapObjects[0].inUse = 1;
    b.mapObjects[0].expired = 1;
    b.mapObjects[1].inUse = 1;
    manager.ClearFinishedObjects();
    for (u32 i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(b.units[i].inUse, cases[i].inUseAfter) << i;
    EXPECT_EQ(b.mapObjects[0].inUse, 0);
    EXPECT_EQ(b.mapObjects[1].inUse, 1);
}

TEST_F(BattleManagerTest, ResultTotalsSumTheFlaggedEntriesIntoTheLowWordOnly) {
    const BattleManager::ResultValue entries[] = {{10, 1}, {20, 0}, {5, 7}, {1000, 0}};
    struct Case {
        u64 result;
        u64 base;
    } cases[] = {{0, 15}, {0x100000000ull, 0x10000000Full}, {0x2FFFFFFF8ull, 0x200000007ull} /* no carry */};
    for (const Case& c : cases) {
        manager.battles[0].result = c.result;
        const BattleManager::ResultTotalsRecord r = manager.GetResultTotals(entries, 4);
        EXPECT_EQ(r.sum, 15u);
        EXPECT_EQ(r.baseValue, c.base) << std::hex << c.result;
        EXPECT_EQ(r.units, manager.battles[0].units);
    }
    EXPECT_EQ(manager.GetResultTotals(entries, 0).sum, 0u);
    EXPECT_EQ(manager.GetResultTotals(entries, 1).sum, 10u) << "only the first n entries count";
    BattleManager none;
    EXPECT_EQ(none.GetResultTotals(entries, 4).units, nullptr);
}

TEST_F(BattleManagerTest, OnlyTheTakenEquipmentSlotIsCleared) {
    UNIT& u = manager.battles[0].units[29];
    for (u32 s = 0; s < 7; ++s) {
        u.param.equipment.itemIds[s] = static_cast<u16>(s + 1);
        u.param.equipment.first[s] = 9;
        u.param.equipment.second[s] = 2; // other wear bits
    }
    u.param.equipment.second[3] = 3;
    manager.RemoveTakenEquipment();
    for (u32 s = 0; s < 7; ++s) {
        EXPECT_EQ(u.param.equipment.itemIds[s], s == 3 ? 0 : s + 1) << s;
        EXPECT_EQ(u.param.equipment.first[s], s == 3 ? 0 : 9) << s;
        EXPECT_EQ(u.param.equipment.second[s], s == 3 ? 0 : 2) << s;
    }
}

TEST_F(BattleManagerTest, TheSavedStateIsReadFromItsTagOnAndNeverPastItsBytes) {
    std::vector<u8> bytes = {5, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 0xEE};
    {
        SaveReadCursor in(bytes.data(), bytes.size());
        EXPECT_TRUE(manager.LoadSavedState(0x81000055u, in));
        EXPECT_EQ(in.Remaining(), bytes.size()) << "an older save has no such section";
        EXPECT_EQ(manager.savedState, nullptr);
    }
    {
        SaveReadCursor in(bytes.data(), bytes.size());
        EXPECT_TRUE(manager.LoadSavedState(0x81000056u, in));
        EXPECT_EQ(in.Remaining(), 1u);
        ASSERT_NE(manager.savedState, nullptr);
        EXPECT_EQ(manager.savedStateSize, 5u);
        EXPECT_EQ(static_cast<const u8*>(manager.savedState)[4], 5);
    }
    // A length beyond the bytes left keeps no snapshot and skips the section.
    for (u64 n : {6ull, 0x100000000ull, ~0ull}) {
        std::vector<u8> bad = bytes;
        for (int i = 0; i < 8; ++i)
            bad[i] = static_cast<u8>(n >> (8 * i));
        SaveReadCursor in(bad.data(), 8 + 5);
        EXPECT_FALSE(manager.LoadSavedState(0x81000102u, in)) << n;
        EXPECT_EQ(manager.savedState, nullptr) << n;
        EXPECT_EQ(manager.savedStateSize, 0u) << n;
        EXPECT_EQ(in.Remaining(), 0u) << n;
    }
}

TEST_F(BattleManagerTest, ARestartSnapshotIsRestoredOnce) {
    g_army.money = 77;
    g_army.stock.itemCount[4] = 2;
    ASSERT_TRUE(manager.TakeSnapshot());
    ASSERT_NE(manager.savedState, nullptr);
    EXPECT_GT(manager.savedStateSize, 0u);
    g_army.money = 5;
    g_army.stock.itemCount[4] = 0;
    EXPECT_TRUE(manager.RestoreSnapshot());
    EXPECT_EQ(g_army.money, 77u);
    EXPECT_EQ(g_army.stock.itemCount[4], 2);
    EXPECT_EQ(manager.savedState, nullptr) << "the restore takes the snapshot over";
    g_army.money = 9;
    EXPECT_FALSE(manager.RestoreSnapshot());
    EXPECT_EQ(g_army.money, 9u);
    g_army = ARMY{};
}

} // namespace
