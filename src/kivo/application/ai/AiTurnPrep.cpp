#include "kivo/application/ai/AiTurnPrep.h"

#include "kivo/application/ai/AiFrontline.h"
#include "kivo/application/ai/AiThinkContext.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/job/TurnJobs.h"

namespace Kivo::Application {

namespace {
// One work record per thread: turn preparation runs on the main thread and on the think's.
thread_local FrontlineWork t_frontlineWork;
} // namespace

void PrepareUnitTurn(Battle& battle, UNIT& unit, u32*) {
    BattleJobs::BeginUnitTurn(battle, unit);
    t_frontlineWork.thirdSideValue = g_aiThinkContext.sides[3].sumMaxHp;
    AnalyseFrontline(battle, unit, battle.grid, DefaultFrontlineParams, t_frontlineWork);
}

} // namespace Kivo::Application
