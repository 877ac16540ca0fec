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
// The state a defeat leads to.
u32 GetDefeatState(const UNIT& unit);
// The defeat with its drops: the unit's statuses and traits cleared.
void LeaveFieldWithDrops(UNIT& unit, int random);

} // namespace Kivo::Application
