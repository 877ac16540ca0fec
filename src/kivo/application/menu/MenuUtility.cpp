#include "kivo/application/menu/MenuUtility.h"

#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "kivo/application/unit/UnitAbility.h"

namespace Kivo::Application {

namespace {

constexpr u32 AbilityTableEntry = 13; // the ability table, by ability number
constexpr u32 AbilityGroup = 88;      // ability row, i16

i16 AbilityGroupOf(u16 ability) {
    return g_battleDataManager.Entry(AbilityTableEntry).RowOrFirst(ability).I16(AbilityGroup);
}

} // namespace

int Utf8SequenceLength(const char* s) {
    if (s == nullptr) return 0;
    const u8 c = static_cast<u8>(*s);
    if (c == 0) return 0;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) return 2;
    if (c >= 0xE0 && c <= 0xEF) return 3;
    if (c >= 0xF0 && c <= 0xF7) return 4;
    return 0;
}

u16 GetAbilityValueIfMatched(const UNIT_PARAM* unit, u16 ability) {
    if (unit == nullptr) return 0;
    const i16 group = AbilityGroupOf(ability);
    if (group == 0) return 0;
    for (int i = 0; i < 4; ++i) {
        if (AbilityGroupOf(unit->abilities.slots[i].id) != group) continue;
        // The level is the high half of the unit's packed ability value.
        return GetUnitAbilityLevel(*unit, ability);
    }
    return 0;
}

} // namespace Kivo::Application
