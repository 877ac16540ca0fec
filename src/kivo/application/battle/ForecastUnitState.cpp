#include "kivo/application/battle/ForecastUnitState.h"

#include <algorithm>
#include <cstring>

#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/UnitState.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"

namespace Kivo::Application {

namespace {

constexpr u32 StatusTableEntry = 27;
constexpr u32 TraitTableEntry = 14;
constexpr u32 StepTableEntry = 20;
constexpr u32 StageSummonByte = 216;
constexpr u32 AnchoringByte = 124;
constexpr u32 TraitCategoryByte = 41;
constexpr u32 TraitBaseTurns = 42;
constexpr u32 TraitTurnsPerLevel = 43;
constexpr u32 PercentBonusByte = 37;
constexpr int NoPercentStatus = 21;

// The element relation: row the attacker's element, column the defender's.
constexpr u8 ElementRelation[10][10] = {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0, 2, 0, 0, 0},
                                        {0, 2, 0, 1, 0, 0, 0, 0, 0, 0}, {0, 0, 2, 0, 1, 0, 0, 0, 0, 0},
                                        {0, 0, 0, 2, 0, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 2, 0, 1, 0, 0, 0},
                                        {0, 1, 0, 0, 0, 2, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0},
                                        {0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};

constexpr u8 SureHitTraits[] = {1, 2, 4, 5, 13, 24, 27, 28, 44, 51};
constexpr u8 NegateBreakingTraits[] = {2, 5, 44};

DataRow TraitRow(u8 id) {
    return g_battleDataManager.Entry(TraitTableEntry).RowOrFirst(id);
}

} // namespace

void ClearForecastUnitState(ForecastUnitState& state) {
    state = ForecastUnitState{};
}

void ClearForecastUnitStates(ForecastUnitStates& block) {
    const u8 spare[2] = {block.spare[0], block.spare[1]};
    block = ForecastUnitStates{};
    block.spare[0] = spare[0];
    block.spare[1] = spare[1];
}

i32 GetUnitFate(const UNIT& unit) {
    return unit.param.pool0 != 0 ? 0 : static_cast<i32>(GetDefeatState(unit));
}

void FillForecastUnitState(ForecastUnitState& state, const UNIT& unit) {
    ClearForecastUnitState(state);
    if (unit.inUse == 0) return;
    state.hp = static_cast<i16>(unit.param.pool0);
    state.mp = static_cast<i16>(unit.param.pool1);
    state.percentParam = unit.param.stat10;
    state.fate = GetUnitFate(unit);
    state.statuses = unit.param.status;
    std::memcpy(state.traits, unit.param.traits, 4);
    std::memcpy(state.traitTurns, unit.param.traitValues, 4);
    state.x = static_cast<i16>(unit.cell.x);
    state.y = static_cast<i16>(unit.cell.y);
}

void BuildForecastUnitStates(ForecastUnitStates& block, const UNIT* units, u32* random, const u8* stageRecord) {
    block.summonCount = 0;
    block.chainTurns = 0;
    std::memset(block.selfDone, 0, sizeof block.selfDone);
    block.spare2 = 0;
    i32 limit = stageRecord != nullptr ? static_cast<i8>(stageRecord[StageSummonByte]) : 0;
    if (stageRecord != nullptr && random != nullptr) {
        BattleRandom(random);
        limit += static_cast<i32>((*random >> 16) & 1);
    }
    block.summonLimit = static_cast<i8>(limit);
    for (int i = 0; i < ForecastUnitCount; ++i) {
        if (units != nullptr)
            FillForecastUnitState(block.units[i], units[i]);
        else
            ClearForecastUnitState(block.units[i]);
    }
}

void SetForecastFate(ForecastUnitState& state, i32 kind) {
    state.fate = kind;
    if (kind == 1) SetUnitStatus(state.statuses, 0, 3, nullptr);
    if (kind == 5) SetUnitStatus(state.statuses, 2, 3, nullptr);
}

void ClearForecastFate(ForecastUnitState& state) {
    state.fate = 0;
    if (IsStatusBitSet(state.statuses, 0))
        ClearUnitStatus(state.statuses, 0, nullptr);
    else if (IsStatusBitSet(state.statuses, 2))
        ClearUnitStatus(state.statuses, 2, nullptr);
}

u64 GetFateFlags(i32 kind) {
    if (kind < 0 || kind >= static_cast<i32>(UnitStateCount)) kind = 0;
    const UnitStateFlags& f = GetUnitStateFlags(static_cast<u32>(kind));
    const u8 bytes[6] = {f.entryEffect, f.leavesField, f.mayDrop, f.lostForGood, f.outOfPlay, f.reportsItems};
    u64 v = 0;
    for (int i = 0; i < 6; ++i)
        v |= static_cast<u64>(bytes[i]) << (8 * i);
    return v;
}

bool IsFateOutOfPlay(i32 kind) {
    return ((GetFateFlags(kind) >> 32) & 0xFF) != 0;
}

i32 CalcEquipPercentParam(const UNIT_PARAM& param) {
    if (param.HasStatusBit(NoPercentStatus)) return 0;
    i32 sum = param.stat10;
    for (u16 id : param.equipment.itemIds)
        // Ability ids have no item record here: they read item row 0.
        if (id != 0) sum += GetItemRecord(IsAbilityId(id) ? 0 : id).I8(PercentBonusByte);
    return std::clamp(sum, 0, 100);
}

bool HasAnchoringStatus(const UNIT_STATUS_RECORD& statuses) {
    const DataTable table = g_battleDataManager.Entry(StatusTableEntry);
    for (int s = 0; s < StatusCount; ++s)
        if (IsStatusBitSet(statuses, s) && table.RowOrFirst(s).U8(AnchoringByte) != 0) return true;
    return false;
}

bool IsUnitUnsuppressed(const UNIT& unit) {
    return !IsUnitSimulated(unit);
}

bool HasSureHitTrait(const u8* traits, const ACTION_REF& action) {
    for (u8 t : SureHitTraits)
        if (HasTraitAndAllowed(traits, t, action)) return true;
    return false;
}

bool CanTargetNegate(const UNIT* attacker, const ACTION_REF& action) {
    if (attacker == nullptr) return true;
    for (u8 t : NegateBreakingTraits)
        if (HasTraitAndAllowed(attacker->param.traits, t, action)) return false;
    return true;
}

i32 GetGradeChance(const UNIT_PARAM& param) {
    const u32 grade = (param.flags >> 3) & 3;
    return grade == 0 ? 0 : g_battleDataManager.Constant(171 + grade);
}

bool EquipmentKindTest(const UNIT& unit, int type) {
    const u16 ids[2] = {GetEquipmentIdBySlotKind(unit.param, 0), GetEquipmentIdBySlotKind(unit.param, 7)};
    for (int i = 0; i < 2; ++i) {
        const u16 id = ids[i];
        if (i == 1 && id == 0) continue; // an empty second hand is no item
        const u8 category = GetItemRecord(id).U8(2);
        switch (type) {
        case 0:
            if (IsItemCategoryFlagA(id)) return true;
            break;
        case 2:
            if (IsItemCategoryFlagB(id) && category != 20) return true;
            break;
        case 3:
            if (category != 20) return true;
            break;
        default:
            return false;
        }
    }
    return false;
}

void AddTrait(u8* traits, u8* turns, u8 id, i32 level) {
    if (id != 0 && std::find(traits, traits + 4, id) != traits + 4) return;
    for (int i = 0; i < 4; ++i) {
        if (traits[i] != 0) continue;
        const DataRow row = TraitRow(id);
        i32 n = row.U8(TraitBaseTurns);
        if (level > 1) n += row.U8(TraitTurnsPerLevel) * (level - 1);
        traits[i] = id;
        turns[i] = static_cast<u8>(n);
        return;
    }
}

void RemoveTraitById(u8* traits, u8* turns, u8 id) {
    for (int i = 0; i < 4; ++i)
        if (traits[i] == id) traits[i] = turns[i] = 0;
}

void RemoveCategory5Traits(u8* traits, u8* turns) {
    for (int i = 0; i < 4; ++i)
        if (traits[i] != 0 && TraitRow(traits[i]).U8(TraitCategoryByte) == 5) traits[i] = turns[i] = 0;
}

void ConsumeTraitTurn(u8* traits, u8* turns, u8 id) {
    if (id == 0) return;
    for (int i = 0; i < 4; ++i) {
        if (traits[i] != id || turns[i] == 0) continue;
        if (--turns[i] == 0) traits[i] = 0;
    }
}

u8 GetElementRelation(u32 attacker, u32 defender) {
    return attacker < 10 && defender < 10 ? ElementRelation[attacker][defender] : 0;
}

u16 GetStatusResistAbility(u32 status) {
    switch (status) {
    case 4:
        return 44;
    case 5:
        return 45;
    case 9:
        return 43;
    case 10:
        return 47;
    case 11:
        return 42;
    case 14:
        return 51;
    case 15:
        return 46;
    case 18:
        return 52;
    case 21:
        return 55;
    case 22:
        return 53;
    case 24:
        return 48;
    default:
        return 0;
    }
}

void MakeBitMask8(u8& destination, u32 n) {
    if (n < 8) destination = static_cast<u8>(1u << n);
}

namespace {
ItemCurve BuildCurve(const DataRow& item, i32 n, const u8* map, u32 valueByte, i64 baseRow, i64 growthRow) {
    const BATTLE_DATA_MANAGER& data = g_battleDataManager;
    ItemCurve c;
    c.level = n;
    const u8 category = item.U8(142);
    const u32 set = category < ItemCurveCategories ? map[category] : 0;
    c.factor = set >= 1 ? data.ItemCurves().Value(set, n) : 0.0f;
    c.maxLevel = item.U8(96);
    c.top = static_cast<f32>((c.maxLevel - 1) * data.Constant(growthRow) / 100 + data.Constant(baseRow));
    c.base = item.U8(valueByte);
    return c;
}
} // namespace

ItemCurve BuildItemCurveA(const DataRow& item, i32 n) {
    const BATTLE_DATA_MANAGER& data = g_battleDataManager;
    ItemCurve c = BuildCurve(item, n, data.ItemCurves().attackMap, 25, 267, 268);
    c.at = static_cast<f32>((n - 1) * data.Constant(268) / 100 + data.Constant(267));
    c.slope = data.Constant(271);
    c.offset = data.Constant(272);
    return c;
}

ItemCurve BuildItemCurveB(const DataRow& item, i32 n) {
    const BATTLE_DATA_MANAGER& data = g_battleDataManager;
    ItemCurve c = BuildCurve(item, n, data.ItemCurves().defenceMap, 26, 269, 270);
    const u8 category = item.U8(142);
    c.at = ItemStepValue(n, category < ItemCurveCategories ? data.ItemCurves().defenceMap[category] : 0);
    c.slope = data.Constant(273);
    c.offset = data.Constant(274);
    return c;
}

f32 ItemStepValue(i32 n, i32 s) {
    if (n == 0) return 0.0f;
    const DataTable steps = g_battleDataManager.Entry(StepTableEntry);
    const DataRow keys = steps.RowOrFirst(0);
    for (u32 c = 0; c < 8; ++c)
        if (keys.I32(4 * c) / 100 == s) return static_cast<f32>(steps.RowOrFirst(n).I32(4 * c)) / 100.0f;
    return 0.0f;
}

f32 EvalItemCurve(ItemCurve& c) {
    c.ratio = c.top != 0.0f ? static_cast<f32>(c.base) / c.top : 0.0f;
    c.f = std::max(c.factor, c.ratio);
    c.k = static_cast<f32>(c.slope) / 1000000.0f * static_cast<f32>(c.maxLevel - c.level) +
          static_cast<f32>(c.offset) / 1000000.0f;
    c.value = c.k * static_cast<f32>(c.base) + c.f * c.at;
    return c.value;
}

} // namespace Kivo::Application
