#include <gtest/gtest.h>

#include "BattleTestSupport.h"
#include "kivo/application/battle/DropPlacement.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;

namespace {

class DropPlacementTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        battle->mapSize = 8 | (8 << 8);
        battle->grid.Clear();
        battle->grid.size = battle->mapSize;
    }
    CurrentBattle battle;
};

TEST_F(DropPlacementTest, FullRangesReuseTheirOldestSlotAndSequenceNumbersWrapToOne) {
    UNIT& u = battle.Field(3, 2);
    u.lootOwner = 9;
    for (u16 i = 0; i < 30; ++i)
        EXPECT_EQ(DropUnitItem(*battle, PackedCell{static_cast<u16>(i % 8), static_cast<u16>(i / 8)}, &u), i);
    EXPECT_EQ(battle->dropItems[29].serial, 30);
    EXPECT_EQ(battle->dropItems[0].displayKind, DropKind::Treasure);
    EXPECT_EQ(battle->dropItems[0].lootOwner, 9);
    // The thirty-first takes the slot with the smallest number: make slot 7 the oldest.
    battle->dropItems[7].serial = 0;
    EXPECT_EQ(DropUnitItem(*battle, PackedCell{7, 7}, &u), 7);
    EXPECT_EQ(battle->dropItems[7].cell, (PackedCell{7, 7}));
    EXPECT_EQ(battle->dropItems[7].serial, 31);
    // Placed items keep to slots 30-59.
    EXPECT_EQ(PlaceDropItem(*battle, PackedCell{1, 1}, DropKind::Card), 30);
    EXPECT_EQ(battle->dropItems[30].displayKind, DropKind::Card);

    u16 counter = 0xFFFE;
    EXPECT_EQ(TakeDropSequence(counter), 0xFFFF);
    EXPECT_EQ(TakeDropSequence(counter), 1);
    EXPECT_EQ(TakeDropSequence(counter), 2);

    EXPECT_EQ(FindDropItemAt(battle->dropItems, PackedCell{7, 7}), &battle->dropItems[7]);
    EXPECT_EQ(FindDropItemAt(battle->dropItems, PackedCell{6, 7}), nullptr);
}

TEST_F(DropPlacementTest, AFallenUnitsLootJoinsATreasureOnItsCellOrLiesInANewOne) {
    UNIT& a = battle.Field(1, 2);
    a.lootOwner = 4;
    a.SetGridPosition(PackedCell{2, 2});
    UNIT& b = battle.Field(2, 2);
    b.lootOwner = 5;
    b.SetGridPosition(PackedCell{2, 2});
    battle->loot.entries[0].bytes[3] = 4;
    battle->loot.entries[1].bytes[3] = 5;
    battle->loot.entries[2].bytes[3] = 6;
    DropUnitBelongings(a, battle.get());
    ASSERT_NE(FindDropItemAt(battle->dropItems, PackedCell{2, 2}), nullptr);
    EXPECT_EQ(battle->loot.entries[0].bytes[5], 1); // handed over
    EXPECT_EQ(battle->loot.entries[1].bytes[5], 0);
    DropUnitBelongings(b, battle.get()); // onto the treasure already there
    EXPECT_EQ(battle->loot.entries[1].bytes[3], 4);
    EXPECT_EQ(battle->loot.entries[1].bytes[5], 1);
    EXPECT_EQ(battle->dropItems[1].inUse, 0); // no second treasure
    EXPECT_EQ(battle->loot.entries[2].bytes[5], 0);

    u32 random = 1;
    const i32 slot = PlaceTreasureWithLifetime(*battle, PackedCell{5, 5}, &a, &random);
    EXPECT_GE(battle->dropItems[slot].lifetime, 1);
    EXPECT_LE(battle->dropItems[slot].lifetime, 22);
    EXPECT_NE(random, 1u);
}

TEST_F(DropPlacementTest, UndoingAMovePutsBackCellFacingTraitsRandomPickUpsAndStats) {
    UNIT& u = battle.Field(0, 1);
    u.SetGridPosition(PackedCell{1, 1});
    u.SetDirection(1);
    u.param.traits[0] = 7;
    u.param.traitValues[0] = 2;
    u.param.ring.entries[0] = 3;
    u.param.ring.tail = 1;
    battle->random = 1234;
    SaveMoveUndo(battle->moveUndo, u, *battle);
    battle->moveUndo.pickedKind = DropKind::Card;
    battle->moveUndo.pickedCell = PackedCell{4, 1};

    // The move: another cell and facing, a trait used, a card picked up, draws taken.
    u.SetGridPosition(PackedCell{4, 1});
    u.SetDirection(3);
    u.param.traits[0] = 0;
    u.param.ring.entries[1] = 5;
    u.param.ring.tail = 2;
    battle->random = 99;

    UndoUnitMove(battle->moveUndo, u, *battle);
    EXPECT_EQ(u.cell, (PackedCell{1, 1}));
    EXPECT_EQ(u.facing, 1);
    EXPECT_EQ(u.param.traits[0], 7);
    EXPECT_EQ(u.param.traitValues[0], 2);
    EXPECT_EQ(battle->random, 1234u);
    EXPECT_EQ(u.param.ring.tail, 1);
    DROP_ITEM* card = FindDropItemAt(battle->dropItems, PackedCell{4, 1});
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->displayKind, DropKind::Card);
    EXPECT_EQ(battle->moveUndo.pickedKind, 16u); // cleared

    // Without a saved cell the unit stays, but facing and traits still come back.
    battle->moveUndo.facing = 2;
    battle->moveUndo.traits[1] = 8;
    u.SetGridPosition(PackedCell{6, 6});
    UndoUnitMove(battle->moveUndo, u, *battle);
    EXPECT_EQ(u.cell, (PackedCell{6, 6}));
    EXPECT_EQ(u.facing, 2);
    EXPECT_EQ(u.param.traits[1], 8);
}

} // namespace
