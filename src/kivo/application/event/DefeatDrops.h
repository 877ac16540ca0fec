#pragma once
// What a defeated unit leaves behind: its belongings as entries of the battle's drop list, the
// chest on its cell that holds them, and the treasure a unit without any may leave instead.
#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"

namespace Kivo::Application {

class Battle;
class UNIT;
struct LootTable;
struct UNIT_PARAM;

// The first free entry takes {item, owner, owner, 0, live}. False for item 0, for an ability
// whose row names a condition, and when the list is full.
bool AddDropEntry(LootTable& list, u16 item, u8 owner);
// The unit's equipment and its four spell fields, each unless its item may not drop (the spells
// also not when their action is flagged). Answers how many entries were added.
int AddPlayerUnitDrops(LootTable& list, const UNIT_PARAM& param, u8 owner);
// The entry record's seven equipment pairs (with a unit and the record's flag, an empty pair is
// the unit's own equipment of that slot at its item's chance) and its four extra drops, each on
// a roll of `random` below its chance. Without a unit the pairs are rolled under owner 0.
int AddEnemyUnitDrops(LootTable& list, const u8* entry, const UNIT* unit, u32* random);
// The four extra drops of the entry record alone, under the unit's owner number.
int AddEntryExtraDrops(LootTable& list, const u8* entry, const UNIT& unit, u32* random);
// The battle's current target belongs to the unit's side.
bool IsBattleTargetUnit(const Battle& battle, const UNIT& unit);
// Some entry of the owner has not been handed to a drop item yet.
bool HasPendingDrops(const LootTable& list, u8 owner);
// The unit's entries join the chest on the cell, else a new chest there takes them.
void DropAtUnitCell(Battle& battle, PackedCell cell, UNIT& unit);
// A treasure of a few turns on the cell, when the battle lets fallen units leave one.
void SpawnDropItem(Battle& battle, PackedCell cell, UNIT& unit, u32* random);
// The drop step of a defeat in the normal battle mode (the unit-state change's hook).
void HandleDefeatDrops(UNIT& unit, Battle* battle);

} // namespace Kivo::Application
