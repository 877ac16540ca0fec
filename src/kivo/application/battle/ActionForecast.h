#pragma once
// An action's cost for a unit and the forecast of one action against one target.
#include "common/Types.h"
#include "kivo/application/battle/ActionRecords.h"

namespace Kivo::Application {

class MAP_OBJECT;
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

// The flag byte of a map object: 7 for a special object; for an ordinary one, bits 0-2 from
// bytes 5-7 of its row of the map-object table; 0 for any other kind. 1: the object does not
// block a cell effect.
u8 GetMapObjectFlags(const MAP_OBJECT& object);
// Its flag byte is non-zero, or its row has byte 2 clear and one of bytes 5-7 set.
bool IsObjectBreakable(const MAP_OBJECT& object);

// The category mask and resistance bytes of a map object, which the map-object subsystem
// installs the rule for (none: no category matches and nothing resists).
struct MapObjectHitInfo {
    u8 categoryMask = 0; // 7: every category
    u8 resistance = 0;
};
using MapObjectHitRule = MapObjectHitInfo (*)(const MAP_OBJECT& object);
void SetMapObjectHitRule(MapObjectHitRule rule);

// One draw, a kind 0-15 by the weights of constants 217-232.
i32 PickBuffCardKind(u32* random);
// 0 under a status that forbids reactions, traits 11, 39, 23, 32, 45 or the suppression; else
// constant 156-153 for the first of abilities 89-86 the unit has.
i32 GetCounterChance(const UNIT& target);

// One action of one unit against one target; the caller clears the result first. True when
// something happens: an effect entry, a map-object hit or a cell effect. Without a random
// state nothing is drawn and every chance succeeds.
bool CalcActionForecast(ActionResult& result, const ForecastContext& context, const ActionActorRef& actor,
                        const ForecastTarget& target, const ActionUse& use,
                        const ForecastOptions& options = DefaultForecastOptions);

} // namespace Kivo::Application
