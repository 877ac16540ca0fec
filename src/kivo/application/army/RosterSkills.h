#pragma once
// Whether a skill is available to a roster unit now, and why: the unit's special skill always,
// a skill its class levels reach unless the skill opts out of them, else its learned bit.
#include "common/Types.h"
#include "kivo/application/unit/UnitAbility.h"

namespace Kivo::Application {

class UNIT;

constexpr u32 SkillCount = 800;

// The availability codes.
enum SkillAvailability : u32 {
    SkillRefused = 0,    // the unit's kind may not have it, or its class never teaches it
    SkillByClass = 1,    // its class teaches it at some level
    SkillUntaught = 256, // its class does not teach it
    SkillAvailable = 257 // the special skill, or a class level reaches it
};

// What the rules ask of a roster unit.
struct RosterSkillUnit {
    RosterAbilityData data;
    u16 unitId = 0;
    u8 classId = 0;
    u16 specialSkill = 0; // 0 for none
};

// The skill the row names as its alias, else the skill itself.
u16 GetSkillAlias(u16 skill);
// Sets bit `skill` of a 128-byte learned set; skill 0 and skills from 800 on are ignored.
void SetLearnedBit(u8* learned, u32 skill);
bool IsSkillLearned(const RosterAbilityData& data, u32 skill);
// A skill of a kind, not hidden, and no alias or itself as its alias.
bool IsSkillOfKind(u16 skill);
bool IsValueListed(const u32* values, u32 count, u32 value);

// Some class level of the unit reaches the skill's requirement, and the skill lets class levels
// count (its byte 94 clear).
bool IsSkillReachedByClassLevels(const RosterSkillUnit& unit, u16 skill);
u32 GetSkillAvailabilityCode(const RosterSkillUnit& unit, u16 skill);
bool IsSkillAvailableTo(const RosterSkillUnit& unit, u16 skill);

// The rules' view of roster slot `slot` (0-104): its class levels and learned bits, class, unit
// id and special skill. An unused or out-of-range slot reads as empty.
RosterSkillUnit GetRosterSkillUnit(int slot);
// The program's roster ability source: the save's class levels and learned bits of a slot.
RosterAbilityData GetRosterAbilityData(int slot);
// Installs that source for the ability checks of army units.
void InstallRosterAbilitySource();

// Up to `capacity` skills available to the slot's unit (its special skill, a skill its class
// levels reach, or a learned one) whose kind (byte 2) is `kind` (0: any), each as the variant
// the unit's ability lookup uses (the skill itself when the lookup has none); answers the count.
int ListAvailableSkills(int slot, u16* out, int capacity, u8 kind);

// The skill kind of the trait rows.
constexpr u8 TraitSkillKind = 3;
// A battle unit's trait ids: its battle traits, then for an army unit the trait skills available
// to its roster slot that it does not hold already. Answers the count (at most `capacity`).
int ListBattleUnitTraits(const UNIT* unit, u16* out, int capacity);

// A new roster member's abilities: its four set skills and every skill its class grants up to
// its growth level become learned, with their skill groups. False for a slot past the roster.
bool RegisterUnitAbilities(int slot);

// A roster unit's skill state at one moment: the ability ids of its slots, its learned bits and
// its skill-group table.
struct RosterSkillSummary {
    u32 value = 0;
    u16 abilities[100] = {};
    u32 abilityCount = 0;
    u8 learned[128] = {};
    u8 groupValues[100] = {}; // the table's learned level per skill group
    u32 groupWords[100] = {};
};
constexpr u32 SkillGainLimit = 8;
constexpr u32 SkillGainAliased = 1u << 16; // a skill learned under another name, or a group grown
struct SkillGainSummary {
    u32 abilities[SkillGainLimit] = {};
    u32 abilityCount = 0;
    u32 skills[SkillGainLimit] = {};
    u32 skillCount = 0;
};
RosterSkillSummary BuildRosterSkillSummary(int slot, u32 value);
// What the unit gained from `before` to `after`: new ability ids, then newly learned skills and
// the skills whose group grew; both lists ascending.
SkillGainSummary BuildSkillGainSummary(const RosterSkillSummary& before, const RosterSkillSummary& after);

// The skill's mastery as the roster slot stands: 2 mastered (or no variant the unit could use),
// 1 in progress, 0 not begun. The count is the slot's table entry of the skill's group (skill
// byte 7); a count of 1, or none, without the mastered bit is 0.
u32 GetSkillMasteryState(int slot, u16 skill);
// Sets the mastered bit of the skill's best variant for the slot.
void MarkSkillMastered(int slot, u16 skill);
// Clears each of the four ability slots whose skill is no longer available to the slot's unit.
// Answers the slots cleared.
u32 RemoveUnavailableAbilities(int slot);
// The unit's parameters into the roster slot (in use), its ability slots that are neither its
// special skill, nor reached by class levels, nor learned cleared (their group entries zeroed),
// the slots of skills of no kind cleared, flagged abilities dropped; recalculated.
void RefreshRosterUnit(int slot, const UNIT_PARAM& param);
// The 32-bit word of ability slot `i` (0-3): the id and its two bytes, 0 for an empty slot or
// i past 3.
u32 GetAbilitySlotId(const UNIT_ABILITY_RECORD& abilities, u32 i);
// For four skills (aliased): the availability code when the skill is one of the special skills,
// else 1 for the unit's own special skill, else whether a class level or its learned bit makes
// it available (1 or 0).
void GetSkillAvailabilityRecord(int slot, const u16 skills[4], u32 out[4]);
// From level 2 on: the slot's experience is the level's threshold (held to the level cap), and
// the unit's level and level cap become `level`.
void SetRosterLevel(int slot, i32 level);
// A class change: the new class, every skill it grants up to the unit's growth level learned,
// and the ability slots the unit can no longer use cleared.
void ChangeClassAndLearn(int slot, u8 classId);
// What an item does to a roster unit: kind 1 raises the level cap by the value's low byte (the
// experience lifted to the new cap's threshold at least), kind 2 gives points, other kinds are
// stat effects.
struct RosterEffect {
    i32 kind = 0;
    i32 value = 0;
};
void ApplyRosterEffect(int slot, void* report, const RosterEffect& effect);
// The class skills a level-up opens become learned: `listed` of the slot's unit.
void LearnListedSkills(int slot, const u16* listed, int count);

} // namespace Kivo::Application
