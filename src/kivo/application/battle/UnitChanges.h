#pragma once
// Units that change during a battle: one the stage protects from sudden defeat, one that goes
// over to another side (its items into that side's stock), one that becomes another character,
// and one recruited by the unit that persuaded it.
#include "common/Types.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Kivo::Application {

class Battle;
class UNIT;

// Stage-row columns of the protection rule.
namespace StageProtection {
constexpr u32 list = 28;       // four u16 unit ids (+1000 under flag 0x40), 0 ends the list
constexpr u32 count = 4;
constexpr u32 byUnitRow = 36;  // set: a unit whose unit row has the protection word counts too
constexpr u32 unitWord = 64;   // unit row, u16: the unit is protected while the stage allows it
} // namespace StageProtection

// Whether stage `stageId`'s row protects the unit: its id is listed, or its unit row's protection
// word is set while it is not of side 2 and the row's byte 36 is set. False without a row.
bool IsProtectedUnit(const UNIT_PARAM& param, i32 stageId);

// For side 1 only, in the live battle: each item of the unit's seven equipment slots and its set
// spells joins the battle's stock (the spoils) and its money value the side's running total, at
// most 99,999,999. Answers the items stocked.
u32 StockUnitItems(Battle& battle, u32 side, const UNIT_PARAM& param);

// The unit becomes character `id` (from 1000: of the second block) with graphics variant
// `variant`: its graphic, derived values and looks follow.
void ChangeUnitCharacter(UNIT& unit, u16 id, u8 variant);
// The graphic the unit would have as character `id` with `variant`.
u16 GetCharacterGraphic(const UNIT& unit, u16 id, u8 variant);

// The persuaded unit takes the actor's side and faction; on the player's side it joins the army
// (its roster slot kept in its parameters). False when the army has no room for it.
bool RecruitUnit(const UNIT& actor, UNIT& unit);

} // namespace Kivo::Application
