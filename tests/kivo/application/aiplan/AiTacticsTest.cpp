#include <gtest/gtest.h>

#include <memory>

#include "kivo/application/ai/AiTactics.h"
#include "kivo/application/battle/BattleTestSupport.h"
#include "kivo/application/battle/ActionTargets.h"
#include "kivo/application/battle/MAP_OBJECT.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;
using battle_test::GiveStatus;
using kivo::tools::GameDataWriter;

namespace {

constexpr u16 TacticAbility = 50;

// An 8 x 8 map. The actor (slot 0, side 2) knows ability 50, a tactic ability of one-cell
// reach (action row 3) whose tactic rows start at row 1.
class AiTacticsTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        battle_test::WriteOneCellWeaponData(w, 20);
        auto& matrix = w.table(53, 8);
        matrix.ensureRows(4);
        matrix.setU8(0, 0, 1);
        auto& abilities = w.table(27, 110);
        abilities.setU8(TacticAbility, 2, 2);
        abilities.setU16(TacticAbility, 4, 3);
        abilities.setU16(TacticAbility, 80, 1);
        tactics = &w.table(BATTLE_DATA_MANAGER::CatalogueWords[AiTable::tactics - 1], TacticField::rowSize);
        tactics->ensureRows(8);
        for (u32 r = 0; r < 8; ++r)
            for (u32 k = 0; k < 4; ++k)
                tactics->setU8(r, TacticField::conditions + k * TacticField::conditionSize, TacticConditionEmpty);
    }
    // Loads the data and the battle; call after changing the tables.
    void Load() {
        LoadGameData(w);
        battle->mapSize = 8 | (8 << 8);
        battle->grid.Clear();
        battle->grid.size = battle->mapSize;
        battle->index = 1;
        actor = &Place(0, 2, PackedCell{3, 3});
        actor->param.abilities.slots[0].id = TacticAbility;
        tacticAction.Set(4, TacticAbility, 0);
        command.action.Set(2, 3, 0);
        command.moveCell = actor->cell;
    }
    UNIT& Place(int slot, int side, PackedCell cell) { return battle.FieldArmed(slot, side, cell); }
    AiTacticState State() const {
        return AiTacticState{actor->cell, actor->param.pool0, actor->param.pool1, actor->param.traits};
    }
    bool Test(u8 type, i16 p, i16 q = 0, PackedCell centre = PackedCell{4, 3}) {
        return TestTacticCondition(input, AiTacticCondition{type, p, q}, tacticAction, command, *actor, State(),
                                   centre);
    }
    void SetCondition(u32 row, u32 k, u8 type, i16 p = 0, i16 q = 0) {
        const u32 at = TacticField::conditions + k * TacticField::conditionSize;
        tactics->setU8(row, at, type);
        tactics->setI16(row, at + 2, p);
        tactics->setI16(row, at + 4, q);
    }

    GameDataWriter w;
    kivo::tools::SubTableWriter* tactics = nullptr;
    CurrentBattle battle;
    UNIT* actor = nullptr;
    ACTION_REF tacticAction{};
    AiCandidate command;
    u32 random = 1;
    CellBitMap marks;
    AiTacticInput input{&random, &marks, nullptr};
};

struct Case {
    u8 type;
    i16 p;
    i16 q;
    bool holds;
};

} // namespace

class AiTacticsConditionTest : public AiTacticsTest {
protected:
    void Run(std::initializer_list<Case> cases) {
        for (const Case& k : cases)
            EXPECT_EQ(Test(k.type, k.p, k.q), k.holds) << "type " << int(k.type) << " p " << k.p << " q " << k.q;
    }
};

TEST_F(AiTacticsConditionTest, ActorConditions) {
    Load();
    actor->param.pool0 = 40;
    actor->param.pool1 = 10;
    actor->turnsTaken = 6;
    actor->attackRating = 7;
    actor->exposureRating = 2;
    actor->param.traits[1] = 9;
    GiveStatus(*actor, 12);
    battle->noRevival = 1;
    battle->totalTicks = 500;
    Run({
        {0, 40, 0, true},  {0, 41, 0, false},  {1, 40, 0, true},   {1, 39, 0, false},   {2, 20, 0, true},
        {2, 21, 0, false}, {3, 20, 0, true},   {4, 0, 0, true},    {5, 0, 0, false},    {8, 12, 0, false},
        {8, 13, 0, true},  {9, 12, 0, true},   {10, 3, 0, true},   {10, 4, 0, false},   {10, 0, 0, false},
        {11, 6, 0, true},  {11, 7, 0, false},  {12, 6, 0, true},   {13, 7, 0, true},    {14, 6, 0, false},
        {15, 3, 0, false}, {16, 2, 0, true},   {19, 0, 0, true},   {19, 9, 0, false},   {19, 8, 0, true},
        {20, 9, 0, true},  {20, 0, 0, false},  {68, 0, 0, false},  {72, 0, 0, false},   {89, 0, 0, false},
        {90, 0, 0, true},  {91, 0, 0, false},  {94, 500, 0, true}, {94, 501, 0, false}, {95, 500, 0, true},
        {100, 0, 0, true}, {101, 0, 0, false}, {106, 0, 0, false}, {254, 0, 0, false},  {255, 0, 0, true},
    });
    // A turn count of 0 is a multiple of any p.
    actor->turnsTaken = 0;
    EXPECT_TRUE(Test(10, 5));
    // Without maximum magic points the magic tests fail.
    actor->param.derived[1] = 0;
    EXPECT_FALSE(Test(2, 0));
    EXPECT_FALSE(Test(3, 100));
}

TEST_F(AiTacticsConditionTest, TargetConditionsNeedAUnitOnTheCommandsTargetCell) {
    Load();
    UNIT& enemy = Place(1, 1, PackedCell{5, 3});
    command.targetCell = PackedCell{5, 3};
    enemy.param.facing = 2; // facing -x, toward the actor at (3, 3)
    enemy.param.classId = 4;
    enemy.attackRating = 5;
    enemy.param.variantFlags = 0x80;
    Run({
        {29, 0, 0, true},
        {30, 0, 0, false},
        {31, 0, 0, false},
        {32, 0, 0, false},
        {34, 4, 0, true},
        {34, 3, 0, false},
        {35, 0, 0, true},
        {35, 1, 0, false},
        {36, 0, 0, true},
        {39, 5, 0, true},
        {40, 4, 0, false},
        {43, 0, 0, true},
        {44, 0, 0, false},
    });
    enemy.param.facing = 0; // its back to the actor
    EXPECT_TRUE(Test(31, 0));
    EXPECT_TRUE(Test(32, 0));
    enemy.param.facing = 1;
    EXPECT_TRUE(Test(30, 0));
    // No unit on the target cell: every target condition fails.
    command.targetCell = PackedCell{0, 0};
    for (u8 type : {29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 92, 93})
        EXPECT_FALSE(Test(type, -100, -100)) << int(type);
}

TEST_F(AiTacticsConditionTest, AreaConditionsCountTheUnitsOnTheAffectedCells) {
    Load();
    UNIT& ally = Place(2, 2, PackedCell{4, 3});
    ally.param.pool0 = 30;
    GiveStatus(ally, 14);
    GiveStatus(ally, 9);
    GiveStatus(ally, 10);
    Run({
        {46, 1, 0, true},
        {46, 2, 0, false},
        {47, 1, 0, true},
        {51, 1, 0, false},
        {52, 0, 0, true},
        {59, 1, 30, true},
        {59, 1, 31, false},
        {60, 1, 30, true},
        {59, 2, 0, false},
        {65, 1, 0, true},
        {66, 2, 0, true},
        {66, 3, 0, false},
        {67, 1, 0, false},
        {104, 9, 1, true},
        {104, 11, 1, false},
    });
    // An empty area counts nothing; averages without a unit fail rather than divide by zero.
    EXPECT_FALSE(Test(46, 1, 0, PackedCell{5, 5}));
    EXPECT_TRUE(Test(47, 0, 0, PackedCell{5, 5}));
    EXPECT_FALSE(Test(59, 0, 0, PackedCell{5, 5}));
    EXPECT_FALSE(Test(62, 0, 100, PackedCell{5, 5}));
    // An enemy in the area.
    Place(1, 1, PackedCell{5, 5});
    EXPECT_TRUE(Test(51, 1, 0, PackedCell{5, 5}));
    EXPECT_FALSE(Test(46, 1, 0, PackedCell{5, 5}));
}

TEST_F(AiTacticsConditionTest, AnAbleAllyUnderStatus35InTheAreaVetoesEveryTypeButTheEmptyOne) {
    Load();
    UNIT& ally = Place(2, 2, PackedCell{4, 3});
    GiveStatus(ally, 35);
    EXPECT_FALSE(Test(4, 0));
    EXPECT_FALSE(Test(46, 0));
    EXPECT_TRUE(Test(255, 0));
    // Elsewhere it does not matter.
    EXPECT_TRUE(Test(4, 0, 0, PackedCell{5, 5}));
}

TEST_F(AiTacticsConditionTest, WholeBattleCountsAndDistances) {
    Load();
    Place(2, 2, PackedCell{0, 0}).param.pool0 = 50; // an ally at half its hit points
    Place(1, 1, PackedCell{3, 5});                  // an enemy at distance 2
    Place(3, 1, PackedCell{7, 7});                  // an enemy at distance 8
    Run({
        {25, 2, 0, true},
        {25, 3, 0, false},
        {26, 2, 0, true},
        {27, 100, 0, true},
        {23, 75, 0, true},
        {23, 76, 0, false},
        {24, 75, 0, true},
        {77, 3, 1, true},
        {77, 3, 2, false},
        {77, 9, 2, true},
        {78, 3, 1, true},
        {82, 0, 2, true},
        {83, 0, 2, true},
        {83, 0, 3, false},
    });
    // Allies unable to act do not count in the average and the able share drops.
    GiveStatus(battle->units[2], 1);
    EXPECT_TRUE(Test(23, 100));
    EXPECT_TRUE(Test(28, 50));
    EXPECT_FALSE(Test(27, 51));
}

TEST_F(AiTacticsConditionTest, MarksAndRollsReadTheThinksInputs) {
    Load();
    EXPECT_FALSE(Test(97, 0));
    SetCellBit(marks, actor->cell, true);
    EXPECT_TRUE(Test(97, 0));
    // Each roll steps the think's random state once.
    const u32 before = random;
    EXPECT_TRUE(Test(98, 0));
    EXPECT_NE(random, before);
    const u32 once = random;
    EXPECT_TRUE(Test(99, 99));
    EXPECT_NE(random, once);
    EXPECT_FALSE(Test(98, 100));
    // The reach workspace at the actor's cell.
    i8 reach[1024] = {};
    reach[3 * 32 + 3] = 4;
    input.reachWork = reach;
    EXPECT_TRUE(Test(17, 4));
    EXPECT_FALSE(Test(17, 5));
    EXPECT_TRUE(Test(18, 4));
}

TEST_F(AiTacticsConditionTest, SpecialMapObjectsAreCountedAndTheirOwnersRelated) {
    Load();
    Place(1, 1, PackedCell{6, 6});
    MAP_OBJECT& o = battle->mapObjects[0];
    o.inUse = 1;
    o.kind = MAP_OBJECT::KindSpecial;
    o.ownerUnit = 1;
    battle->grid.At(4, 3).shown = &o;
    EXPECT_TRUE(Test(75, 0));
    EXPECT_FALSE(Test(76, 0));
    EXPECT_TRUE(Test(88, 1));
    EXPECT_FALSE(Test(88, 2));
    for (u32 i = 1; i < 10; ++i) {
        battle->mapObjects[i].inUse = 1;
        battle->mapObjects[i].kind = MAP_OBJECT::KindSpecial;
    }
    EXPECT_FALSE(Test(100, 0));
}

TEST_F(AiTacticsTest, ARowAppliesOnlyInTheTriesOfItsPlacement) {
    Load();
    Place(1, 1, PackedCell{4, 3});
    struct {
        u8 placement;
        i32 attempt;
        bool found;
    } cases[] = {{0, 0, true},  {0, 1, true}, {0, 2, false}, {1, 0, false},
                 {1, 1, false}, {1, 2, true}, {2, 0, true},  {2, 2, true}};
    const AiTacticState state = State();
    for (const auto& k : cases) {
        tactics->setU8(1, TacticField::placement, k.placement);
        LoadGameData(w);
        const DataRow row = g_battleDataManager.Entry(AiTable::tactics).Row(1);
        PackedCell cell{0xFFFF, 0xFFFF};
        EXPECT_EQ(FindTacticTargetCell(input, cell, command, *actor, row, tacticAction, k.attempt, state), k.found)
            << int(k.placement) << " try " << k.attempt;
        if (k.found) {
            EXPECT_EQ(ManhattanDistance(cell, actor->cell), 1);
        }
    }
    // A command whose action fails the row's category test rejects the row.
    tactics->setU8(1, TacticField::placement, 2);
    tactics->setU8(1, TacticField::category, 10); // abilities of category 18 only
    LoadGameData(w);
    PackedCell cell;
    EXPECT_FALSE(FindTacticTargetCell(input, cell, command, *actor, g_battleDataManager.Entry(AiTable::tactics).Row(1),
                                      tacticAction, 0, state));
}

TEST_F(AiTacticsTest, TheFirstTryThatFindsACellWinsAndTheUnitIsPutBack) {
    // Row 1: holds before the move only when the actor has at least 80 % of its hit points;
    // row 2 (the last): in the end try only.
    tactics->setU8(1, TacticField::placement, 0);
    SetCondition(1, 0, 0, 80);
    tactics->setU8(2, TacticField::placement, 1);
    tactics->setU8(2, TacticField::last, 1);
    Load();
    UNIT* enemy = &Place(1, 1, PackedCell{4, 3});
    (void)enemy;
    AiThinkResult plan;
    plan.startCell = actor->cell;
    plan.hp = actor->param.pool0;
    plan.mp = actor->param.pool1;
    plan.action = command.action;
    plan.movePresent = 1;
    plan.moveCell = PackedCell{3, 4};
    command.moveCell = plan.moveCell;
    const AiTacticInput in{&random, &marks, nullptr};
    ASSERT_TRUE(FindTacticForThinkResult(plan, command, *actor, in));
    EXPECT_EQ(plan.tacticAbility, TacticAbility);
    EXPECT_EQ(plan.tacticTry, 0);
    EXPECT_EQ(battle->grid.At(3, 3).occupant, actor);
    EXPECT_EQ(battle->grid.At(3, 4).occupant, nullptr);
}

TEST_F(AiTacticsTest, WhenNoRowHoldsBeforeTheEndTheEndTryUsesTheUnitsOwnState) {
    // Row 1 needs 80 % of the hit points in the plan's state (reduced to 50 %); row 2 applies in
    // the end try only and reads the unit's own hit points.
    SetCondition(1, 0, 0, 80);
    tactics->setU8(2, TacticField::placement, 1);
    tactics->setU8(2, TacticField::last, 1);
    SetCondition(2, 0, 0, 90);
    Load();
    Place(1, 1, PackedCell{4, 3});
    AiThinkResult plan;
    plan.startCell = actor->cell;
    plan.hp = 50;
    plan.mp = actor->param.pool1;
    plan.action = command.action;
    plan.secondMovePresent = 1;
    plan.secondMoveCell = PackedCell{3, 2};
    const AiTacticInput in{&random, &marks, nullptr};
    ASSERT_TRUE(FindTacticForThinkResult(plan, command, *actor, in));
    EXPECT_EQ(plan.tacticTry, 2);
    EXPECT_EQ(plan.tacticParam, 0);
    EXPECT_EQ(ManhattanDistance(plan.tacticCell, plan.secondMoveCell), 1);
    // With the unit's own hit points too low nothing applies, and the grid is as before.
    actor->param.pool0 = 85;
    AiThinkResult none = plan;
    none.tacticAbility = 0;
    EXPECT_FALSE(FindTacticForThinkResult(none, command, *actor, in));
    EXPECT_EQ(none.tacticAbility, 0);
    EXPECT_EQ(battle->grid.At(3, 3).occupant, actor);
    EXPECT_EQ(battle->grid.At(3, 2).occupant, nullptr);
}

TEST_F(AiTacticsTest, TheActionsCostIsSpentBeforeTheFirstTryAndCarriedIntoTheSecond) {
    // Action 13 costs 20 magic points, action 14 30 hit points. Row 1 (tries 0 and 1 only)
    // holds while the actor keeps at least 70 % of one of them.
    auto& actions = w.table(18, 180);
    actions.setU8(13, 7, 2);
    actions.setU16(13, 8, 20);
    actions.setU8(14, 7, 1);
    actions.setU16(14, 8, 30);
    tactics->setU8(1, TacticField::last, 1);
    tactics->setU8(1, TacticField::placement, 0);
    tactics->setU8(1, TacticField::category, 255);
    struct {
        u16 action;
        u8 type; // 0: hit points, 2: magic points
        i16 percent;
        bool found;
    } cases[] = {
        {13, 2, 60, true},  // 50 - 20 = 30 of 50 magic points: 60 %
        {13, 2, 70, false}, // not before the move, and not after it either: the cost stays spent
        {14, 0, 70, true},  // 100 - 30 hit points
        {14, 0, 80, false},
        {13, 0, 100, true}, // a magic-point cost leaves the hit points whole
    };
    for (const auto& k : cases) {
        SetCondition(1, 0, k.type, k.percent);
        Load();
        Place(1, 1, PackedCell{4, 3});
        AiThinkResult plan;
        plan.startCell = actor->cell;
        plan.hp = actor->param.pool0;
        plan.mp = actor->param.pool1;
        plan.action.Set(3, k.action, 0);
        plan.movePresent = 1;
        plan.moveCell = PackedCell{4, 4}; // beside the enemy too
        command.action = plan.action;
        command.moveCell = plan.moveCell;
        EXPECT_EQ(FindTacticForThinkResult(plan, command, *actor, AiTacticInput{&random, &marks, nullptr}), k.found)
            << k.action << " type " << int(k.type) << " " << k.percent;
        if (k.found) {
            EXPECT_EQ(plan.tacticTry, 0);
        }
    }
}

TEST_F(AiTacticsTest, ThePlansCommandUsesTheTacticAbilityInItsTry) {
    auto& params = w.table(BATTLE_DATA_MANAGER::CatalogueWords[AiTable::params - 1], 100);
    params.ensureRows(100);
    params.setI16(7, 2, 100); // damage
    params.setI16(7, 42, 10); // toward the enemy
    tactics->setU8(1, TacticField::last, 1);
    tactics->setU8(1, TacticField::category, 255); // whatever the plan's action
    Load();
    Place(1, 1, PackedCell{4, 3});
    auto context = std::make_unique<AiThinkContext>();
    ResetAiThinkContext(*context);
    auto state = std::make_unique<AiPlanState>();
    state->context = context.get();
    const AiCommand& c = ThinkUnitTurn(*state, *battle, *actor);
    ASSERT_GE(c.stepCount, 2);
    EXPECT_EQ(c.steps[0].kind, 4) << "the tactic before the move";
    EXPECT_EQ(c.steps[0].id, TacticAbility);
    EXPECT_EQ(c.steps[c.stepCount - 1].kind, 6);
    EXPECT_EQ(ManhattanDistance(c.tacticCell, actor->cell), 1);
}

TEST_F(AiTacticsConditionTest, FlagsKindsEquipmentAndTheForecast) {
    // Unit 7 a flagged unit of kind 4 with unit-table byte 3 set; status 9 an ailment.
    auto& units = w.table(25, 16);
    units.ensureRows(8);
    units.setU8(7, 2, 4);
    units.setU8(7, 3, 1);
    units.setU8(7, 6, 1);
    w.table(20, 125).setU8(9, 11, 1);
    Load();
    UNIT& ally = Place(2, 2, PackedCell{4, 3});
    ally.param.flags = 0x20;
    GiveStatus(ally, 9);
    ally.param.effectFlag = 3;
    UNIT& enemy = Place(1, 1, PackedCell{3, 4});
    enemy.param.unitId = 7;
    enemy.param.traits[2] = 5;
    command.targetCell = enemy.cell;
    battle->grid.At(3, 3).attribute = 6;
    Run({
        {33, 4, 0, true},  {33, 0, 0, false},  {37, 0, 0, true},  {38, 0, 0, true},  {37, 1, 0, false},
        {45, 5, 0, true},  {45, 6, 0, false},  {45, 0, 0, false}, {48, 0, 1, true},  {48, 0, 2, false},
        {50, 0, 1, true},  {50, 4, 1, false},  {53, 1, 0, true},  {54, 1, 0, false}, {57, 1, 0, false},
        {63, 1, 0, true},  {63, 2, 0, false},  {70, 1, 0, false}, {79, 2, 1, true},  {80, 2, 1, true},
        {81, 2, 1, false}, {82, 0, 2, true},   {84, 0, 2, true},  {85, 0, 1, true},  {86, 1, 0, true},
        {87, 1, 0, true},  {87, 2, 0, false},  {96, 6, 0, true},  {96, 7, 0, false}, {105, 0, 0, true},
        {92, 0, 0, true},  {93, 100, 0, true},
    });
    // Aimed at the enemy's cell: the area holds the enemy.
    const PackedCell at = enemy.cell;
    EXPECT_TRUE(Test(49, 0, 1, at));
    EXPECT_TRUE(Test(58, 1, 0, at));
    EXPECT_FALSE(Test(57, 1, 0, at));
    EXPECT_TRUE(Test(64, 1, 0, at));
    EXPECT_TRUE(Test(54, 1, 0, at));
    EXPECT_FALSE(Test(56, 1, 0, at));
    // Under status 2 (unable to act) the flagged ally counts in the status-2 types.
    GiveStatus(ally, 2);
    EXPECT_TRUE(Test(55, 1));
    EXPECT_TRUE(Test(70, 3));
    EXPECT_FALSE(Test(70, 4));
    EXPECT_FALSE(Test(105, 0));
    GiveStatus(enemy, 2);
    EXPECT_TRUE(Test(56, 1, 0, at));
    EXPECT_TRUE(Test(71, 1, 0, at));
    enemy.param.effectFlag = 1;
    EXPECT_FALSE(Test(71, 1, 0, at));
    // The actor's own ability.
    EXPECT_TRUE(Test(103, TacticAbility));
    EXPECT_FALSE(Test(103, 51));
}
