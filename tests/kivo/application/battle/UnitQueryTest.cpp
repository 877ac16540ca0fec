#include <gtest/gtest.h>

#include <cstring>

#include "BattleTestSupport.h"
#include "writers/TaggedTextWriter.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/text/TEXT_MANAGER.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/application/unit/UnitRules.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;
using kivo::tools::GameDataWriter;

namespace {

class UnitQueryTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        for (int i = 0; i < BattleUnitCount; ++i) {
            battle->units[i].Reset(battle.get());
            battle->units[i].slot = static_cast<u8>(i);
        }
    }
    UNIT& Place(int slot, u16 unitId, u8 side, u16 equipSum = 100) {
        UNIT& u = battle->units[slot];
        u.inUse = 1;
        u.param.unitId = unitId;
        u.param.side = side;
        u.param.equipSum = equipSum;
        return u;
    }
    void LoadRewardsAndCaps() {
        GameDataWriter w;
        auto& constants = w.table(54, 4);
        constants.ensureRows(310);
        for (u32 r = 13; r <= 22; ++r)
            constants.setU32(r, 0, r * 10);
        constants.setU32(259, 0, 50);
        constants.setU32(260, 0, 99);
        constants.setU32(304, 0, 50);
        LoadGameData(w);
    }
    CurrentBattle battle;
};

TEST_F(UnitQueryTest, UnitIdsOfTheSecondBlockAreFoundOnlyUnderTheirFullId) {
    UNIT& u = Place(12, 12, 2);
    u.param.flags = UnitFlagSecondBlock;
    EXPECT_EQ(FindBattleUnitById(1012, false), &u);
    EXPECT_EQ(FindBattleUnitById(12, false), nullptr);
    // Withdrawn: found, but not when only active units count.
    u.param.withdrawn = 2;
    EXPECT_EQ(FindBattleUnitById(1012, false), &u);
    EXPECT_EQ(FindBattleUnitById(1012, true), nullptr);
    EXPECT_EQ(FindUnitBySlot(12, false), &u);
    EXPECT_EQ(FindUnitBySlot(12, true), nullptr);

    Battle* saved = g_battleManager.battles;
    g_battleManager.battles = nullptr;
    EXPECT_EQ(FindBattleUnitById(1012, false), nullptr);
    EXPECT_EQ(CountEnemiesAbleToAct(), 0);
    g_battleManager.battles = saved;
}

TEST_F(UnitQueryTest, StatusesIgnoredInThinkingAreSuppressedOnlyForTheThinkingCopy) {
    IgnoreInThinking({1, 2});
    UNIT& u = Place(3, 5, 2);
    battle_test::GiveStatus(u, 1);
    // The live record: status 1 stops the unit whatever the table says.
    EXPECT_FALSE(IsUnitAbleToAct(&u));
    EXPECT_TRUE(u.HasStatus(1));
    Battle thinking;
    thinking.index = 1;
    u.battle = &thinking;
    // Record 1 without the mask bit: still stopped.
    EXPECT_FALSE(IsUnitAbleToAct(&u));
    battle_test::BattleTest::Simulate(u, thinking);
    EXPECT_TRUE(IsUnitAbleToAct(&u));
    EXPECT_FALSE(u.HasStatus(1));
    // A flagged status 2 does not stop it either; status 0 (not flagged) does.
    battle_test::GiveStatus(u, 2);
    EXPECT_TRUE(IsUnitAbleToAct(&u));
    battle_test::GiveStatus(u, 0);
    EXPECT_FALSE(IsUnitAbleToAct(&u));
    u.battle = battle.get();
}

TEST_F(UnitQueryTest, CellOccupantIsNullOffTheMap) {
    battle->grid.size = 6 | (5 << 8);
    battle->grid.At(2, 3).occupant = &battle->units[0];
    EXPECT_EQ(GetCellOccupant(*battle, PackedCell{2, 3}), &battle->units[0]);
    EXPECT_EQ(GetCellOccupant(*battle, PackedCell{static_cast<u16>(-1), 3}), nullptr);
    EXPECT_EQ(GetCellOccupant(*battle, PackedCell{2, 5}), nullptr);
    EXPECT_EQ(GetCellOccupant(*battle, PackedCell{6, 0}), nullptr);
}

TEST_F(UnitQueryTest, NextActorIsTheSmallestValueAndTheLowerSlotOnATie) {
    Place(4, 1, 1, 300);
    Place(9, 2, 2, 120);
    Place(7, 3, 2, 120);
    UNIT& stopped = Place(2, 4, 1, 10);
    battle_test::GiveStatus(stopped, 1); // cannot take a turn
    EXPECT_EQ(FindNextActor(battle->units), &battle->units[7]);
    for (UNIT& u : battle->units)
        u.inUse = 0;
    EXPECT_EQ(FindNextActor(battle->units), nullptr);
}

TEST_F(UnitQueryTest, NextPlayerActorsAreTheRunOfSideOneFromTheFirstOne) {
    // In turn order: enemy, player, player, enemy, player.
    Place(0, 1, 2, 10);
    Place(5, 2, 1, 20);
    Place(3, 3, 1, 30);
    Place(8, 4, 2, 40);
    Place(1, 5, 1, 50);
    u8 out[BattleUnitCount] = {};
    ASSERT_EQ(ListNextPlayerActors(battle->units, out), 2);
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[1], 3);
    for (int s : {5, 3, 1})
        battle->units[s].param.side = 2;
    EXPECT_EQ(ListNextPlayerActors(battle->units, out), 0);
}

TEST_F(UnitQueryTest, DefeatRewardsFollowTheLevelLead) {
    LoadRewardsAndCaps();
    UNIT& attacker = Place(0, 1, 1);
    UNIT& foe = Place(1, 2, 2);
    attacker.param.level = 10;
    struct Case {
        int foeLevel;
        int rowA;
    } cases[] = {{18, 13}, {14, 13}, {13, 14}, {12, 15}, {11, 16}, {10, 17}, {3, 17}};
    for (const Case& c : cases) {
        foe.param.level = static_cast<u8>(c.foeLevel);
        EXPECT_EQ(CalcDefeatRewardA(&attacker, foe, battle->units), c.rowA * 10) << c.foeLevel;
        EXPECT_EQ(CalcDefeatRewardB(&attacker, foe, battle->units), (c.rowA + 5) * 10) << c.foeLevel;
    }
    // Without an attacker the best active side-1 level counts.
    Place(2, 3, 1).param.level = 16;
    foe.param.level = 18;
    EXPECT_EQ(CalcDefeatRewardA(nullptr, foe, battle->units), 150);
    // No reward for a player unit falling, or for an attacker of another side.
    EXPECT_EQ(CalcDefeatRewardA(&foe, attacker, battle->units), 0);
    UNIT& other = Place(3, 4, 3);
    EXPECT_EQ(CalcDefeatRewardB(&other, foe, battle->units), 0);
}

TEST_F(UnitQueryTest, RosterScansCountLeadAndRefill) {
    LoadRewardsAndCaps();
    UNIT& leader = Place(6, 1, 1);
    leader.cell = PackedCell{3, 4};
    Place(2, 7, 2);
    UNIT& held = Place(3, 8, 2);
    battle_test::GiveStatus(held, 0);
    Place(4, 9, 3);
    EXPECT_EQ(GetLeaderCell(battle->units), PackedCell(PackedCell{3, 4}).Packed());
    EXPECT_EQ(CountAbleUnits(battle->units, 1u << 2), 1);
    EXPECT_EQ(CountAbleUnits(battle->units, (1u << 2) | (1u << 3)), 2);
    EXPECT_EQ(CountAbleUnits(battle->units, 1u << 1), 1);
    EXPECT_EQ(CountEnemiesAbleToAct(), 1);
    leader.param.derived[1] = 81;
    ResetMagicPoints(battle->units);
    EXPECT_EQ(leader.param.pool1, 40);
    leader.param.withdrawn = 2;
    EXPECT_EQ(GetLeaderCell(battle->units), 0xFFFFFFFFu);
    EXPECT_EQ(MaxEffectiveLevel(battle->units, 1), 0);
}

TEST_F(UnitQueryTest, EquipmentPositionsAboveSixAreEmpty) {
    GameDataWriter w;
    auto& items = w.table(13, 152);
    items.ensureRows(10);
    items.setU8(5, 2, 22); // item 5 is a shield
    LoadGameData(w);
    UNIT& u = Place(0, 1, 1);
    u.param.equipment.itemIds[0] = 3;
    u.param.equipment.itemIds[1] = 5;
    u.param.equipment.itemIds[6] = 9;
    EXPECT_EQ(GetEquipmentId(u.param, 6), 9);
    EXPECT_EQ(GetEquipmentId(u.param, 7), 0);
    EXPECT_EQ(GetEquipmentIdBySlotKind(u.param, 1), 5);
    EXPECT_EQ(GetEquipmentIdBySlotKind(u.param, 7), 0);
    u.param.equipment.itemIds[1] = 4;
    EXPECT_EQ(GetEquipmentIdBySlotKind(u.param, 1), 0);
    EXPECT_EQ(GetEquipmentIdBySlotKind(u.param, 7), 4);
}

TEST_F(UnitQueryTest, ReachSpanAndVerticalReachStayWithinTheirLimits) {
    GameDataWriter w;
    auto& actions = w.table(GameDataWord::actionTable, 176);
    actions.ensureRows(1100);
    auto reach = [&](u32 row, u8 shape, u8 h, u8 v) {
        actions.setU8(row, 0, shape);
        actions.setU8(row, 1, h);
        actions.setU8(row, 2, v);
    };
    reach(3, 1, 4, 2);    // a bow in hand 0
    reach(1001, 1, 6, 0); // an ability: magic-point cost 10
    actions.setU8(1001, 7, 2);
    actions.setU16(1001, 8, 10);
    reach(1002, 5, 32, 32);
    LoadGameData(w);
    UNIT& u = Place(0, 1, 1);
    u.param.equipment.itemIds[0] = 3;
    u.param.abilities.slots[0].id = 1001;
    u.param.pool1 = 9;
    // Only the bow counts while the ability cannot be paid for: low 3, high 4.
    EXPECT_EQ(GetReachSpan(u), (4 << 8) | 3);
    u.param.pool1 = 10;
    EXPECT_EQ(GetReachSpan(u), (6 << 8) | 1);

    ACTION_REF ref{};
    ref.Set(5, 1002, 0);
    ref.derived = 1002;
    u.param.movementKind = 6; // hovering
    u.spriteKind = 0;
    EXPECT_EQ(GetVerticalReach(u, ref), (32 << 8) | 32);
    ACTION_REF other{};
    other.Set(1, 0, 0);
    u.param.movementKind = 1;
    u.spriteKind = 1;
    EXPECT_EQ(GetVerticalReach(u, other), (32 << 8) | 32);
}

TEST_F(UnitQueryTest, SortieAndRosterListsTakeThePresentListedUnits) {
    UNIT& a = Place(2, 1, 1);
    a.param.rosterIndex = 7;
    a.param.side1Share = 3;
    a.param.linkClass = 9;
    UNIT& b = Place(5, 2, 1);
    b.param.rosterIndex = 4;
    b.param.withdrawn = 2;
    UNIT& c = Place(6, 3, 1);
    c.param.rosterIndex = 8;
    c.param.flags = 0x20;
    c.param.variantFlags = 0x20;
    Place(7, 4, 2).param.rosterIndex = 1;
    u32 values[BattleUnitCount];
    ASSERT_EQ(ListSortieEntries(battle->units, values), 1);
    EXPECT_EQ(values[0], (7u << 8) | 2u | (3u << 16) | (1u << 24));
    g_battleManager.battleMode = 1; // withdrawn units still count
    EXPECT_EQ(ListSortieEntries(battle->units, values), 2);
    EXPECT_EQ(values[1], (4u << 8) | 5u);
    g_battleManager.battleMode = 0;
    u8 slots[BattleUnitCount];
    ASSERT_EQ(CollectRosterSlots(battle->units, slots, 5), 2);
    EXPECT_EQ(slots[0], 7);
    EXPECT_EQ(slots[1], 1);
    // The actor list starts with the asked slot; withdrawn units cannot move.
    ASSERT_EQ(ListOtherActors(battle->units, slots, 7), 3);
    EXPECT_EQ(slots[0], 7);
    EXPECT_EQ(slots[1], 2);
    EXPECT_EQ(slots[2], 6);
    EXPECT_EQ(ListOtherActors(battle->units, slots, 30), 3);
    EXPECT_FALSE(HasPlayerAbility302(battle->units));
    a.param.abilities.slots[3].id = 302;
    EXPECT_TRUE(HasPlayerAbility302(battle->units));
    const u8 record[8 * 3] = {1, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0};
    EXPECT_EQ(PackEntryFlags(record, 3), (1u << 0) | (1u << 2) | (1u << 7));
}

TEST_F(UnitQueryTest, StatusMasksMoveTheirStatusesToBitsOneToEight) {
    UNIT& u = Place(1, 1, 1);
    for (int s : {59, 66, 70, 77, 78, 85, 67})
        battle_test::GiveStatus(u, s);
    EXPECT_EQ(GetStatusMaskA(u), (1u << 1) | (1u << 8));
    EXPECT_EQ(GetStatusMaskC(u), (1u << 1) | (1u << 8));
    u.param.abilities.slots[0].id = 33;
    EXPECT_EQ(GetStatusMaskB(u), (1u << 1) | (1u << 3) | (1u << 8));
    Battle thinking;
    battle_test::BattleTest::Simulate(u, thinking);
    EXPECT_EQ(GetStatusMaskB(u), (1u << 1) | (1u << 8));
    u.battle = battle.get();
}

TEST_F(UnitQueryTest, TurnTakingAndSmallUnitQueries) {
    UNIT& u = Place(3, 1, 1);
    EXPECT_TRUE(u.CanTakeTurn());
    for (int s : {1, 4, 11, 14}) {
        UNIT& v = Place(4, 2, 1);
        v.param.status = UNIT_STATUS_RECORD{};
        battle_test::GiveStatus(v, s);
        EXPECT_FALSE(v.CanTakeTurn()) << s;
    }
    u.param.withdrawn = 2;
    EXPECT_FALSE(u.CanTakeTurn());
    TargetRef ref;
    InitTargetRef(ref, 17);
    EXPECT_EQ(ref.kind, 2);
    EXPECT_EQ(ref.slot, 17);
    EXPECT_EQ(ref.value, 0u);
    UNIT_PARAM p{};
    InitUnitParam(p);
    p.side = 1;
    p.flags = UnitFlagLevelCap2;
    EXPECT_TRUE(IsUnlistedPlayerUnit(p));
    p.rosterIndex = 3;
    EXPECT_FALSE(IsUnlistedPlayerUnit(p));
}

TEST_F(UnitQueryTest, AttackItemsComeFromTheFlaggedHandElseTheClass) {
    GameDataWriter w;
    auto& items = w.table(13, 152);
    items.ensureRows(10);
    items.setU8(4, 2, 1); // item 4: category 1, flagged for the primary attack
    items.setU8(6, 2, 2); // item 6: category 2, flagged for the secondary one
    items.setU8(6, 80, 1);
    auto& categories = w.table(GameDataWord::itemCategoryTable, 8);
    categories.ensureRows(4);
    categories.setU8(1, 2, 1);
    categories.setU8(2, 3, 1);
    auto& classes = w.table(16, 200);
    classes.ensureRows(4);
    classes.setU16(2, 74, 9);   // the class's default action
    classes.setU16(2, 76, 387); // its secondary default: none
    LoadGameData(w);
    UNIT& u = Place(0, 1, 1);
    u.param.classId = 2;
    EXPECT_EQ(GetAttackItemId(u, true), 9);
    EXPECT_EQ(GetAttackItemId(u, false), 0);
    EXPECT_EQ(GetDefaultActionId(u), 9);
    u.param.equipment.itemIds[1] = 4;
    u.param.equipment.itemIds[0] = 6;
    EXPECT_EQ(GetAttackItemId(u, true), 4);
    EXPECT_EQ(GetAttackItemId(u, false), 6);
    EXPECT_EQ(CountMarkedEquipment(u), 1);
}

class ActionReachTest : public UnitQueryTest {
protected:
    void SetUp() override {
        UnitQueryTest::SetUp();
        GameDataWriter w;
        auto& actions = w.table(GameDataWord::actionTable, 176);
        actions.ensureRows(1100);
        actions.setU8(1001, 0, 1); // a plain action: shape 1, reach 4, vertical 2
        actions.setU8(1001, 1, 4);
        actions.setU8(1001, 2, 2);
        actions.setU8(1003, 0, 12); // an area of shape 12
        actions.setU8(1003, 1, 3);
        actions.setU8(1003, 2, 1);
        actions.setU8(7, 0, 2); // item 7's attack: shape 2, reach 5, vertical 3
        actions.setU8(7, 1, 5);
        actions.setU8(7, 2, 3);
        auto& abilities = w.table(27, 104);
        abilities.ensureRows(600);
        abilities.setU8(40, 7, 1);  // levelled
        abilities.setU8(571, 7, 1); // levelled
        auto& constants = w.table(54, 4);
        constants.ensureRows(300);
        constants.setU32(24, 0, 9); // ability level cap
        constants.setU32(41, 0, 3);
        constants.setU32(42, 0, 2);
        constants.setU32(247, 0, 2);
        LoadGameData(w);
    }
    void TearDown() override {
        SetActionAllowedRule(nullptr);
        UnitQueryTest::TearDown();
    }
};

TEST_F(ActionReachTest, TraitsAndAbilityLevelsWidenTheActionsReach) {
    struct Case {
        const char* what;
        u8 kind;
        u16 row;
        u8 traits[4];
        u8 longReachLevel; // level of ability 571, 0 without it
        u8 areaLevel;      // level of ability 40, the kind-4 action's own
        bool refused;      // the class-action rule refuses the traits
        u32 shape, horizontal, vertical;
    };
    const Case cases[] = {
        {"the table's word", 3, 1001, {}, 0, 0, false, 1, 4, 2},
        {"fixed reach keeps the defaults", 3, 1001, {0, 0, 14, 0}, 0, 0, false, 1, 2, 1},
        {"a refused fixed reach does not", 3, 1001, {14, 0, 0, 0}, 0, 0, true, 1, 4, 2},
        {"long reach adds constant 41", 3, 1001, {8, 0, 0, 0}, 0, 0, false, 1, 7, 2},
        {"ability 571 at level 1 adds nothing more", 3, 1001, {8, 0, 0, 0}, 1, 0, false, 1, 7, 2},
        {"ability 571 at level 3 adds twice constant 42", 3, 1001, {8, 0, 0, 0}, 3, 0, false, 1, 11, 2},
        {"long reach on the defaults", 3, 1001, {14, 8, 0, 0}, 0, 0, false, 1, 5, 1},
        {"a refused long reach adds nothing", 3, 1001, {8, 0, 0, 0}, 3, 0, true, 1, 4, 2},
        {"shape 12 of kind 4 grows by the ability's level", 4, 1003, {}, 0, 3, false, 12, 9, 1},
        {"shape 12 of kind 3 does not", 3, 1003, {}, 0, 3, false, 12, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UNIT& u = Place(0, 1, 1);
        u.param.abilities = {};
        std::copy(c.traits, c.traits + 4, u.param.traits);
        if (c.longReachLevel != 0) u.param.abilities.slots[0] = {571, c.longReachLevel, 0, 0};
        if (c.areaLevel != 0) u.param.abilities.slots[1] = {40, c.areaLevel, 0, 0};
        SetActionAllowedRule(c.refused ? +[](u8, const ACTION_REF&) { return false; } : nullptr);
        ACTION_REF ref{};
        ref.Set(c.kind, 40, 0);
        ref.derived = c.row;
        EXPECT_EQ(GetActionReachWord(u, ref), c.shape | (c.horizontal << 8) | (c.vertical << 16));
    }
}

// An item's attack reaches by the action row of the item's id; an upgraded item (3000-3999) by
// its base's, which its upgrade record names, and one without a base by row 0.
TEST_F(ActionReachTest, AnUpgradedItemReachesAsItsBaseItem) {
    UNIT& u = Place(0, 1, 1);
    ITEM_INSTANCES& upgrades = GetGameImageState().armyPart->items;
    const ITEM_INSTANCES kept = upgrades;
    upgrades.instances[4][0] = 7; // the base item id
    upgrades.instances[4][1] = 0;
    std::memset(upgrades.instances[5], 0, ItemInstanceSize);
    struct Case {
        const char* what;
        u16 id;
        u32 word;
    };
    const Case cases[] = {
        {"a plain item", 7, 2 | (5 << 8) | (3 << 16)},
        {"its upgraded copy", 3004, 2 | (5 << 8) | (3 << 16)},
        {"an upgraded item without a base", 3005, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ACTION_REF ref{};
        ref.Set(2, c.id, 0);
        EXPECT_EQ(GetActionReachWord(u, ref), c.word);
    }
    upgrades = kept;
}

TEST_F(ActionReachTest, ATraitCountsOnlyWhenHeldNonZeroAndAllowed) {
    const u8 traits[4] = {0, 8, 0, 3};
    ACTION_REF ref{};
    ref.Set(3, 1, 0);
    EXPECT_TRUE(HasTraitAndAllowed(traits, 8, ref));
    EXPECT_TRUE(HasTraitAndAllowed(traits, 3, ref));
    EXPECT_FALSE(HasTraitAndAllowed(traits, 0, ref)); // empty trait bytes hold no trait
    EXPECT_FALSE(HasTraitAndAllowed(traits, 14, ref));
    SetActionAllowedRule([](u8 trait, const ACTION_REF&) { return trait == 3; });
    EXPECT_FALSE(HasTraitAndAllowed(traits, 8, ref));
    EXPECT_TRUE(HasTraitAndAllowed(traits, 3, ref));
}

TEST_F(UnitQueryTest, AllHostilesHeldAsksEveryOpposedUnitThatCanAct) {
    const UNIT& self = Place(0, 1, 1);
    Place(1, 2, 1);                                    // an ally without statuses
    EXPECT_TRUE(AllHostilesHeld(battle->units, self)); // no hostile at all
    UNIT& a = Place(4, 3, 2);
    UNIT& b = Place(5, 4, 3);
    a.param.status.bytes[0] = 0x10; // status 4
    b.param.status.bytes[0] = 0x20; // status 5
    EXPECT_TRUE(AllHostilesHeld(battle->units, self));
    UNIT& c = Place(9, 5, 2);
    EXPECT_FALSE(AllHostilesHeld(battle->units, self));
    c.param.status.bytes[0] = 0x01; // status 0: cannot act, so it does not count
    EXPECT_TRUE(AllHostilesHeld(battle->units, self));
    c.param.status.bytes[0] = 0;
    c.param.withdrawn = 2;
    EXPECT_TRUE(AllHostilesHeld(battle->units, self));
    c.param.withdrawn = 0;
    // The rules' relation decides who is opposed: here only side 3.
    SetUnitRelationRule([](const UNIT&, const UNIT& other) { return other.param.side == 3 ? 1 : 0; });
    EXPECT_TRUE(AllHostilesHeld(battle->units, self));
    b.param.status.bytes[0] = 0;
    EXPECT_FALSE(AllHostilesHeld(battle->units, self));
    SetUnitRelationRule(nullptr);
}

TEST_F(UnitQueryTest, ThePaletteByteFollowsTheUnitsSide) {
    GameDataWriter w;
    auto& classes = w.table(16, 200);
    classes.ensureRows(4);
    classes.setU8(2, 148, 255); // no palette of the class's own
    auto& variants = w.table(38, 8);
    variants.ensureRows(4);
    variants.setU8(3, 2, 12);
    variants.setU8(3, 3, 13);
    LoadGameData(w);
    UNIT& u = Place(0, 7, 1);
    u.param.classId = 2;
    u.param.variantFlags = 3;
    RecalcPaletteByte(u);
    EXPECT_EQ(u.paletteVariant, 12);
    u.param.side = 2;
    RecalcPaletteByte(u);
    EXPECT_EQ(u.paletteVariant, 13);
}

TEST_F(UnitQueryTest, Ability779CountsOnlyWithAnAbilityOfItsGroup) {
    GameDataWriter w;
    auto& abilities = w.table(27, 104);
    abilities.ensureRows(800);
    abilities.setU16(779, 88, 6);
    abilities.setU16(120, 88, 6);
    abilities.setU16(121, 88, 5);
    abilities.setU8(120, 16, 3); // mastered at growth level 3
    LoadGameData(w);
    UNIT& u = Place(0, 1, 1);
    u.param.rosterIndex = -1;
    u.param.growthLevel = 3;
    u.param.abilities.slots[3].id = 121;
    EXPECT_EQ(GetAbility779Value(u), 0u);
    u.param.abilities.slots[2].id = 120;
    // The value is 779's check: group 6 is read from row 6 on and ends at row 121, so its one
    // rank is row 120.
    EXPECT_EQ(GetAbility779Value(u), (1u << 16) | 120u);
    u.param.growthLevel = 2;
    EXPECT_EQ(GetAbility779Value(u), 0u);
    u.param.abilities.slots[2].id = 0;
    EXPECT_EQ(GetAbility779Value(u), 0u);
}

} // namespace

namespace {

TEST_F(UnitQueryTest, ClassTextsComeFromTheRowTheClassNames) {
    GameDataWriter w;
    auto& classes = w.table(16, 184);
    classes.ensureRows(6);
    classes.setU16(4, 178, 2);
    auto& texts = w.table(17, 32);
    texts.ensureRows(3);
    texts.setLabel(0, 8, "cls_none");
    texts.setLabel(0, 24, "");
    texts.setLabel(2, 8, "cls_knight");
    texts.setLabel(2, 16, "");
    texts.setLabel(2, 24, "cls_knight_title");
    LoadGameData(w);
    const struct {
        int cls;
        int i;
        const char* text;
    } cases[] = {{4, 0, "cls_knight"}, {4, 1, "cls_knight"}, {4, 2, "cls_knight_title"},
                 {4, 3, "cls_knight"}, {5, 0, "cls_none"},   {40, 2, "cls_none"}};
    for (const auto& c : cases)
        EXPECT_STREQ(g_battleDataManager.GetRowText(c.cls, c.i), c.text) << c.cls << " " << c.i;
    Kivo::Application::TEXT_MANAGER* saved = g_textManager;
    g_textManager = nullptr; // the label stands for itself
    EXPECT_STREQ(GetClassNameText(4), "cls_knight");
    g_textManager = saved;
}

} // namespace

namespace {

// A class title as the labels stand (no text manager): copied or put inside the surrounding
// text of text row 3670, and cut at 63 characters with the 64th the terminator.
TEST_F(UnitQueryTest, ClassTitlesAreCutAtSixtyFourCharacters) {
    const std::string longTitle(70, 't');
    GameDataWriter w;
    auto& classes = w.table(16, 184);
    classes.ensureRows(6);
    classes.setU16(4, 178, 1);
    classes.setU16(5, 178, 2);
    auto& classTexts = w.table(17, 32);
    classTexts.ensureRows(3);
    classTexts.setLabel(1, 8, longTitle);
    classTexts.setLabel(2, 8, "Knight");
    classTexts.setLabel(2, 16, "Sir Knight");
    auto& texts = w.table(37, 24);
    texts.ensureRows(3671);
    texts.setLabel(3670, 8, kivo::tools::EncodeTaggedText("<{arg 1 0 0 0 0}>"));
    LoadGameData(w);
    Kivo::Application::TEXT_MANAGER* saved = g_textManager;
    g_textManager = nullptr;
    char out[ClassTitleSize];
    std::memset(out, 'x', sizeof out);
    GetClassTitle(out, 4, 0, false);
    EXPECT_EQ(std::string(out), longTitle.substr(0, 63));
    GetClassTitle(out, 4, 0, true);
    EXPECT_EQ(std::strlen(out), 63u);
    EXPECT_EQ(out[0], '<');
    GetClassTitle(out, 5, 1, false);
    EXPECT_STREQ(out, "Sir Knight");
    GetClassTitle(out, 5, 2, true);
    EXPECT_STREQ(out, "<Knight>") << "an empty title is the first one";
    g_textManager = saved;
}

TEST_F(UnitQueryTest, TheActionWeaponIsTheHandItemOfTheAbilitysWeaponType) {
    GameDataWriter w;
    auto& items = w.table(13, 152);
    items.ensureRows(6);
    // Items 1 and 2 are of category 5, item 3 of category 6; item 2 ranks higher (byte 25).
    for (u32 id : {1u, 2u})
        items.setU8(id, 2, 5);
    items.setU8(3, 2, 6);
    items.setU8(1, 25, 3);
    items.setU8(2, 25, 7);
    auto& actions = w.table(18, 180);
    actions.ensureRows(4);
    actions.setU8(2, 2, 5); // weapon type 5
    actions.setU8(3, 2, 9); // a type no hand item has
    LoadGameData(w);
    UNIT& u = Place(0, 2, 1);
    struct Case {
        u16 main, off;
        u8 kind;
        u16 id;
        u16 expected;
    } cases[] = {
        {1, 3, 3, 2, 1}, // only the main hand is of the type
        {3, 1, 3, 2, 1}, // only the off hand
        {1, 2, 3, 2, 2}, // both: the higher rank
        {2, 1, 4, 2, 2}, // both, kind 4
        {3, 1, 3, 3, 3}, // no hand item of the type: the main hand's
        {3, 1, 2, 7, 7}, // an item action: its own id
        {3, 1, 5, 2, 3}, // other kinds: the main hand's
    };
    for (const Case& c : cases) {
        u.param.equipment.itemIds[0] = c.main;
        u.param.equipment.itemIds[1] = c.off;
        ACTION_REF a{};
        a.Set(c.kind, c.id, 0);
        if (c.kind == 4) a.derived = c.id;
        EXPECT_EQ(GetActionWeapon(u, a), c.expected) << c.main << " " << c.off << " kind " << int(c.kind);
    }
}

TEST_F(UnitQueryTest, ARandomParameterChangeMakesExactlyOneDraw) {
    GameDataWriter w;
    w.table(50, 8).ensureRows(23);
    LoadGameData(w);
    UNIT& u = Place(0, 2, 1);
    struct Case {
        RandomParamEffect effect;
        u32 seed;
    } cases[] = {{{10, 0, 0}, 7}, {{3, 4, 9}, 11}, {{11, 30, 30}, 5}};
    for (const Case& c : cases) {
        battle->random = c.seed;
        const u8 before10 = u.param.stat10;
        const u16 before3 = u.param.statBlock[3][3];
        const int applied = ApplyRandomParamChange(u, c.effect, *battle);
        u32 once = c.seed;
        BattleRandom(&once);
        EXPECT_EQ(battle->random, once) << "kind " << int(c.effect.kind);
        if (c.effect.kind == 10) {
            // A draw of 0 counts as 1, and a tenth of it is applied to the 0-100 byte.
            EXPECT_EQ(applied, 0);
            EXPECT_EQ(u.param.stat10, before10);
        } else if (c.effect.kind == 11) {
            EXPECT_EQ(applied, 3);
        } else {
            EXPECT_GE(applied, 4);
            EXPECT_LE(applied, 9);
            EXPECT_EQ(u.param.statBlock[3][3], before3 + applied);
        }
    }
}

TEST_F(UnitQueryTest, OnceABattleAbilitiesAreMarkedFirstUnusedFirst) {
    UNIT& u = Place(0, 2, 1);
    u.abilityUses[0] = {9, 1};
    u.abilityUses[1] = {9, 0};
    u.abilityUses[2] = {9, 0};
    MarkAbilityUsed(u, 9);
    EXPECT_EQ(u.abilityUses[1].used, 1);
    EXPECT_EQ(u.abilityUses[2].used, 0);
    MarkAbilityUsed(u, 4); // no entry: nothing
    EXPECT_EQ(u.abilityUses[3].used, 0);
}

TEST_F(UnitQueryTest, ThePhaseStatAddsTheRowsByteOfTheCurrentPhase) {
    GameDataWriter w;
    auto& t = w.table(62, 8);
    t.ensureRows(2);
    t.setU8(1, 0, 5);
    t.setU8(1, 2, 40);
    LoadGameData(w);
    UNIT& u = Place(0, 2, 1);
    u.param.phasePair[0] = 3;
    u.param.phasePair[1] = 4;
    const DataRow row = g_battleDataManager.Table(62).Row(1);
    battle->flowPhase = 0;
    EXPECT_EQ(GetPhaseStat(u, row), 7);
    battle->flowPhase = 3;
    EXPECT_EQ(GetPhaseStat(u, row), 47);
}

TEST_F(UnitQueryTest, ExchangedUnitsSwapSidesStatsAndAbilitiesAndLoseTheirEntries) {
    UNIT& a = Place(0, 2, 1);
    UNIT& b = Place(1, 4, 2);
    a.param.rosterIndex = 3;
    b.param.rosterIndex = -1;
    a.param.variantFlags = 0x0121;
    b.param.variantFlags = 0x0004;
    a.param.statBlock[0][2] = 11;
    b.param.statBlock[0][2] = 22;
    a.param.abilities.slots[0].id = 5;
    a.entryNumber = 4;
    b.entryNumber = 7;
    ExchangeUnitBattleParams(a, b);
    EXPECT_EQ(a.param.side, 2);
    EXPECT_EQ(b.param.side, 1);
    EXPECT_EQ(a.param.rosterIndex, -1);
    EXPECT_EQ(b.param.rosterIndex, 3);
    // Only the low five bits (the graphic variant row) move.
    EXPECT_EQ(a.param.variantFlags, 0x0124);
    EXPECT_EQ(b.param.variantFlags, 0x0001);
    EXPECT_EQ(a.param.statBlock[0][2], 22);
    EXPECT_EQ(b.param.abilities.slots[0].id, 5);
    EXPECT_EQ(a.param.unitId, 2) << "the units keep who they are";
    EXPECT_EQ(a.entryNumber, 0);
    EXPECT_EQ(b.entryNumber, 0);
}

} // namespace

namespace {

// A unit made another character of another class: the second block from id 1000, the graphic
// id and the derived values taken again from the new class's row.
TEST_F(UnitQueryTest, ACharacterAndClassChangeDerivesTheUnitAgain) {
    GameDataWriter w;
    auto& classes = w.table(16, 200);
    classes.ensureRows(8);
    classes.setU16(5, UnitParamColumn::classGraphic, 605);
    classes.setU16(6, UnitParamColumn::classGraphic, 606);
    auto& units = w.table(25, 80);
    units.ensureRows(8);
    LoadGameData(w);
    struct Case {
        u16 character;
        u8 side;
        u8 classId;
        u16 unitId;
        bool second;
    };
    for (const Case c : {Case{3, 1, 5, 3, false}, Case{1004, 1, 6, 4, true}, Case{2, 2, 6, 2, false}}) {
        UNIT& u = Place(4, 7, c.side);
        u.param.flags = UnitFlagSecondBlock;
        u.param.classId = 1;
        SetUnitCharacterAndClass(u, c.character, c.classId);
        EXPECT_EQ(u.param.unitId, c.unitId) << c.character;
        EXPECT_EQ((u.param.flags & UnitFlagSecondBlock) != 0, c.second) << c.character;
        EXPECT_EQ(GetUnitId(u.param), c.character);
        EXPECT_EQ(u.param.classId, c.classId);
        UNIT_PARAM expected = u.param;
        CalcUnitGraphicId(expected);
        EXPECT_EQ(u.param.graphicId, expected.graphicId) << c.character;
        EXPECT_NE(u.param.graphicId, 0) << c.character;
    }
}

} // namespace
