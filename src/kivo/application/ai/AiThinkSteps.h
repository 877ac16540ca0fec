#pragma once
// The think's census steps before the maps: the side tallies the behaviour conditions read, the
// targets the AI leaves alone, and the squads of the three allegiances.
#include "common/Types.h"

namespace Kivo::Application {

class Battle;
class UNIT;
struct AiSideTally;
struct AiThinkContext;

// Adds one unit to its side's tally (nothing for a unit not on the field).
void CountSideUnit(AiSideTally& tally, const UNIT& unit);
// Clears the five tallies, counts every unit of the battle into the tally of its allegiance and
// gives each force its count of summoned units.
void FillSideTallies(AiThinkContext& context, const Battle& battle);
// The think mode from the tallies and the two minimum forces: 1 once side 1 or side 2 has fewer
// units (beyond the ones summoned) than its minimum, 2 once a minimum is twice what that side
// has. Mode 3, the last stand, needs the battle's victory kind, which no stage names yet.
i32 CalcThinkMode(const AiThinkContext& context, i8 minimumSide1, i8 minimumSide2);
// Sets the ignored flag on the decoys of each relation group (a unit with ability 190 on a side
// of two or more) while that group still has a unit the AI can go for. Answers the slot mask of
// the units it set.
u32 MarkDecoyTargets(const AiThinkContext& context, Battle& battle, const UNIT& thinker);
// The squad refresh of a think: the player side's extra squads, then every record's members.
void RefreshThinkSquads(AiThinkContext& context);

} // namespace Kivo::Application
