#pragma once
// A unit's level in an ability: from its set skills, its equipment, its innate weapon or its
// equipment set's bonus ability.
#include "common/Types.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Kivo::Application {

// The bonus ability of equipment set 0-6 (0: none).
u16 GetSetBonusAbility(u8 setId);
// 0 when the unit does not have the ability.
u8 GetUnitAbilityLevel(const UNIT_PARAM& param, u16 ability);
inline bool UnitHasAbility(const UNIT_PARAM& param, u16 ability) {
    return GetUnitAbilityLevel(param, ability) != 0;
}

} // namespace Kivo::Application
