#include "kivo/application/battle/SceneAction.h"

#include <cstdio>

#include "kivo/application/battle/ActionFlight.h"
#include "kivo/application/battle/ActionPerform.h"
#include "kivo/application/battle/ActionRun.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattlePhase.h"
#include "kivo/application/battle/TurnContext.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/job/ActionJobs.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

// The action numbers of the scripts name action rows directly.
constexpr u8 ActionRowKind = 3;

struct SceneActionRun {
    TurnContext lane;
    Battle* battle = nullptr;
    u8 started = 0;
    u16 hpBefore[BattleUnitCount] = {};
};

SceneActionRun& Run() {
    static SceneActionRun run;
    return run;
}

} // namespace

bool StartUnitBattleAction(Battle& battle, u16 action, UNIT& unit, PackedCell cell, bool keep, bool flag) {
    SceneActionRun& r = Run();
    if (r.battle != nullptr) EndBattleAction(*r.battle);
    TurnContext& lane = r.lane;
    lane.ClearJobs();
    lane.Begin(&unit, &battle);
    lane.randomSource = &battle.random;
    COMMAND_ID command;
    command.action.Set(ActionRowKind, action, 0);
    command.target = cell;
    const PackedCell aim = BeginCommand(battle, &unit, nullptr, lane.action, &lane.turnLog, command, flag);
    if (lane.action.stepCount == 0) {
        nn::diag::LogVerbose(1, "battle: the scene's action %u by unit %u has no steps", action, unit.slot);
        return false;
    }
    for (int i = 0; i < BattleUnitCount; ++i)
        r.hpBefore[i] = battle.units[i].param.pool0;
    const ActionExecEnv env{&battle, lane.Random(), &lane.turnLog, nullptr, 0};
    lane.jobs.Push(BattleStateJob::Create<BattleJobs::ActionProcJob>(env, &lane.action, &unit, nullptr));
    r.battle = &battle;
    r.started = 1;
    nn::diag::LogVerbose(1, "battle: the scene has unit %u perform action %u towards (%d, %d)%s: %d steps", unit.slot,
                         action, aim.SignedX(), aim.SignedY(), keep ? ", sure to hit" : "", lane.action.stepCount);
    return true;
}

void EndBattleAction(Battle& battle) {
    SceneActionRun& r = Run();
    if (r.battle != &battle) return;
    TurnContext& lane = r.lane;
    if (r.started != 0 && lane.unit != nullptr) {
        char who[40];
        std::snprintf(who, sizeof who, "the scene's unit %u", lane.unit->slot);
        if (!BattleJobs::LogHitPointChanges(battle, r.hpBefore, who))
            nn::diag::LogVerbose(1, "battle: the scene's action by unit %u changed no hit points", lane.unit->slot);
        nn::diag::LogVerbose(1, "battle: the scene's action by unit %u ends%s", lane.unit->slot,
                             lane.IsIdle() ? "" : " before its jobs did");
    }
    for (u32 w : {ActionRunWord::Effect, ActionRunWord::SecondEffect})
        lane.action.run.words[w] = 0;
    lane.ClearJobs();
    lane.Reset();
    r.battle = nullptr;
    r.started = 0;
}

void StepSceneBattleAction() {
    SceneActionRun& r = Run();
    if (r.battle == nullptr || r.started == 0) return;
    Battle& battle = *r.battle;
    TurnContext& lane = r.lane;
    if (!lane.IsIdle()) lane.jobs.Update();
    // What the battle frame does for a turn lane: the flight of the result phase, the targets
    // it reached, and the effects that finished.
    StepLaneResultPhase(lane, battle);
    if (StepLaneTarget(lane, battle)) battle.lastActedUnit = lane.unit;
    ReleaseLaneEffect(lane);
}

bool SceneBattleActionRunning() {
    const SceneActionRun& r = Run();
    return r.started != 0 && !r.lane.IsIdle();
}

void DrawSceneBattleActionFlight() {
    const SceneActionRun& r = Run();
    if (r.started != 0) DrawFlightObject(r.lane.action.run.phase);
}

} // namespace Kivo::Application
