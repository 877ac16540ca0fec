#pragma once
// Units made from a unit template (a row of the stage or event data) when they are needed:
// enemies, reinforcements, recruits. The random states belong to the caller, so a battle that
// seeds them the same way makes the same units.
#include "common/Types.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Kivo::Application {

struct ArmyStock;

namespace UnitTemplateColumn {
constexpr u32 nameId = 0; // u16; 0 draws a name from the name group
constexpr u32 unitId = 2; // u16
constexpr u32 nameGroup = 5;
constexpr u32 classId = 6;
constexpr u32 level = 8; // 0: the caller's default
constexpr u32 levelOffset = 9;
constexpr u32 side = 16;
constexpr u32 variantBit5 = 17;
constexpr u32 variantBit7 = 18;
constexpr u32 columnSelector = 20;
constexpr u32 stat11 = 21;
constexpr u32 lowFlags = 22;
constexpr u32 variantRow = 23;
constexpr u32 spellSet = 27; // 0: no automatic spells
constexpr u32 autoEquip = 28;
constexpr u32 flagBit5 = 30;
constexpr u32 abilities = 34;  // four {u16 id, u16 maximum level}
constexpr u32 equipment = 74;  // seven u16 items, 4 bytes apart
constexpr u32 linkedIds = 102; // four {u16 id, u8 byte}, 4 bytes apart
constexpr u32 spells = 134;    // four u16 actions
constexpr u32 blockCHead = 148;
constexpr u32 poolC = 150;
constexpr u32 classAttribute = 152; // 9: the army's named-unit byte
constexpr u32 levelColumnRow = 153; // 0: the unit row's byte 4
constexpr u32 heldArts = 156;       // eight u16
constexpr u32 heldArtsFromEquipment = 172;
} // namespace UnitTemplateColumn
constexpr u32 UnitTemplateBytes = 174;
// A template slot item that stays empty, automatic equipment included.
constexpr u16 TemplateSlotNeverFilled = 999;
constexpr u32 UsedNameCount = 30;

// The unit's class attribute for template byte 9: the army's named-unit byte (0 while the
// army keeps no such record).
u8 NamedUnitClassAttribute(u16 unitId);

// `randomA` feeds the name and stat 10 draws and the automatic spells, `randomB` the stat
// growth. `usedNames` (may be null) are names a drawn name must differ from.
void MakeUnitParamFromTemplate(UNIT_PARAM& out, const u8* t, const u32* usedNames, const u8* defaultLevel, u32* randomA,
                               u32* randomB);
void MakeUnitParam(UNIT_PARAM& out, const u8* t, const u32* usedNames, const u8* defaultLevel, u32* random);

// Fills the empty equipment slots and recomputes the record. With a stock (and `fromStock`)
// the candidates are the stock's and every item put on is taken out of it; `t` (may be null)
// keeps its slots of 999 empty.
void AutoEquipUnit(UNIT_PARAM& unit, ArmyStock* stock, bool fromStock, const u8* t);
bool CanItemGoInSlot(u16 item, int slot);
bool IsCategoryWornElsewhere(const UNIT_PARAM& unit, u8 category, int slot);
// Whether the unit may wear the item in the slot (slot, class, level, restriction and the one
// accessory of each category).
bool IsItemAdmissible(const UNIT_PARAM& unit, u16 item, int slot);
// Bit h for each set ability h in 1-21 the unit can use.
u32 GetProficiencyMask(const UNIT_PARAM& unit);
// The spell of the first spell row whose action is `action` into the first empty slot.
void AddSpellByAction(u16 spells[4], u16 action);
// For a unit without set spells: the spell set `selector` of its class (the spell-set table),
// its fixed picks first (through the spell families by class attribute), then random picks
// from its action groups, each the highest variant the unit can learn; four at most.
void AddAutomaticSpells(UNIT_PARAM& unit, u8 selector, u32* random);

} // namespace Kivo::Application
