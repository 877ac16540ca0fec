#pragma once
// Whether a unit may use an ability and at which level: rank groups answered highest rank first,
// class mastery for army units, equipment set bonuses; and the unit's level in an ability from
// its set skills, its equipment, its innate weapon or its set bonus.
#include "common/Types.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Kivo::Application {

// The bonus ability of equipment set 0-6 (0: none).
u16 GetSetBonusAbility(u8 setId);

// The class, growth level and unit id that an ability check is made for.
struct AbilityCheckContext {
    u8 classId = 0;
    u8 growthLevel = 0;
    u16 unitId = 0;
};

// What a roster entry keeps for its abilities: a mastery level per class number (256 bytes) and
// a bit per learned ability. Null tables read as all zero.
struct RosterAbilityData {
    const u8* classLevels = nullptr;
    const u8* learnedBits = nullptr;
    u32 learnedBytes = 0;
};
// The army's roster supplies these tables; without a source every entry reads as empty.
using RosterAbilitySource = RosterAbilityData (*)(int rosterIndex);
void SetRosterAbilitySource(RosterAbilitySource source);

// (level << 16) | ability, 0 when refused. `setId` is the equipment set of the unit's skill
// block; a negative roster index is a unit outside the army.
u32 CheckUnitCanUseAbility(u8 setId, u16 ability, const AbilityCheckContext& context, i8 rosterIndex, u16 linkClass,
                           u8 linkLevel);
// The same check with the record's own set, class, growth level, roster index and link.
u32 GetUnitParamAbilityValue(const UNIT_PARAM& param, u16 ability);

// The first of the four set-skill slots whose usable ability is `ability` (0-3), -1 for none; a
// slot the unit cannot use counts as ability 0, so an empty or unusable slot matches 0.
i32 FindAbilitySlotIndex(const UNIT_PARAM& param, u16 ability);

// Up to eight (rank << 16) | row entries of rank group `group` that the context meets, highest
// rank first; answers their count.
int GetRankGroupAnswer(u16 group, const AbilityCheckContext& context, u32 out[8]);

// 0 when the unit does not have the ability.
u8 GetUnitAbilityLevel(const UNIT_PARAM& param, u16 ability);
inline bool UnitHasAbility(const UNIT_PARAM& param, u16 ability) {
    return GetUnitAbilityLevel(param, ability) != 0;
}

} // namespace Kivo::Application
