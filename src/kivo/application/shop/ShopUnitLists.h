#pragma once
// The shop's list builders that work over one unit: the category tabs of the unit's weapons, the
// tabs of the skill kinds it knows and its skill rows. The organize equipment dialog builds its
// skill and finishing-move tabs and rows with them.
#include "common/Types.h"

namespace Kivo::Application {

struct ARMY;
struct ItemListEntry;
struct MenuSubCategoryItemWork;
struct UNIT_PARAM;

inline constexpr int UnitTabCapacity = 20;
// The skill tabs' all tab: the kind that stands for every skill kind.
inline constexpr u8 AllSkillKinds = 7;
inline constexpr u16 EmptySkillText = 5055;

// Kind 7 stands for the kinds 3, 1, 2, 4, 5; any other kind for itself. Answers the count.
int ExpandEquipKind(u8 kind, u8 out[7]);

// The all tab (255), then in category-table order the categories of the unit's main-hand weapon
// (slot kind 0) and off-hand weapon (slot kind 7) that its class may equip. Room for
// UnitTabCapacity tabs; 0 when only the all tab would stand.
int BuildUnitEquipTabs(MenuSubCategoryItemWork* tabs, const UNIT_PARAM& unit);

// Whether the roster unit in `slot` may use a skill of the skill table whose kind byte is `kind`.
bool UnitKnowsSkillOfKind(const ARMY& army, int slot, u8 kind);
// The all tab (kind 7) and one tab per skill kind 1-5 the unit knows; 0 when only the all tab
// would stand.
int BuildUnitSkillTabs(MenuSubCategoryItemWork* tabs, const ARMY& army, int slot);

// The unit's skills of the kinds ExpandEquipKind(kind), in the saved skill order, as list
// entries with the skill's name and help (label and help kind 3); at most `capacity`.
int BuildUnitSkillItems(ItemListEntry* items, int capacity, u8 kind, const ARMY& army, int slot);

} // namespace Kivo::Application
