#pragma once
// What the organize screens do to a unit's equipment, carried items and ability slots: taking
// things off (with the equipped tally kept in step), the ability slots with their category
// masks, and automatic equipment from what the other units leave in the stock.
#include "common/Types.h"
#include "kivo/application/army/ARMY.h"

namespace Kivo::Application {

// The unit sits in a used roster slot of the army (its roster index names a slot in use that
// holds exactly this record).
bool IsInUsedRosterSlot(const UNIT_PARAM* unit);

// Empties the seven equipment slots; without `temporary` the unit must sit in a used roster
// slot (else 0 and nothing changes) and each removed id leaves the equipped tally. The ability
// slots are checked again afterwards. 128 when anything was removed, else 0.
u32 UnequipAll(UNIT_PARAM* unit, bool temporary);
// Everything off: the equipment (leaving the tally), the carried items and the ability slots
// with the set spells. Answers the set spells (null for a null unit).
u16* StripUnit(UNIT_PARAM* unit);
// Takes the id off every used roster unit: equipment (the tally kept in step), carried items
// and the set spell linked to it. A unit with roster flag 0x20 counts only while game flag
// 1181's variable is set. Whether anything changed.
bool RemoveItemFromAllUnits(u16 id);
// A single-copy item the unit wears that another used roster unit also wears comes off this
// unit while the stock holds it.
void RemoveSharedUniqueItems(ARMY_UNIT_SLOT& entry);
// Set: equipment slot `slot` takes the id. Clear: the first slot holding the id is emptied.
// Only for a used roster slot; answers the slot, or -1.
int SetRosterEquipSlot(bool set, int rosterIndex, u16 id, int slot);
// Both blocks of the equipped tally zeroed.
void ClearStockRecord(EquippedStock& record);

// The ability slot whose set skill belongs to an item: the ability 1000-1731 whose row holds
// the item id at byte 4 (0 when none).
u16 GetAbilityForItem(u16 itemId);

// A bit per group (byte 7 of the skill row) of the non-zero ids; bits above 23 are dropped.
u32 AbilityCategoryMask(const u16 ids[4]);
// A bit per equipment category 1-20 (item row byte 2) of the unit's seven ids.
u32 EquipmentCategoryMask(const UNIT_PARAM& unit);
// The new skill's exclusion byte (skill row byte 13), when set, empties every slot whose skill
// has the same byte.
void DropSameGroupAbilities(u16 ids[4], u16 newId);
void ClearAbilitySlot(UNIT_PARAM* unit, int slot);
void SetAbilitySlot(UNIT_PARAM* unit, int slot, u16 id);
// Slots whose skill the unit can no longer use are emptied (units in a used roster slot only).
void RevalidateAbilitySlots(UNIT_PARAM* unit);
// The held weapon arts are rebuilt when the change of skill groups touches a category the
// unit wears (never for units 59 and 66).
void UpdateArtsIfCategoriesChanged(UNIT_PARAM* unit, u32 before, u32 after);

// The unit's equipment refilled from the stock less what the other used roster units wear.
// 0 for a unit in no used roster slot, else 1.
int AutoEquipUnit(UNIT_PARAM* unit);

// Game flag 1181 (its variable row) is not 0.
bool IsFlag1181Set();
// 5079 when the unit's row byte 56 is 0, 5074 when its state byte is 0, else 0.
u32 CheckUnitUsable(const UNIT_PARAM* unit);

// Ability entry `from` moved to index `to` (0-9), the entries between shifting by one place.
void MoveAbilityEntry(UNIT_PARAM* unit, int from, int to);
// The ability block after its first byte and the held weapon arts zeroed; answers the block.
UNIT_ABILITY_RECORD* ClearUnitSkillBlock(UNIT_PARAM* unit);
// Set spell `index` (0-3) emptied.
void ClearValueEntry(UNIT_PARAM* unit, int index);
// Carried item `index` (0-3) emptied with both its bytes, or set to `value` with its first byte
// 100 and the second 0.
void ClearSecondEntry(UNIT_PARAM* unit, int index);
void SetSecondEntry(UNIT_PARAM* unit, int index, u16 value);

// Menu text ids of a unit's lines, by its personality (byte 80 of its unit row; 0 for
// second-block units): the line when it is chosen (17000 for unit 3 when `special`), and the
// line of a class change.
bool IsUnitId3(const UNIT_PARAM* unit);
u32 GetUnitSelectTextId(const UNIT_PARAM* unit, bool special);
u32 GetUnitClassChangeTextId(const UNIT_PARAM* unit);

// The unit's own line on the unit detail (one draw on `randomState` picks among three variants
// of the generic lines) and its second line (`alt` the other of a pair).
u32 GetUnitCommentTextId(const UNIT_PARAM* unit, u32* randomState);
u32 GetUnitCommentTextId2(const UNIT_PARAM* unit, bool alt);
// A unit that may not leave the army: bit 5 of its flag word, or unit 1.
bool IsUnitLeaderLike(const UNIT_PARAM* unit);
// Whether the unit may take the action of ability 1147 (0), else the message id; the ability's
// name goes to `name` (when given) for message 5063.
u32 CheckAbility1147Action(const UNIT_PARAM* unit, const char** name);
// The unit's weapon-art ids set in its roster slot's seen-art bits (bit = art id); null for a
// unit outside a used roster slot, else those bits.
u8* MarkUnitArtsKnown(const UNIT_PARAM* unit);
// The unit recomputed (nothing is held pending in the landed record).
void RecalcUnitAndSync(UNIT_PARAM* unit);
// The value of a stage table's entry for `stageIndex` (a 16-byte header with the entry count in
// word 3, then 44-byte entries of {i32 stage, i32 value, ...}): 11 without a table, 0 for no
// match, a negative index or a table the bytes do not hold.
i32 GetStageTableValue(const u8* table, u64 size, i32 stageIndex);

} // namespace Kivo::Application
