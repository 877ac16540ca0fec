#include <gtest/gtest.h>

#include <string>

#include "BattleTestSupport.h"
#include "kivo/application/battle/ActionRules.h"
#include "kivo/application/battle/ActionTargets.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/ForecastUnitState.h"
#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/application/battle/cell/UnitGrid.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;
using battle_test::GiveStatus;
using kivo::tools::GameDataWriter;

namespace {

// Unit-table rows: 2 of kind 4, 3 not eligible (byte 3 = 1), 4 marked by byte 6.
class ActionTargetsTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        auto& units = w.table(25, 64);
        units.ensureRows(1200);
        units.setU8(2, 2, 4);
        units.setU8(3, 3, 1);
        units.setU8(4, 6, 1);
        w.table(20, 125).ensureRows(89);
        auto& a = w.table(18, 180);
        a.ensureRows(2);
        a.setU8(1, 0, 1);
        a.setU8(1, 1, 2);
        a.setU8(1, 2, 1);
        LoadGameData(w);
        for (int i = 0; i < 3; ++i)
            battle.Field(i, i == 2 ? 2 : 1);
        actor = &battle->units[0];
        ally = &battle->units[1];
        enemy = &battle->units[2];
    }
    u32 Check(u32 type, const UNIT* target, const ForecastUnitState* state = nullptr) {
        ActionActorRef a{actor, actor->cell.Packed(), actor->facing};
        return CheckActionTargetCondition(type, a, ActionTargetRef{target, state}, battle.get());
    }

    GameDataWriter w;
    CurrentBattle battle;
    UNIT* actor = nullptr;
    UNIT* ally = nullptr;
    UNIT* enemy = nullptr;
};

TEST_F(ActionTargetsTest, ConditionTypesAndTheirTexts) {
    struct Case {
        u32 type;
        const char* target; // a actor, l ally, e enemy
        u32 text;
    };
    const Case cases[] = {{1, "a", 0},     {1, "l", 3517},  {1, "e", 0},     {2, "l", 0},     {2, "e", 3518},
                          {3, "e", 0},     {5, "a", 3521},  {5, "l", 0},     {6, "e", 0},     {6, "l", 3522},
                          {6, "a", 3522},  {7, "l", 0},     {7, "a", 3523},  {7, "e", 3523},  {8, "l", 0},
                          {10, "e", 3526}, {11, "e", 3527}, {13, "e", 3529}, {21, "e", 3537}, {22, "e", 3538},
                          {23, "e", 0},    {23, "l", 3539}, {24, "l", 3540}, {25, "e", 0},    {26, "e", 0},
                          {27, "e", 3543}, {28, "e", 3544}, {31, "e", 3547}, {39, "e", 3555}, {40, "e", 0},
                          {12, "a", 3528}};
    for (const Case& c : cases) {
        const UNIT* t = c.target[0] == 'a' ? actor : (c.target[0] == 'l' ? ally : enemy);
        EXPECT_EQ(Check(c.type, t), c.text) << "type " << c.type << " on " << c.target;
    }
    for (u32 type : {0u, 1u, 26u, 39u})
        EXPECT_EQ(Check(type, nullptr), 0u);

    // Kinds: unit row 2 is of kind 4; a marked unit counts as kind 6 in the mask.
    enemy->param.unitId = 2;
    EXPECT_EQ(Check(16, enemy), 0u);
    EXPECT_EQ(Check(34, enemy), 0u);
    EXPECT_EQ(Check(36, enemy), 3552u);
    enemy->param.flags = 0x20;
    EXPECT_EQ(Check(36, enemy), 0u);
    EXPECT_EQ(Check(27, enemy), 0u);
    EXPECT_EQ(Check(3, enemy), 3519u);
    EXPECT_EQ(Check(10, enemy), 0u);
    enemy->param.flags = 0;
    enemy->param.unitId = 4; // marked by the unit table: not for type 27
    EXPECT_EQ(Check(10, enemy), 0u);
    EXPECT_EQ(Check(27, enemy), 3543u);
    enemy->param.unitId = 3;
    EXPECT_EQ(Check(23, enemy), 3539u);

    // Type 28: unit ids 183-198.
    for (auto [id, flags, text] :
         {std::tuple{182, 0, 3544u}, {183, 0, 0u}, {198, 0, 0u}, {199, 0, 3544u}, {183, 0x40, 3544u}}) {
        enemy->param.unitId = static_cast<u16>(id);
        enemy->param.flags = static_cast<u8>(flags);
        EXPECT_EQ(Check(28, enemy), text) << id;
    }
}

TEST_F(ActionTargetsTest, StatusPreCheckAndForecastStates) {
    GiveStatus(*enemy, 0);
    EXPECT_EQ(Check(1, enemy), 3596u);
    EXPECT_EQ(Check(22, enemy), 0u); // no reserved action
    enemy->param.other24 = 5;
    EXPECT_EQ(Check(22, enemy), 3538u);
    GiveStatus(*enemy, 2);
    EXPECT_EQ(Check(1, enemy), 3596u);  // never 3597 with both
    EXPECT_EQ(Check(24, enemy), 3540u); // another side
    UNIT_STATUS_RECORD none{};
    ally->param.status = none;
    GiveStatus(*ally, 2);
    EXPECT_EQ(Check(24, ally), 0u);
    EXPECT_EQ(Check(2, ally), 3597u);
    EXPECT_EQ(Check(11, ally), 0u);

    // A forecast state that says status 0 wins over the live unit.
    UNIT* fresh = &battle->units[1];
    fresh->param.status = none;
    ForecastUnitState state;
    state.statuses.bytes[0] = 0x01;
    EXPECT_EQ(Check(2, fresh), 0u);
    EXPECT_EQ(Check(2, fresh, &state), 3596u);

    // Type 4: element 6 without statuses 18, 30, 31, 32 is refused; status 32 allows it.
    enemy->param.status = none;
    enemy->param.movementKind = 6;
    EXPECT_EQ(Check(4, enemy), 3520u);
    GiveStatus(*enemy, 32);
    EXPECT_EQ(Check(4, enemy), 0u);
    enemy->param.status = none;
    enemy->param.movementKind = 1;
    GiveStatus(*enemy, 31);
    EXPECT_EQ(Check(4, enemy), 3520u);
    EXPECT_EQ(Check(9, enemy), 3525u);
    GiveStatus(*enemy, 30);
    EXPECT_EQ(Check(4, enemy), 0u);
}

TEST_F(ActionTargetsTest, LineOfApproachMeetsTheFirstUnit) {
    battle->mapSize = 8 | (1 << 8);
    battle->grid.Clear();
    battle->grid.size = battle->mapSize;
    actor->cell = PackedCell{0, 0};
    actor->facing = 0;
    enemy->cell = PackedCell{4, 0};
    enemy->facing = 2; // facing back toward the actor
    ally->cell = PackedCell{2, 0};
    battle->grid.At(4, 0).occupant = enemy;
    EXPECT_EQ(Check(12, enemy), 0u);
    battle->grid.At(2, 0).occupant = ally; // someone stands between
    EXPECT_EQ(Check(12, enemy), 3528u);
    battle->grid.At(2, 0).occupant = nullptr;
    enemy->facing = 1;
    EXPECT_EQ(Check(12, enemy), 3528u);
}

TEST_F(ActionTargetsTest, RangeTestsAndTargetCell) {
    EXPECT_EQ(ManhattanDistance(PackedCell{1, 1}, PackedCell{static_cast<u16>(-2), 3}), 5);
    const u32 list[] = {2, PackedCell{1, 2}.Packed(), PackedCell{3, 4}.Packed()};
    EXPECT_TRUE(ListHasCell(list, PackedCell{3, 4}));
    EXPECT_FALSE(ListHasCell(list, PackedCell{4, 3}));
    battle->mapSize = 8 | (8 << 8);
    // Action 1 reaches the adjacent cells: range type 1, below 2, at least 1.
    ACTION_REF action{};
    action.kind = 3;
    action.id = action.derived = 1;
    actor->cell = PackedCell{3, 3};
    EXPECT_TRUE(IsCellInActionRange(battle->mapSize, PackedCell{4, 3}, action, *actor, actor->cell, nullptr, false));
    EXPECT_FALSE(IsCellInActionRange(battle->mapSize, PackedCell{3, 3}, action, *actor, actor->cell, nullptr, false));
    EXPECT_FALSE(IsCellInActionRange(battle->mapSize, PackedCell{5, 3}, action, *actor, actor->cell, nullptr, false));
    EXPECT_FALSE(IsCellInActionRange(battle->mapSize, PackedCell{8, 3}, action, *actor, actor->cell, nullptr, false));
    // Off the map an empty cell answers 3516.
    EXPECT_EQ(CheckActionTargetCell(*battle, PackedCell{9, 9}, action, true, *actor, actor->cell), 3516u);
    EXPECT_EQ(CheckActionTargetCell(*battle, PackedCell{4, 3}, action, true, *actor, actor->cell), 0u);
}

// Range type 10 reaches round the actor as far as the action's range and one cell further under
// the wide-area trait (42); the fixed-reach trait (14) gives the action the default reach (one
// to two cells) in its place.
TEST_F(ActionTargetsTest, RangeTypeTenReachesTheActionsRangeRoundTheActor) {
    w.table(18).ensureRows(3);
    w.table(18).setU8(2, 0, 10); // shape 10
    w.table(18).setU8(2, 16, 3); // range 3
    LoadGameData(w);
    SetActionAllowedRule(nullptr);
    battle->mapSize = 8 | (8 << 8);
    ACTION_REF action{};
    action.kind = 3;
    action.id = action.derived = 2;
    actor->cell = PackedCell{3, 3};
    ASSERT_EQ(GetActionRange(action, 0), 3);
    struct Case {
        u8 traits[2];
        i32 distance;
        bool inRange;
    };
    const Case cases[] = {{{0, 0}, 2, true},  {{0, 0}, 3, false},  {{0, 0}, 0, true},
                          {{42, 0}, 3, true}, {{42, 0}, 4, false}, {{14, 42}, 0, false},
                          {{14, 0}, 1, true}, {{14, 0}, 2, false}};
    for (const Case& c : cases) {
        actor->param.traits[0] = c.traits[0];
        actor->param.traits[1] = c.traits[1];
        const PackedCell target{static_cast<u16>(3 + c.distance), 3};
        EXPECT_EQ(IsCellInActionRange(battle->mapSize, target, action, *actor, actor->cell, nullptr, false), c.inRange)
            << "traits " << int{c.traits[0]} << " " << int{c.traits[1]} << " distance " << c.distance;
    }
}

// An action that needs a target refuses a downed or lost unit and a map object whose flag
// byte is set with the cell's texts; without that need the unit falls to the condition's
// status pre-check and the object passes (the condition sees no unit).
TEST_F(ActionTargetsTest, TargetCellRefusesDownedUnitsAndFlaggedObjects) {
    w.table(40, 32).ensureRows(3);
    w.table(40).setU8(1, 6, 1); // row 1: the second flag
    LoadGameData(w);
    battle->mapSize = 8 | (8 << 8);
    battle->grid.size = battle->mapSize;
    ACTION_REF action{};
    action.kind = 3;
    action.id = action.derived = 1;
    actor->cell = PackedCell{3, 3};
    const PackedCell cell{4, 3};
    MAP_OBJECT& object = battle->mapObjects[0];
    object.inUse = 1;
    object.cell = cell;
    struct Case {
        int status; // of a unit on the cell; -1: the map object stands there
        u8 kind;
        u8 row;
        u32 needed;
        u32 free;
    };
    const Case cases[] = {{0, 0, 0, 3538, 3596},
                          {2, 0, 0, 3527, 3597},
                          {-1, MAP_OBJECT::KindOrdinary, 1, 3538, 0},
                          {-1, MAP_OBJECT::KindOrdinary, 2, 0, 0},
                          {-1, MAP_OBJECT::KindSpecial, 0, 3538, 0}};
    for (const Case& c : cases) {
        UNIT& u = *enemy;
        u.param.status = {};
        battle->grid.At(cell.x, cell.y) = BattleGridCell{};
        if (c.status >= 0) {
            GiveStatus(u, c.status);
            u.cell = cell;
            battle->grid.At(cell.x, cell.y).occupant = &u;
            battle->grid.At(cell.x, cell.y).shown = &u;
        } else {
            object.kind = c.kind;
            object.tableRow = c.row;
            battle->grid.At(cell.x, cell.y).shown = &object;
        }
        const std::string at = "status " + std::to_string(c.status) + " row " + std::to_string(c.row);
        EXPECT_EQ(CheckActionTargetCell(*battle, cell, action, true, *actor, actor->cell), c.needed) << at;
        EXPECT_EQ(CheckActionTargetCell(*battle, cell, action, false, *actor, actor->cell), c.free) << at;
    }
}

} // namespace
