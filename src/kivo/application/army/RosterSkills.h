#pragma once
// Whether a skill is available to a roster unit now, and why: the unit's special skill always,
// a skill its class levels reach unless the skill opts out of them, else its learned bit.
#include "common/Types.h"
#include "kivo/application/unit/UnitAbility.h"

namespace Kivo::Application {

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

} // namespace Kivo::Application
