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

} // namespace Kivo::Application
