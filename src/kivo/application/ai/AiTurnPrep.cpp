#include "kivo/application/ai/AiTurnPrep.h"

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/job/TurnJobs.h"

namespace Kivo::Application {

void PrepareUnitTurn(Battle& battle, UNIT& unit, u32*) {
    BattleJobs::BeginUnitTurn(battle, unit);
}

} // namespace Kivo::Application
