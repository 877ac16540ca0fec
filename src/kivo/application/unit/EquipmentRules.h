#pragma once
// Rules on a unit's equipment and ability slots: tidying the seven slots so each holds what it
// may, and ability points with their level-ups and the skills a level brings.
#include "common/Types.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Kivo::Application {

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

} // namespace Kivo::Application
