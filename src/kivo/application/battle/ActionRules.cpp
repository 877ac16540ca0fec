#include "kivo/application/battle/ActionRules.h"

#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/item/ItemRecords.h"

namespace Kivo::Application {

namespace {
constexpr u32 ActionTableEntry = 23;
constexpr u32 AbilityTableEntry = 17;
constexpr u32 CategoryTableEntry = 25;
constexpr u32 RangeThresholdEntry = 52;
constexpr u32 AreaThresholdEntry = 53;
constexpr u8 KindItem = 2;
constexpr u8 KindAction = 3;
constexpr u8 KindSkill = 4;
constexpr u8 KindItemUse = 5;
constexpr u8 CostHp = 1;
constexpr u8 CostMp = 2;
constexpr u8 FreeTrait = 10;
constexpr u8 UsedCategory = 34;

DataRow ActionRow(u32 row) {
    return g_battleDataManager.Entry(ActionTableEntry).RowOrFirst(row);
}

// 1 + the index of the first of ten thresholds at or above v; 10 when none is.
i32 ThresholdStep(u32 entry, u32 row, i32 v) {
    const DataRow t = g_battleDataManager.Entry(entry).RowOrFirst(row);
    for (u32 i = 0; i < 10; ++i)
        if (static_cast<i32>(t.U16(2 * i)) >= v) return static_cast<i32>(i) + 1;
    return 10;
}

bool HoldsTrait(const u8* traits, u8 trait) {
    if (traits == nullptr) return false;
    for (u32 i = 0; i < 4; ++i)
        if (traits[i] == trait) return true;
    return false;
}
} // namespace

bool IsProxyActionRef(const ACTION_REF& ref) {
    return (ref.kind == KindSkill && ref.id >= 779 && ref.id <= 782) ||
           (ref.kind == KindAction && ref.id >= 878 && ref.id <= 881);
}

DataRow GetActionRow(const ACTION_REF& ref) {
    return ActionRow(ref.derived);
}

DataRow GetRangeActionRow(const ACTION_REF& ref) {
    if (IsProxyActionRef(ref)) return ActionRow(GetItemTypeId(ref.parameter) & 0xFFFF);
    return ActionRow(ref.derived);
}

i32 GetActionMpCost(const ACTION_REF& ref, const u8* traits) {
    if (HoldsTrait(traits, FreeTrait) || (ref.kind != KindAction && ref.kind != KindSkill)) return 0;
    const DataRow row = GetActionRow(ref);
    return row.U8(7) == CostMp ? row.U16(8) : 0;
}

u32 CheckActionCost(const ACTION_REF& ref, const UNIT_PARAM& param, i32 hp, i32 mp) {
    if (ref.kind == KindItemUse) return 0;
    const DataRow row = GetActionRow(ref);
    if (row.U8(7) == CostHp) return hp > static_cast<i32>(row.U16(8)) ? 0 : 6;
    if (row.U8(7) == CostMp) return mp < GetActionMpCost(ref, param.traits) ? 7 : 0;
    return 0;
}

bool CheckUnitRequirement(const UNIT_PARAM& param, const DataRow& row) {
    if (row.U8(7) == CostHp) return param.pool0 >= row.U16(8);
    if (row.U8(7) == CostMp) return HoldsTrait(param.traits, FreeTrait) || param.pool1 >= row.U16(8);
    return true;
}

u32 GetActionTargetKind(const ACTION_REF& ref) {
    if (ref.kind == KindItem) return GetItemRecord(ref.id).U8(10);
    return GetActionRow(ref).U8(13);
}

i32 GetActionRange(const ACTION_REF& ref, i32 rangeValue) {
    if (ref.kind == KindItem) return GetItemRecord(ref.id).U8(9);
    const DataRow row = GetRangeActionRow(ref);
    i32 range = row.U8(16);
    if (row.U8(140) != 0) {
        const i32 step = ThresholdStep(RangeThresholdEntry, row.U8(140), rangeValue);
        if (step > range) range = step;
    }
    return range;
}

i32 GetActionAreaSize(const ACTION_REF& ref, i32 areaValue) {
    const DataRow row = GetActionRow(ref);
    if (ref.derived == 0 || row.U8(0) == 0) return 1;
    if (row.U8(124) == 0) return row.U8(0);
    return ThresholdStep(AreaThresholdEntry, row.U8(124), areaValue);
}

u32 GetActionElementMask(const ACTION_REF& ref, bool ignoreSecond) {
    u8 flags[4] = {};
    if (ref.kind == KindItem) {
        const DataRow item = GetItemRecord(ref.id);
        for (u32 i = 0; i < 4; ++i)
            flags[i] = item.U8(3 + i);
        if (ignoreSecond) flags[1] = 0;
    } else if (ref.derived != 0) {
        const DataRow row = GetActionRow(ref);
        for (u32 i = 0; i < 4; ++i)
            flags[i] = row.U8(29 + i);
    }
    u32 mask = 0;
    for (u32 i = 0; i < 4; ++i)
        if (flags[i] != 0) mask |= 1u << i;
    return mask;
}

u32 GetActionUseMode(const ACTION_REF& ref) {
    const BATTLE_DATA_MANAGER& data = g_battleDataManager;
    bool barred = false;
    bool second = false;
    u32 action = ref.derived;
    if (ref.kind == KindItemUse) {
        if (IsAbilityId(ref.id)) {
            const bool used = data.Entry(AbilityTableEntry).RowOrFirst(ref.id - 1000).U8(2) == UsedCategory;
            barred = !used;
            second = used;
        } else {
            const bool used = GetItemRecord(ref.id).U8(ItemField::category) == UsedCategory;
            action = GetItemTypeId(ref.id) & 0xFFFF;
            barred = !used && action == 0;
            second = used;
        }
        if (barred) return 0;
        if (second) return 1;
    }
    const DataRow category = data.Entry(CategoryTableEntry).RowOrFirst(ActionRow(action).U8(2));
    if (ref.kind != KindItemUse && category.U8(4) != 0) return 0;
    if (ref.kind == KindItemUse && category.U8(4) != 0 && action != 0) return 0;
    return category.U8(6) != 0 ? 1 : 17;
}

} // namespace Kivo::Application
