#include "kivo/application/battle/EffectEstimate.h"

#include <algorithm>

#include "kivo/application/battle/ActionFormulas.h"
#include "kivo/application/battle/BattleChallenges.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/unit/UnitAbility.h"

namespace Kivo::Application {

namespace {

constexpr u32 FormulaTableWord = 22;
constexpr u16 StrengthAbility = 195;
constexpr u16 SpecialAbility = 200;
constexpr u16 TraitLevelAbility = 723;
constexpr u8 ScalingTrait = 25;
constexpr int ScalingStatus = 22;

// The term functions read the formula row as the damage sums read their weight rows: the base
// sum stands for the base term, the stat sum for the power term, the bonus sum for the
// modifier term and the element resistance for a kind's term.
i32 BaseTerm(const UNIT& u, const DataRow& row, u16 id, i32 x, u8 flag) {
    return SumKind1Base(u, WeightRow{row}, id, x, flag);
}
i32 PowerTerm(const UNIT& u, const DataRow& row, u16 id, u8 category) {
    return SumKind1Stats(u, WeightRow{row}, WeightRow{row}, id, category);
}
i32 ModifierTerm(const UNIT& u, const UNIT* other, const DataRow& row, u16 id, u32 pairWord, u8 pairByte, u8 kind) {
    return SumKind1Bonus(u, other, WeightRow{row}, WeightRow{row}, id, (static_cast<i64>(pairByte) << 32) | pairWord,
                         kind);
}
i32 KindTerm(const UNIT* target, const DataRow& row, int kind, i32 amount) {
    return CalcElementResistance(static_cast<u32>(kind), amount, target, WeightRow{row});
}

u8 BaseFlag(const UNIT& u, u8 flag) {
    return u.param.flags != 0 && (u.param.side == 1 || (u.param.flags & 0x40) != 0) ? flag : 0;
}

bool HasTrait(const UNIT& u, u8 trait) {
    return std::find(std::begin(u.param.traits), std::end(u.param.traits), trait) != std::end(u.param.traits);
}

bool StatusOn(const UNIT& u, int status) {
    return u.param.HasStatusBit(static_cast<u32>(status)) && !IsStatusSuppressed(u, status);
}

i64 Scale(i64 v, i32 percent) {
    return v * percent / 100;
}

} // namespace

int EstimateAffinity(int k, int a) {
    if (k < 1 || k > 8 || a < 1 || a > 8) return 0;
    if (k == a) return 1;
    if (a <= 6) return k == (a == 1 ? 6 : a - 1) ? 2 : 0;
    return (a == 7 && k == 8) || (a == 8 && k == 7) ? 2 : 0;
}

int EstimateRelation(int a, int b) {
    if (a >= 1 && a <= 6 && b >= 1 && b <= 6) {
        if (b == (a == 6 ? 1 : a + 1)) return 1;
        if (b == (a == 1 ? 6 : a - 1)) return 2;
        return 0;
    }
    return (a == 7 && b == 8) || (a == 8 && b == 7) ? 1 : 0;
}

int CountRecentKind(const UNIT_RING& ring, int kind) {
    int n = 0;
    for (u32 i = ring.head % 5; i != ring.tail % 5; i = (i + 1) % 5)
        if (ring.entries[i] == kind) ++n;
    return n;
}

int ListEstimateKinds(const UNIT_RING& ring, const EffectEstimateContext& ctx, EstimateKind out[EstimateKindLimit]) {
    const BATTLE_DATA_MANAGER& data = g_battleDataManager;
    int count = 0;
    if (!IsSpecialActionRef(ctx.reference)) {
        if (ctx.kind != 0) out[count++] = {ctx.kind, ctx.y};
        for (int t = 1; t <= 8 && count < EstimateKindLimit; ++t) {
            const int n = CountRecentKind(ring, t + 2);
            if (n > 0) out[count++] = {t, data.Constant(234 + t) * n};
        }
    } else {
        const int n = ctx.kind > 0 ? CountRecentKind(ring, ctx.kind + 2) : 0;
        out[count++] = {ctx.kind, ctx.y + (ctx.kind > 0 ? data.Constant(234 + ctx.kind) * n : 0)};
    }
    return count;
}

int EstimateActionEffect(UNIT* actor, UNIT* target, int row, const EffectEstimateContext& ctx, u32* random) {
    const BATTLE_DATA_MANAGER& data = g_battleDataManager;
    const DataTable formulas = data.Table(FormulaTableWord);
    const DataRow F = formulas.Row(row);
    const DataRow G = formulas.Row(row + 1);
    const UNIT& A = *actor;

    i32 a1 = BaseTerm(A, F, ctx.id, ctx.x, BaseFlag(A, ctx.flag));
    i64 a2 = PowerTerm(A, F, ctx.id, ctx.category);
    const i32 a3 = ModifierTerm(A, target, F, ctx.id, ctx.pairWord, ctx.pairByte, ctx.kind);
    const i32 maxHp = A.param.derived[0];
    const i32 lost = maxHp == 0 ? 0 : (maxHp - A.param.pool0) * 100 / maxHp;
    const int affinity = EstimateAffinity(ctx.kind, A.param.classAttribute);
    const u32 scaleAt = affinity == 1 ? 4 : affinity == 2 ? 8 : 6;
    i64 X = (static_cast<i64>(a1) + static_cast<i64>(lost) * F.I16(258) * 100) * F.I16(scaleAt) / 100;

    i64 b1 = 0, b2 = 0, b3 = 0;
    if (target != nullptr) {
        const UNIT& T = *target;
        const u16 W = T.param.equipment.itemIds[0];
        const DataRow w = GetItemRecord(W);
        b1 = BaseTerm(T, G, W, ctx.x, BaseFlag(T, ctx.flag));
        b2 = PowerTerm(T, G, W, ctx.category);
        b3 = ModifierTerm(T, actor, G, W, w.U8(39), w.U8(40), ctx.kind);
    }
    const int relation = EstimateRelation(A.param.classAttribute, target != nullptr ? target->param.classAttribute : 0);
    const i32 e = F.I16(relation == 1 ? 236 : relation == 2 ? 240 : 238);

    EstimateKind kinds[EstimateKindLimit];
    const int count = ListEstimateKinds(A.param.ring, ctx, kinds);
    i32 S = 0;
    for (int i = 0; i < count; ++i) {
        const int t = kinds[i].kind;
        if (t < 1 || t > 8) continue;
        const u32 at = 2u * static_cast<u32>(t - 1);
        const i32 bytePart = ctx.kindBytes != nullptr ? ctx.kindBytes[t - 1] * G.I16(242 + at) : 0;
        S += KindTerm(target, G, t, kinds[i].value * G.I16(204 + at) + bytePart);
    }

    const bool actorExempt = IsUnitSimulated(A);
    const bool targetExempt = target != nullptr && IsUnitSimulated(*target);
    if (StatusOn(A, ScalingStatus)) {
        X = Scale(X, data.Constant(65));
        a2 = Scale(a2, data.Constant(65));
    }
    if (target != nullptr && StatusOn(*target, ScalingStatus)) {
        b1 = Scale(b1, data.Constant(65));
        b2 = Scale(b2, data.Constant(65));
    }
    if (!actorExempt && GetUnitAbilityLevel(A.param, StrengthAbility) != 0) {
        X = Scale(X, data.Constant(66));
        a2 = Scale(a2, data.Constant(66));
    }
    if (target != nullptr && !targetExempt && GetUnitAbilityLevel(target->param, StrengthAbility) != 0) {
        b1 = Scale(b1, data.Constant(66));
        b2 = Scale(b2, data.Constant(66));
    }
    if (target != nullptr && !targetExempt && HasTrait(*target, ScalingTrait)) {
        const i32 level = GetUnitAbilityLevel(target->param, TraitLevelAbility);
        if (level != 0) {
            const i32 percent = data.Constant(256) + data.Constant(257) * level;
            b1 = Scale(b1, percent);
            b2 = Scale(b2, percent);
        }
    }

    const i64 m = std::clamp<i64>(
        static_cast<i64>(a3) - b3 + e + S, static_cast<i64>(data.Constant(80)) * 100,
        std::max<i64>(static_cast<i64>(data.Constant(79)) * 100, static_cast<i64>(data.Constant(80)) * 100));
    i64 w = 0;
    if (random != nullptr) {
        const i64 s = data.Constant(81);
        const u32 r = BattleRandom(random);
        w = s >= 0 ? static_cast<i64>(r % static_cast<u64>(200 * s + 1)) - 100 * s : 0;
    }
    i64 V = (X - b1) + (m + 10000) * std::max<i64>(0, a2 - b2) / 10000 + w;
    if (!actorExempt && GetUnitAbilityLevel(A.param, SpecialAbility) != 0 && IsSpecialActionRef(ctx.reference))
        V = data.Constant(67) * V / 100;
    V = std::min<i64>(V, 999900);
    if (V < 101) V = 100;
    return static_cast<int>(V / 100);
}

int EstimateItemEffect(const UNIT_PARAM& param, u16 item, u32* random) {
    UNIT unit;
    unit.Reset(nullptr);
    unit.param = param;
    const DataRow r = GetItemRecord(item);
    EffectEstimateContext ctx;
    ctx.reference = ACTION_REF{2, 0, item, 0, 0};
    ctx.id = item;
    ctx.kind = r.U8(57);
    ctx.y = r.U8(58);
    ctx.pairWord = r.U8(39);
    ctx.pairByte = r.U8(40);
    ctx.category = r.U8(2);
    return EstimateActionEffect(&unit, nullptr, r.U8(18), ctx, random);
}

} // namespace Kivo::Application
