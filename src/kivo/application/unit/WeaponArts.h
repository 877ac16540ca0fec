#pragma once
// Weapon arts: the actions a weapon lets a unit use, given by the weapon's category ability and
// its level in it, and the unit's held arts rebuilt from its two hands.
#include "common/Types.h"
#include "kivo/application/data/GameDataTable.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Kivo::Application {

// The packed level (level in bits 0-7, bonus in bits 8-15, level + bonus up to constant 24 in
// bits 16-23) of the first of the four set slots holding `ability`; 0 when none does or the
// unit may not use it.
u32 GetUnitAbilitySlotLevel(const UNIT_PARAM& unit, u16 ability);

// Puts the arts into the order of `order` (an entry matches an art with bit 15 cleared); arts
// the order does not list follow in the order they came.
void OrderArtsByDisplayOrder(u16* arts, u32 count, const u16* order, u32 orderLength);

// The arts of weapon record `item` for the unit (category 1-20, the category's ability set and
// usable, its art kind), in the player's display order; at most `max`.
u32 CollectWeaponArts(u16* out, u32 max, DataRow item, const UNIT_PARAM& unit);
// Rebuilds the held arts from the two hands: the main hand's, then the off hand's when its
// category differs (a shield counts as empty).
void UpdateHeldWeaponArts(UNIT_PARAM& unit);
// The weapon type that decides whether an art belongs to a weapon: the art kind of an action
// row, and the art kind of an item's weapon category (1-20); 0 for none.
i32 ArtWeaponType(u32 artId);
i32 ItemWeaponType(u32 itemId);
// The same collection into `out` for lists (none for units 59 and 66), in display order.
u32 CollectHeldArts(u16* out, u32 max, const UNIT_PARAM& unit);

} // namespace Kivo::Application
