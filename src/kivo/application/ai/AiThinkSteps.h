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
// has, 3 from there when the battle (when given) holds the last stand.
i32 CalcThinkMode(const AiThinkContext& context, i8 minimumSide1, i8 minimumSide2, const Battle* battle = nullptr);
// The objective of the battle's victory: kind 0 weighs the threat on its first objective unit,
// kind 1 on its second (ScoreThreats into the context's objective); other kinds, or a unit not
// on the field, leave the objective as it was. Answers the unit weighed, null for none.
const UNIT* EvaluateThinkObjective(AiThinkContext& context, Battle& battle);
// The last stand: exactly one unit off side 1 left in use and on the field (for kind 1 one with
// the leader flag, and no other side-2 unit able to act), its hit points below the objective's
// threat total.
bool HoldsLastStand(const AiThinkContext& context, const Battle& battle);
// The final stand of a side-2 thinker in mode 3 that the objective names: its parameters become
// the first 88 bytes of AI parameter row 98. Answers whether they did.
bool ApplyFinalStandParams(AiThinkContext& context, const UNIT& thinker);
// Sets the ignored flag on the decoys of each relation group (a unit with ability 190 on a side
// of two or more) while that group still has a unit the AI can go for. Answers the slot mask of
// the units it set.
u32 MarkDecoyTargets(const AiThinkContext& context, Battle& battle, const UNIT& thinker);
// The squad refresh of a think: the player side's extra squads, then every record's members.
void RefreshThinkSquads(AiThinkContext& context);

} // namespace Kivo::Application
