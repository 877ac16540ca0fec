#include <gtest/gtest.h>

#include "BattleTestSupport.h"
#include <memory>

#include "kivo/application/battle/ActionCommit.h"
#include "kivo/application/battle/ActionContext.h"

using namespace Kivo::Application;

namespace {

TEST(ActionCommit, ElementShiftGoesToThePartnerHalvedAndHeld) {
    struct Case {
        u32 element;
        i32 v;
        u32 partner;
        i8 own;
        i8 other;
    };
    for (const Case& c :
         {Case{1, 60, 2, 60, -30}, Case{6, -150, 1, -100, 75}, Case{7, 9, 8, 9, -4}, Case{8, -3, 7, -3, 1}}) {
        i8 shift[8] = {};
        SetElementShift(shift, c.element, c.v);
        EXPECT_EQ(shift[c.element - 1], c.own) << c.element;
        EXPECT_EQ(shift[c.partner - 1], c.other) << c.element;
    }
    i8 shift[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    SetElementShift(shift, 0, 50);
    SetElementShift(shift, 9, 50);
    for (i8 s : shift)
        EXPECT_EQ(s, 1);
}

class TurnTowardTest : public battle_test::BattleTest {};

TEST_F(TurnTowardTest, TheLargerAxisDecides) {
    battle_test::CurrentBattle battle;
    UNIT& u = battle->units[0];
    u.Reset(battle.get());
    u.cell = PackedCell{5, 5};
    u.SetDirection(1);
    struct Case {
        PackedCell to;
        u8 facing;
    };
    for (const Case& c :
         {Case{{9, 6}, 0}, Case{{1, 4}, 2}, Case{{6, 9}, 1}, Case{{4, 1}, 3}, Case{{6, 6}, 1}, Case{{6, 4}, 3}}) {
        TurnToward(u, c.to);
        EXPECT_EQ(u.facing, c.facing) << c.to.x << "," << c.to.y;
    }
    TurnToward(u, u.cell);
    EXPECT_EQ(u.facing, 3); // its own cell: unchanged
}

TEST(ActionCommit, KnockedBackTargets) {
    ActionResult r[2];
    r[1].targetIndex = 3;
    r[1].entryCount = 2;
    r[1].entries[1].targetOutcome.flags = OutcomeFlag::knockedBack;
    r[1].entries[1].targetOutcome.display = 4;
    EXPECT_FALSE(HasKnockedBackTarget(r, 2));
    r[1].entries[1].targetOutcome.display = 3;
    EXPECT_TRUE(HasKnockedBackTarget(r, 2));
    r[1].targetIndex = -1;
    EXPECT_FALSE(HasKnockedBackTarget(r, 2));
}

} // namespace

namespace {

class ResultMasksTest : public battle_test::BattleTest {};

TEST_F(ResultMasksTest, MasksByDisplayAndTheDifferenceTest) {
    battle_test::CurrentBattle battle;
    for (int i = 0; i < 3; ++i) {
        UNIT& u = battle->units[i];
        u.Reset(battle.get());
        u.inUse = 1;
        u.slot = static_cast<u8>(i);
        battle->objects.Add(&u);
    }
    auto e = std::make_unique<ActionEvaluation>();
    e->resultCount = 3;
    e->results[0].targetIndex = 1;
    e->results[0].entryCount = 2;
    e->results[0].entries[0].targetOutcome.display = 9;
    e->results[0].entries[1].targetOutcome.flags = OutcomeFlag::knockedBack;
    e->results[1].targetIndex = 2;
    e->results[1].entryCount = 1;
    e->results[1].entries[0].targetOutcome.display = 11;
    e->results[1].flags = ResultFlag::critical;
    e->results[2].targetIndex = -1;
    e->results[2].entryCount = 1;
    e->results[2].entries[0].targetOutcome.display = 12;
    u32 masks[8];
    BuildResultMasks(*e, *battle, masks);
    EXPECT_EQ(masks[0], 0b110u);
    EXPECT_EQ(masks[1], 0b010u);
    EXPECT_EQ(masks[3], 0b010u);
    EXPECT_EQ(masks[5], 0b100u);
    EXPECT_EQ(masks[6], 0u); // no target
    EXPECT_EQ(masks[7], 0b100u);

    // Plain hits against the recorded states: differs only when something changed.
    auto recorded = std::make_unique<ForecastUnitStates>();
    auto plain = std::make_unique<ActionEvaluation>();
    plain->resultCount = 1;
    plain->results[0].entryCount = 1;
    plain->results[0].entries[0].targetOutcome.effectKind = 1;
    EXPECT_FALSE(EvaluationDiffers(*plain, *recorded));
    plain->unitStates.units[4].hp = 7;
    EXPECT_TRUE(EvaluationDiffers(*plain, *recorded));
    plain->unitStates.units[4].hp = 0;
    plain->unitStates.units[2].statuses.bytes[11] = 4;
    recorded->units[2].statuses.bytes[11] = 1; // the last byte counts as a truth value
    EXPECT_FALSE(EvaluationDiffers(*plain, *recorded));
    plain->results[0].entries[0].targetOutcome.effectKind = 36;
    EXPECT_TRUE(EvaluationDiffers(*plain, *recorded));
    plain->results[0].entries[0].targetOutcome.effectKind = 0;
    plain->results[0].entries[0].entryFlags = 0x08; // bit 3 does not count
    EXPECT_FALSE(EvaluationDiffers(*plain, *recorded));
    plain->results[0].entries[0].entryFlags = 0x10;
    EXPECT_TRUE(EvaluationDiffers(*plain, *recorded));
}

} // namespace
