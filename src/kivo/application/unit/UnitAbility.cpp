#include "kivo/application/unit/UnitAbility.h"

#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/application/unit/UnitRules.h"

namespace Kivo::Application {

namespace {

constexpr u32 AbilityTableEntry = 13;    // the ability table, by ability number
constexpr u32 AbilityLevelled = 7;       // ability row, byte; 0: no levels
constexpr u32 ItemGrantedAbility = 71;   // item record, byte
constexpr u32 ItemGrantedAbility2 = 136; // item record, u16
constexpr i64 AbilityLevelCap = 24;      // constant row
constexpr u16 SetBonusAbilities[7] = {0, 190, 195, 277, 200, 675, 169};

bool RecordGrants(const DataRow& record, u16 ability) {
    return record.valid() && (record.U8(ItemGrantedAbility) == ability || record.U16(ItemGrantedAbility2) == ability);
}

} // namespace

u16 GetSetBonusAbility(u8 setId) {
    return setId < 7 ? SetBonusAbilities[setId] : 0;
}

u8 GetUnitAbilityLevel(const UNIT_PARAM& param, u16 ability) {
    if (ability == 0) return 0;
    const UnitAbilityContext context{param.classId, param.growthLevel, param.unitId};
    for (u32 i = 0; i < 4; ++i) {
        const UNIT_ABILITY_SLOT& slot = param.abilities.slots[i];
        if (slot.id != ability || !CheckUnitCanUseAbility(ability, context)) continue;
        const DataRow row = g_battleDataManager.Entry(AbilityTableEntry).RowOrFirst(ability);
        if (row.U8(AbilityLevelled) == 0) return 1;
        const i32 cap = g_battleDataManager.Constant(AbilityLevelCap);
        i32 level = static_cast<i32>(slot.a) + static_cast<i32>(slot.b);
        if (level > cap) level = cap;
        const u8 held = static_cast<u8>(level);
        if (held != 0) return held;
        break;
    }
    for (u16 id : param.equipment.itemIds)
        if (id != 0 && RecordGrants(GetItemRecord(id), ability)) return 1;
    const u16 innate = GetUnitClassValue50(param);
    if (innate != 0 && RecordGrants(GetItemRecord(innate), ability)) return 1;
    return GetSetBonusAbility(param.EquipSetId()) == ability ? 1 : 0;
}

} // namespace Kivo::Application
