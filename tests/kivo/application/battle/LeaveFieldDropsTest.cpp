#include <gtest/gtest.h>

#include <cstring>

#include "BattleTestSupport.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/DropPlacement.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"
#include "kivo/application/battle/UnitState.h"
#include "kivo/application/event/DefeatDrops.h"
#include "kivo/application/event/EventActorTable.h"
#include "kivo/application/army/ARMY.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;
using kivo::tools::GameDataWriter;

namespace {

// Unit 4 stands on (2, 3) with entry record 1, whose four drops are item 3 (always, kind 0),
// item 5 (chance 0), item 999 (always, but no item) and item 4 of kind 3.
class LeaveFieldDropsTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        GameDataWriter w;
        auto& items = w.table(13, 152);
        items.ensureRows(8);
        items.setU8(6, 105, 255); // item 6 always drops when worn
        items.setU8(5, 81, 1);    // item 5 may not drop
        LoadGameData(w);
        savedCount = g_entryManager.count;
        std::memcpy(savedRecord, g_entryManager.records, EntryRecordSize);
        std::memset(g_entryManager.records, 0, EntryRecordSize);
        g_entryManager.count = 1;
        SetDrop(0, 3, 0, 255);
        SetDrop(1, 5, 0, 0);
        SetDrop(2, 999, 0, 255);
        unit = &battle.Field(4, 2);
        unit->cell = PackedCell{2, 3};
        unit->entryNumber = 1;
        battle->random = 0x1234567u;
    }
    void TearDown() override {
        g_entryManager.count = savedCount;
        std::memcpy(g_entryManager.records, savedRecord, EntryRecordSize);
        battle_test::BattleTest::TearDown();
    }
    void SetDrop(int i, u16 item, u8 kind, u8 chance) {
        u8* d = g_entryManager.records + 118 + 4 * i;
        d[0] = static_cast<u8>(item);
        d[1] = static_cast<u8>(item >> 8);
        d[2] = kind;
        d[3] = chance;
    }
    void SetPair(int i, u16 item, u8 chance) {
        u8* d = g_entryManager.records + 74 + 4 * i;
        d[0] = static_cast<u8>(item);
        d[1] = static_cast<u8>(item >> 8);
        d[3] = chance;
    }
    int ChestsInUse() {
        int n = 0;
        for (const DROP_ITEM& d : battle->dropItems)
            n += d.inUse != 0 && d.displayKind == DropKind::Treasure;
        return n;
    }
    static u16 Item(const LootEntry& e) { return static_cast<u16>(e.bytes[0] | (e.bytes[1] << 8)); }

    CurrentBattle battle;
    UNIT* unit = nullptr;
    i32 savedCount = 0;
    u8 savedRecord[EntryRecordSize] = {};
};

TEST_F(LeaveFieldDropsTest, TheEntryRecordsDropsAreRolledIntoTheLootOfANewTreasure) {
    // Draws for the three entries with an item and a chance; the fourth's chance just passes.
    u32 state = battle->random;
    BattleRandom(&state);
    BattleRandom(&state);
    const u32 r = BattleRandom(&state);
    SetDrop(3, 4, 3, static_cast<u8>(r % 255 + 1));
    LeaveFieldWithDrops(*unit, 1);
    EXPECT_EQ(battle->random, state);

    const LootEntry* e = battle->loot.entries;
    EXPECT_EQ(Item(e[0]), 3);
    EXPECT_EQ(e[0].bytes[3], 1); // owned by entry number 1
    EXPECT_EQ(e[0].bytes[6], 1); // kind 0 counts as 1
    EXPECT_EQ(Item(e[1]), 4);
    EXPECT_EQ(e[1].bytes[6], 3);
    EXPECT_EQ(Item(e[2]), 0);
    DROP_ITEM* drop = nullptr;
    for (DROP_ITEM& d : battle->dropItems)
        if (d.inUse != 0) drop = &d;
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->cell, unit->cell);
    EXPECT_EQ(drop->displayKind, DropKind::Treasure);
    EXPECT_EQ(drop->lootOwner, 1);
}

TEST_F(LeaveFieldDropsTest, ATreasureAlreadyOnTheCellTakesTheDropsAndAFailedRollAddsNone) {
    u32 state = battle->random;
    BattleRandom(&state);
    BattleRandom(&state);
    const u32 r = BattleRandom(&state);
    SetDrop(3, 4, 3, static_cast<u8>(r % 255)); // one short
    DROP_ITEM& chest = battle->dropItems[0];
    chest.inUse = 1;
    chest.cell = unit->cell;
    chest.displayKind = DropKind::Treasure;
    chest.lootOwner = 9;
    LeaveFieldWithDrops(*unit, 1);
    EXPECT_EQ(battle->random, state);
    EXPECT_EQ(Item(battle->loot.entries[0]), 3);
    EXPECT_EQ(battle->loot.entries[0].bytes[3], 9);
    EXPECT_EQ(Item(battle->loot.entries[1]), 0);
    int inUse = 0;
    for (const DROP_ITEM& d : battle->dropItems)
        inUse += d.inUse != 0;
    EXPECT_EQ(inUse, 1);
}

TEST_F(LeaveFieldDropsTest, AUnitWithoutAnEntryRecordDropsNothing) {
    unit->entryNumber = 0;
    const u32 before = battle->random;
    LeaveFieldWithDrops(*unit, 1);
    EXPECT_EQ(battle->random, before);
    EXPECT_EQ(Item(battle->loot.entries[0]), 0);
    for (const DROP_ITEM& d : battle->dropItems)
        EXPECT_EQ(d.inUse, 0);
}

// A fallen computer unit: its pairs first (pair 1 empty, so with the flag at byte 28 its own
// off-hand item 6 at that item's chance), then the extra drops, all into one chest on its cell.
TEST_F(LeaveFieldDropsTest, ADefeatRollsTheEquipmentPairsThenTheExtraDropsIntoAChest) {
    SetPair(0, 2, 255);
    SetPair(2, 999, 255); // no item: not rolled
    g_entryManager.records[28] = 1;
    unit->param.equipment.itemIds[1] = 6;
    u32 state = battle->random;
    for (int i = 0; i < 4; ++i) // pairs 0 and 1, extra drops 0 and 2
        BattleRandom(&state);
    HandleDefeatDrops(*unit, battle.get());
    EXPECT_EQ(battle->random, state);
    const LootEntry* e = battle->loot.entries;
    EXPECT_EQ(Item(e[0]), 2);
    EXPECT_EQ(Item(e[1]), 6);
    EXPECT_EQ(Item(e[2]), 3);
    EXPECT_EQ(Item(e[3]), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(e[i].bytes[3], 1) << i; // the unit's entry number
        EXPECT_EQ(e[i].bytes[5], 1) << i; // handed to the chest
    }
    ASSERT_EQ(ChestsInUse(), 1);
    const DROP_ITEM* chest = FindDropItemAt(battle->dropItems, unit->cell);
    ASSERT_NE(chest, nullptr);
    EXPECT_EQ(chest->lootOwner, 1);

    // Without the flag an empty pair stays empty.
    battle->loot = LootTable{};
    g_entryManager.records[28] = 0;
    HandleDefeatDrops(*unit, battle.get());
    EXPECT_EQ(Item(battle->loot.entries[1]), 3);
}

TEST_F(LeaveFieldDropsTest, PlayerUnitsAndOtherBattleModesRollNothingAndHeldLootStillMakesAChest) {
    SetPair(0, 2, 255);
    const u32 before = battle->random;
    unit->param.side = 1;
    HandleDefeatDrops(*unit, battle.get());
    unit->param.side = 2;
    g_battleManager.battleMode = 1;
    HandleDefeatDrops(*unit, battle.get());
    g_battleManager.battleMode = 0;
    EXPECT_EQ(battle->random, before);
    EXPECT_EQ(Item(battle->loot.entries[0]), 0);
    EXPECT_EQ(ChestsInUse(), 0);

    // Nothing rolled, but loot of the unit not yet handed over still goes into a chest.
    std::memset(g_entryManager.records, 0, EntryRecordSize);
    LootEntry& held = battle->loot.entries[7];
    held.bytes[0] = 4;
    held.bytes[3] = 1;
    HandleDefeatDrops(*unit, battle.get());
    EXPECT_EQ(ChestsInUse(), 1);
    EXPECT_EQ(held.bytes[5], 1);
}

// A fallen player unit, or one marked to drop as a player, leaves its equipment and its spell
// fields in a chest, without a roll; an item that may not drop stays with it.
TEST_F(LeaveFieldDropsTest, APlayerUnitsEquipmentAndSpellsGoIntoAChestExceptWhatMayNotDrop) {
    for (const u8 side : {u8{1}, u8{2}}) {
        SCOPED_TRACE(side);
        battle->loot = LootTable{};
        for (DROP_ITEM& d : battle->dropItems)
            d.inUse = 0;
        unit->param.side = side;
        unit->param.reportFlag = side == 1 ? 0 : 1;
        unit->param.equipment.itemIds[0] = 2;
        unit->param.equipment.itemIds[1] = 5; // may not drop
        unit->param.equipment.itemIds[3] = 6;
        unit->param.setSpells[0] = 3;
        const u32 before = battle->random;
        HandleDefeatDrops(*unit, battle.get());
        EXPECT_EQ(battle->random, before);
        const LootEntry* e = battle->loot.entries;
        EXPECT_EQ(Item(e[0]), 2);
        EXPECT_EQ(Item(e[1]), 6);
        EXPECT_EQ(Item(e[2]), 3);
        EXPECT_EQ(Item(e[3]), 0);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(e[i].bytes[2], 1) << i;
            EXPECT_EQ(e[i].bytes[3], 1) << i;
            EXPECT_EQ(e[i].bytes[5], 1) << i; // handed to the chest
        }
        EXPECT_EQ(ChestsInUse(), 1);
    }
}

// An enemy without an entry record rolls nothing; when it is not the battle's target and the
// battle lets fallen units leave treasures, it leaves one.
TEST_F(LeaveFieldDropsTest, AnEnemyWithoutAnEntryRecordLeavesATreasureUnlessItIsTheTarget) {
    UNIT& hero = battle.Field(0, 1);
    // A second imp of the fallen one's side, the one the battle targets: the fallen one is not.
    UNIT& otherImp = battle.Field(5, unit->param.side);
    struct Case {
        u32 flags;
        UNIT* target;
        int treasures;
    } cases[] = {{1, nullptr, 1}, {1, &hero, 1}, {1, &otherImp, 1}, {1, unit, 0}, {0, nullptr, 0}};
    unit->entryNumber = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " target " << (c.target != nullptr));
        for (DROP_ITEM& d : battle->dropItems)
            d.inUse = 0;
        battle->flags = c.flags;
        battle->targetUnit = c.target;
        HandleDefeatDrops(*unit, battle.get());
        EXPECT_EQ(Item(battle->loot.entries[0]), 0);
        EXPECT_EQ(ChestsInUse(), c.treasures);
    }
    battle->flags = 0;
    battle->targetUnit = nullptr;
}

TEST_F(LeaveFieldDropsTest, AFullDropListAddsNothingAndItemZeroIsNoEntry) {
    LootTable list;
    EXPECT_FALSE(AddDropEntry(list, 0, 1));
    for (u32 i = 0; i < LootEntryCount; ++i)
        ASSERT_TRUE(AddDropEntry(list, 3, 1)) << i;
    EXPECT_FALSE(AddDropEntry(list, 3, 1));
    unit->param.side = 1;
    unit->param.equipment.itemIds[0] = 2;
    EXPECT_EQ(AddPlayerUnitDrops(list, unit->param, 1), 0);
}

TEST_F(LeaveFieldDropsTest, AFullDeploymentListLeavesTheUnitOut) {
    ResetDeploymentList();
    UNIT_PARAM param{};
    param.rosterIndex = -1;
    for (int n = 0; n < 30; ++n)
        RecordDeployment(n, param);
    RecordDeployment(77, param);
    for (const auto& e : g_gameProgress.deploymentList)
        EXPECT_NE(e[1], 77);
    EXPECT_EQ(g_gameProgress.deploymentList[29][1], 29);
    ResetDeploymentList();
}

} // namespace
