#pragma once
// Turn order by wait time: the cycle's wait list of timed map objects and units, advancing a
// unit or a map object by the cycle's tick (wait, statuses, magic and hit-point regeneration),
// and the choice of the next due unit, reinforcements included.
#include "common/Types.h"
#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Kivo::Application {

class Battle;
class UNIT;

// A unit's or a map object's place in the cycle: ids below WaitListMapObject are unit slots.
struct WaitListEntry {
    i32 sortValue;
    i32 id;
};
constexpr i32 WaitListMapObject = 0x10000; // + the map object's index
// Room for every timed map object and every unit at once.
constexpr u32 WaitListCapacity = MapObjectCount + 30;
struct WaitList {
    WaitListEntry entries[WaitListCapacity];
    u32 count = 0;
};

constexpr i32 NoWaitEvent = 0x7FFFFFFF;

// The smallest of the present statuses' timers and remaining tick periods; -1 for none.
i32 GetEarliestStatusEvent(const UNIT_STATUS_RECORD& block);
// Timed map objects in table order, then units on the field in slot order, sorted ascending
// by their next event; equal values keep that order.
void BuildWaitList(const Battle& battle, WaitList& out);

// Wait ticks between the unit's magic-point gains: rule constant 29-32 for the first usable
// ability 156-159 of its four slots, else 28.
i32 GetUnitMpPeriod(const UNIT& unit);
// The unit's wait, statuses and regeneration advanced by `ticks` (statuses take effect with
// `process` 1).
void AdvanceUnitWait(UNIT& unit, i32 ticks, u32* random, int process);
// A running timer counts down by `ticks`; reaching 0 marks the object expired.
void CountDownMapObjectTimer(MAP_OBJECT& object, i32 ticks);

// An entry cell of the battle set-up and the facing a unit enters with.
struct EntryCell {
    PackedCell cell;
    u8 facing;
};
// The first due unit in slot order (wait 0, on the field or entering now); null when none is
// due. Reinforcements waiting to enter count down, are postponed when every entry cell is
// taken, or enter on a drawn free cell (`arrived` set).
UNIT* ChooseNextActingUnit(Battle& battle, u32* random, const EntryCell* cells, u32 cellCount, bool* arrived);

} // namespace Kivo::Application
