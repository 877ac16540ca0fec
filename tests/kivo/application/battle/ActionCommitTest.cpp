#include <gtest/gtest.h>

#include "BattleTestSupport.h"
#include <algorithm>
#include <memory>

#include "kivo/application/battle/ActionCommit.h"
#include "kivo/application/battle/ActionCells.h"
#include "kivo/application/battle/ActionContext.h"
#include "kivo/application/battle/ActionRun.h"
#include "kivo/application/battle/Battle.h"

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

namespace {

// Units 0-3 on row 2 of a 12 x 10 map, in the object list in slot order.
class InstantApplicationTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        battle->mapSize = 12 | 10 << 8;
        for (u16 i = 0; i < 4; ++i) {
            UNIT& u = battle->units[i];
            u.Reset(battle.get());
            u.inUse = 1;
            u.slot = static_cast<u8>(i);
            u.param.side = i == 0 ? 1 : 2;
            u.param.pool0 = 20;
            u.SetGridPosition(PackedCell{static_cast<u16>(2 + 2 * i), 2});
            u.SetDirection(1);
            battle->objects.Add(&u);
        }
    }
    static void Outcome(ActionResult& r, i16 target, i32 display, PackedCell to = {}) {
        r.actorIndex = 0;
        r.targetIndex = target;
        r.entryCount = 1;
        r.entries[0].used = 1;
        UnitOutcome& o = r.entries[0].targetOutcome;
        o.unitIndex = target;
        o.display = display;
        o.destinationX = static_cast<i16>(to.x);
        o.destinationY = static_cast<i16>(to.y);
        if (display >= 2 && display <= 4) o.flags = OutcomeFlag::knockedBack;
    }
    battle_test::CurrentBattle battle;
};

TEST_F(InstantApplicationTest, TargetsAreMovedDroppedAndTurnedAsTheirDisplaySays) {
    auto e = std::make_unique<ActionEvaluation>();
    e->actorSlot = 0;
    e->facing = 0;
    e->resultCount = 3;
    Outcome(e->results[0], 1, 2, PackedCell{5, 5}); // knocked back
    Outcome(e->results[1], 2, 4, PackedCell{6, 9}); // knocked into a pit
    Outcome(e->results[2], 3, 7);                   // dodged: turns to the performer
    const ActionExecEnv env{battle.get(), nullptr, nullptr, nullptr, 0};
    ApplyResultsInstantly(*e, env);
    EXPECT_EQ(battle->units[0].facing, 0);
    EXPECT_EQ(battle->units[1].cell, (PackedCell{5, 5}));
    EXPECT_EQ(battle->units[1].inUse, 1);
    EXPECT_EQ(battle->units[2].cell, (PackedCell{6, 9}));
    EXPECT_EQ(battle->units[2].inUse, 0);
    EXPECT_EQ(battle->units[3].facing, 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(e->results[i].entries[0].used, 0) << i;
}

TEST_F(InstantApplicationTest, ACellLeftByAKnockBackOfTheStepIsFreeForACard) {
    ActionResult r[3];
    Outcome(r[0], 1, 2, PackedCell{8, 5}); // unit 1 leaves (4, 2) for (8, 5)
    for (ActionResult* cellHit : {&r[1], &r[2]})
        cellHit->flags = ResultFlag::cellEffect;
    r[1].targetX = 4, r[1].targetY = 2; // free once unit 1 is gone
    r[2].targetX = 8, r[2].targetY = 5; // where unit 1 lands
    r[0].targetX = 2, r[0].targetY = 2;
    MarkCardDropCells(r, 3, *battle, nullptr, 1);
    EXPECT_EQ(r[0].flags, 0);
    EXPECT_EQ(r[1].flags, ResultFlag::cellEffect | ResultFlag::cellFree);
    EXPECT_EQ(r[2].flags, ResultFlag::cellEffect);
    EXPECT_EQ(r[1].cellCardKind, NoCard); // no draw without a random state

    // The drop itself clears the cell effect once, whether or not the cell was free.
    battle->dropItemsPrimary = 1;
    const ActionExecEnv env{battle.get(), nullptr, nullptr, nullptr, 0};
    r[1].cellCardKind = 3;
    for (ActionResult* cellHit : {&r[1], &r[2]})
        ApplyResultObjectPart(env, *cellHit, 1);
    EXPECT_EQ(r[1].flags & ResultFlag::cellEffect, 0);
    EXPECT_EQ(r[2].flags & ResultFlag::cellEffect, 0);
    EXPECT_NE(battle->cellBits[2] & (1u << 4), 0u);
    EXPECT_EQ(battle->cellBits[5], 0u);
}

// Closing the use of an action raises the relation bytes its results name by rule constants 175
// and 176 within 0-100, and notes the stage's first strike.
TEST_F(InstantApplicationTest, TheCommitRaisesRelationsAndNotesTheFirstStrike) {
    kivo::tools::GameDataWriter w;
    w.table(54, 4).ensureRows(177);
    w.table(54).setI32(175, 0, 5);
    w.table(54).setI32(176, 0, -30);
    auto& actions = w.table(18, 184);
    actions.ensureRows(4);
    actions.setU8(1, 2, 4);  // category 4: counts for the first strike
    actions.setU8(2, 2, 11); // category 11: does not
    LoadGameData(w);
    auto e = std::make_unique<ActionEvaluation>();
    e->actorSlot = 0;
    e->action.kind = 3;
    e->action.id = e->action.derived = 1;
    e->resultCount = 2;
    e->results[0].relationIds[0] = 7;
    e->results[0].relationIds[1] = 8;
    e->results[1].relationIds[0] = 9;
    battle->relationBytes[7] = 99;
    battle->relationBytes[8] = 20;
    battle->relationBytes[9] = 0;
    CommitActionUse(*e, *battle, false);
    EXPECT_EQ(battle->relationBytes[7], 100);
    EXPECT_EQ(battle->relationBytes[8], 0);
    EXPECT_EQ(battle->relationBytes[9], 5);

    struct Case {
        u8 rule;
        u16 action;
        u8 firstSide; // the side acting first, then the other
        u8 side;
        u8 marks;
    };
    const Case cases[] = {
        {4, 1, 2, 2, 0}, // rule 4 keeps the first side to act
        {4, 2, 2, 0, 0}, // not of categories 1-10
        {3, 1, 1, 0, 2}, // rule 3 marks side 2 acting
        {2, 1, 2, 0, 1}, // rule 2 marks side 1 acting
        {0, 1, 1, 0, 0}, // no rule
    };
    for (const Case& c : cases) {
        battle->firstStrikeRule = c.rule;
        battle->firstStrikeSide = battle->firstStrikeMarks = 0;
        ACTION_REF a{};
        a.kind = 3;
        a.id = a.derived = c.action;
        const UNIT& first = battle->units[c.firstSide == 1 ? 0 : 1];
        const UNIT& second = battle->units[c.firstSide == 1 ? 1 : 0];
        NoteFirstStrike(*battle, a, &first);
        NoteFirstStrike(*battle, a, &second);
        EXPECT_EQ(battle->firstStrikeSide, c.side) << "rule " << int{c.rule} << " action " << c.action;
        EXPECT_EQ(battle->firstStrikeMarks, c.marks) << "rule " << int{c.rule} << " action " << c.action;
    }
}

// Of the entries that add one status to one unit, only the last registered shows its pop-up.
TEST_F(InstantApplicationTest, OnlyTheLastEntryAddingAStatusToAUnitPopsItUp) {
    auto results = std::make_unique<ActionResult[]>(2);
    auto status = [](UnitOutcome& o, i16 unit, i32 s) {
        o.unitIndex = unit;
        o.effectKind = 18;
        o.amount = s;
    };
    status(results[0].entries[0].targetOutcome, 1, 5);
    status(results[0].entries[0].actorOutcome, 0, 5);
    status(results[1].entries[0].targetOutcome, 1, 5); // the same status on unit 1 again
    status(results[1].entries[1].targetOutcome, 1, 6);
    battle->units[3].inUse = 0;
    status(results[1].entries[1].actorOutcome, 3, 6); // a unit not in use
    auto table = std::make_unique<StatusOutcomeTable>();
    RegisterStatusOutcomes(*table, *battle, results[0].entries[0]);
    RegisterStatusOutcomes(*table, *battle, results[1].entries[0]);
    RegisterStatusOutcomes(*table, *battle, results[1].entries[1]);
    FlagStatusHandles(*table);
    const auto shown = [](const UnitOutcome& o) { return (o.flags & OutcomeFlag::statusPopup) != 0; };
    EXPECT_FALSE(shown(results[0].entries[0].targetOutcome));
    EXPECT_TRUE(shown(results[0].entries[0].actorOutcome));
    EXPECT_TRUE(shown(results[1].entries[0].targetOutcome));
    EXPECT_TRUE(shown(results[1].entries[1].targetOutcome));
    EXPECT_FALSE(shown(results[1].entries[1].actorOutcome));
    EXPECT_EQ(table->entries[5 * 30 + 1], &results[1].entries[0].targetOutcome);
}

TEST_F(InstantApplicationTest, TargetListsAndTheirLastDistinctCells) {
    auto list = std::make_unique<TargetCellList>();
    const PackedCell cells[5] = {{4, 2}, {6, 2}, {4, 2}, {9, 9}, {6, 2}};
    for (const PackedCell& c : cells)
        list->cells[list->count++] = c;
    u8 marks[TargetCellCapacity] = {};
    MarkLastDistinctCells(*list, marks);
    const u8 expected[5] = {0, 0, 1, 1, 1};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(marks[i], expected[i]) << i;
    EXPECT_EQ(FindUnitCellIndex(*list, PackedCell{6, 2}), 1);
    EXPECT_EQ(FindUnitCellIndex(*list, PackedCell{0, 0}), -1);

    // One target passes whatever the conditions; several fail for an item attack only.
    auto e = std::make_unique<ActionEvaluation>();
    e->actorSlot = 0;
    e->action.Set(2, 1, 0);
    EXPECT_EQ(CheckTargetList(*e, *list, *battle), 1);
    list->count = 1;
    EXPECT_EQ(CheckTargetList(*e, *list, *battle), 0);
    list->count = 5;
    e->action.Set(3, 1, 0); // an action row without kind-1 effects
    EXPECT_EQ(CheckTargetList(*e, *list, *battle), 0);
    EXPECT_EQ(CountAreaExclusions(*e, *battle, *list), 0u);
}

TEST_F(InstantApplicationTest, HitsSpreadOverTheCellsThatHoldTargets) {
    auto list = std::make_unique<TargetCellList>();
    for (const PackedCell& c : {PackedCell{4, 2}, PackedCell{5, 5}, PackedCell{6, 2}, PackedCell{8, 2}})
        list->cells[list->count++] = c; // (5, 5) is empty
    battle->grid.size = battle->mapSize;
    for (UNIT* u : {&battle->units[1], &battle->units[2], &battle->units[3]})
        battle->grid.At(u->cell.x, u->cell.y).shown = u;
    PackedCell out[16];
    // Seven hits over three targets: two each in list order, the last on a drawn one.
    ASSERT_EQ(PickSpreadTargets(*list, *battle, nullptr, 7, out, 16), 7u);
    const PackedCell expected[7] = {{4, 2}, {4, 2}, {6, 2}, {6, 2}, {8, 2}, {8, 2}, {4, 2}};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;

    const PackedCell three[3] = {{4, 2}, {6, 2}, {8, 2}};
    for (u32 seed = 1; seed <= 20; ++seed) {
        u32 state = seed;
        ASSERT_EQ(SpreadHits(three, 3, 5, &state, out, 16), 5u);
        EXPECT_NE(state, seed) << "the remainder is drawn";
        EXPECT_NE(out[3], out[4]) << "the remaining hits go to distinct cells, seed " << seed;
        for (int i = 3; i < 5; ++i)
            EXPECT_TRUE(std::find(three, three + 3, out[i]) != three + 3);
    }
    EXPECT_EQ(SpreadHits(three, 3, 7, nullptr, out, 4), 4u) << "held to the capacity";
    EXPECT_EQ(SpreadHits(three, 0, 5, nullptr, out, 16), 0u);

    PackedCell cells[4] = {{1, 1}, {9, 9}, {5, 5}, {0, 9}};
    SortCellsByDistance(cells, 4, PackedCell{0, 0});
    const PackedCell farthestFirst[4] = {{9, 9}, {5, 5}, {0, 9}, {1, 1}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(cells[i], farthestFirst[i]) << i;
}

} // namespace
