#pragma once
// The rows of the battle command menus that stand for one thing a unit can do (its weapons, its
// actions, the ability-779 command), the availability checks behind their disabled marks with
// the reason texts, and the category filter the action lists go through.
#include "common/Types.h"
#include "kivo/application/battlemenu/BattleCommandRequest.h"
#include "kivo/application/battlemenu/CommandListEntry.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Kivo::Application {

class UNIT;

// Row kinds, icon codes and flags of the command rows (the record's display kind holds the icon
// code, its count the cost and its count kind the cost type).
namespace CommandRow {
inline constexpr i32 ActionKind = 6;
inline constexpr i32 WeaponKind = 10;
inline constexpr i32 SpecialKind = 11;
inline constexpr i16 IconAction = 5;
inline constexpr i16 IconWeaponA = 21;
inline constexpr i16 IconWeaponB = 22;
inline constexpr i16 IconSkill = 26;
inline constexpr u32 FlagHeld = 0x4;
inline constexpr i32 SpecialLabelText = 7231;
// A weapon filler writes at most this many rows.
inline constexpr int WeaponRowLimit = 5;
} // namespace CommandRow

// Kind, id, value (the record's index) and label; icon code, flags, cost type, cost and the
// zero word cleared.
void InitCommandEntry(CommandListEntry& entry, int kind, int id, int value, const char* label);

// The attack rows: the special command when the unit offers it, the weapons of hand slots 0
// and 1 of either category, the class's weapons. A: category A only, with the special command
// and the class weapon A; B: category B only and the class weapon B. 0 without a unit.
int FillWeaponCommandEntries(const UNIT* unit, CommandListEntry* out);
int FillWeaponCommandEntriesA(const UNIT* unit, CommandListEntry* out);
int FillWeaponCommandEntriesB(const UNIT* unit, CommandListEntry* out);
// One action row per id, in order; nothing for a null unit or a count below 1.
void FillActionEntries(const UNIT* unit, CommandListEntry* out, const u16* actionIds, int count);
// The row of the unit's ability-779 command: an action row when the ability's skill stands for
// one of the item-use actions 878-881, else an empty row (kind 0).
CommandListEntry MakeAbility779Command(const UNIT* unit);

// The availability checks. A reference of type 3 names an action, 4 a skill, 5 an item, 2 a
// weapon.
bool IsCommandUsable(int type, u16 id, const UNIT* unit);
// The check's result code (low 32 bits) and its reason text id (high 32 bits, -1 none).
u64 CheckCommand(int type, u16 id, const UNIT* unit);
// The reason text of a result: battle data texts, but menu texts for 9 and 13; -1 none.
i32 CommandReasonText(u32 result);
bool IsActionSealed(const UNIT* unit, u16 action);
bool HasUsableItemAbility(const UNIT_ABILITY_SLOT slots[4]);
bool HasAbility779(const UNIT* unit);
// The special attack command is the strike with both hands' weapons (the dual-wield ability
// with weapons of category A in both hands).
bool HasSpecialAttack(const UNIT* unit);

// Keeps, in order, the actions of a category: mode 0 those of none of the three reference
// categories, 1-3 those of the first, second or third, 4 all; other modes none.
int FilterActionsByCategory(u16* out, const u16* in, u16 count, int mode);
// Keeps the actions whose category is that of skill-table row `row`.
int FilterActionsByRow(u16* out, const u16* in, u16 count, int row);

struct CommandCheck {
    i32 result;
    i32 textId;
};
inline CommandCheck SplitCommandCheck(u64 check) {
    return {static_cast<i32>(check & 0xFFFFFFFFu), static_cast<i32>(check >> 32)};
}
// Shows the reason of a check on help line 2; the cost reasons are expanded with the preview's
// value.
void ShowCommandHelp(const CommandCheck& check, const BattleMenu::CommandPreviewInfo* info);
void StubCommand2069();
// Ends the sneak-in: the battle's request B, the help owner let go, scene type 5 made current.
void FinishSneakIn();
inline void (*g_battleRequestB)() = nullptr;

// "battle menu: category C rows: ..." with each row's label, kind, icon code, cost and flags.
void LogCommandRows(int category, const CommandListEntry* rows, int count);

} // namespace Kivo::Application
