#pragma once
// Thinking ahead: a turn is replayed on the computer side's scratch battle without any
// performance, the scratch battle's wait time is advanced to the next unit to act and, when
// that unit is the computer's, its think is posted while the live turn is still being shown.
// The pieces are an instant move with its pick-ups, an instant action, and the loot a move onto
// a treasure hands over. Every grant uses the records of the battle it runs on.
#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/data/ITEM_ID.h"

namespace Kivo::Application {

class Battle;
class UNIT;
struct ActionContext;
struct ActionExecEnv;
struct AiCommand;

// The OR of the result masks of the replayed action steps; a replayed move or facing also sets
// the unit's slot bit in word 0.
struct ReplaySummary {
    u32 words[8] = {};
};

// A turn's pending record as six counters: the action usage pair (uses, cost), the item usage
// pair, the equipment sum the unit's new wait starts from, and the move result.
struct TurnPendingRecord {
    u32 counters[6] = {};
};
constexpr u32 PendingEquipSum = 4;
constexpr u32 PendingMoveResult = 5;

// The mode in which loot collection hands the loot to the army; other modes collect nothing.
constexpr u32 LootCollectToArmy = 1;
// A turn whose next actor is not the computer's posts no think.
constexpr i32 NoThinkAhead = 30;

// Moves the unit to `destination` at once: the random state is mixed with the cell, the unit
// takes the cell and the facing of its path's last step, and what lies there is picked up (a buff
// card, a treasure's loot, an item). False, changing nothing, for the unit's own cell.
bool InstantMove(Battle& battle, UNIT& unit, PackedCell destination, u32* random);
// Runs an action of the unit aimed at `target` without a performance: each step's results are
// applied as soon as it is evaluated. Its usage counts go into `pending` when given.
ReplaySummary InstantAction(ActionContext& context, ActionExecEnv& env, UNIT* unit, const ACTION_REF& action,
                            PackedCell target, TurnPendingRecord* pending);
// The plan check of the computer side: the unit's planned action run at once on `battle` toward
// `cell` with the given random state and the battle's last turn log; the summary is not kept.
void RunPlannedAction(Battle& battle, UNIT& unit, u32* random, const ACTION_REF& action, PackedCell cell);
// Replays a turn's command (moves, actions, the end facing) on `battle`, then gives the unit the
// wait its pending record leaves. `costs` are what the turn had already added to its pending
// record (null: nothing).
ReplaySummary ReplayTurn(Battle& battle, UNIT* unit, const AiCommand& record, const TurnPendingRecord* costs,
                         u32* random);
// The unit's new wait from a pending record, as the turn's end gives it.
void ApplyPendingRecord(UNIT& unit, const TurnPendingRecord& pending);
// Advances the battle's wait time until a unit is due (at most 40 steps) and prepares that
// unit's turn; null when none becomes due.
UNIT* FindNextUnitToAct(Battle& battle, u32* random);

// Hands the loot of `owner` to the army of `battle` (mode 1 only): entries held back are left,
// entries whose taken bit is set (in `takenBits`, 256 bits, or none) are freed, the rest are
// merged by id in passes of at most 128 and granted count times through the outcome loot grant
// (the army's stock; none installed: nothing is taken). Each grant the stock takes adds the
// item's money value to side `side`'s money (held at 99,999,999). Answers the sum of those
// values.
u32 CollectOwnerLoot(Battle& battle, u32 mode, u8 owner, u32 side, const u8* takenBits);
// The loot of `oldOwner` becomes `newOwner`'s (no longer marked not-yet-owned), and the new
// owner's entries of one id whose taken bit is clear are merged into one.
void ReassignLoot(Battle& battle, u8 newOwner, u8 oldOwner, const u8* takenBits);

// The think ahead after the turn of the unit in `slot`: any think is cancelled, the scratch
// battle becomes a copy of `live`, the turn is replayed there (`record`, or only the pending
// record without one) with the turn's random state `random`, and the next unit to act is found.
// When that unit is the computer's its think is posted and its slot answered; otherwise 30.
i32 PrecedeThinking(Battle& live, u8 slot, const AiCommand* record, const TurnPendingRecord* pending, u32 random);

} // namespace Kivo::Application
