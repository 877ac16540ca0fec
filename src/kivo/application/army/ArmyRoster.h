#pragma once
// Roster upkeep beside the stock: level sync for a sortie, the slot marks, class levels, the
// skill state a member learns or inherits, which skills a member may use, the automatic magic
// choice, the union name as shown, and consumables used on a member.
#include "common/Types.h"
#include "kivo/application/army/ARMY.h"

namespace Kivo::Application {

struct ROSTER_SAVE_PART;

// The skill state the save keeps beside a roster slot (learned bits, skill-group words, class
// levels); null for a slot past the roster.
ROSTER_SAVE_PART* RosterProgress(int slot);

// Effective level = min(level, own level) through the level bonus, the unit recomputed and its
// hit points refilled.
void SetLevelCapped(UNIT_PARAM& unit, i32 level);
// Every used slot held to `level` (nothing below 1) with its level-sync flag set.
void ApplyLevelSync(ARMY& army, i32 level);
// Every used slot back at its own level, the flag cleared.
void RestoreOwnLevels(ARMY& army);

// Bit 5 of the unit's flag word keeps it out of the slot marks.
bool IsUnitMarkable(const UNIT_PARAM& unit);
// The slot-mark table (entryBytesA) of every markable used slot cleared, or taken back from its
// saved copy (entryBytesB); then each such unit's slot-mark byte = its slot's table byte.
void ResetSlotMarks(ARMY& army);
void RestoreSlotMarks(ARMY& army);

// The class-level byte of a used slot below 105 for a class row below 256.
void SetClassLevel(ARMY& army, int slot, int classRow, u8 value);

// A new member's skills are registered by RegisterUnitAbilities (RosterSkills.h).
// dst takes the larger point accumulator and src's skill state, and is recomputed.
void InheritMemberProgress(ARMY& army, int dst, int src);

// Whether the member in `slot` may use `skill` (its default skill, a skill a class level
// reaches, or a learned one, within its unit group); with `other` (a unit of another class) the
// skills that class opens at the member's level also count.
bool CanUnitUseSkill(const ARMY& army, int slot, u16 skill, const UNIT_PARAM* other);
// The same for the first used slot holding unit 1; false without one.
bool CanLeaderUseSkill(const ARMY& army, u16 skill, const UNIT_PARAM* other);

// The union name as shown: the name record's text unless the leader carries a title (its flag
// word's title index other than 19), whose label is shown instead.
const char* GetUnionNameText(const ARMY& army);

// The member's four magic ids chosen again from the magic the army holds that the other members
// do not already use, within what the member's class allows.
void AutoAssignMagic(ARMY& army, int slot);

// A consumable applied to the member of a roster slot, one copy used when it took; false for id
// 0, an id the army does not hold, or no consumable row.
bool UseConsumable(ARMY& army, const UNIT_PARAM* target, int slot, u32 mode, u16 id);
bool ApplyConsumableToUnit(ARMY& army, int slot, const UNIT_PARAM* target, u16 id, u32 mode);

// The same choice under the name the unit lists use.
inline void AutoAssignSpells(ARMY& army, int slot) {
    AutoAssignMagic(army, slot);
}

// What an ability item did to a member: its kind, the levels it gained and whether anything
// changed.
struct AbilityItemEffect {
    u8 kind = 0;
    u8 levelsGained = 0;
    bool applied = false;
};
// The ability row's kind (byte 44) and value (bytes 46-47) applied to a roster member: kinds 1
// and 2 give the value as points up to `levelCap`, kind 3 raises stat `value` by its constant,
// kind 4 makes the value the member's element; other kinds change nothing. Whether it was applied.
bool ApplyAbilityItem(ARMY_UNIT_SLOT& entry, AbilityItemEffect& effect, u16 id, i32 levelCap);
// For an item the army holds: applied to the member of `slot`, one copy used when it took.
// Whether the army held it.
bool UseItemOnRosterUnit(ARMY& army, AbilityItemEffect& effect, int slot, i32 levelCap, u16 id);

} // namespace Kivo::Application
