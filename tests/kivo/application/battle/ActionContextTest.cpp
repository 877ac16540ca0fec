#include <gtest/gtest.h>

#include <memory>

#include "BattleTestSupport.h"
#include "kivo/application/battle/ActionCells.h"
#include "kivo/application/battle/ActionContext.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;
using battle_test::GiveStatus;
using kivo::tools::GameDataWriter;

namespace {

// The actor (slot 0) attacks the unit at (3, 2) with item 1; every unit's first hand holds
// item 1, a weapon of category 3 (flag A of the category table).
class ActionContextTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        auto& items = w.table(13, 152);
        items.ensureRows(4);
        items.setU8(1, 2, 3);
        auto& cat = w.table(43, 8);
        cat.ensureRows(8);
        cat.setU8(3, 2, 1);
        w.table(20, 125).ensureRows(89);
        w.table(54, 4).ensureRows(200);
        w.table(54).setI32(7, 0, 100);
        w.table(54).setI32(156, 0, 40);
        LoadGameData(w);
        battle->mapSize = 8 | (8 << 8);
        battle->grid.Clear();
        battle->grid.size = battle->mapSize;
        for (int i = 0; i < BattleUnitCount; ++i) {
            UNIT& u = battle.Field(i, i == 0 ? 1 : 2);
            u.param.derived[0] = u.param.pool0 = 50;
            u.param.equipment.itemIds[0] = 1;
            u.cell = PackedCell{static_cast<u16>(i % 8), static_cast<u16>(i / 8)};
            battle->grid.At(u.cell.x, u.cell.y).occupant = &u;
            battle->grid.At(u.cell.x, u.cell.y).shown = &u;
            battle->objects.Add(&u);
        }
        actor = &battle->units[0];
        defender = &battle->units[19]; // (3, 2)
        attack.Set(2, 1, 0);
    }

    GameDataWriter w;
    CurrentBattle battle;
    UNIT* actor = nullptr;
    UNIT* defender = nullptr;
    ACTION_REF attack{};
    ActionContext context;
};

TEST_F(ActionContextTest, PlainDefendedDualAndDoubledCommands) {
    BuildActionSteps(context, *battle, *actor, attack, defender->cell, 77, true);
    ASSERT_EQ(context.stepCount, 1);
    const ActionStep& s = context.steps[0];
    EXPECT_EQ(s.performer, actor);
    EXPECT_EQ(s.param, 77u);
    EXPECT_EQ(s.kind, 0);
    EXPECT_EQ(s.followUps + s.counters + s.distinctCells + s.mainStep, 4);
    EXPECT_EQ(s.lastOfPair + s.pairedStep, 0);

    // A defender with trait 19 strikes first, at the actor's cell.
    context.ClearSteps();
    defender->param.traits[0] = 19;
    BuildActionSteps(context, *battle, *actor, attack, defender->cell, 0, true);
    ASSERT_EQ(context.stepCount, 2);
    EXPECT_EQ(context.steps[0].performer, defender);
    EXPECT_EQ(context.steps[0].targetX, 0);
    EXPECT_EQ(context.steps[1].performer, actor);
    defender->param.traits[0] = 0;

    // Two weapons: the first step neither counters nor follows up, the second is the main one.
    context.ClearSteps();
    actor->param.equipment.itemIds[1] = 2;
    ACTION_REF dual = attack;
    dual.spare = 1;
    BuildActionSteps(context, *battle, *actor, dual, defender->cell, 0, true);
    ASSERT_EQ(context.stepCount, 2);
    EXPECT_EQ(context.steps[0].action.id, 1);
    EXPECT_EQ(context.steps[0].counters + context.steps[0].mainStep, 0);
    EXPECT_EQ(context.steps[1].action.id, 2);
    EXPECT_EQ(context.steps[1].pairedStep, 1);
    EXPECT_EQ(context.steps[1].followUps, 1);

    // A doubling trait makes the same action twice.
    context.ClearSteps();
    actor->param.traits[2] = 3;
    BuildActionSteps(context, *battle, *actor, attack, defender->cell, 0, true);
    ASSERT_EQ(context.stepCount, 2);
    EXPECT_EQ(context.steps[0].action.id, context.steps[1].action.id);
    EXPECT_EQ(context.steps[1].lastOfPair, 1);
}

TEST_F(ActionContextTest, CountersFromTheEvaluationStopAtSixteenSteps) {
    BuildActionSteps(context, *battle, *actor, attack, defender->cell, 0, true);
    // Every other unit counters (ability 89): 29 results with a counter chance.
    for (int i = 1; i < BattleUnitCount; ++i)
        battle->units[i].param.abilities.slots[0].id = 89;
    TargetCellList list;
    for (int i = 1; i < BattleUnitCount; ++i)
        list.cells[list.count++] = battle->units[i].cell;
    auto evaluation = std::make_unique<ActionEvaluation>();
    InitActionEvaluation(*evaluation, &attack, actor, 0, Vec4{}, 0, 1);
    ForecastActionOverTargets(*evaluation, actor, list, *battle, nullptr, 0, 100, DefaultForecastOptions);
    ASSERT_EQ(evaluation->resultCount, 29);
    EXPECT_EQ(evaluation->results[0].counterChance, 40);
    AddCounterSteps(context, context.steps[0], *evaluation, *battle);
    EXPECT_EQ(context.stepCount, 16); // one command step and fifteen counters; the rest dropped
    EXPECT_EQ(context.steps[1].kind, 1);
    EXPECT_EQ(context.steps[1].percent, 40);
    EXPECT_EQ(context.steps[1].answered, actor);
    EXPECT_EQ(context.steps[1].targetX, 0);
    EXPECT_FALSE(context.Append(ActionStep{}));

    // A countered single attack: one counter step after the command.
    ActionContext one;
    BuildActionSteps(one, *battle, *actor, attack, defender->cell, 0, true);
    TargetCellList single;
    single.cells[single.count++] = defender->cell;
    InitActionEvaluation(*evaluation, &attack, actor, 0, Vec4{}, 0, 1);
    ForecastActionOverTargets(*evaluation, actor, single, *battle, nullptr, 0, 100, DefaultForecastOptions);
    AddCounterSteps(one, one.steps[0], *evaluation, *battle);
    ASSERT_EQ(one.stepCount, 2);
    EXPECT_EQ(one.steps[1].performer, defender);
}

TEST_F(ActionContextTest, ReflectionAndTheFumble) {
    TargetCellList list;
    list.cells[list.count++] = defender->cell;
    defender->param.traits[1] = 35;
    auto evaluation = std::make_unique<ActionEvaluation>();
    InitActionEvaluation(*evaluation, &attack, actor, 0, Vec4{}, 0, 1);
    ForecastActionOverTargets(*evaluation, actor, list, *battle, nullptr, 0, 100, DefaultForecastOptions);
    ASSERT_EQ(evaluation->resultCount, 1);
    EXPECT_EQ(evaluation->results[0].reflectorSlot, 19);
    EXPECT_EQ(evaluation->results[0].targetIndex, actor->listIndex);

    ActionStep step;
    step.action.kind = 3;
    step.performer = actor;
    u32 seed = 5;
    EXPECT_FALSE(RollStepFumble(step, &seed));
    EXPECT_EQ(seed, 5u);
    GiveStatus(*actor, 9);
    EXPECT_TRUE(RollStepFumble(step, &seed)); // constant 7 is 100: always
    EXPECT_NE(seed, 5u);
    EXPECT_FALSE(RollStepFumble(step, nullptr));
    step.kind = 1;
    EXPECT_FALSE(RollStepFumble(step, &seed));
}

// The evaluation's unit states take the summon limit (effect kinds 49 and 52) from byte 216 of
// the battle's current stage record; with no stage record there is none.
TEST_F(ActionContextTest, TheUnitStatesTakeTheSummonLimitOfTheCurrentStage) {
    TargetCellList list;
    list.cells[list.count++] = defender->cell;
    u8 stage[402] = {};
    const u8* saved = g_entryManager.currentStage;
    struct Case {
        const char* what;
        bool stageRecord;
        u8 limit;
    };
    const Case cases[] = {
        {"a stage that allows two summons", true, 2},
        {"a stage that allows none", true, 0},
        {"no stage record", false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stage[216] = c.limit;
        g_entryManager.currentStage = c.stageRecord ? stage : nullptr;
        auto evaluation = std::make_unique<ActionEvaluation>();
        InitActionEvaluation(*evaluation, &attack, actor, 0, Vec4{}, 0, 1);
        ForecastActionOverTargets(*evaluation, actor, list, *battle, nullptr, 0, 100, DefaultForecastOptions);
        EXPECT_EQ(evaluation->unitStates.summonLimit, c.stageRecord ? c.limit : 0);
        EXPECT_EQ(evaluation->unitStates.summonCount, 0);
    }
    g_entryManager.currentStage = saved;
}

} // namespace
