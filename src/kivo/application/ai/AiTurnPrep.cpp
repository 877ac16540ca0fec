#include "kivo/application/ai/AiTurnPrep.h"

#include "kivo/application/ai/AiFrontline.h"
#include "kivo/application/ai/AiThinkContext.h"
#include "kivo/application/battle/ActionLog.h"
#include "kivo/application/battle/ActionRun.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/TurnReplay.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/battle/job/TurnEndJobs.h"
#include "kivo/application/battle/job/TurnJobs.h"

namespace Kivo::Application {

namespace {
// One work record per thread: turn preparation runs on the main thread and on the think's.
thread_local FrontlineWork t_frontlineWork;

constexpr u8 PendingEffectKind = 3;

// What the turn's first jobs do to the unit before it acts, at once and without a performance:
// the effect left pending on it, then its per-turn status countdown (silent: no pop-ups).
void RunTurnStartEffects(Battle& battle, UNIT& unit, u32* random) {
    const u16 effect = unit.pendingEffect;
    unit.pendingEffect = 0;
    if (effect != 0) {
        ACTION_REF action{};
        action.Set(PendingEffectKind, effect, 0);
        ActionLog log;
        ActionExecEnv env{&battle, random, &log, nullptr, 0};
        // No lane of the battle runs while it is prepared: the first lane's context holds the steps.
        InstantAction(battle.lanes[0].action, env, &unit, action, unit.cell, nullptr);
    }
    EndUnitTurn(unit, 0);
}

} // namespace

void PrepareUnitTurn(Battle& battle, UNIT& unit, u32* random) {
    BattleJobs::BeginUnitTurn(battle, unit);
    t_frontlineWork.thirdSideValue = g_aiThinkContext.sides[3].sumMaxHp;
    AnalyseFrontline(battle, unit, battle.grid, DefaultFrontlineParams, t_frontlineWork);
    // The battle's own per-turn step with the random state: its weather.
    BattleJobs::StepBattleWeather(battle, random);
    RunTurnStartEffects(battle, unit, random);
}

} // namespace Kivo::Application
