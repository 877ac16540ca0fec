#pragma once
// A unit's life state (down, defeated, lost ...) through the unit-state table, the battle
// tallies a change keeps, and the defeat states the rules choose.
#include "common/Types.h"

namespace Kivo::Application {

class UNIT;
class Battle;

struct UnitStateFlags {
    u8 entryEffect;
    u8 leavesField;
    u8 mayDrop;
    u8 lostForGood;
    u8 outOfPlay;
    u8 reportsItems;
};
constexpr u32 UnitStateCount = 9;
// Row `state` of the table (row 0 past it).
const UnitStateFlags& GetUnitStateFlags(u32 state);

// Changes the unit's state. `a` 1 allows a drop; `applyNow` 1 plays the defeat performance
// (parked while the performance is locked), anything else applies the end result at once.
void ChangeState(UNIT& unit, u32 state, u32 a, u32 b, u32 applyNow, u16 value);
// The end of a state change: lives spent, the unit off the field.
void ApplyStateResult(UNIT& unit, u32 state);
// Player units stay in their slot withdrawn; any other unit's slot is freed.
void RemoveFromField(UNIT& unit);
// The state a defeat leads to (8 for a unit the sneak-in mode keeps off the field; 4 for a foe
// with a last word, so it speaks before it fades).
u32 GetDefeatState(const UNIT& unit);
// The `b` of a defeat into `state`: 1 when the unit speaks its defeat line (state 4 and a last
// word in its entry record).
u32 DefeatLineFlag(const UNIT& unit, u32 state);
// The defeat with its drops: the unit's statuses and traits cleared, the treasure action at
// its cell, and, while it still has hit points, the battle's drop delay.
void LeaveFieldWithDrops(UNIT& unit, int random);
// Queues the defeat state (4 for the player's side and foes with a last word, 2 for the others) with the two rewards of
// the defeat by `attacker` (may be null), then changes to it; a drop is allowed unless bit 6
// of the variant flags is set.
void QueueDefeat(UNIT& unit, const UNIT* attacker, u32 applyNow);

// What a state change asks of the event and treasure code, the battle flow and the computer
// side's cell events; each may be absent until those are built, and is then skipped.
struct UnitStateServices {
    void (*dropAtDefeat)(UNIT& unit, Battle* battle) = nullptr;
    // Every item and ability item the unit carries goes to its force record.
    void (*reportItems)(UNIT& unit) = nullptr;
    // Marks the unit's entries of the cell-event rings as cancelled.
    void (*cancelCellEvents)(Battle* battle, u8 slot) = nullptr;
    // Executes the treasure action {kind 5, id 1073} at the unit's cell.
    void (*executeTreasureAction)(UNIT& unit) = nullptr;
};
void SetUnitStateServices(const UnitStateServices& services);

} // namespace Kivo::Application
