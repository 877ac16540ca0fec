#include "kivo/application/unit/UnitRules.h"

namespace Kivo::Application {

namespace {
const name_detail::UnitNameConverter* g_nameConverter = nullptr;
AbilityUsableRule g_abilityRule = nullptr;
} // namespace

void SetUnitNameConverter(const name_detail::UnitNameConverter* converter) { g_nameConverter = converter; }
const name_detail::UnitNameConverter* GetUnitNameConverter() { return g_nameConverter; }

const char* GetDefaultUnitName(u16 id) {
    const char* name = g_nameConverter ? g_nameConverter->Convert(id) : nullptr;
    return name ? name : "";
}

void SetAbilityUsableRule(AbilityUsableRule rule) { g_abilityRule = rule; }

bool CheckUnitCanUseAbility(u16 slotValue, const UnitAbilityContext& unit) {
    if (slotValue == 0) return false;
    return g_abilityRule ? g_abilityRule(slotValue, unit) : true;
}

} // namespace Kivo::Application
