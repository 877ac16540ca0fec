#include "kivo/application/ai/AiScoring.h"

#include "kivo/application/ai/AiPlan.h"

#include <algorithm>
#include <cstdlib>

#include "kivo/application/battle/ActionForecast.h"
#include "kivo/application/battle/ActionRecords.h"
#include "kivo/application/battle/ActionRules.h"
#include "kivo/application/battle/ActionTargets.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/ForecastUnitState.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/unit/UnitAbility.h"

namespace Kivo::Application {

namespace {

constexpr u32 StatusTableEntry = 27;
constexpr int AiStatusCount = 89;

DataRow StatusRow(int status) {
    return g_battleDataManager.Entry(StatusTableEntry).RowOrFirst(status);
}

bool IsAilment(int status) {
    return StatusRow(status).U8(11) != 0;
}

i32 Hp(const UNIT& u) {
    return u.param.pool0;
}
i32 MaxHp(const UNIT& u) {
    return u.param.derived[0];
}
i32 Mp(const UNIT& u) {
    return u.param.pool1;
}
i32 MaxMp(const UNIT& u) {
    return u.param.derived[1];
}

// v / 100 to the gain when v >= -99, else -(v / 100) to the loss: small negatives round to 0.
void AddHundredths(AiScorePair& pair, i64 v) {
    if (v >= -99)
        pair.gain = SaturatingAdd(pair.gain, v / 100);
    else
        pair.loss = SaturatingAdd(pair.loss, -(v / 100));
}

// One of the four equipped abilities or set spells costs magic points.
bool HasMagicCostAction(const UNIT& u) {
    for (u32 k = 0; k < 4; ++k) {
        const u16 id = u.param.abilities.slots[k].id;
        if (id != 0) {
            ACTION_REF ref{};
            ref.Set(4, id, 0);
            if (GetActionMpCost(ref, nullptr) > 0) return true;
        }
        const u16 spell = u.param.setSpells[k];
        if (spell != 0) {
            ACTION_REF ref{};
            ref.Set(3, spell, 0);
            if (GetActionMpCost(ref, nullptr) > 0) return true;
        }
    }
    return false;
}

bool IsBoss(const UNIT& u) {
    if (u.param.side == 1) return GetUnitId(u.param) == 1;
    return (u.param.variantFlags & 0x80) != 0;
}

// Index into each group of four heal thresholds.
i32 HealThreshold(const UNIT& u, bool urgent) {
    static constexpr i32 urgentRows[4] = {280, 281, 284, 285};
    static constexpr i32 lowRows[4] = {282, 283, 286, 287};
    const u32 i = (u.param.side == 1 ? 2u : 0u) + (IsBoss(u) ? 0u : 1u);
    return g_battleDataManager.Constant(urgent ? urgentRows[i] : lowRows[i]);
}

i32 EnemyOrAllyStatusWeight(const AiActionEval& eval) {
    return AiWeight(eval, eval.hostile == 1 ? 20 : 18);
}

bool HasAbility229AndCanAct(const UNIT& target) {
    return UnitHasAbility(target.param, 229) && IsUnitAbleToAct(&target) && !IsStatusSuppressed(target, 0);
}

} // namespace

i32 SaturatingAdd(i32 a, i64 b) {
    const i64 s = static_cast<i64>(a) + b;
    if (s >= ScoreCap) return ScoreCap;
    if (s < -static_cast<i64>(ScoreCap)) return -ScoreCap;
    return static_cast<i32>(s);
}

void AddSignedScore(AiScorePair& pair, i64 amount) {
    if (amount >= 0)
        pair.gain = SaturatingAdd(pair.gain, amount);
    else
        pair.loss = SaturatingAdd(pair.loss, -amount);
}

AiScorePair AddScores(const AiScorePair& a, const AiScorePair& b) {
    if (!a.Valid() || !b.Valid()) return InvalidScore;
    return {SaturatingAdd(a.gain, b.gain), SaturatingAdd(a.loss, b.loss)};
}

i32 AiWeight(const AiActionEval& eval, u32 offset) {
    return AiParamWord(eval.params, offset);
}

i32 RateUnitThreats(const AiUnitEval& e, int rating, int k) {
    auto three = [](bool a, bool b, bool c) { return 90 - (a ? 0 : 60) - (b ? 0 : 30) + (c ? 10 : 0); };
    auto words = [&](const u32 w[3]) { return three(w[0] != 0, w[1] != 0, w[2] != 0); };
    const u32 mask = k >= 0 && k < 16 ? 1u << k : 0u;
    switch (rating) {
    case 1:
        return words(e.threatens[0]);
    case 2:
        return words(e.threatens[1]);
    case 4:
        return words(e.threatens[2]);
    case 7:
        return words(e.threatenedBy[0]);
    case 8:
        return words(e.threatenedBy[1]);
    case 10:
        return words(e.threatenedBy[2]);
    case 9:
        return ((e.threatenedBy[0][0] | e.threatenedBy[1][0]) ? 60 : 0) +
               ((e.threatenedBy[0][1] | e.threatenedBy[1][1]) ? 30 : 0) +
               ((e.threatenedBy[0][2] | e.threatenedBy[1][2]) ? 10 : 0);
    case 5:
    case 6:
        return three(e.incomingKinds[0] & mask, e.incomingKinds[1] & mask, e.incomingKinds[2] & mask);
    case 3: {
        i32 r = 0;
        static constexpr i32 worth[3] = {60, 30, 10};
        for (u32 h = 0; h < 3; ++h)
            if ((e.outgoingKinds[h] & mask) == 0 && (e.outgoingKinds2[h] & mask) != 0) r += worth[h];
        return r;
    }
    default:
        return 0;
    }
}

StatusValueRow GetStatusValueRow(int s) {
    auto in = [s](int a, int b) { return s >= a && s <= b; };
    if (in(4, 9) || in(11, 19) || s == 21 || s == 22 || s == 24 || s == 34 || s == 68 || s == 69 || s == 88)
        return {1, 1, 0};
    if (s == 10 || s == 20 || s == 67) return {1, 2, 0};
    if (s == 23 || in(25, 33) || s == 35 || s == 36 || in(70, 77)) return {2, 1, 0};
    if (in(59, 66)) return {2, 6, s - 58};
    if (in(78, 85)) return {1, 8, s - 77};
    switch (s) {
    case 37:
        return {2, 18, 0};
    case 38:
        return {2, 17, 0};
    case 39:
        return {2, 5, 0};
    case 40:
        return {1, 5, 0};
    case 41:
    case 53:
        return {2, 3, 0};
    case 42:
    case 54:
        return {1, 3, 0};
    case 43:
        return {2, 4, 0};
    case 44:
        return {1, 4, 0};
    case 45:
        return {2, 15, 0};
    case 46:
        return {1, 15, 0};
    case 47:
        return {2, 16, 0};
    case 48:
        return {1, 16, 0};
    case 49:
        return {2, 11, 0};
    case 50:
        return {1, 11, 0};
    case 51:
        return {2, 12, 0};
    case 52:
        return {1, 12, 0};
    case 55:
        return {2, 13, 0};
    case 56:
        return {1, 13, 0};
    case 57:
        return {2, 14, 0};
    case 58:
        return {1, 14, 0};
    default:
        return {0, 0, 0};
    }
}

namespace {
u16 GuardSlotItem(const UNIT& unit) {
    const u16 id = GetEquipmentIdBySlotKind(unit.param, 1);
    return id != 0 ? id : GetEquipmentIdBySlotKind(unit.param, 0);
}
} // namespace

bool HasGuardWeapon(const UNIT& unit) {
    return IsItemCategoryFlagA(GuardSlotItem(unit));
}

bool HasFlagBWeapon(const UNIT& unit) {
    return IsItemCategoryFlagB(GuardSlotItem(unit));
}

i32 StatusValuePercent(const AiActionEval& eval, int status) {
    const StatusValueRow row = GetStatusValueRow(status);
    if (!((row.side == 1 && eval.hostile == 1) || (row.side == 2 && eval.hostile == 0))) return 0;
    const AiUnitEval none{};
    const AiUnitEval& e = eval.targetThreats != nullptr ? *eval.targetThreats : none;
    const bool f0 = eval.threatFlags & 1, f1 = eval.threatFlags & 2, f2 = eval.threatFlags & 4,
               f3 = eval.threatFlags & 8;
    switch (row.rule) {
    case 1:
        return 100;
    case 2:
        return f1 ? 100 : 0;
    case 3:
        return f3 ? RateUnitThreats(e, 4, 0) : 0;
    case 4:
        return f2 ? 100 : 0;
    case 5:
        return f0 ? std::max(RateUnitThreats(e, 1, 0), RateUnitThreats(e, 2, 0)) : 0;
    case 6:
        return f0 ? RateUnitThreats(e, 3, row.parameter) : 0;
    case 7:
        return RateUnitThreats(e, 5, row.parameter);
    case 8:
        return RateUnitThreats(e, 6, row.parameter);
    case 9:
        return eval.target != nullptr && HasGuardWeapon(*eval.target) ? 100 : 0;
    case 10:
        return eval.target != nullptr && HasFlagBWeapon(*eval.target) ? 100 : 0;
    case 11:
        return RateUnitThreats(e, 1, 0);
    case 12:
        return RateUnitThreats(e, 2, 0);
    case 13:
        return RateUnitThreats(e, 7, 0);
    case 14:
        return RateUnitThreats(e, 8, 0);
    case 15:
        return RateUnitThreats(e, 9, 0);
    case 16:
        return RateUnitThreats(e, 10, 0);
    case 17:
        return eval.opposingHasAbility80 ? 100 : 0;
    case 18:
        return eval.opposingCountE ? 100 : 0;
    default:
        return 100;
    }
}

AiScorePair HealScore(const AiActionEval& eval, const UNIT& u, i32 amount, i32 sign, i32 a) {
    AiScorePair p;
    const i64 hp = Hp(u), maxHp = MaxHp(u);
    if (hp * 100 < maxHp * HealThreshold(u, true) && eval.healAllowed) {
        const i64 healed = std::min<i64>(maxHp - hp, amount) + (sign < 0 ? 1 : 0);
        AddSignedScore(p, static_cast<i64>(a) * sign * healed * AiWeight(eval, 22) / 100);
    } else if (sign < 0) {
        p.loss = SaturatingAdd(p.loss, 1);
    }
    const i64 percent = maxHp == 0 ? 0 : hp * 100 / maxHp;
    if (HealThreshold(u, false) >= percent && eval.healAllowed)
        AddSignedScore(p, static_cast<i64>(sign) * a * (100 - percent) * AiWeight(eval, 24) / 100);
    return p;
}

AiScorePair RecoilScore(const AiActionEval& eval, const UnitOutcome& o, i32 a) {
    AiScorePair p;
    if (eval.actor == nullptr) return p;
    const i64 d = std::min<i64>(std::abs(static_cast<i64>(o.amount)) + std::abs(static_cast<i64>(o.knockbackValue)),
                                Hp(*eval.actor));
    AddHundredths(p, static_cast<i64>(a) * d * AiWeight(eval, 12));
    const i64 targetHp = eval.target != nullptr ? Hp(*eval.target) : 0;
    const i64 share = targetHp == 0 ? 0 : std::min<i64>(100, d * 100 / targetHp);
    AddHundredths(p, static_cast<i64>(a) * share * AiWeight(eval, 16));
    return p;
}

AiScorePair CureScore(const AiActionEval& eval, bool isAilment, i32 value, i32 a) {
    AiScorePair p;
    if (eval.target == nullptr) return p;
    const bool hostile = eval.hostile == 1;
    const i64 sign = (hostile && !isAilment) || (!hostile && isAilment) ? 1 : -1;
    AddSignedScore(p, sign * EnemyOrAllyStatusWeight(eval) * a * (static_cast<i64>(MaxHp(*eval.target)) * value / 100) /
                          100);
    return p;
}

AiScorePair ScoreEntry(const AiActionEval& eval, const ActionEffectEntry& entry, i32* damageOut) {
    AiScorePair p;
    i64 damage = 0;
    const i32 a = entry.hitChance;
    const UnitOutcome& o = entry.targetOutcome;
    const bool hostile = eval.hostile == 1;
    const bool selfTarget = eval.actor != nullptr && eval.actor == eval.target;
    auto add = [&p](const AiScorePair& q) { p = AddScores(p, q); };
    if (selfTarget) {
        if (entry.actorOutcome.effectKind == 2) add(HealScore(eval, *eval.actor, entry.actorOutcome.amount, 1, a));
        if (entry.actorOutcome.effectKind == 1) add(RecoilScore(eval, entry.actorOutcome, a));
    }
    const UNIT* t = eval.target;
    if (t != nullptr) switch (o.effectKind) {
        case 1: {
            damage = std::abs(static_cast<i64>(o.amount)) + std::abs(static_cast<i64>(o.knockbackValue));
            const i64 l = hostile ? 100 : AiWeight(eval, 10);
            const i64 chance = AiWeight(eval, 4) != 0 ? a : 100;
            const i64 hp = Hp(*t);
            i64 v = l * (AiWeight(eval, 2) * chance * std::min(hp, damage) / 100);
            v = (hostile || std::abs(v) >= 100) ? v / 100 : -1;
            if (hostile && HasAbility229AndCanAct(*t))
                p.gain = SaturatingAdd(p.gain, 9999000);
            else
                AddSignedScore(p, v);
            const i64 share = hp == 0 ? 0 : std::min<i64>(100, std::max<i64>(0, damage * 100 / hp));
            const i64 w = l * share * chance * AiWeight(eval, 6) / 100;
            if (w >= -99)
                p.gain = SaturatingAdd(p.gain, w / 100);
            else
                p.loss = SaturatingAdd(p.loss, -(w / 100));
            break;
        }
        case 2:
            add(HealScore(eval, *t, o.amount, hostile ? -1 : 1, a));
            break;
        case 4:
        case 6:
            if (HasMagicCostAction(*t)) {
                const i64 m = std::min<i64>(Mp(*t), std::abs(static_cast<i64>(o.amount)));
                AddHundredths(p, static_cast<i64>(a) * AiWeight(eval, 82) * (hostile ? m : -m));
            }
            break;
        case 5:
            if (HasMagicCostAction(*t)) {
                const i64 m = std::min<i64>(MaxMp(*t) - Mp(*t), o.amount);
                AddHundredths(p, static_cast<i64>(a) * AiWeight(eval, 26) * (hostile ? -m : m));
            }
            break;
        case 17: {
            if (!hostile) return InvalidScore;
            const i32 c = std::clamp(GetStatusCounter(t->param.status, 2), 0, 3);
            static constexpr i64 f[4] = {100, 100, 50, 30};
            AddSignedScore(p, f[c] * a * MaxHp(*t) * AiWeight(eval, 28) / 10000);
            break;
        }
        case 18: {
            const int s = o.amount;
            if (s < 0 || s >= AiStatusCount) break;
            if (t->param.HasStatusBit(static_cast<u32>(s))) break;
            const DataRow row = StatusRow(s);
            if (!hostile) {
                if (IsAilment(s)) return InvalidScore;
                const u8 cancels = row.U8(10);
                for (int other = 0; cancels != 0 && other < AiStatusCount; ++other)
                    if (t->param.HasStatusBit(static_cast<u32>(other)) && StatusRow(other).U8(10) == cancels)
                        return InvalidScore;
            }
            const i64 w = EnemyOrAllyStatusWeight(eval);
            const i64 v =
                w * a * (static_cast<i64>(row.U8(112)) * MaxHp(*t) / 100) / 100 * StatusValuePercent(eval, s) / 100;
            AddSignedScore(p, v);
            break;
        }
        case 19:
        case 23:
        case 24: {
            if (selfTarget && t->param.HasStatusBit(5) && o.amount == 5) break;
            const int s = o.amount;
            if (s < 0 || s >= AiStatusCount) break;
            add(CureScore(eval, IsAilment(s) || s == 0, StatusRow(s).U8(113), a));
            break;
        }
        case 25: {
            i64 sum = 0;
            int count = 0;
            for (int s = 0; s < AiStatusCount; ++s) {
                if (!t->param.HasStatusBit(static_cast<u32>(s)) || !IsAilment(s)) continue;
                if (selfTarget && s == 5) return InvalidScore;
                sum += StatusRow(s).U8(113);
                ++count;
            }
            if (count > 0) add(CureScore(eval, true, static_cast<i32>(sum), a));
            break;
        }
        default:
            break;
        }
    if (entry.actorOutcome.effectKind == 1 && !selfTarget) add(RecoilScore(eval, entry.actorOutcome, a));
    if (damageOut != nullptr) *damageOut = static_cast<i32>(std::min<i64>(damage, ScoreCap));
    return p;
}

AiScorePair ScoreDefeat(const AiActionEval& eval, i32 firstDisplay, i32 total) {
    AiScorePair p;
    if (eval.target == nullptr) return p;
    const bool hostile = eval.hostile == 1;
    const i64 h = Hp(*eval.target);
    const i64 sign = hostile ? 1 : -1;
    if (h > 0 && total >= h) {
        if (eval.actor == eval.target || !hostile) return InvalidScore;
        AddSignedScore(p, AiWeight(eval, 8) * sign * (std::max<i64>(0, h + MaxHp(*eval.target) - total) + h));
    }
    if (firstDisplay == 4) AddSignedScore(p, sign * h * AiWeight(eval, 8));
    return p;
}

AiScorePair ScoreResult(const AiActionEval& eval, const ActionResult& result) {
    AiScorePair p;
    i64 total = 0;
    const int n = std::clamp<int>(result.entryCount, 0, ActionEntryLimit);
    for (int i = 0; i < n; ++i) {
        i32 d = 0;
        p = AddScores(p, ScoreEntry(eval, result.entries[i], &d));
        if (!p.Valid()) return InvalidScore;
        total += d;
    }
    const i32 display = n > 0 ? result.entries[0].targetOutcome.display : 0;
    p = AddScores(p, ScoreDefeat(eval, display, static_cast<i32>(std::min<i64>(total, ScoreCap))));
    return p.Valid() ? p : InvalidScore;
}

i32 SumTargetDamage(const ActionResult& result) {
    i64 s = 0;
    const int n = std::clamp<int>(result.entryCount, 0, ActionEntryLimit);
    for (int i = 0; i < n; ++i)
        s += result.entries[i].targetOutcome.amount;
    return static_cast<i32>(std::clamp<i64>(-s, -ScoreCap, ScoreCap));
}

bool IsSpecialThrow(const ACTION_REF& a) {
    return (a.kind == 3 && a.id >= 878 && a.id <= 881) || (a.kind == 4 && a.id >= 779 && a.id <= 782);
}

bool IsNotForecastable(const ACTION_REF& a) {
    return a.kind == 5 || IsSpecialThrow(a);
}

u32 AiDirectionTo(PackedCell from, PackedCell to) {
    const i32 dx = to.SignedX() - from.SignedX(), dy = to.SignedY() - from.SignedY();
    if (std::abs(dx) > std::abs(dy)) return dx > 0 ? 0u : 2u;
    return dy >= 0 ? 1u : 3u;
}

namespace {

bool ForecastOnce(ActionResult& r, const AiActionEval& eval, ForecastUnitStates& states, const ACTION_REF& action,
                  UNIT* actor, PackedCell actorCell, UNIT* target, PackedCell targetCell, i32 percent) {
    InitActionResult(r);
    const u32 cost = CalcActionCost(actor, action);
    const ForecastContext context{eval.battle, nullptr, &states, nullptr, 0, 0};
    const ActionActorRef a{actor, actorCell.Packed(), AiDirectionTo(actorCell, targetCell)};
    const ForecastTarget t{target, static_cast<i16>(targetCell.x), static_cast<i16>(targetCell.y)};
    ActionUse use;
    use.action = &action;
    use.targetCell = targetCell.Packed();
    use.percent = percent;
    use.stepFlag = 1;
    use.mainTarget = 1;
    use.hpCost = static_cast<u16>(cost);
    use.mpCost = static_cast<u16>(cost >> 16);
    return CalcActionForecast(r, context, a, t, use);
}

bool CanStillReact(const ForecastUnitState& s, const UNIT& target) {
    if (s.fate != 0) return false;
    for (int st = 0; st < AiStatusCount; ++st)
        if (IsStatusBitSet(s.statuses, st) && StatusRow(st).U8(17) != 0) return false;
    for (u8 trait : s.traits)
        if (trait == 11 || trait == 23 || trait == 32 || trait == 39 || trait == 45) return false;
    (void)target;
    return true;
}

} // namespace

AiScorePair ScoreCounterRisk(const AiActionEval& eval, i32 blockChance, ForecastUnitStates& states) {
    if (eval.action.kind != 2 || eval.target == nullptr || eval.actor == nullptr || eval.battle == nullptr)
        return ZeroScore;
    // The target's hand weapon answers the counter.
    const u16 weapon = GetAttackItemId(*eval.target, true);
    if (weapon == 0) return ZeroScore;
    const PackedCell actorCell = PackedCell::FromPacked(eval.cell);
    PackedCell targetCell = eval.target->cell;
    if (eval.target->slot < ForecastUnitCount) {
        const ForecastUnitState& s = states.units[eval.target->slot];
        if (s.x >= 0 && s.y >= 0) targetCell = PackedCell{static_cast<u16>(s.x), static_cast<u16>(s.y)};
    } else {
        targetCell = PackedCell::FromPacked(0x40);
    }
    ACTION_REF counter{};
    counter.Set(2, weapon, 0);
    if (CheckActionTargetCell(*eval.battle, actorCell, counter, false, *eval.target, targetCell) != 0) return ZeroScore;
    ActionResult r;
    if (!ForecastOnce(r, eval, states, counter, eval.target, targetCell, eval.actor, actorCell, blockChance) ||
        r.entryCount <= 0)
        return ZeroScore;
    return RecoilScore(eval, r.entries[0].targetOutcome, r.entries[0].hitChance);
}

AiScorePair EvaluateActionCandidate(const AiActionEval& eval) {
    if (eval.battle == nullptr || eval.actor == nullptr || eval.target == nullptr) return InvalidScore;
    ForecastUnitStates states;
    BuildForecastUnitStates(states, eval.battle->units, nullptr, nullptr);
    const PackedCell cell = PackedCell::FromPacked(eval.cell);
    ActionResult r;
    ForecastOnce(r, eval, states, eval.action, eval.actor, cell, eval.target, eval.target->cell, 100);
    u16 reserved[6];
    int reservedCount = 0;
    for (int i = 0; i < std::clamp<int>(r.entryCount, 0, ActionEntryLimit) && reservedCount < 6; ++i)
        if (r.entries[i].targetOutcome.effectKind == 75)
            reserved[reservedCount++] = static_cast<u16>(r.entries[i].targetOutcome.amount);
    AiScorePair p = ScoreResult(eval, r);
    if (!p.Valid()) return InvalidScore;
    if (eval.target->slot < ForecastUnitCount && r.counterChance != 0 &&
        CanStillReact(states.units[eval.target->slot], *eval.target)) {
        p = AddScores(p, ScoreCounterRisk(eval, r.counterChance, states));
        if (!p.Valid()) return InvalidScore;
    }
    for (int i = 0; i < reservedCount; ++i) {
        BuildForecastUnitStates(states, eval.battle->units, nullptr, nullptr);
        ACTION_REF follow{};
        follow.Set(3, reserved[i], 0);
        AiActionEval e2 = eval;
        e2.action = follow;
        ActionResult r2;
        ForecastOnce(r2, e2, states, follow, eval.actor, cell, eval.target, eval.target->cell, 100);
        p = AddScores(p, ScoreResult(e2, r2));
        if (!p.Valid()) return InvalidScore;
    }
    return p;
}

void ScoreThreats(AiObjectiveRecord& out, const UNIT& unit, Battle& battle) {
    out = AiObjectiveRecord{};
    out.unitSlot = unit.slot;
    // The present side-1 units in the battle's unit order.
    UNIT* attackers[BattleUnitCount];
    u32 n = 0;
    for (UNIT& u : battle.units)
        if (IsUnitActive(&u) && u.param.side == 1) attackers[n++] = &u;
    std::sort(attackers, attackers + n, [](const UNIT* a, const UNIT* b) { return a->orderIndex < b->orderIndex; });
    AiActionEval eval;
    eval.battle = &battle;
    for (u32 i = 0; i < n; ++i) {
        UNIT& k = *attackers[i];
        AiActionEntry actions[AiActionLimit];
        const u32 count = BuildCandidateActions(k, &battle, actions);
        i32 best = 0;
        for (u32 a = 0; a < count; ++a) {
            const ACTION_REF& action = actions[a].action;
            if (action.kind == 1 || IsNotForecastable(action)) continue;
            ForecastUnitStates states;
            BuildForecastUnitStates(states, battle.units, nullptr, nullptr);
            ActionResult r;
            if (!ForecastOnce(r, eval, states, action, &k, k.cell, const_cast<UNIT*>(&unit), unit.cell, 100)) continue;
            best = std::max(best, SumTargetDamage(r));
        }
        if (k.slot < AiSlotCount) out.maxima[k.slot] = best;
        out.total = SaturatingAdd(out.total, best);
        ++out.count;
    }
    out.done = 1;
}

} // namespace Kivo::Application
