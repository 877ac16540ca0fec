#include <gtest/gtest.h>

#include <array>

#include "BattleTestSupport.h"
#include "kivo/application/battle/ActionForecast.h"
#include "kivo/application/battle/ActionRules.h"
#include "kivo/application/battle/UnitQueries.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;
using battle_test::GiveStatus;
using kivo::tools::GameDataWriter;

namespace {

ACTION_REF Action(u16 id) {
    ACTION_REF r{};
    r.kind = 3;
    r.id = id;
    r.derived = id;
    return r;
}

// Actions (rows of table 18, group column 144): 1 costs 10 hit points, 2 costs 8 magic points,
// 3 is sealed by status 40, 4 silenced by status 10 and costs 90 magic points, 5 is of category
// 7, 6 a map-use action, 7 the same as a reaction, 8 needs a second able unit, 226 places within
// range 2, 349 is barred by byte 13 of the unit row. Class 2 may use group 1; every action but 9
// is in group 1.
class ActionUsabilityTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        auto& a = w.table(18, 180);
        a.ensureRows(360);
        for (u32 r = 0; r < 360; ++r)
            a.setU16(r, 144, r == 9 ? 2 : 1); // action groups
        a.setU8(1, 7, 1);
        a.setU16(1, 8, 10);
        a.setU8(2, 7, 2);
        a.setU16(2, 8, 8);
        a.setU16(3, 168, 40);
        a.setU8(4, 37, 1);
        a.setU8(4, 7, 2);
        a.setU16(4, 8, 90);
        a.setU8(5, 2, 7);
        a.setU8(6, 36, 1);
        a.setU8(7, 36, 1);
        a.setU8(7, 142, 1);
        a.setU8(8, 42, 36);
        a.setU8(226, 16, 2);
        // Class 2 reads matrix column 2, class 3 column 3.
        auto& classes = w.table(16, 200);
        classes.ensureRows(4);
        classes.setU8(2, 81, 2);
        classes.setU8(3, 81, 3);
        auto& matrix = w.table(53, 8);
        matrix.ensureRows(4);
        matrix.setU8(1, 2, 1);
        matrix.setU8(2, 3, 255); // outside 1-254: not valid
        auto& units = w.table(25, 64);
        units.ensureRows(8);
        units.setU8(5, 13, 1);
        auto& s = w.table(20, 125);
        s.ensureRows(89);
        s.setU8(40, 20, 1); // ignored while thinking
        LoadGameData(w);
        battle->mapSize = 3 | (1 << 8);
        for (int i = 0; i < 2; ++i) {
            UNIT& u = battle.Field(i, i == 0 ? 2 : 1);
            u.param.classId = 2;
            u.param.pool0 = 50;
            u.param.pool1 = 50;
        }
        unit = &battle->units[0];
        unit->cell = PackedCell{1, 0};
    }

    GameDataWriter w;
    CurrentBattle battle;
    UNIT* unit = nullptr;
};

TEST_F(ActionUsabilityTest, ReasonCodesInTheirOrder) {
    const Battle* b = battle.get();
    ACTION_REF item{};
    item.kind = 2;
    item.id = 1;
    unit->param.pool0 = 0;
    EXPECT_EQ(CheckActionUsable(item, *unit, b, true, true), 0u); // items whatever the hit points
    unit->param.pool0 = 10;
    EXPECT_TRUE(CheckUnitRequirement(unit->param, GetActionRow(Action(1))));
    EXPECT_EQ(CheckActionUsable(Action(1), *unit, b, true, true), 6u);
    unit->param.pool0 = 11;
    EXPECT_EQ(CheckActionUsable(Action(1), *unit, b, true, true), 0u);
    unit->param.pool1 = 7;
    EXPECT_EQ(CheckActionUsable(Action(2), *unit, b, true, true), 7u);
    unit->param.pool1 = 50;

    EXPECT_EQ(CheckActionUsable(Action(3), *unit, b, true, true), 0u);
    GiveStatus(*unit, 40);
    EXPECT_EQ(CheckActionUsable(Action(3), *unit, b, true, true), 9u);
    // Suppressed while the computer side thinks for it: the seal is voided.
    Battle thinking;
    thinking.index = 1;
    unit->battle = &thinking;
    g_thinkingUnitMask = 1;
    EXPECT_EQ(CheckActionUsable(Action(3), *unit, b, true, true), 0u);
    unit->battle = battle.get();
    g_thinkingUnitMask = 0;

    // Silence comes before the cost.
    GiveStatus(*unit, 10);
    EXPECT_EQ(CheckActionUsable(Action(4), *unit, b, true, true), 1u);
    unit->param.flags = 0x20;
    EXPECT_EQ(CheckActionUsable(Action(5), *unit, b, true, true), 10u);
    unit->param.flags = 0;
    EXPECT_EQ(CheckActionUsable(Action(6), *unit, b, true, true), 9u);
    EXPECT_EQ(CheckActionUsable(Action(6), *unit, b, false, true), 0u);
    EXPECT_EQ(CheckActionUsable(Action(7), *unit, b, true, true), 0u); // a reaction
    unit->param.unitId = 5;
    EXPECT_EQ(CheckActionUsable(Action(349), *unit, b, true, true), 9u);
}

TEST_F(ActionUsabilityTest, SideCountAndPlacement) {
    const Battle* b = battle.get();
    EXPECT_EQ(CheckActionUsable(Action(8), *unit, b, true, true), 13u); // alone on side 2
    battle->units[1].param.side = 2;
    EXPECT_EQ(CheckActionUsable(Action(8), *unit, b, true, true), 0u);
    GiveStatus(battle->units[1], 0); // down: not able
    EXPECT_EQ(CheckActionUsable(Action(8), *unit, b, true, true), 13u);

    // Action 226: the three cells of the 3 x 1 map are in range; all taken gives 9.
    for (u16 x = 0; x < 3; ++x) {
        battle->dropItems[x].inUse = 1;
        battle->dropItems[x].cell = PackedCell{x, 0};
    }
    EXPECT_EQ(CheckActionAvailable(Action(226), *unit, b, true, true), 9u);
    battle->dropItems[2].inUse = 0;
    EXPECT_EQ(CheckActionAvailable(Action(226), *unit, b, true, true), 0u);
    GiveStatus(*unit, 34);
    EXPECT_EQ(CheckActionAvailable(Action(226), *unit, b, true, true), 9u);
}

// The matrix row is the action's group and the column the class's column byte, never the class
// id: class 5 reads column 0, class 1 column 4, and the cells a swapped reading would hit hold 1.
TEST_F(ActionUsabilityTest, TheClassActionMatrixIsReadByActionGroupAndClassColumn) {
    auto& classes = w.table(16, 200);
    classes.ensureRows(6);
    classes.setU8(1, 81, 4);
    auto& a = w.table(18, 180);
    a.setU16(9, 164, 5); // not the group
    auto& matrix = w.table(53, 8);
    matrix.ensureRows(6);
    // (group row, column, value)
    for (const auto& [row, column, value] : {std::array<u8, 3>{2, 4, 7}, std::array<u8, 3>{1, 5, 1},
                                             std::array<u8, 3>{5, 1, 1}, std::array<u8, 3>{4, 1, 1}})
        matrix.setU8(row, column, value);
    LoadGameData(w);
    const struct {
        u16 action;
        u16 classId;
        bool valid;
    } cases[] = {
        {9, 1, true},   // group 2, column 4
        {1, 1, false},  // group 1, column 4
        {1, 2, true},   // group 1, column 2
        {9, 2, false},  // group 2, column 2
        {9, 3, false},  // 255
        {1, 5, false},  // group 1, column 0
        {1, 4, false},  // class 4 has column 0 too
        {359, 2, true}, // every other action is of group 1
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsClassActionValid(c.classId, c.action), c.valid)
            << "action " << c.action << " class " << c.classId;
}

TEST_F(ActionUsabilityTest, ClassPermissionAndTheOneCostRule) {
    EXPECT_EQ(CheckActionPermitted(Action(1), *unit), 0u);
    EXPECT_EQ(CheckActionPermitted(Action(9), *unit), 12u); // group 2 is not for class 2
    unit->param.linkClass = 3;
    EXPECT_EQ(CheckActionPermitted(Action(9), *unit), 12u); // 255 is no valid value either
    unit->param.classId = 3;
    unit->param.linkClass = 2;
    EXPECT_EQ(CheckActionPermitted(Action(1), *unit), 0u); // the second class may
    EXPECT_EQ(CheckActionUsable(Action(9), *unit, battle.get(), true, true), 12u);

    // The menu, the usability check and the battle's affordability read one cost: trait 10
    // frees the magic cost in all three.
    unit->param.pool1 = 7;
    EXPECT_FALSE(CheckUnitRequirement(unit->param, GetActionRow(Action(2))));
    EXPECT_FALSE(CanPayAction(*unit, Action(2)));
    EXPECT_EQ(CheckActionCost(Action(2), unit->param, 50, 7), 7u);
    unit->param.traits[0] = 10;
    EXPECT_TRUE(CheckUnitRequirement(unit->param, GetActionRow(Action(2))));
    EXPECT_TRUE(CanPayAction(*unit, Action(2)));
    EXPECT_EQ(CheckActionCost(Action(2), unit->param, 50, 7), 0u);
    ACTION_REF item{};
    item.kind = 2;
    unit->param.pool0 = 0;
    EXPECT_TRUE(CanPayAction(*unit, item));
}

} // namespace
