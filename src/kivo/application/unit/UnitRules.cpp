#include "kivo/application/unit/UnitRules.h"

#include "kivo/application/unit/UNIT_PARAM.h"

#include "kivo/application/unit/UnitAbility.h"

namespace Kivo::Application {

namespace {
const name_detail::NameConverter* g_nameConverter = nullptr;
} // namespace

void SetUnitNameConverter(const name_detail::NameConverter* converter) { g_nameConverter = converter; }
const name_detail::NameConverter* GetUnitNameConverter() { return g_nameConverter; }

const char* GetDefaultUnitName(u16 id) {
    const char* name = g_nameConverter ? g_nameConverter->ToName(id) : nullptr;
    return name ? name : "";
}

bool CheckUnitCanUseAbility(u16 slotValue, const UnitAbilityContext& unit) {
    return CheckUnitCanUseAbility(0, slotValue, {unit.classId, unit.levelValue, unit.unitId}, -1, 0, 0) != 0;
}

u32 GetSideMode(const UNIT_PARAM& param) {
    return (param.side == 2 || param.side == 3) && (param.variantFlags & 0x80) != 0 ? 3 : 0;
}

} // namespace Kivo::Application
