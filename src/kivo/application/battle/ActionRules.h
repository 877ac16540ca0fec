#pragma once
// Properties of an action as the game data gives them: its row, cost and whether a unit can pay
// it, its target kind, range and area steps, element mask and use mode.
#include "common/Types.h"
#include "kivo/application/data/GameDataTable.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Kivo::Application {

class Battle;
class UNIT;

// The action row a reference resolves to (row 0 past the table); the special ids (skills
// 779-782, actions 878-881) stand for the action of the item in their parameter.
DataRow GetActionRow(const ACTION_REF& ref);
DataRow GetRangeActionRow(const ACTION_REF& ref);
bool IsProxyActionRef(const ACTION_REF& ref);

// 0 with trait 10 held or for kinds other than 3 and 4; else the row's cost when it is paid in
// magic points.
i32 GetActionMpCost(const ACTION_REF& ref, const u8* traits);
// 0 usable, 6 hit points not above a hit-point cost, 7 magic points below the magic cost.
u32 CheckActionCost(const ACTION_REF& ref, const UNIT_PARAM& param, i32 hp, i32 mp);
// The menu-side test: the unit can pay the row's cost (hit points equal to the cost pass).
bool CheckUnitRequirement(const UNIT_PARAM& param, const DataRow& actionRow);
// Kind 2 from the item record, others from the action row.
u32 GetActionTargetKind(const ACTION_REF& ref);
// The row's range, raised to the step (1-10) of `rangeValue` against the row's thresholds.
i32 GetActionRange(const ACTION_REF& ref, i32 rangeValue);
// 1 without an area; the row's size, or the step of `areaValue` against its thresholds.
i32 GetActionAreaSize(const ACTION_REF& ref, i32 areaValue);
// Bits 0-3 for the four element flags (an item's second with `ignoreSecond` left out).
u32 GetActionElementMask(const ACTION_REF& ref, bool ignoreSecond);
// 0 barred by its category, 1 the second mode, 17 otherwise.
u32 GetActionUseMode(const ACTION_REF& ref);
// Row bytes 0 | (1 + bonus) << 8 | 2 << 16; the bonus is the item's action bonus when row byte
// 154 is set.
u32 GetActionTriple(const ACTION_REF& ref, u16 itemId);
// Kind 2: the item's category flag; other kinds: row byte 178.
bool IsActionItemFlagged(const ACTION_REF& ref);
// The icon of the proxied item for the item-use ids, else of the id (0 for ids 1000-1999).
u32 GetActionRefIcon(const ACTION_REF& ref);

// Whether a unit can use an action now, as a reason code: 0 usable, 1 silenced, 2 wrong
// terrain, 3 and 4 a missing ability of skills 338 and 292, 6 and 7 the cost, 9 not available,
// 10 a flagged unit and category 7, 12 not for the unit's classes, 13 too few able allies.
// The first refusal of availability, permission and cost; kinds 1, 2 and 6 are always usable.
u32 CheckActionUsable(const ACTION_REF& ref, const UNIT& unit, const Battle* battle, bool placeCheck,
                      bool terrainCheck);
bool IsActionUsable(const ACTION_REF& ref, const UNIT& unit, bool terrainCheck);
// 0 or 1, 2, 3, 4, 9, 10, 13.
u32 CheckActionAvailable(const ACTION_REF& ref, const UNIT& unit, const Battle* battle, bool placeCheck,
                         bool terrainCheck);
// 0 or 12: the unit's class, or its second class, may use the action.
u32 CheckActionPermitted(const ACTION_REF& ref, const UNIT& unit);
// 0 or 12 for one class.
u32 CheckActionClass(const ACTION_REF& ref, u16 characterId, u16 classId);
// The class-by-action-group matrix holds a value of 1-254 for the class and the action's group.
bool IsClassActionValid(u16 classId, u16 action);
// A reaction: kind 4 with skill-row byte 2 of 5, kind 3 with action-row byte 142 set.
bool IsRowFlaggedAction(const ACTION_REF& ref);
bool IsTargetKind4or5(const ACTION_REF& ref);
// For the item-use ids, byte 40 of the proxied row; otherwise false.
bool IsItemProxyAction(const ACTION_REF& ref);
ACTION_REF MakeItemUseRef(u16 itemId);

} // namespace Kivo::Application
