#pragma once
// The think's goal maps: for each purpose (allies, enemies, pick-ups, fallen allies, the flank,
// the goal values) the cost for the thinker of walking from every cell to the nearest goal,
// and the influence of the two leading squads that feeds the goal cells and goal values.
#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"

namespace Kivo::Application {

class Battle;
class UNIT;
struct AiThinkContext;

// The unit's movement cost from every cell to the nearest goal, over the steps its movement
// allows, around map objects; goals 0, unreachable cells -1, all -1 without goals.
void PaintUnitGoalDistance(const Battle& battle, const UNIT& unit, const PackedCell* goals, u32 count, i8 map[1024]);
// The same from the rims of the diamonds at distance `distance` around the centres (cells on the
// map's border inside a diamond count as its rim): the cells from which a goal is that far.
void PaintUnitBandDistance(const Battle& battle, const UNIT& unit, const PackedCell* centres, u32 count,
                           i32 distance, i8 map[1024]);

// The influence of the leading squads into the context's float maps and goal work: +1 at the
// own leading squad's members, -1 at the opposing one's. Without both squads nothing changes.
void SpreadSquadInfluence(AiThinkContext& context, const Battle& battle, const UNIT& unit);
// Goal maps ally, enemy, pick-up, revive and flank of the thinker, in that order.
void PaintThinkGoalMaps(AiThinkContext& context, const Battle& battle, const UNIT& unit);
// The goal-value map: the cost toward the cells whose goal value is above 0.3.
void PaintGoalValueMap(AiThinkContext& context, const Battle& battle, const UNIT& unit);

} // namespace Kivo::Application
