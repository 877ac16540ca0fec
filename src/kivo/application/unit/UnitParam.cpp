#include "kivo/application/unit/UnitParam.h"

#include <cstdint>
#include <cstring>

#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/unit/UnitAbility.h"
#include "kivo/application/unit/UnitRules.h"
#include "kivo/application/unit/UnitStats.h"

namespace Kivo::Application {

namespace {

UnitSkillRuleValue g_skillRuleA = nullptr;
UnitSkillRuleValue g_skillRuleB = nullptr;
UnitAbilityRules g_abilityRules;

constexpr u32 MovementTableWord = 35;
constexpr u8 ShieldCategory = 22;

constexpr u16 SpecialGraphicUnitA = 1;
constexpr u16 FixedGraphicUnit = 2;
constexpr u16 SpecialGraphicUnitB = 3;
constexpr u16 FixedGraphic = 634;
constexpr u32 SpecialClassRowA = 51;
constexpr u32 SpecialClassRowB = 55;
constexpr u8 ExemptClass = 54;

bool IsSpecialVariant(u8 variant) {
    return variant == 7 || variant == 9;
}

DataRow ClassRow(u32 classId) {
    return g_battleDataManager.classTable().RowOrFirst(classId);
}

// Movement kinds granted by equipment outrank the table's by this priority (kinds 0-6).
u32 MovementPriority(u8 kind) {
    static const u8 priority[7] = {0, 0, 0, 0, 3, 2, 1};
    return kind < 7 ? priority[kind] : 0;
}

bool HasAbility(const UNIT_PARAM& param, u16 ability) {
    return g_abilityRules.abilityLevel && g_abilityRules.abilityLevel(param, ability) != 0;
}

i32 Constant(u32 row) {
    return g_battleDataManager.Constant(row);
}

u16 InnateWeapon(const UNIT_PARAM& param, bool (*flagged)(ITEM_ID), u32 unitColumn, u32 classColumn) {
    const u16 first = param.equipment.itemIds[0];
    const u16 second = param.equipment.itemIds[1];
    if (flagged(first)) return 0;
    if (flagged(second) && GetItemRecord(second).U8(ItemField::category) != ShieldCategory) return 0;
    const u16 own = g_battleDataManager.UnitRow(param.unitId).U16(unitColumn);
    return own != 0 ? own : ClassRow(param.classId).U16(classColumn);
}

} // namespace

void InitUnitParam(UNIT_PARAM& param) {
    std::memset(&param, 0, sizeof(param));
    param.copyMarker = 255;
    param.rosterIndex = -1;
    param.tableColumnA = 1;
    param.tableColumnB = 1;
    param.linkMarker = 255;
}

void ResetCopyMarker(UNIT_PARAM& param) {
    param.copyMarker = 255;
}

u16 GetUnitId(const UNIT_PARAM& param) {
    return static_cast<u16>(param.unitId + ((param.flags & UnitFlagSecondBlock) ? 1000 : 0));
}

i32 GetUnitLevelLimit(const UNIT_PARAM& param) {
    if (param.flags & UnitFlagLevelCap2) return LevelCaps.second;
    const bool linked = param.linkClass != 0;
    if (param.side == 1) return linked ? LevelCaps.second : LevelCaps.first;
    return linked ? LevelCaps.first : LevelCaps.second;
}

i32 GetEffectiveLevel(const UNIT_PARAM& param) {
    i32 e = static_cast<i32>(param.level) + param.levelBonus;
    if (e < 1) e = 1;
    const i32 limit = GetUnitLevelLimit(param);
    return e > limit ? limit : e;
}

u16 CalcGraphicIdByClass(u16 unit, u8 classId, u8 variant, u8 variantRow, u8 side) {
    using namespace UnitParamColumn;
    if (unit == SpecialGraphicUnitA && IsSpecialVariant(variant)) return ClassRow(SpecialClassRowA).U16(classGraphic);
    if (unit == FixedGraphicUnit && variant != 1) return FixedGraphic;
    if (unit == SpecialGraphicUnitB && classId != ExemptClass && IsSpecialVariant(variant))
        return ClassRow(SpecialClassRowB).U16(classGraphic);
    const DataRow cls = ClassRow(classId);
    if (cls.U8(classOwnGraphic) == 1) return cls.U16(classGraphic);
    const DataRow unitRow = g_battleDataManager.UnitRow(unit);
    const DataRow variants = g_battleDataManager.Table(GraphicVariantTableWord).RowOrFirst(variantRow);
    const u32 k = variants.U8(side == 1 ? variantSide1Column : variantOtherColumn);
    const u16 own = unitRow.U16(unitGraphic);
    if (own != 0) return unitRow.U8(unitGraphicMarker) != 255 ? own : unitRow.U16(unitGraphic + 2 * k);
    const u32 at = classSideGraphics + 2 * k - (unitRow.U8(unitClassValue) == 0 ? 14 : 0);
    return cls.U16(at);
}

void CalcUnitGraphicId(UNIT_PARAM& param) {
    param.graphicId = CalcGraphicIdByClass(param.unitId, param.classId, param.graphicsVariant,
                                           static_cast<u8>(param.variantFlags & 0x1F), param.side);
}

u8 GetUnitClassValue(const UNIT_PARAM& param) {
    return g_battleDataManager.UnitRow(param.unitId).U8(UnitParamColumn::unitClassValue);
}

i16 CalcUnitEquipSum(const UNIT_PARAM& param) {
    using namespace UnitParamColumn;
    i32 sum = 0;
    for (u16 id : param.equipment.itemIds)
        sum += GetItemRecord(id).I8(itemEquipSum);
    sum += g_battleDataManager.UnitRow(param.unitId).I8(unitEquipSum);
    sum += ClassRow(param.classId).U16(classEquipSum);
    if (sum <= 0) return 0;
    return static_cast<i16>(sum > 32767 ? 32767 : sum);
}

u8 CalcUnitMovementKind(const UNIT_PARAM& param) {
    using namespace UnitParamColumn;
    u8 kind = g_battleDataManager.UnitRow(GetUnitId(param)).U8(unitMovementKind);
    if (kind == 0) kind = ClassRow(param.classId).U8(classMovementKind);
    u8 equipped = 0;
    for (u8 want : {4, 5, 6}) {
        for (u16 id : param.equipment.itemIds)
            if (GetItemRecord(id).U8(itemMovementKind) == want) equipped = want;
        if (equipped) break;
    }
    return equipped && MovementPriority(equipped) > MovementPriority(kind) ? equipped : kind;
}

u16 GetUnitTypedParamPair(const UNIT_PARAM& param, i8 kind) {
    if (param.HasStatusBit(26)) return 0x2020;
    if (param.HasStatusBit(18)) {
        const u8 v = static_cast<u8>(Constant(184));
        return static_cast<u16>(v << 8 | v);
    }
    if (kind == -1) {
        if (param.HasStatusBit(30))
            kind = 4;
        else if (param.HasStatusBit(31))
            kind = 6;
        else if (param.HasStatusBit(32))
            kind = 5;
        else
            kind = static_cast<i8>(param.movementKind == 0 ? 1 : param.movementKind);
    }
    // A kind outside the movement table has no row and reads zeros.
    const DataTable table = g_battleDataManager.Table(MovementTableWord);
    const DataRow row = kind >= 0 && kind < table.Count() ? table.Row(kind) : DataRow{};
    const u32 g = row.U8(0);
    const u32 h = row.U8(1);
    if (g == 32) return static_cast<u16>(h << 8 | 32);
    i32 b = 0;
    if (HasAbility(param, 184))
        b = Constant(186);
    else if (HasAbility(param, 183))
        b = Constant(185);
    return static_cast<u16>(((h + b) & 0xFF) << 8 | ((g + b) & 0xFF));
}

i32 CalcUnitClassBonusValue(const UNIT_PARAM& param, bool base) {
    i64 v = ClassRow(param.classId).U8(86);
    if (base) return static_cast<i32>(v);
    if (param.HasStatusBit(17)) v += Constant(187);
    bool trait43 = false;
    for (u8 t : param.traits)
        trait43 = trait43 || t == 43;
    if (trait43) {
        v += Constant(188);
        const u32 level = g_abilityRules.abilityValue ? g_abilityRules.abilityValue(param, 671) : 0;
        if (level >= 2) v += static_cast<i64>(Constant(189)) * (level - 1);
    } else if (HasAbility(param, 182)) {
        v += Constant(191);
    } else if (HasAbility(param, 181)) {
        v += Constant(190);
    }
    if (HasAbility(param, 194)) v += Constant(192);
    if (v < 0) return 0;
    return static_cast<i32>(v > INT32_MAX ? INT32_MAX : v);
}

u16 GetUnitClassValue50(const UNIT_PARAM& param) {
    return InnateWeapon(param, IsItemCategoryFlagA, 50, 74);
}
u16 GetUnitClassValue50B(const UNIT_PARAM& param) {
    return InnateWeapon(param, IsItemCategoryFlagB, 52, 76);
}

u64 LookupFourUnitIds(const UNIT_PARAM& param) {
    u64 out = 0;
    for (u32 i = 0; i < 4; ++i) {
        const u16 id = param.abilities.slots[i].id;
        if (GetUnitParamAbilityValue(param, id) != 0) out |= static_cast<u64>(id) << (16 * i);
    }
    return out;
}

void SetUnitAbilityRules(const UnitAbilityRules& rules) {
    g_abilityRules = rules;
}

void SetUnitSkillRuleValues(UnitSkillRuleValue a, UnitSkillRuleValue b) {
    g_skillRuleA = a;
    g_skillRuleB = b;
}

void RecalcUnitParam(UNIT_PARAM& param) {
    using namespace UnitParamColumn;
    param.movementKind = CalcUnitMovementKind(param);

    DataRow items[7];
    i32 sum27 = 0;
    i32 sum28 = 0;
    for (u32 s = 0; s < 7; ++s) {
        items[s] = GetItemRecord(param.equipment.itemIds[s]);
        sum27 += items[s].I8(itemSum27);
        sum28 += items[s].I8(itemSum28);
    }
    for (u32 i = 0; i < 4; ++i) {
        UNIT_ABILITY_SLOT& slot = param.abilities.slots[i];
        if (slot.id == 0) continue;
        u32 bonus = 0;
        for (const DataRow& item : items)
            if (item.U16(itemSkillBonusId) == slot.id) bonus += item.U8(itemSkillBonus);
        slot.b = static_cast<u8>(bonus);
    }
    GetEquipSetBonusId(param.abilities.head, param.equipment.itemIds);

    const i32 e = GetEffectiveLevel(param);
    StatGrowth growth;
    StatGrowth::Init(growth, param);
    const bool scaled = (param.status.bytes[2] >> 5) & 1;
    const i32 ruleA = g_skillRuleA ? static_cast<i32>(g_skillRuleA(&param)) : 0;
    const i32 ruleB = g_skillRuleB ? static_cast<i32>(g_skillRuleB(&param)) : 0;
    UNIT_STAT_BLOCK derived;
    ComputeUnitStats(&derived, &growth, scaled, ruleA, ruleB, sum27, sum28, param.classId, param.growthLevel,
                     static_cast<u16>(e));
    std::memcpy(param.derived, derived.stats, sizeof(param.derived));

    if (static_cast<i16>(param.pool0) > static_cast<i32>(param.derived[0])) param.pool0 = param.derived[0];
    if (static_cast<i16>(param.pool1) > static_cast<i32>(param.derived[1])) param.pool1 = param.derived[1];
}

} // namespace Kivo::Application
