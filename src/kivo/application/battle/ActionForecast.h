#pragma once
// An action's cost for a unit and the forecast of one action against one target.
#include "common/Types.h"
#include "kivo/application/battle/ActionRecords.h"

namespace Kivo::Application {

class UNIT;

// (mpCost << 16) | hpCost: the row's cost by its type for kinds 3 and 4, the magic cost free
// under trait 10 and reduced by abilities 161-164 (constants 124-127, each on the reduced
// value); 0 for a null unit.
u32 CalcActionCost(const UNIT* unit, const ACTION_REF& action);
// Whether the unit has the hit and magic points of the cost (both at least the cost).
bool CanAffordAction(const UNIT& unit, const ACTION_REF& action);
// The reference an item-use id (actions 878-881, skills 779-782) stands for: the use of the
// item in its parameter; any other reference unchanged.
ACTION_REF ConvertItemUseRef(const ACTION_REF& ref);

} // namespace Kivo::Application
