#include <gtest/gtest.h>

#include "BattleTestSupport.h"
#include "kivo/application/battle/ActionFlight.h"
#include "kivo/application/battle/ActionRun.h"
#include "kivo/application/battle/PERFORM.h"

using namespace Kivo::Application;

namespace {

class ActionFlightTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        battle->mapSize = 10 | (10 << 8);
        battle->grid.Clear();
        battle->grid.size = battle->mapSize;
    }
    UNIT& Stand(int slot, int side, PackedCell cell) {
        UNIT& u = battle.FieldArmed(slot, side, cell);
        u.world = GridToWorld(cell.x, cell.y);
        return u;
    }
    TrajectoryRequest Request(UNIT& shooter, PackedCell to, u8 solver, ProjectileFlight& flight) {
        TrajectoryRequest r;
        ACTION_REF knife{};
        knife.Set(2, 1, 0);
        FillTrajectoryRequest(&flight, r, battle.get(), shooter.cell, &shooter, to, knife);
        r.action.range = 6;
        r.solver = solver;
        return r;
    }
    battle_test::CurrentBattle battle;
};

// The shooter's own cell is hit at once; a unit standing on the target cell is what the flight
// ends on, whichever solver flies it; a solver of neither kind gives no flight.
TEST_F(ActionFlightTest, AFlightEndsOnTheShootersCellAtOnceOrOnTheUnitItIsAimedAt) {
    UNIT& shooter = Stand(0, 2, PackedCell{2, 2});
    UNIT& target = Stand(1, 1, PackedCell{5, 2});
    ProjectileFlight flight;

    TrajectoryRequest own = Request(shooter, shooter.cell, TrajectorySolver::Arc, flight);
    ShooterResult r = SetupTrajectory(own);
    EXPECT_EQ(r.hit, &shooter);
    EXPECT_EQ(r.trace, TraceResult::Target);
    EXPECT_EQ(flight.state, ProjectileState::Finished);
    EXPECT_EQ(flight.frameBudget, 0);

    for (u8 solver : {TrajectorySolver::Arc, TrajectorySolver::Straight}) {
        TrajectoryRequest shot = Request(shooter, target.cell, solver, flight);
        r = SetupTrajectory(shot);
        EXPECT_EQ(r.hit, &target) << int(solver);
        EXPECT_EQ(r.trace, TraceResult::Target) << int(solver);
        EXPECT_NE(flight.flags & ProjectileFlag::HitObject, 0) << int(solver);
        EXPECT_GT(flight.frameBudget, 0) << int(solver);
        EXPECT_NEAR(r.end.x, target.world.x, 1e-4f) << int(solver);
        // The shot starts above the shooter's head, not from its feet.
        EXPECT_GT(flight.start.y, shooter.world.y) << int(solver);
    }

    TrajectoryRequest none = Request(shooter, target.cell, 5, flight);
    r = SetupTrajectory(none);
    EXPECT_EQ(r.hit, nullptr);
    EXPECT_EQ(flight.state, ProjectileState::Finished);
}

// The result phase flies the run's object while its word is 1: the frame before the object is
// hit, a target that parries reacts (one that takes the hit does not); when the flight has
// ended the phase closes.
TEST_F(ActionFlightTest, TheResultPhaseSetsOffTheParryBeforeTheHitAndClosesAtTheEnd) {
    UNIT& shooter = Stand(0, 2, PackedCell{2, 2});
    UNIT& parrying = Stand(1, 1, PackedCell{5, 2});
    UNIT& struck = Stand(2, 1, PackedCell{5, 4});
    auto context = std::make_unique<ActionContext>();
    ActionRun& run = context->run;
    ResetActionRun(run, context.get());
    TrajectoryRequest shot = Request(shooter, parrying.cell, TrajectorySolver::Arc, run.phase.flight);
    ASSERT_EQ(SetupTrajectory(shot).hit, &parrying);
    run.phase.state = 1;
    ActionEvaluation& e = run.evaluation;
    e.actorSlot = 0;
    e.resultCount = 2;
    const UNIT* targets[2] = {&parrying, &struck};
    const i32 displays[2] = {7, 1};
    for (int i = 0; i < 2; ++i) {
        e.results[i].targetIndex = targets[i]->listIndex;
        e.results[i].entryCount = 1;
        e.results[i].entries[0].targetOutcome.display = static_cast<u8>(displays[i]);
    }
    const i32 budget = run.phase.flight.frameBudget;
    ASSERT_GT(budget, 8);
    FollowUpList data;
    for (i32 n = 1; n < budget - 8; ++n) {
        StepResultPhase(run, nullptr, *battle, data);
    }
    EXPECT_TRUE(parrying.perform == nullptr || parrying.perform->kind != PerformReaction);
    StepResultPhase(run, nullptr, *battle, data);
    ASSERT_NE(parrying.perform, nullptr);
    EXPECT_EQ(parrying.perform->kind, static_cast<i32>(PerformReaction));
    EXPECT_TRUE(struck.perform == nullptr || struck.perform->kind != PerformReaction);
    i32 frames = budget - 8;
    while (run.phase.state == 1 && frames < 500) {
        StepResultPhase(run, nullptr, *battle, data);
        ++frames;
    }
    EXPECT_EQ(run.phase.state, 0u);
    // The flight's frames (the last one is the first bounce) and 24 more bounce frames.
    EXPECT_EQ(frames, budget + 24);
    EXPECT_EQ(StepResultPhase(run, nullptr, *battle, data), 0u);
}

// A thrown item (its category's second flag) is a path area step; an action row with its path
// byte a path target step; the sword neither.
TEST_F(ActionFlightTest, ThrownItemsAndPathActionsEvaluateAlongTheirFlight) {
    kivo::tools::GameDataWriter w;
    auto& items = w.table(13, 152);
    items.ensureRows(3);
    items.setU8(1, 2, 1);
    items.setU8(2, 2, 11);
    auto& categories = w.table(43, 8);
    categories.ensureRows(12);
    categories.setU8(11, 1, 1);
    auto& actions = w.table(18, 180);
    actions.ensureRows(6);
    actions.setU8(5, 33, 1);
    LoadGameData(w);
    struct Case {
        u8 kind;
        u16 id;
        u8 expected;
    } cases[] = {{2, 1, StepPathKind::None}, {2, 2, StepPathKind::Area}, {5, 2, StepPathKind::Area},
                 {3, 5, StepPathKind::Target}, {3, 4, StepPathKind::None}};
    for (const Case& c : cases) {
        ACTION_REF a{};
        a.Set(c.kind, c.id, 0);
        EXPECT_EQ(GetStepPathKind(a), c.expected) << int(c.kind) << ":" << c.id;
    }
}

} // namespace
