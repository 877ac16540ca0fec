#pragma once
// Rules on a unit's equipment and ability slots: tidying the seven slots so each holds what it
// may, and ability points with their level-ups and the skills a level brings.
#include "common/Types.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Kivo::Application {

class UNIT;
struct ARMY;

// Slot 6 takes only its special category; accessories (slots 2-5) one of each category and
// only accessory categories; the hands by their categories (an off-hand item moves to an empty
// off hand, a two-handed weapon empties it, a weapon in the off hand moves to an empty main
// hand).
void TidyEquipment(UNIT_EQUIPMENT_RECORD& equipment);

// Action rows 1-901 of skill group g's category, for class c (or any class), learnt above level
// `from` up to `to`; at most `capacity` written, all counted. 0 unless g is 1-21.
u32 ListSkillsGainedBetween(u16* out, u32 capacity, u32 group, u32 classId, i32 from, i32 to);

// Item charges of a slot (0-6): charges used (byte A) against the item's charges (record byte
// 70). A use adds one, held at the item's charges; out-of-range slots change nothing.
void UseEquipmentCharge(UNIT_EQUIPMENT_RECORD& equipment, u32 slot);
i32 GetRemainingCharges(const UNIT_EQUIPMENT_RECORD& equipment, u32 slot);

struct AbilityPointGain {
    u32 count = 0; // skills the new level brings
    u16 skills[4] = {};
};
// Points into ability slot `slot` (0-9) of a side-1 unit; a level gained at the points per
// level (rule constant 26) up to the cap (constant 25) lists its new skills and raises stat 11
// by 15 when there are any.
AbilityPointGain AddAbilityPoints(UNIT_PARAM& param, u32 slot, i32 points);

// Whether the item's class mask (record byte 88, 64 bits) holds the class's bit (class row's
// signed 16-bit at 96; outside 0-63 no class may).
bool CanClassEquip(u16 item, u32 classId);
// Takes off, slots 0-6 in order, every item the class may not equip; their ids go to `out`
// (room for seven) and their count is returned.
u32 UnequipForbidden(UNIT_EQUIPMENT_RECORD& equipment, u16* out, u32 classId);
// The weapon an action is struck with: an off-hand item in slot 1, else slot 0's item when its
// category is flagged A, else 0.
u16 GetActionWeaponId(const UNIT_PARAM& param);
struct EquipmentAction {
    u16 id = 0;
    u8 slot = 0;
};
// Items of slots 0-6 with an action of their own (record u16 at 68) that still have charges
// and whose action row (byte 36) does not hold it back; at most seven.
u32 ListEquipmentActions(const UNIT_EQUIPMENT_RECORD& equipment, EquipmentAction* out);
// The ids of slots 0-6 whose item has an action of its own; at most seven.
u32 ListItemsWithActions(const UNIT_EQUIPMENT_RECORD& equipment, u16* out);
// Empties every slot that holds `item`.
void UnequipItemEverywhere(UNIT_EQUIPMENT_RECORD& equipment, u16 item);
// The rows of the fallback items, 610-626.
bool IsFallbackItemRow(u16 id);

// Whether one of the three effect slots of the action ability `id` names has effect kind `kind`
// (false for an ability without an action).
bool AbilityHasEffectKind(u16 id, u8 kind);
// Over the four equipped ability ids (0 empty): one has an effect of `kind`; one names an action.
bool AnyEquippedAbilityHasEffect(const u16 ids[4], u8 kind);
bool AnyEquippedAbilityHasAction(const u16 ids[4]);
// Clears each of the four equipped ability ids whose action the class may not use (by the
// class-action matrix); an ability without an action stays.
void RemoveClassInvalidAbilities(u16 ids[4], u16 classId);
// Clears each of the four ids whose action is flagged as an item action.
void RemoveFlaggedAbilities(u16 ids[4]);

// The unit's non-zero profile ids (its held arts), in order; their count.
u32 ListNonZeroProfileIds(const i16 ids[8], u16 out[8]);
// What the two hands grant: for the main hand's category (else the off hand's alone), then the
// off hand's when it differs and is not an off-hand item, a category 1-20 set in one of the
// first four ability slots and usable gives (level << 16 | the skill's art kind), the level the
// slot's when the skill row says so, else 1; no grant without an art kind or a level. Answers
// the count (at most two).
u32 ListProfileGrants(const UNIT_PARAM& unit, u32 out[2]);
// Clears every profile id whose action the grants do not cover for the class: an art of a
// granted kind, for any class or `classId`, learnt at or below the grant's level.
void ValidateProfileIds(i16 ids[8], u8 classId, const u32* grants, u32 count);
// The profile ids checked against what the unit's hands grant now.
void UpdateProfileIds(UNIT_PARAM& unit);

// Whether a side-1 or second-block unit with its level-gear byte (byte 40) set still has gear
// below its cap at level r: an item of slots 0-4 whose level information (the item level test)
// lies below its cap at r, or slot 5's item with a level cap (record byte 96) above r.
bool CanUseEquipmentAtLevel(const UNIT_PARAM& param, u8 r);
// Byte 194 of the unit's entry record: the record of index `copyMarker` when it is not negative,
// else the first record of the unit's id; 0 when there is none.
u8 IsEntryFlagSet(const UNIT_PARAM& param);
// False only for a unit whose entry record has bytes 173-176 all set while its card ring is full.
bool IsTurnRingReady(const UNIT& unit);
// The first four of `count` ability entries into a list record's four: each id by its skill
// alias (skill row u16 at 88) when it has one, level and points kept, the flag byte cleared.
void CopyAbilitiesToListRecord(UNIT_ABILITY_SLOT area[4], const UNIT_ABILITY_SLOT* entries, u32 count);
// The first 32-bit word of the unit's kind record: its kind in both halves.
u32 GetUnitKindWord(const UNIT_PARAM& param);
// Where a unit's ids are handed in mode 1: its seven equipment ids with the random state, then
// its four equipped abilities and its four carried items.
struct UnitIdCollection {
    virtual ~UnitIdCollection() = default;
    virtual void AddEquipment(u16 id, u32* random) = 0;
    virtual void AddId(u16 id) = 0;
};
void RegisterUnitIds(UnitIdCollection& collection, int mode, const UNIT_PARAM& param, u32* random);
// The unit's usable set skills whose skill-table kind (byte 2) is 4, in slot order; their count.
u32 ListAbilitiesOfKind4(u16 out[4], const UNIT_PARAM& param);
// The unit's picture id (low 16 bits, by class, side and graphic variant row) and its unit
// graphic (high 16 bits, by the unit-graphic rule of the map body).
u32 GetUnitGraphicPair(u16 unitId, u8 classId, u8 classByte76, u8 side, u8 variantRow);
// One of `id` out of the army's stock, unless the id is 0, the item is flagged or the side is
// not 1.
void RemoveItemFromArmyStock(ARMY& army, u8 side, u16 id);
// A departing unit's carried items, its army-owned unflagged equipment and its equipped
// abilities, in that order, each out of the stock once.
void RemoveUnitItemsFromStock(const UNIT_PARAM& param, ARMY& army);

} // namespace Kivo::Application
