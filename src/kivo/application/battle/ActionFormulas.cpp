#include "kivo/application/battle/ActionFormulas.h"

#include <algorithm>
#include <cstdlib>

#include "kivo/application/battle/ActionRules.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/ForecastUnitState.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/battle/UnitTerrain.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/unit/UnitAbility.h"
#include "kivo/application/unit/UnitRules.h"
#include "kivo/application/unit/UnitStats.h"

namespace Kivo::Application {

namespace {

constexpr u32 SkillTableEntry = 13;
constexpr u32 ItemCategoryEntry = 18;
constexpr u32 ClassTableEntry = 21;
constexpr u32 StatusTableEntry = 27;
constexpr u32 ShieldCategory = 22;
constexpr u32 ElementTableSize = 10;
constexpr u32 EquipmentCount = 7;

// ElementAffinity[unit element][action element].
constexpr u8 ElementAffinity[10][10] = {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 2, 0, 0, 0},
                                        {0, 2, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 2, 1, 0, 0, 0, 0, 0, 0},
                                        {0, 0, 0, 2, 1, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 2, 1, 0, 0, 0, 0},
                                        {0, 0, 0, 0, 0, 2, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 1, 2, 0},
                                        {0, 0, 0, 0, 0, 0, 0, 2, 1, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};

constexpr u8 RelativeDirection[4][9] = {
    {3, 3, 0, 2, 0, 0, 1, 1, 0}, {1, 2, 3, 1, 0, 3, 0, 0, 0}, {0, 1, 1, 0, 0, 2, 0, 3, 3}, {0, 0, 0, 3, 0, 1, 3, 2, 1}};

i32 C(i64 row) {
    return g_battleDataManager.Constant(row);
}

i32 Stat(const UNIT& unit, int k) {
    return static_cast<u16>(GetUnitStat(unit.param, k));
}

u32 UnitElement(const UNIT& unit) {
    return GetUnitElement(unit);
}

bool InEffect(const UNIT& unit, i32 status) {
    return status >= 0 && status < StatusCount && unit.HasStatus(status);
}

// The id of an id-row column (stored x 100).
i32 IdAt(const WeightRow& ids, u32 column) {
    return ids[column] / 100;
}

// E1..E7: the first item, the second hand when it is a shield (else item 0), equipment 2-6.
void EquipmentList(const UNIT_PARAM& p, u16 first, DataRow out[EquipmentCount]) {
    out[0] = GetItemRecord(first);
    const DataRow second = GetItemRecord(p.equipment.itemIds[1]);
    out[1] = second.U8(2) == ShieldCategory ? second : GetItemRecord(0);
    for (u32 i = 2; i < EquipmentCount; ++i)
        out[i] = GetItemRecord(p.equipment.itemIds[i]);
}

// Sum over E1..E7 of the signed byte `at` times w[base + 1 + i].
i32 ItemTerms(const DataRow e[EquipmentCount], u32 at, const WeightRow& w, u32 base) {
    i32 sum = 0;
    for (u32 i = 0; i < EquipmentCount; ++i)
        sum += e[i].I8(at) * w[base + 1 + i];
    return sum;
}

// A percentage of a 16-bit stat by a 16-bit power: the product needs 64 bits.
i32 PercentOf(i32 percent, i32 value) {
    return static_cast<i32>(static_cast<i64>(percent) * value / 100);
}

i32 Spread(u32* random, i32 n) {
    if (random == nullptr) return 0;
    return static_cast<i32>(BattleRandom(random) % static_cast<u32>(n)) - n / 2;
}

// A centred spread of 100 x m either side, taken as a signed 16-bit value.
i32 WideSpread(u32* random, i32 m) {
    if (random == nullptr) return 0;
    const i64 range = 200 * static_cast<i64>(m) + 1;
    if (range <= 0) return 0;
    const i64 v = static_cast<i64>(BattleRandom(random)) % range - 100 * static_cast<i64>(m);
    return static_cast<i16>(v);
}

// The level of the ability in a set slot: 1, or for a levelled ability the slot's levels held
// to constant 24.
i32 SlotLevel(const UNIT_ABILITY_SLOT& slot) {
    const DataRow row = g_battleDataManager.Entry(SkillTableEntry).RowOrFirst(slot.id);
    if (row.U8(7) == 0) return 1;
    return std::min<i32>(C(24), slot.a + slot.b);
}

// For each usable set ability, the first of `columns` whose id matches it gives level x w.
i32 AbilityTerms(const UNIT& unit, const WeightRow& w, const WeightRow& ids, u32 first, u32 last) {
    if (IsUnitSimulated(unit)) return 0;
    const UnitAbilityContext context{unit.param.classId, unit.param.growthLevel, unit.param.unitId};
    i32 sum = 0;
    for (u32 i = 0; i < 4; ++i) {
        const UNIT_ABILITY_SLOT& slot = unit.param.abilities.slots[i];
        if (slot.id == 0 || !CheckUnitCanUseAbility(slot.id, context)) continue;
        for (u32 c = first; c <= last; ++c) {
            if (IdAt(ids, c) != slot.id) continue;
            sum += SlotLevel(slot) * w[c];
            break;
        }
    }
    return sum;
}

i32 AbilityLevel(const UNIT& unit, i32 ability) {
    if (ability <= 0 || ability > 0xFFFF || IsUnitSimulated(unit)) return 0;
    return GetUnitAbilityLevel(unit.param, static_cast<u16>(ability));
}

i32 ElementTableTerm(const EffectParams& params, u32 e) {
    const u32 index = e & 0xFF;
    if (params.elementTable == nullptr || index == 0 || index > ElementTableSize) return 0;
    return params.elementTable[index - 1];
}

u32 Mp(const UNIT* u) {
    return u != nullptr ? u->param.pool1 : 0;
}

i32 MpCost(const UNIT* actor, const EffectParams& params) {
    return GetActionMpCost(params.action, actor != nullptr ? actor->param.traits : nullptr);
}

} // namespace

u32 GetUnitElement(const UNIT& unit) {
    return unit.param.movementKind;
}

u8 GetElementAffinity(u32 unitElement, u32 actionElement) {
    return unitElement < 10 && actionElement < 10 ? ElementAffinity[unitElement][actionElement] : 0;
}

u8 GetElementAdvantage(u32 first, u32 second) {
    return GetElementRelation(first, second);
}

i32 GetRelativeDirection(i32 ax, i32 ay, i32 bx, i32 by, u32 f) {
    const i32 dx = bx - ax;
    const i32 dy = by - ay;
    if (dx == 0 && dy == 0) return 0;
    auto sign = [](i32 v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); };
    i32 sx = 0;
    i32 sy = 0;
    if (std::abs(dx) == std::abs(dy)) {
        sx = sign(dx);
        sy = sign(dy);
    } else if (std::abs(dx) > std::abs(dy)) {
        sx = sign(dx);
    } else {
        sy = sign(dy);
    }
    return RelativeDirection[f & 3][sx + 3 * sy + 4];
}

void GetTerrainPair(const UNIT& unit, u32 cell, i32& t1, i32& t2) {
    const DataRow terrain = GetTerrainRow(GetUnitTerrainAt(unit, PackedCell::FromPacked(cell)));
    const u32 group = g_battleDataManager.Entry(ClassTableEntry).RowOrFirst(unit.param.classId).U8(84);
    const u32 at = 21 + 2 * group;
    t1 = std::max<i32>(0, terrain.I8(at));
    t2 = std::max<i32>(0, terrain.I8(at + 1));
}

WeightRow GetWeightRow(u32 table, u32 row) {
    return WeightRow{g_battleDataManager.Entry(table).RowOrFirst(row)};
}

// ---- value formulas ----

i32 CalcEffectValue(const ActionResult& result, const UNIT* actor, const UNIT* target, const ActionEffectSlot& slot,
                    const EffectParams& params, u32* random) {
    const i32 V = params.power;
    const UNIT* X = slot.self != 0 ? actor : target;
    auto clamp0 = [](i32 v) { return v < 0 ? 0 : v; };
    auto D = [&]() {
        const i32 a = actor != nullptr ? Stat(*actor, 5) / 2 + Stat(*actor, 6) : 0;
        const i32 t = target != nullptr ? Stat(*target, 7) + Stat(*target, 6) / 2 : 0;
        return a - t;
    };
    auto maxHp = [](const UNIT* u) { return u != nullptr ? static_cast<i32>(u->param.derived[0]) : 0; };
    auto hp = [](const UNIT* u) { return u != nullptr ? static_cast<i32>(u->param.pool0) : 0; };
    auto maxMp = [](const UNIT* u) { return u != nullptr ? static_cast<i32>(u->param.derived[1]) : 0; };
    switch (slot.valueFormula) {
    case 0:
        return result.entries[0].appliedValue;
    case 3:
        switch (slot.kind) {
        case 1:
            return CalcHpDamageValue(actor, target, slot.weightRow, params, random);
        case 2:
            return CalcHealValue(actor, target, slot.weightRow, params, random);
        case 4:
            return CalcMpLossValue(actor, target, slot.weightRow, params, random);
        default:
            return 0;
        }
    case 4:
    case 12:
    case 19:
        return V;
    case 5: {
        const i32 v = V * std::clamp(D() + 100, 100, 150) / 100;
        return clamp0(v + Spread(random, 3));
    }
    case 6:
        return clamp0(V + Spread(random, 3));
    case 7: {
        const i32 v = V * std::clamp(D() + 100, 1, 150) / 10;
        return clamp0(v + Spread(random, 11));
    }
    case 8:
        return clamp0(V * 10 + Spread(random, 11));
    case 9:
    case 14:
        return PercentOf(V, maxHp(X));
    case 10:
        return PercentOf(V, hp(X));
    case 13:
    case 20:
        return V * 10;
    case 16:
        if (slot.self != 0) return std::min(maxHp(actor) - hp(actor), hp(actor));
        return std::min(maxHp(target) - hp(target), hp(actor));
    case 17: {
        if (slot.self != 0) {
            const i32 a = PercentOf(V, maxMp(actor)) + Spread(random, 11);
            if (a < 0) return 0;
            return std::min(a, std::max(static_cast<i32>(Mp(actor)) - MpCost(actor, params), 0));
        }
        const i32 a = PercentOf(V, maxMp(target)) + Spread(random, 11);
        if (a < 0) return 0;
        return std::min(a, static_cast<i32>(Mp(target)));
    }
    case 18: {
        if (slot.self == 0) return 0;
        const i32 r = static_cast<i32>(Mp(actor)) - MpCost(actor, params);
        if (static_cast<i64>(r) * V < -99) return 0;
        return std::min(PercentOf(V, r), std::max(r, 0));
    }
    case 21:
        return PercentOf(V, maxMp(X));
    case 22:
        return V + Spread(random, 11);
    case 23:
        return MpCost(actor, params) + result.entries[0].appliedValue;
    case 25:
        return clamp0(V + Spread(random, 11));
    case 26:
        return V + Spread(random, 5);
    default:
        return 0;
    }
}

// ---- healing ----

i32 SumHealPower(const UNIT& unit, const WeightRow& w) {
    DataRow e[EquipmentCount];
    EquipmentList(unit.param, unit.param.equipment.itemIds[0], e);
    return w[0] * Stat(unit, 1) + ItemTerms(e, 30, w, 0) + w[8] * Stat(unit, 6) + ItemTerms(e, 35, w, 8) +
           w[16] * Stat(unit, 7) + ItemTerms(e, 36, w, 16);
}

i32 SumHealStatusBonus(const UNIT& unit, const WeightRow& w) {
    const WeightRow ids = GetWeightRow(WeightTable::heal, 0);
    return (InEffect(unit, IdAt(ids, 43)) ? w[43] : 0) + (InEffect(unit, IdAt(ids, 44)) ? w[44] : 0);
}

i32 SumHealBonus(const UNIT& unit, const WeightRow& w, u16 itemId, i64 elementWord, const EffectParams& params) {
    const WeightRow ids = GetWeightRow(WeightTable::heal, 0);
    const i32 e = static_cast<i32>(elementWord & 0xFFFFFFFF);
    const i32 m = static_cast<i32>(elementWord >> 32);
    i32 sum = AbilityTerms(unit, w, ids, 45, 49);
    if (e >= 1) {
        const u32 j = static_cast<u32>(e - 1);
        const DataRow item = GetItemRecord(itemId);
        if (e == item.U8(57)) sum += w[66 + j] * m;
        DataRow r[EquipmentCount];
        EquipmentList(unit.param, 0, r);
        static constexpr u32 Bases[6] = {74, 82, 90, 98, 106, 114};
        for (u32 k = 0; k < 6; ++k)
            sum += r[k + 1].I8(59 + j) * w[Bases[k] + j];
        sum += w[122 + j] * ElementTableTerm(params, static_cast<u32>(e));
        sum +=
            (InEffect(unit, IdAt(ids, 50 + j)) ? w[50 + j] : 0) + (InEffect(unit, IdAt(ids, 58 + j)) ? w[58 + j] : 0);
    }
    const UNIT_RING& ring = unit.param.ring;
    i32 ones = 0;
    for (u32 i = ring.head % 5; i != ring.tail % 5; i = (i + 1) % 5)
        if (ring.entries[i] == 1) ++ones;
    return sum + ones * w[130];
}

i32 CalcHealValue(const UNIT* actor, const UNIT* target, u32 a, const EffectParams& params, u32* random) {
    const WeightRow wa = GetWeightRow(WeightTable::heal, a);
    const WeightRow wt = GetWeightRow(WeightTable::heal, a + 1);
    const i64 elementWord = static_cast<u32>(params.damageElement) | (static_cast<i64>(params.elementMultiplier) << 32);
    i32 pa = 0;
    i32 ba = 0;
    u8 f = 0;
    if (actor != nullptr) {
        pa = SumHealPower(*actor, wa);
        ba = SumHealBonus(*actor, wa, params.sourceItem, elementWord, params);
        f = GetElementAffinity(UnitElement(*actor), static_cast<u32>(params.damageElement));
    }
    const i32 g = f == 1 ? wa[131] : (f == 2 ? wa[133] : wa[132]);
    const i32 t1 = pa * g / 100;
    i32 pt = 0;
    i32 bt = 0;
    if (target != nullptr) {
        const DataRow item = GetItemRecord(params.sourceItem);
        pt = SumHealPower(*target, wt);
        const i64 word = static_cast<u32>(params.damageElement) | (static_cast<i64>(item.U8(58)) << 32);
        bt = SumHealBonus(*target, wt, params.sourceItem, word, params);
    }
    const i32 cap = C(87) * 100;
    const i32 d = std::clamp(ba - bt, -std::abs(cap), std::abs(cap));
    const i32 s = WideSpread(random, C(89));
    const i64 base =
        s + static_cast<i64>(d + 10000) * (std::max(t1 - pt, 0) / 10) / 10000 + static_cast<i64>(params.power) * 100;
    const i32 k = (actor != nullptr ? SumHealStatusBonus(*actor, wa) : 0) -
                  (target != nullptr ? SumHealStatusBonus(*target, wt) : 0) + 100;
    return static_cast<i32>(std::min<i64>(base * k / 100, 999900) / 100);
}

// ---- hit chance ----

i32 SumHitPower(const UNIT& unit, u32 cell, u32 row, u16 firstItem) {
    const WeightRow w = GetWeightRow(WeightTable::hit, row);
    DataRow e[EquipmentCount];
    EquipmentList(unit.param, firstItem, e);
    i32 t1 = 0;
    i32 t2 = 0;
    GetTerrainPair(unit, cell, t1, t2);
    return w[0] * Stat(unit, 2) + ItemTerms(e, 31, w, 0) + w[8] * Stat(unit, 3) + ItemTerms(e, 32, w, 8) +
           w[16] * Stat(unit, 5) + ItemTerms(e, 34, w, 16) + w[24] * Stat(unit, 6) + ItemTerms(e, 35, w, 24) +
           w[32] * Stat(unit, 4) + ItemTerms(e, 33, w, 32) + w[40] * t1 + w[41] * t2;
}

i32 SumHitBonus(const UNIT& unit, u32 row, u32 element, u16 status, i32 index) {
    const WeightRow w = GetWeightRow(WeightTable::hit, row);
    const WeightRow ids = GetWeightRow(WeightTable::hit, 0);
    i32 sum = 0;
    for (u32 c = 42; c <= 46; ++c)
        if (InEffect(unit, IdAt(ids, c))) sum += w[c];
    if (element >= 1 && element <= 20)
        sum += w[47 + element] + AbilityLevel(unit, IdAt(ids, 69 + element)) * w[69 + element];
    if (status != 0) {
        const u16 resist = GetStatusResistAbility(status);
        const i32 level = AbilityLevel(unit, resist);
        if (resist != 0 && level > 0) {
            for (u32 c = 91; c <= 104; ++c) {
                if (IdAt(ids, c) != resist) continue;
                sum += level * w[c];
                break;
            }
        }
    }
    if (index >= 1) sum += w[106 + static_cast<u32>(index) - 1];
    return sum;
}

i32 CalcHitChance(const UNIT* actor, u32 actorCell, const UNIT* target, u32 b, const EffectParams& params,
                  u32* random) {
    const WeightRow ha = GetWeightRow(WeightTable::hit, b);
    const WeightRow ht = GetWeightRow(WeightTable::hit, b + 1);
    const WeightRow ids = GetWeightRow(WeightTable::hit, 0);
    i32 f = 0, g = 0, l = 0, h = 0;
    if (actor != nullptr) {
        f = SumHitPower(*actor, actorCell, b, params.sourceItem);
        g = SumHitBonus(*actor, b, params.element, params.statusId, params.hitBonusIndex);
    }
    if (target != nullptr) {
        l = SumHitPower(*target, target->cell.Packed(), b + 1, target->param.equipment.itemIds[0]);
        h = SumHitBonus(*target, b + 1, params.element, params.statusId, params.hitBonusIndex);
    }
    i32 r = 0;
    if (target != nullptr && params.frontalHit != 1) {
        const PackedCell ac = PackedCell::FromPacked(actorCell);
        r = GetRelativeDirection(target->cell.SignedX(), target->cell.SignedY(), ac.SignedX(), ac.SignedY(),
                                 target->facing);
    }
    i32 base = 0;
    if (actor != nullptr && !IsUnitSimulated(*actor) && HasTraitAndAllowed(actor->param.traits, 46, params.action))
        base = ha[115];
    else if (r == 0)
        base = ha[113];
    else if (r == 1 || r == 3)
        base = ha[114];
    else if (r == 2)
        base = ha[115];
    i32 P = base + std::clamp(f + g - h - l, 0, 10000);
    if (P >= 1 && P <= 9999) {
        P += WideSpread(random, C(93));
        if (params.preview == 0 && actor != nullptr && actor->param.side == 1) P += C(279) * 100;
        P = std::clamp(P, 0, std::max(0, C(94) * 100));
    }
    i32 ya = 0;
    i32 yt = 0;
    for (u32 k = 116; k <= 125; ++k) {
        if (actor != nullptr && InEffect(*actor, ids[k])) ya += ha[k];
        if (target != nullptr && InEffect(*target, ids[k])) yt += ht[k];
    }
    return std::clamp(ya + std::clamp(P / 100, 0, 100) - yt, 0, 100);
}

// ---- guard and miss ----

bool CheckEffectNegated(const ACTION_REF& action, const UNIT* actor, const UNIT& target, u32* random) {
    (void)actor;
    if (action.kind != 2) return false;
    const DataTable statuses = g_battleDataManager.Entry(StatusTableEntry);
    for (int s = 0; s < StatusCount; ++s)
        if (target.param.HasStatusBit(static_cast<u32>(s)) && statuses.RowOrFirst(s).U8(17) != 0) return false;
    if (!IsItemCategoryFlagA(target.param.equipment.itemIds[1]) &&
        !IsItemCategoryFlagA(target.param.equipment.itemIds[0]))
        return false;
    // The per-turn guard flag of the target's reactions is set by the reaction code; it has
    // none yet, so the guard always goes through the level test below.
    const DataRow category = g_battleDataManager.Entry(ItemCategoryEntry).RowOrFirst(GetItemRecord(action.id).U8(2));
    if (category.U8(4) == 0 && category.U8(5) == 0) return false;
    i32 g = 0;
    if (!IsUnitSimulated(target)) {
        static constexpr u16 Abilities[4] = {426, 425, 424, 423};
        for (u32 i = 0; i < 4; ++i) {
            if (UnitHasAbility(target.param, Abilities[i])) {
                g = C(160 - i);
                break;
            }
        }
    }
    if (g == 0) return false;
    const i32 chance =
        std::clamp(static_cast<i16>(CalcEquipPercentParam(target.param) / 10) + static_cast<i8>(g), 0, 100);
    if (random != nullptr) return static_cast<i32>(BattleRandom(random) % 100) < chance;
    return chance > 50;
}

void MarkEndingEntry(ActionResult& result, ActionEffectEntry& entry, u32 valueFormula, u32 kind) {
    if (kind == 4 || kind == 5) return;
    if (valueFormula == 19) {
        result.trailerFlags |= 2;
        return;
    }
    if (valueFormula == 27) return;
    if (valueFormula == 0 || valueFormula == 17 || valueFormula == 18) {
        const i32 count = std::min<i32>(result.entryCount, ActionEntryLimit);
        if (count < 1) {
            entry.targetOutcome.noteFlag = 1;
            return;
        }
        for (i32 i = 0; i < count; ++i) {
            const UnitOutcome& o = result.entries[i].targetOutcome;
            if (o.noteFlag != 0 || o.effectKind != 0) return;
        }
        result.entries[count - 1].targetOutcome.noteFlag = 1;
        return;
    }
    entry.targetOutcome.noteFlag = 1;
}

// ---- damage and magic-loss sums ----

i32 SumKind1Base(const UNIT& unit, const WeightRow& w, u16 itemId, i32 b, i32 limit) {
    DataRow e[EquipmentCount];
    EquipmentList(unit.param, itemId, e);
    const DataRow cls = g_battleDataManager.Entry(ClassTableEntry).RowOrFirst(unit.param.classId);
    const i32 L = GetEffectiveLevel(unit.param);
    const i32 J = std::clamp(std::min((L - 1) * cls.U16(68) / 10 + cls.U16(66), 999), 0, 999);
    const i32 K = std::clamp(std::min((L - 1) * cls.U16(72) / 10 + cls.U16(70), 999), 0, 999);
    auto term = [&](const DataRow& item, u32 at) -> i32 {
        const i32 v = item.U8(at);
        if (limit == 0 || v == 0 || item.U8(96) <= limit) return v;
        ItemCurve c = at == 25 ? BuildItemCurveA(item, limit) : BuildItemCurveB(item, limit);
        const f32 scaled = EvalItemCurve(c);
        return scaled < static_cast<f32>(v) ? static_cast<i32>(scaled) : v;
    };
    i32 defence = K;
    for (u32 i = 0; i < EquipmentCount; ++i)
        defence += term(e[i], 26);
    return w[0] * (J + term(e[0], 25) + term(e[6], 25)) + w[1] * defence + b * w[5];
}

i32 SumKind1Stats(const UNIT& unit, const WeightRow& w, const WeightRow& ids, u16 itemId, i32 e) {
    DataRow items[EquipmentCount];
    items[0] = GetItemRecord(itemId);
    for (u32 k = 1; k < EquipmentCount; ++k)
        items[k] = GetItemRecord(unit.param.equipment.itemIds[k]);
    auto bonus = [&](u32 stat) {
        i32 s = 0;
        for (const DataRow& item : items)
            s += item.I8(29 + stat);
        return s;
    };
    i32 sum = w[6] * (Stat(unit, 0) + bonus(0)) + w[7] * (Stat(unit, 1) + bonus(1)) +
              w[8] * (Stat(unit, 2) + bonus(2)) + w[9] * (Stat(unit, 5) + bonus(5)) +
              w[10] * (Stat(unit, 6) + bonus(6)) + w[11] * (Stat(unit, 7) + bonus(7));
    if (e >= 1 && e <= 20) sum += AbilityLevel(unit, IdAt(ids, 12 + static_cast<u32>(e))) * w[12 + static_cast<u32>(e)];
    if (InEffect(unit, 11)) sum += w[34];
    const i32 h = GetStandHeightHere(unit);
    return sum + w[35] * h + (32 - h) * w[36];
}

i32 SumKind1Bonus(const UNIT& unit, const UNIT* other, const WeightRow& w, const WeightRow& ids, u16 itemId,
                  i64 elementWord, i32 index) {
    const i32 e = static_cast<i32>(elementWord & 0xFF);
    const i32 m = static_cast<i32>(elementWord >> 32);
    i32 sum = 0;
    for (u32 c = 37; c <= 45; ++c)
        if (InEffect(unit, IdAt(ids, c))) sum += w[c];
    if (index >= 1) {
        const u32 i = static_cast<u32>(index);
        if (InEffect(unit, IdAt(ids, 45 + i))) sum += w[45 + i];
        if (InEffect(unit, IdAt(ids, 53 + i))) sum += w[53 + i];
    }
    sum += AbilityTerms(unit, w, ids, 62, 77);
    DataRow r[EquipmentCount];
    EquipmentList(unit.param, 0, r);
    if (e >= 1) {
        const u32 j = static_cast<u32>(e - 1);
        i32 s = 0;
        for (u32 k = 1; k < EquipmentCount; ++k)
            s += r[k].I8(41 + j);
        sum += w[81 + j] * s + m * w[78 + j];
    }
    if (other != nullptr && other->unitKind > 0) {
        const u32 k = other->unitKind;
        i32 s = 0;
        for (u32 i = 1; i < EquipmentCount; ++i)
            s += r[i].I8(48 + k - 1);
        sum += w[93 + k - 1] * s;
        const DataRow item = GetItemRecord(itemId);
        if (item.U8(46) == k) sum += w[84 + k - 1] * item.U8(47);
    }
    return sum;
}

i32 CalcElementResistance(u32 a, i32 amount, const UNIT* unit, const WeightRow& w) {
    static constexpr u32 Columns[9] = {0, 6, 1, 2, 3, 4, 5, 8, 7};
    if (unit == nullptr || a < 1 || a > 8) return 0;
    const u32 j = Columns[a] - 1;
    DataRow e[EquipmentCount];
    EquipmentList(unit->param, 0, e);
    i32 s = 0;
    for (u32 k = 1; k < EquipmentCount; ++k)
        s += e[k].I8(59 + j);
    const i32 E = w[110 + j] * s;
    const u8 r = GetElementAdvantage(a, UnitElement(*unit));
    if (r == 2) return E >= 0 ? -E : 0;
    if (r == 1) return std::max(amount - E, 0);
    return 0;
}

i32 SumKind4Power(const UNIT& unit, const WeightRow& w) {
    DataRow e[EquipmentCount];
    EquipmentList(unit.param, unit.param.equipment.itemIds[0], e);
    return w[0] * Stat(unit, 5) + ItemTerms(e, 34, w, 0) + w[8] * Stat(unit, 6) + ItemTerms(e, 35, w, 8) +
           w[16] * Stat(unit, 7) + ItemTerms(e, 36, w, 16);
}

i32 SumKind4Bonus(const UNIT& unit, const WeightRow& w, i64 elementPair, i64 elementWord, const EffectParams& params) {
    const WeightRow ids = GetWeightRow(WeightTable::mpLoss, 0);
    const i32 e = static_cast<i32>(elementWord & 0xFFFFFFFF);
    const i32 m = static_cast<i32>(elementWord >> 32);
    const i32 s = static_cast<i32>(elementPair & 0xFFFFFFFF);
    i32 sum = (InEffect(unit, IdAt(ids, 41)) ? w[41] : 0) + (InEffect(unit, IdAt(ids, 42)) ? w[42] : 0);
    sum += AbilityTerms(unit, w, ids, 43, 47);
    if (e >= 1) {
        const u32 j = static_cast<u32>(e - 1);
        if (e == GetItemRecord(unit.param.equipment.itemIds[0]).U8(57)) sum += w[68 + j] * m;
        DataRow r[EquipmentCount];
        EquipmentList(unit.param, 0, r);
        static constexpr u32 Bases[6] = {76, 84, 92, 100, 108, 116};
        for (u32 k = 0; k < 6; ++k)
            sum += r[k + 1].I8(59 + j) * w[Bases[k] + j];
        sum += w[124 + j] * ElementTableTerm(params, static_cast<u32>(e));
    }
    if (s >= 1) {
        const u32 j = static_cast<u32>(s - 1);
        sum +=
            (InEffect(unit, IdAt(ids, 52 + j)) ? w[52 + j] : 0) + (InEffect(unit, IdAt(ids, 60 + j)) ? w[60 + j] : 0);
    }
    return sum;
}

i32 CalcMpLossValue(const UNIT* actor, const UNIT* target, u32 row, const EffectParams& params, u32* random) {
    const WeightRow wa = GetWeightRow(WeightTable::mpLoss, row);
    const WeightRow wt = GetWeightRow(WeightTable::mpLoss, row + 1);
    const u32 element = static_cast<u32>(params.damageElement);
    const i64 actorWord = element | (static_cast<i64>(params.elementMultiplier) << 32);
    i32 b = 0, d = 0, l = 0, o = 0;
    u32 actorElement = 0;
    if (actor != nullptr) {
        b = SumKind4Power(*actor, wa);
        d = SumKind4Bonus(*actor, wa, element, actorWord, params);
        actorElement = UnitElement(*actor);
    }
    const u8 e = GetElementAffinity(actorElement, element);
    const i32 f = e == 1 ? wa[132] : (e == 2 ? wa[134] : wa[133]);
    u32 targetElement = 0;
    if (target != nullptr) {
        l = SumKind4Power(*target, wt);
        const i64 word = element | (static_cast<i64>(GetItemRecord(target->param.equipment.itemIds[0]).U8(40)) << 32);
        o = SumKind4Bonus(*target, wt, element, word, params);
        targetElement = UnitElement(*target);
    }
    const u8 t = GetElementRelation(actorElement, targetElement);
    d += (t == 1 ? wa[135] : (t == 2 ? wa[137] : wa[136])) - o;
    b = b * f / 100 - l;
    const i64 A = static_cast<i64>(C(91)) * 100;
    const i64 dd = std::min<i64>(d, A);
    i64 w = (std::max<i64>(-A, dd) + 10000) * std::max<i64>(0, b);
    w = w < -9999 ? 0 : std::min<i64>(A, w / 10000);
    if (random != nullptr) {
        const i64 u = C(92);
        const i64 range = 200 * u + 1;
        if (range > 0) w += static_cast<i64>(BattleRandom(random)) % range - 100 * u;
    }
    w += static_cast<i64>(params.power) * 100;
    if (w < 100) return 1;
    const i64 targetMp = target != nullptr ? static_cast<i64>(target->param.pool1) * 100 : 0;
    return static_cast<i32>(std::min(targetMp, w) / 100);
}

} // namespace Kivo::Application

namespace Kivo::Application {

// The combination of the damage terms mirrors the magic-loss formula: each side's base,
// stat and bonus sums in its own weight row, the element term against the target, the
// difference held to constant 81 x 100, a spread of constant 79 and the power x 100 added;
// the result in whole points, never below 0.
i32 CalcHpDamageValue(const UNIT* actor, const UNIT* target, u32 row, const EffectParams& params, u32* random) {
    const WeightRow wa = GetWeightRow(WeightTable::damage, row);
    const WeightRow wt = GetWeightRow(WeightTable::damage, row + 1);
    const WeightRow ids = GetWeightRow(WeightTable::damage, 0);
    const i64 elementWord =
        static_cast<u32>(params.damageElement & 0xFF) | (static_cast<i64>(params.elementMultiplier) << 32);
    i64 b = 0;
    i64 l = 0;
    if (actor != nullptr) {
        b = static_cast<i64>(SumKind1Base(*actor, wa, params.sourceItem, params.term32, 0)) +
            SumKind1Stats(*actor, wa, ids, params.sourceItem, params.element) +
            SumKind1Bonus(*actor, target, wa, ids, params.sourceItem, elementWord, params.hitBonusIndex);
    }
    if (target != nullptr) {
        const u16 item = target->param.equipment.itemIds[0];
        l = static_cast<i64>(SumKind1Base(*target, wt, item, 0, 0)) +
            SumKind1Stats(*target, wt, ids, item, params.element) +
            SumKind1Bonus(*target, actor, wt, ids, item, elementWord, params.hitBonusIndex);
    }
    i64 d = std::clamp<i64>(b - l, -0x7FFFFFFF, 0x7FFFFFFF);
    if (target != nullptr && params.damageElement != 0) {
        const u32 a = static_cast<u32>(params.damageElement);
        const i32 term = CalcElementResistance(a, static_cast<i32>(d), target, wt);
        if (GetElementAdvantage(a, GetUnitElement(*target)) == 1)
            d = term;
        else
            d += term;
    }
    const i64 cap = std::max<i64>(0, static_cast<i64>(C(81)) * 100);
    i64 w = std::clamp<i64>(d, 0, cap);
    if (random != nullptr) {
        const i64 u = C(79);
        const i64 range = 200 * u + 1;
        if (range > 0) w += static_cast<i64>(BattleRandom(random)) % range - 100 * u;
    }
    w += static_cast<i64>(params.power) * 100;
    return w < 0 ? 0 : static_cast<i32>(std::min<i64>(w, 999900) / 100);
}

} // namespace Kivo::Application
