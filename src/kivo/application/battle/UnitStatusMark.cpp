#include "kivo/application/battle/UnitStatusMark.h"

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleSetup.h"
#include "kivo/application/battle/PERFORM.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Kivo::Application {

bool ShouldShowStatusMark(const UNIT& unit, const Battle& b) {
    if (unit.perform != nullptr && unit.perform->kind == PerformDead) return false;
    if (b.endCondition == 0) return true;
    const StageSetupRules& stage = g_battleSetupRecord.snapshot;
    const u32 foes = stage.thirdSideFoes != 0 ? (1u << 2) | (1u << 3) : 1u << 2;
    if (CountAbleUnits(b.units, foes) == 0) return false; // won
    if (CountAbleUnits(b.units, 1u << 1) == 0) return false;
    for (const UNIT& u : b.units) {
        if (GetUnitId(u.param) != 1) continue;
        const bool offField = u.inUse == 0 || u.param.withdrawn != 0;
        if (offField && (stage.leaderRule == 1 || u.param.templateMarker == 0)) return false; // lost
        break;
    }
    return true;
}

} // namespace Kivo::Application
