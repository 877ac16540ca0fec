#include "kivo/application/battle/ActionEffect.h"

#include <algorithm>
#include <cstdlib>

#include "kivo/application/battle/ActionContext.h"
#include "kivo/application/battle/ActionForecast.h"
#include "kivo/application/battle/ActionFormulas.h"
#include "kivo/application/battle/ActionRules.h"
#include "kivo/application/battle/ActionTargets.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/ForecastPasses.h"
#include "kivo/application/battle/ForecastUnitState.h"
#include "kivo/application/battle/Knockback.h"
#include "kivo/application/battle/StatusRules.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/UnitState.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/battle/UnitTerrain.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/item/ItemInfo.h"
#include "kivo/application/unit/UnitAbility.h"
#include "kivo/application/unit/UnitParam.h"

namespace Kivo::Application {

namespace {

constexpr u32 StatusTableEntry = 27;
constexpr u32 TraitTableEntry = 14;
constexpr u8 KindItem = 2;
constexpr u8 KindAction = 3;
constexpr u8 CriticalFlag = ResultFlag::critical;
constexpr i32 AmountClamp = 9999;
// The unit's action flags: a unit in sure-hit mode (an event's scripted action) always lands;
// a unit holding an evasion mark is never hit.
constexpr u8 SureHitMode = 0x01;
constexpr u8 EvasionMarkA = 0x02;
constexpr u8 EvasionMarks = 0x06;

const SignScoreTable* g_signScores = nullptr;

i32 C(i64 row) {
    return g_battleDataManager.Constant(row);
}

u32* Random(const ForecastContext& c) {
    return c.random;
}

// A roll: one draw, 0-99.
u32 Roll(u32* random) {
    return BattleRandom(random) % 100;
}

UNIT* UnitAt(const ForecastContext& context, i16 index) {
    if (context.battle == nullptr || index < 0 || static_cast<u32>(index) >= context.battle->objects.count)
        return nullptr;
    OBJECT* o = context.battle->objects.entries[index];
    return o != nullptr && o->IsUnit() ? static_cast<UNIT*>(o) : nullptr;
}

ForecastUnitState* StateOf(const ForecastContext& context, const UNIT* unit) {
    if (context.states == nullptr || unit == nullptr || unit->slot >= ForecastUnitCount) return nullptr;
    return &context.states->units[unit->slot];
}

bool Allowed(const UNIT& u, u8 trait, const ACTION_REF& action) {
    return !IsUnitSimulated(u) && HasTraitAndAllowed(u.param.traits, trait, action);
}

i32 Level(const UNIT* u, u16 ability) {
    if (u == nullptr || ability == 0 || IsUnitSimulated(*u)) return 0;
    return GetUnitAbilityLevel(u->param, ability);
}

bool HasAbility(const UNIT* u, u16 ability) {
    return Level(u, ability) != 0;
}

// Item uses behind actions 878-881 and skills 779-782, and attacks with a flag-B item.
bool IsSureStrikeAction(const ACTION_REF& action) {
    return IsProxyActionRef(action) || (action.kind == KindItem && IsItemFlaggedB(action.id));
}

i32 By(i64 constantRow, i32 amount) {
    return static_cast<i32>(static_cast<i64>(C(constantRow)) * amount / 100);
}

DataRow UnitRowOf(const UNIT& u) {
    return g_battleDataManager.UnitRow(GetUnitId(u.param));
}

bool IsMarked(const UNIT& u) {
    return (u.param.flags & 0x20) != 0 || UnitRowOf(u).U8(6) != 0;
}

bool HasTraitCategory5(const UNIT* actor, const UNIT& target) {
    if (actor == nullptr || actor->param.side == target.param.side) return false;
    const DataTable traits = g_battleDataManager.Entry(TraitTableEntry);
    for (u8 t : target.param.traits)
        if (t != 0 && traits.RowOrFirst(t).U8(41) == 5) return true;
    return false;
}

i32 RingCount(const UNIT_RING& ring, u16 value) {
    i32 n = 0;
    for (u32 i = ring.head % 5; i != ring.tail % 5; i = (i + 1) % 5)
        if (ring.entries[i] == value) ++n;
    return n;
}

bool RingEmpty(const UNIT_RING& ring) {
    return ring.head % 5 == ring.tail % 5;
}

i32 Hp(const UNIT* u, const ForecastUnitState* s) {
    return s != nullptr ? s->hp : (u != nullptr ? static_cast<i32>(u->param.pool0) : 0);
}
i32 Mp(const UNIT* u, const ForecastUnitState* s) {
    return s != nullptr ? s->mp : (u != nullptr ? static_cast<i32>(u->param.pool1) : 0);
}

constexpr u32 ClassTableEntry = 21;
constexpr u32 SkillTableEntry = 13; // the kind-4 abilities: 16-bit group at byte 88
constexpr u8 BossFlag = 0x80;       // second flags byte
constexpr u8 CalledFlag = 0x20;     // second flags byte

// Nested reservations (kind 75) forecast at most this deep, so an action that reserves
// itself cannot recurse without end.
constexpr i32 ReserveDepthLimit = 2;
i32 g_reserveDepth = 0;

u8 SecondFlags(const UNIT& u) {
    return static_cast<u8>(u.param.variantFlags & 0xFF);
}

DataRow ClassRowOf(const UNIT& u) {
    return g_battleDataManager.Entry(ClassTableEntry).RowOrFirst(u.param.classId);
}

// Level of the grant kinds (20, 28): 1, or for a kind-4 ability the actor's level of it when its
// group is one of the actor's four set abilities' groups.
i32 GrantLevel(const UNIT* actor, const ACTION_REF& action, i32 otherwise) {
    if (action.kind != 4) return otherwise;
    if (actor == nullptr) return 0;
    const DataTable skills = g_battleDataManager.Entry(SkillTableEntry);
    const u16 group = skills.RowOrFirst(action.id).U16(88);
    if (group == 0) return 0;
    for (u32 i = 0; i < 4; ++i) {
        const u16 id = actor->param.abilities.slots[i].id;
        if (id != 0 && skills.RowOrFirst(id).U16(88) == group) return GetUnitAbilityLevel(actor->param, action.id);
    }
    return 0;
}

bool UnitOnCell(const Battle* battle, PackedCell cell) {
    if (battle == nullptr) return false;
    for (const UNIT& u : battle->units)
        if (u.inUse != 0 && u.param.withdrawn == 0 && u.cell.x == cell.x && u.cell.y == cell.y) return true;
    return false;
}

const UNIT_STATUS_RECORD& StatusesOf(const UNIT& u, const ForecastUnitState* s) {
    return s != nullptr ? s->statuses : u.param.status;
}

constexpr u32 ItemCategoryEntry = 18;
constexpr u32 HitUsageEntry = 33;    // columns from byte 138
constexpr u32 EffectUsageEntry = 34; // columns from byte 24

} // namespace

void MarkAbilityUse(u32& mask, const UNIT* unit, const EffectMarks& marks, bool hitTable, u32 row) {
    if (unit == nullptr) return;
    const DataTable table = g_battleDataManager.Entry(hitTable ? HitUsageEntry : EffectUsageEntry);
    const u32 first = hitTable ? 138 : 24;
    const DataRow used = table.RowOrFirst(row);
    const DataRow ids = table.RowOrFirst(0);
    for (i32 i = 0; i < marks.count && i < 4; ++i) {
        const u16 e = marks.ids[i];
        if (e < 1 || e > 20 || used.U16(first + 2u * e) == 0) continue;
        MarkAbilitySlot(mask, unit, static_cast<u16>(ids.U16(first + 2u * e) / 100));
    }
}

void MarkAbilitySlot(u32& mask, const UNIT* unit, u16 ability) {
    if (unit == nullptr || ability == 0) return;
    if (IsUnitSimulated(*unit)) {
        mask |= 1;
        return;
    }
    for (u32 k = 0; k < 4; ++k)
        if (unit->param.abilities.slots[k].id == ability) {
            mask |= 1u << k;
            return;
        }
}

u8 PickTrait(const u8 traits[4], u32* random) {
    u8 present[4];
    u32 n = 0;
    for (u32 i = 0; i < 4; ++i)
        if (traits[i] != 0) present[n++] = traits[i];
    if (n == 0) return 0;
    const u32 r = random != nullptr ? BattleRandom(random) : 0;
    return present[r % n];
}

bool CanPlaceForSide(const Battle* battle, u32, u32 count) {
    if (battle == nullptr) return false;
    u32 free = 0;
    for (const UNIT& u : battle->units)
        if (u.inUse == 0) ++free;
    return free >= count;
}

void SetSignScoreTable(const SignScoreTable* table) {
    g_signScores = table;
}

const SignScoreTable* GetSignScoreTable() {
    return g_signScores;
}

i32 SignScoreBonus(const SignScoreTable& table, u32 sign) {
    if (sign == 0 || sign >= 8) return 0;
    const i32 s = table.scores[sign];
    for (u32 i = 0; i < 4; ++i)
        if (table.thresholds[i] >= s) return table.values[i];
    return table.values[4];
}

bool CanCritical(const ACTION_REF& action) {
    if (action.kind == KindItem) return GetItemRecord(action.id).U8(2) != 22;
    return action.kind == KindAction && !(action.id >= 878 && action.id <= 881);
}

bool CritChance(u32* random, const UNIT& actor, const UNIT* target, i32 damage) {
    if (random == nullptr || damage <= 9) return false;
    const i32 diff =
        CalcEquipPercentParam(actor.param) - (target != nullptr ? CalcEquipPercentParam(target->param) : 0);
    const i32 d = diff > 0 ? std::min(100, diff) : 0;
    const i32 base = std::clamp(C(43) + d / 2, 0, 100);
    const i32 g = RingCount(actor.param.ring, 2);
    return static_cast<i32>(Roll(random)) < base + g * C(209);
}

bool CritForAbility(u32* random, const UNIT& actor, const UNIT* target, const ACTION_REF& action, i32 damage) {
    return GetActionRow(action).U8(160) == 0 && CritChance(random, actor, target, damage);
}

bool CritForItem(u32* random, const UNIT& actor, const UNIT* target, const ACTION_REF& action, i32 damage) {
    for (u8 t : {1, 51, 4, 27})
        if (Allowed(actor, t, action)) return true; // a sure critical: no roll
    return CritChance(random, actor, target, damage);
}

i32 ApplyStateHpChange(ActionResult& result, const ForecastContext& context, const UNIT* unit, const UNIT* other,
                       i32 delta) {
    ForecastUnitState* s = StateOf(context, unit);
    if (s == nullptr) return 0;
    if (s->hp + delta > 0) {
        s->hp = static_cast<i16>(std::min(s->hp + delta, 0x7FFF));
        return delta;
    }
    const i32 previous = s->hp;
    s->hp = 0;
    SetStateFateEx(result, context, unit, other, 0);
    return -previous;
}

void SetStateFateEx(ActionResult& result, const ForecastContext& context, const UNIT* unit, const UNIT* other,
                    i32 kind) {
    ForecastUnitState* s = StateOf(context, unit);
    if (s == nullptr || unit == nullptr) return;
    SetForecastFate(*s, kind != 0 ? kind : static_cast<i32>(GetDefeatState(*unit)));
    DefeatBonus(result, context, unit, other);
}

void DefeatBonus(ActionResult& result, const ForecastContext& context, const UNIT* defeated, const UNIT* defeater) {
    u32* random = Random(context);
    if (random == nullptr || defeated == nullptr) return;
    const u8 lost = defeated->param.flags & 7;
    if (defeated->param.side == 1) {
        if (static_cast<i32>(Roll(random)) < GetGradeChance(defeated->param)) result.lostSign = lost;
    } else if (defeater != nullptr && (defeater->param.flags & 7) == lost) {
        if (static_cast<i32>(Roll(random)) < GetGradeChance(defeater->param)) result.wonSign = lost;
    }
}

void ApplyDamageEffect(ActionResult& result, ActionEffectEntry& entry, UnitOutcome& o, const ActionEffectSlot& slot,
                       const EffectParams& params, const ForecastContext& context, UNIT* actor, UNIT* target,
                       bool subjectHasFate) {
    const ACTION_REF& action = params.action;
    u32* random = Random(context);
    o.display = 1;
    i32 v = CalcEffectValue(result, actor, target, slot, params, random);
    entry.rolledValue = entry.appliedValue = v;
    if (params.percent != 100) {
        const i64 p = static_cast<i64>(v) * params.percent;
        v = std::llabs(p) >= 100 ? static_cast<i32>(p / 100) : 1;
        entry.rolledValue = entry.appliedValue = v;
    }
    if (params.preview == 0 && slot.valueFormula == 3) {
        MarkAbilityUse(result.effectUseMask[0], actor, params.actorMarks, false, slot.weightRow);
        MarkAbilityUse(result.effectUseMask[1], target, params.targetMarks, false, slot.weightRow + 1u);
    }
    i32 amount = -v;
    if (result.responseKind == 0 && result.followKind == 0 && (result.flags & CriticalFlag) == 0 && actor != nullptr) {
        const bool first = result.entryCount == 0;
        if ((action.kind == KindAction || (action.kind == KindItem && first)) && CanCritical(action)) {
            const bool crit = action.kind == KindAction ? CritForAbility(random, *actor, target, action, v)
                                                        : CritForItem(random, *actor, target, action, v);
            if (crit) result.flags |= CriticalFlag;
        }
    }
    i32 m = (result.flags & CriticalFlag) ? C(44) + 100 : 100;
    const u32 mode = GetActionUseMode(action);
    if (mode != 17 && actor != nullptr && !RingEmpty(actor->param.ring)) {
        const i32 h = RingCount(actor->param.ring, static_cast<u16>(mode));
        if (h > 0) m += h * (mode == 0 ? C(202) : C(203));
    }
    if (m != 100) amount = static_cast<i32>(static_cast<i64>(m) * amount / 100);

    // A subject with a fate skips the resist traits; without a target it also skips the slayers.
    const bool skipSlayers = subjectHasFate && target == nullptr;
    if (!subjectHasFate && target != nullptr) {
        // The target's resist traits: the first that applies.
        i32 r = -1;
        u8 which = 0;
        if (!IsUnitSimulated(*target)) {
            const u8* tr = target->param.traits;
            if (std::find(tr, tr + 4, 11) != tr + 4) {
                r = C(254) + Level(target, 719) * C(255);
                which = 11;
            } else if (std::find(tr, tr + 4, 39) != tr + 4) {
                r = C(250) + Level(target, 567) * C(251);
                which = 39;
            } else if (std::find(tr, tr + 4, 45) != tr + 4) {
                r = C(252) + Level(target, 683) * C(253);
                which = 45;
            }
        }
        if (which != 0) {
            const i64 p = r > 99 ? 0 : static_cast<i64>(amount) * (100 - r);
            amount = std::llabs(p) >= 100 ? static_cast<i32>(p / 100) : (r > 99 ? 0 : -1);
            if (which == 39) o.resistedAmount = static_cast<i16>(std::min(std::abs(amount), 0x7FFF));
            if (which == 45 && actor != nullptr) {
                entry.actorOutcome.display = 1;
                entry.actorOutcome.effectKind = 1;
                entry.actorOutcome.amount = amount;
                ApplyStateHpChange(result, context, actor, target, amount);
            }
        }
    }
    if (target != nullptr && params.markedBonus != 0 && IsMarked(*target)) amount = By(64, amount);
    if (!skipSlayers && actor != nullptr) {
        {
            const u8 tk = target != nullptr ? GetUnitKindRecord(*target).kind : 0;
            const u8 ak = GetUnitKindRecord(*actor).kind;
            const struct {
                bool ok;
                u8 trait;
                i64 row;
            } slayers[] = {{tk == 4, 20, 69}, {ak == 4, 22, 70}, {ak == 2, 31, 71},
                           {ak == 9, 34, 72}, {tk == 2, 30, 73}, {tk == 2, 29, 74},
                           {tk == 4, 21, 75}, {tk == 6, 36, 76}, {tk == 9, 33, 77}};
            for (const auto& s : slayers)
                if (s.ok && Allowed(*actor, s.trait, action)) amount = By(s.row, amount);
        }
    }
    if (actor != nullptr) {
        for (auto [trait, row] : {std::pair<u8, i64>{40, 48}, {14, 63}, {15, 40}, {17, 39}})
            if (Allowed(*actor, trait, action)) amount = By(row, amount);
    }
    const i32 element = params.damageElement;
    if (element != 0 && target != nullptr && HasAbility(target, static_cast<u16>(element + 70)) &&
        HasAbility(target, static_cast<u16>(element + 30))) {
        amount = amount +
                 static_cast<i32>(static_cast<i64>(Level(target, static_cast<u16>(element + 30))) * amount * 6 / -100);
    }
    if (actor != nullptr) {
        if (action.kind == KindAction && (result.resultFlags & 1) == 0 && target != nullptr) {
            i32 c = 0;
            if (HasAbility(target, 219))
                c = C(49);
            else if (HasAbility(target, 218))
                c = C(50);
            const i32 cost = static_cast<i32>(GetActionRow(action).U16(8));
            entry.targetOutcome.bonusTP = static_cast<i16>(c * cost / 100);
            result.resultFlags |= 1;
        }
        if (!subjectHasFate && slot.self == 0) {
            // Drains: the first test of the use mode is "not barred", its second the second mode.
            const bool notBarred = mode != 0;
            const bool secondMode = mode == 1;
            auto drain = [&](u16 ability, i64 row) {
                if (!HasAbility(actor, ability)) return;
                entry.actorOutcome.display = 1;
                entry.actorOutcome.effectKind = 1;
                // The state takes this drain's share only: the outcome's amount is the running total.
                const i32 share = -static_cast<i32>(static_cast<i64>(amount) * C(row) / 100);
                entry.actorOutcome.amount += share;
                ApplyStateHpChange(result, context, actor, target, share);
            };
            if (notBarred) {
                drain(212, 54);
                drain(213, 55);
            }
            if (secondMode) {
                drain(215, 56);
                drain(216, 57);
            }
        }
    }
    // An ally standing by takes the hit, or a share of it.
    UNIT* cover = nullptr;
    i32 coverShare = 0;
    if (params.preview == 0 && target != nullptr && slot.self == 0 && !IsUnitSimulated(*target)) {
        UNIT* near[64];
        const bool guarded = std::find(target->param.traits, target->param.traits + 4, 16) != target->param.traits + 4;
        u32 n = guarded ? CollectNearbyUnits(context, near, 64, target->cell, C(58), target->param.side, 0) : 0;
        if (n > 0) {
            cover = near[(random != nullptr ? BattleRandom(random) : 0) % n];
            coverShare = amount;
            amount = 0;
        } else if ((n = CollectNearbyUnits(context, near, 64, target->cell, C(59), target->param.side, 12)) > 0) {
            cover = near[(random != nullptr ? BattleRandom(random) : 0) % n];
            coverShare = static_cast<i32>(static_cast<i64>(amount) * C(60) / 100);
            amount = static_cast<i32>(static_cast<i64>(amount) * C(61) / 100);
        }
        if (cover != nullptr) {
            entry.targetOutcome.flags |= OutcomeFlag::covered;
            entry.targetOutcome.coverUnit = cover->slot;
            entry.targetOutcome.coverShare = static_cast<i16>(std::clamp(coverShare, -0x8000, 0x7FFF));
        }
    }
    amount = std::clamp(amount, -AmountClamp, AmountClamp);
    o.amount = amount;
    const UNIT* subject = slot.self != 0 ? actor : target;
    i32 applied = ApplyStateHpChange(result, context, subject, slot.self != 0 ? target : actor, amount);
    if (cover != nullptr) applied += ApplyStateHpChange(result, context, cover, actor, coverShare);
    entry.rolledValue = -amount;
    entry.appliedValue = context.states != nullptr ? -applied : -amount;
    o.effectKind = 1;
}

u32 CollectNearbyUnits(const ForecastContext& context, UNIT** out, u32 capacity, PackedCell centre, i32 radius, u8 side,
                       u8 trait) {
    const Battle* battle = context.battle;
    if (battle == nullptr || radius < 1) return 0;
    const i32 width = battle->mapSize & 0xFF;
    const i32 depth = battle->mapSize >> 8;
    u32 n = 0;
    for (i32 dy = 1 - radius; dy <= radius - 1; ++dy) {
        const i32 span = radius - 1 - std::abs(dy);
        for (i32 dx = -span; dx <= span; ++dx) {
            if (dx == 0 && dy == 0) continue;
            const i32 x = centre.SignedX() + dx;
            const i32 y = centre.SignedY() + dy;
            if (x < 0 || y < 0 || x >= width || y >= depth) continue;
            for (UNIT& u : context.battle->units) {
                if (u.inUse == 0 || u.param.withdrawn != 0 || u.cell.SignedX() != x || u.cell.SignedY() != y ||
                    u.param.side != side || !IsUnitActive(&u))
                    continue;
                const ForecastUnitState* s = StateOf(context, &u);
                if (s != nullptr && s->fate != 0) continue;
                if (trait != 0 &&
                    (IsUnitSimulated(u) || std::find(u.param.traits, u.param.traits + 4, trait) == u.param.traits + 4))
                    continue;
                if (n < capacity) out[n++] = &u;
            }
        }
    }
    return n;
}

namespace {

// The kind's own step. Answers 1 shown (kind in outcome.effectKind), 0 nothing, -1 drop the
// effect without an entry.
i32 RunEffectKind(ActionResult& result, ActionEffectEntry& entry, UnitOutcome& o, const ActionEffectSlot& slot,
                  EffectParams& params, const ForecastContext& context, UNIT* actor, UNIT* target,
                  ForecastUnitState* state, const EffectTargetInfo& targetInfo) {
    u32* random = Random(context);
    const bool fate = state != nullptr && state->fate != 0;
    const UNIT* subject = slot.self != 0 ? actor : target;
    auto shown = [&](u32 kind) {
        o.effectKind = static_cast<u8>(kind);
        return 1;
    };
    auto value = [&]() { return CalcEffectValue(result, actor, target, slot, params, random); };
    switch (slot.kind) {
    case 1:
        ApplyDamageEffect(result, entry, o, slot, params, context, actor, target, fate);
        return 1;
    case 2: {
        if (fate) return 0;
        i32 v = value();
        if (actor != nullptr && HasTraitAndAllowed(actor->param.traits, 9, params.action)) v = By(88, v);
        const i32 maxHp = subject != nullptr ? subject->param.derived[0] : 0;
        const i32 hp = Hp(subject, state);
        entry.rolledValue = v;
        entry.appliedValue = hp + v > maxHp ? maxHp - hp : v;
        o.amount = v;
        if (state != nullptr) state->hp = static_cast<i16>(std::min(state->hp + v, 0x7FFF));
        return shown(2);
    }
    case 3: {
        o.display = 1;
        const i32 v = Hp(target, state);
        o.amount = -v;
        if (state != nullptr && target != nullptr) {
            state->hp = 0;
            SetForecastFate(*state, static_cast<i32>(GetDefeatState(*target)));
        }
        return shown(1);
    }
    case 4: {
        if (fate) return 0;
        const i32 v = value();
        const i32 mp = Mp(subject, state);
        entry.rolledValue = v;
        entry.appliedValue = v > mp ? mp : v;
        o.amount = -v;
        if (state != nullptr) state->mp = static_cast<i16>(mp - entry.appliedValue);
        o.display = 1;
        return shown(4);
    }
    case 5: {
        if (fate) return 0;
        const i32 v = value();
        o.amount = v;
        if (state != nullptr) state->mp = static_cast<i16>(std::min(state->mp + v, 0x7FFF));
        return shown(5);
    }
    case 6: {
        if (fate) return 0;
        const i32 v = Mp(target, state);
        o.amount = -v;
        if (state != nullptr) state->mp = static_cast<i16>(state->mp - v);
        o.display = 1;
        return shown(4);
    }
    case 12:
        if (fate || target == nullptr) return 0;
        o.amount = std::min(999, value() + static_cast<i32>(target->param.equipSum));
        return shown(12);
    case 13:
        if (fate) return 0;
        o.amount = 0;
        return shown(13);
    case 14:
        if (fate || target == nullptr || (SecondFlags(*target) & BossFlag)) return 0;
        o.amount = CalcUnitEquipSum(target->param);
        return shown(14);
    case 16:
    case 26: {
        if (fate || target == nullptr || target->HasStatus(4) || target->HasStatus(11) || actor == nullptr) return 0;
        const i32 dx = actor->cell.SignedX() - target->cell.SignedX();
        const i32 dy = actor->cell.SignedY() - target->cell.SignedY();
        const i32 dir = std::abs(dx) >= std::abs(dy) ? (dx >= 0 ? 0 : 2) : (dy >= 0 ? 1 : 3);
        o.amount = dir & 0xFF;
        o.display = 15;
        return shown(slot.kind);
    }
    case 17:
        if (target == nullptr) return 0;
        if ((IsMarked(*target) && target->HasStatus(2)) || (state != nullptr && IsStatusBitSet(state->statuses, 2)))
            return shown(17);
        return 0;
    case 18: {
        if (fate || state == nullptr) return 0;
        const u16 status = slot.param;
        i32 counter = value();
        const DataRow row = g_battleDataManager.Entry(StatusTableEntry).RowOrFirst(status);
        if (counter == 0 && row.U8(0) == 2) return 0;
        if (!CanInflictStatus(state->statuses, status, target)) return 0;
        if (row.U8(11) != 0) o.display = 1;
        if (actor != nullptr && HasTraitAndAllowed(actor->param.traits, 41, params.action)) counter = By(62, counter);
        SetUnitStatus(state->statuses, status, counter, nullptr);
        o.amount = status;
        o.extra = counter;
        return shown(18);
    }
    case 19: {
        if (state == nullptr || !IsStatusBitSet(state->statuses, slot.param)) return 0;
        if (slot.param == 0) {
            if (context.battle != nullptr && context.battle->noRevival != 0) return 0;
            ClearForecastFate(*state);
        } else
            ClearUnitStatus(state->statuses, slot.param, nullptr);
        o.amount = slot.param;
        return shown(19);
    }
    case 20: {
        if (fate) return 0;
        const i32 level = GrantLevel(actor, params.action, 1);
        o.amount = slot.param;
        o.extra = level;
        if (state != nullptr) AddTrait(state->traits, state->traitTurns, static_cast<u8>(slot.param), level);
        return shown(20);
    }
    case 21:
    case 22: {
        if (context.battle == nullptr) return 0;
        const BattleEndState& weather = context.battle->endState;
        if (weather.weatherMode == 2) return 0;
        if (random == nullptr) return 0;
        const i32 r = static_cast<i32>(BattleRandom(random) % 3);
        if (slot.kind == 22)
            o.amount = weather.weatherLevel == 1 ? 0 : -r - 1;
        else
            o.amount = weather.weatherLevel == 5 ? 0 : r + 1;
        return o.amount != 0 ? shown(slot.kind) : 0;
    }
    case 23:
    case 24: {
        if (target == nullptr) return 0;
        StatusList list;
        if (slot.kind == 23)
            ListRemovableStatuses(StatusesOf(*target, state), list);
        else
            ListAilments(StatusesOf(*target, state), list);
        if (list.count == 0) return 0;
        u8 chosen = list.ids[0];
        u32 kind = 19;
        if (list.count > 1 && random != nullptr) {
            chosen = list.ids[BattleRandom(random) % list.count];
        } else if (list.count > 1) {
            // A preview shows the candidate first in the cure order.
            const DataTable statuses = g_battleDataManager.Entry(StatusTableEntry);
            for (u32 i = 1; i < list.count; ++i)
                if (statuses.RowOrFirst(list.ids[i]).U8(113) > statuses.RowOrFirst(chosen).U8(113))
                    chosen = list.ids[i];
            kind = 23;
        }
        o.amount = chosen;
        if (state != nullptr) ClearUnitStatus(state->statuses, chosen, nullptr);
        return shown(kind);
    }
    case 25:
        if (target == nullptr || CountAilments(StatusesOf(*target, state)) == 0) return 0;
        if (state != nullptr) ClearAilments(state->statuses, nullptr);
        return shown(25);
    case 28: {
        i32 total = GrantLevel(actor, params.action, 1) * C(248);
        entry.appliedValue = 0;
        if (random != nullptr) {
            const i32 extra = static_cast<i32>(BattleRandom(random) % static_cast<u32>(std::max(1, C(249) + 1)));
            total += extra;
            entry.appliedValue += extra;
        }
        entry.rolledValue = o.amount = total;
        if (state != nullptr) state->mp = static_cast<i16>(std::min(state->mp + total, 0x7FFF));
        return shown(5);
    }
    case 41: {
        o.amount = 0;
        if (target == nullptr || IsUnitSimulated(*target)) return 0;
        const u8* traits = target->param.traits;
        if (std::all_of(traits, traits + 4, [](u8 t) { return t == 0; })) return 0;
        if (slot.param != 0)
            o.amount = slot.param;
        else if (random != nullptr)
            o.amount = PickTrait(traits, random);
        if (o.amount == 0) return 0;
        if (state != nullptr) RemoveTraitById(state->traits, state->traitTurns, static_cast<u8>(o.amount));
        return shown(41);
    }
    case 48: {
        ForecastUnitStates* all = context.states;
        if (all == nullptr || all->chainTurns < 1 || actor == nullptr || target == nullptr) return 0;
        ForecastUnitState* as = StateOf(context, actor);
        ForecastUnitState* ts = StateOf(context, target);
        if (as == nullptr || ts == nullptr) return 0;
        const i32 m = as->mp;
        const i32 maxMp = actor->param.derived[1];
        if (m < maxMp / 2) {
            const i32 x = std::min((maxMp - m) / all->chainTurns, static_cast<i32>(ts->mp));
            entry.actorOutcome.effectKind = 5;
            entry.actorOutcome.amount = x;
            entry.targetOutcome.effectKind = 4;
            entry.targetOutcome.amount = x;
            as->mp = static_cast<i16>(as->mp + x);
            ts->mp = static_cast<i16>(ts->mp - x);
        } else {
            const i32 x = m / all->chainTurns;
            entry.actorOutcome.effectKind = 4;
            entry.actorOutcome.amount = -x;
            entry.targetOutcome.effectKind = 5;
            entry.targetOutcome.amount = x;
            as->mp = static_cast<i16>(as->mp - x);
            ts->mp = static_cast<i16>(ts->mp + x);
        }
        return 0;
    }
    case 49: {
        ForecastUnitStates* all = context.states;
        const PackedCell cell = PackedCell::FromPacked(targetInfo.cell);
        if (all == nullptr || actor == nullptr || context.battle == nullptr || all->summonCount >= all->summonLimit ||
            actor->param.side != 2 || !CanPlaceForSide(context.battle, actor->param.side, all->summonCount + 1u) ||
            UnitOnCell(context.battle, cell) ||
            static_cast<i8>(GetTerrainRow(context.battle->grid.At(cell.x, cell.y).attribute).U8(1)) < 0)
            return -1;
        if (params.preview != 0) return shown(49);
        ++all->summonCount;
        entry.entryFlags |= 0x01;
        return 0;
    }
    case 50:
        return context.battle != nullptr && context.battle->noRevival != 0 ? shown(50) : 0;
    case 52: {
        ForecastUnitStates* all = context.states;
        if (params.preview != 0 || all == nullptr || context.battle == nullptr) return 0;
        if (UnitOnCell(context.battle, PackedCell::FromPacked(targetInfo.cell))) return -1;
        i32 n = 0;
        for (const UNIT& u : context.battle->units) {
            if (u.inUse == 0 || u.param.withdrawn != 0 || u.param.side != 1 || (SecondFlags(u) & CalledFlag)) continue;
            if (n++ != all->summonCount) continue;
            result.pickedAlly = u.slot;
            ++all->summonCount;
            entry.entryFlags |= 0x02;
            return 0;
        }
        return -1;
    }
    case 53:
        if (target == nullptr || !IsStatusBitSet(StatusesOf(*target, state), 0) || ClassRowOf(*target).U8(90) != 1 ||
            UnitRowOf(*target).U8(12) != 0)
            return 0;
        o.display = 14;
        if (state != nullptr) ClearForecastFate(*state);
        return shown(53);
    case 55: {
        if (target == nullptr || UnitRowOf(*target).U8(13) != 0 || (target->param.flags & 0x20) == 0) return 0;
        const bool big = ClassRowOf(*target).U8(94) != 0;
        const bool classValue = UnitRowOf(*target).U8(3) != 0;
        i32 id = big ? (classValue ? 195 : 191) : (classValue ? 187 : 183);
        if (random != nullptr) id += static_cast<i32>(BattleRandom(random) & 3);
        o.amount = id;
        o.extra = big ? 3 : 1;
        return shown(55);
    }
    case 56:
        if (target == nullptr || UnitRowOf(*target).U8(14) != 0 || ClassRowOf(*target).U8(200) != 0 ||
            GetUnitKindRecord(*target).kind != 1)
            return 0;
        o.amount = GetUnitId(target->param);
        o.extra = 17;
        return shown(56);
    case 57:
    case 58: {
        if (target == nullptr) return 0;
        if (slot.kind == 57 && (UnitRowOf(*target).U8(15) != 0 || ClassRowOf(*target).U8(201) != 0)) return 0;
        if (slot.kind == 58 && (UnitRowOf(*target).U8(16) != 0 || GetUnitKindRecord(*target).kind == 1)) return 0;
        i32 id = UnitRowOf(*target).U8(3) != 0 ? 163 : 159;
        if (random != nullptr) id += static_cast<i32>(BattleRandom(random) & 3);
        o.amount = id;
        o.extra = slot.kind == 57 ? 18 : 1;
        return shown(slot.kind);
    }
    case 59:
        if (actor == nullptr || target == nullptr || actor->param.side == target->param.side ||
            UnitRowOf(*actor).U8(10) != 0 || UnitRowOf(*target).U8(9) != 0 || ClassRowOf(*target).U8(93) != 1 ||
            (SecondFlags(*target) & BossFlag) || (target->param.flags & 0x40))
            return 0;
        return shown(59);
    case 60:
        if (params.action.parameter == 7) return 0;
        o.amount = params.action.parameter;
        SetStateFateEx(result, context, target, actor, 2);
        return shown(60);
    case 64: {
        if (target == nullptr) return 0;
        if (GetUnitId(target->param) == 20) {
            o.display = 12;
            return 0;
        }
        const u16 held = target->param.equipment.itemIds[1];
        if (held != 0 && GetItemRecord(held).U8(2) == 22) {
            o.display = 8;
            return 0;
        }
        const i32 counter = value();
        o.amount = 11;
        if (state == nullptr || !CanInflictStatus(state->statuses, 11, target)) return 0;
        o.extra = counter;
        SetUnitStatus(state->statuses, 11, counter, nullptr);
        return shown(18);
    }
    case 72: {
        if (context.states == nullptr || context.states->chainTurns < 1) return 0;
        i32 y = C(316);
        if (random != nullptr)
            y += static_cast<i32>(BattleRandom(random) % static_cast<u32>(std::max(1, C(317) - C(316) + 1)));
        entry.rolledValue = y;
        o.amount = -y;
        if (target != nullptr && actor != target) o.amount = std::max(0, static_cast<i32>(target->param.equipSum) - y);
        return shown(72);
    }
    case 73: {
        if (random != nullptr) {
            const i32 step = (C(129) + slot.param) / 5 * 5 - slot.param + 1;
            o.amount = slot.param + static_cast<i32>(BattleRandom(random) % static_cast<u32>(std::max(1, step)));
        }
        ForecastUnitState* s = StateOf(context, subject);
        if (s != nullptr) s->percentParam = static_cast<u8>(std::clamp(s->percentParam + o.amount, 0, 100));
        return shown(73);
    }
    case 75: {
        if (target == nullptr || g_reserveDepth >= ReserveDepthLimit) return 0;
        ACTION_REF reserved{};
        reserved.Set(3, slot.param, 0);
        ActionResult fresh;
        InitActionResult(fresh);
        fresh.actorIndex = fresh.targetIndex = result.targetIndex;
        const ActionActorRef self{target, target->cell.Packed(), target->facing};
        ActionUse use;
        use.action = &reserved;
        use.targetCell = target->cell.Packed();
        ++g_reserveDepth;
        CalcActionForecast(fresh, context, self,
                           ForecastTarget{target, static_cast<i16>(target->cell.x), static_cast<i16>(target->cell.y)},
                           use);
        --g_reserveDepth;
        for (i32 i = 0; i < fresh.entryCount && i < ActionEntryLimit; ++i)
            if (fresh.entries[i].rolledValue > 0) {
                o.amount = slot.param;
                return shown(75);
            }
        return 0;
    }
    case 27: {
        // A knock-back of its own: written into the first entry, never an entry of its own.
        if (result.entryCount < 1) return -1;
        const PackedCell source = PackedCell::FromPacked(targetInfo.cell);
        const KnockbackRequest request{0, static_cast<i16>(source.x), static_cast<i16>(source.y), params.knockbackBase};
        KnockbackOutcome out;
        const PackedCell from = actor != nullptr ? actor->cell : PackedCell{};
        if (ResolveKnockback(result, out, request, from, context) != 0) {
            ApplyKnockback(result, out, context);
            UnitOutcome& first = result.entries[0].targetOutcome;
            first.display = out.shown.display;
            first.flags |= OutcomeFlag::knockedBack;
            first.destinationX = static_cast<i16>(out.shown.x);
            first.destinationY = static_cast<i16>(out.shown.y);
            first.knockbackValue = static_cast<i16>(out.shown.value);
        }
        return -1;
    }
    case 29:
        if (actor != nullptr) CalcPersuadeChance(result, random, *actor, target, o, params.action);
        return 0;
    case 30:
    case 31:
        entry.rolledValue = 0;
        entry.targetOutcome.amount = 0;
        entry.targetOutcome.effectKind = slot.kind == 30 ? 2 : 5;
        return 0;
    case 33:
    case 34: {
        u32 special = 0;
        if (context.battle != nullptr)
            for (const MAP_OBJECT& m : context.battle->mapObjects)
                if (m.inUse != 0 && m.kind == MAP_OBJECT::KindSpecial) ++special;
        if (special >= 10) return -1;
        entry.objectVariant = slot.kind == 34 ? 1 : 0;
        entry.entryFlags |= 0x04;
        return 0;
    }
    case 35: {
        if (context.battle == nullptr || result.targetIndex < 0 ||
            static_cast<u32>(result.targetIndex) >= context.battle->objects.count)
            return 0;
        const OBJECT* object = context.battle->objects.entries[result.targetIndex];
        if (object != nullptr && object->IsMapObject() &&
            static_cast<const MAP_OBJECT*>(object)->kind == MAP_OBJECT::KindSpecial) {
            entry.targetOutcome.effectKind = 35;
            entry.entryFlags |= 0x08;
        }
        return 0;
    }
    case 36:
        return shown(36);
    case 37:
    case 54: {
        const PackedCell c = PackedCell::FromPacked(targetInfo.cell);
        entry.targetOutcome.cellX = static_cast<i16>(c.x);
        entry.targetOutcome.cellY = static_cast<i16>(c.y);
        return shown(37);
    }
    case 42:
        if (random == nullptr) return 0;
        o.amount = static_cast<i32>(BattleRandom(random) & 3);
        return shown(42);
    case 43:
        o.display = 16;
        return shown(43);
    case 46:
        return target != nullptr && IsMarked(*target) ? shown(46) : 0;
    case 47:
        return context.battle != nullptr && context.battle->noRevival != 0 ? 0 : shown(47);
    case 51:
        return target != nullptr && (target->param.flags & 0x20) ? shown(51) : 0;
    case 63:
        if (context.states == nullptr || context.states->chainTurns < 1) return 0;
        entry.targetOutcome.amount = 0;
        entry.targetOutcome.effectKind = 2;
        return 0;
    case 65:
        o.amount = value();
        o.extra = slot.param;
        return shown(65);
    case 70:
        entry.entryFlags |= 0x10;
        return shown(70);
    case 71:
        return shown(71);
    case 74:
        return shown(74);
    case 76:
        o.amount = slot.param;
        return shown(76);
    default:
        return 0;
    }
}

} // namespace

EffectOutcome EvaluateActionEffect(ActionResult& result, const ActionEffectSlot& slot, EffectParams& params,
                                   const ForecastContext& context, const EffectActorInfo& actorInfo,
                                   const EffectTargetInfo& targetInfo, i32 order) {
    if (slot.kind == 0) return {};
    // Four entries at most: an effect that would open a fifth is refused.
    if (result.entryCount < 0 || result.entryCount >= ActionEntryLimit) return {};
    UNIT* actor = UnitAt(context, result.actorIndex);
    UNIT* target = UnitAt(context, result.targetIndex);
    UNIT* subject = slot.self != 0 ? actor : target;
    ForecastUnitState* state = StateOf(context, subject);
    u32* random = Random(context);
    const ACTION_REF& action = params.action;

    const ActionActorRef actorRef{actor, actorInfo.cell, actorInfo.facing};
    const ActionTargetRef targetRef{target, state};
    if (CheckActionTargetCondition(slot.condition, actorRef, targetRef, context.battle) != 0) return {};
    if (CheckActionTargetCondition(params.condition, actorRef, targetRef, context.battle) != 0) return {};
    if (target != nullptr && action.derived != 0 && ReadActionEffectSlot(GetActionRow(action), 1).kind == 29 &&
        !HasNoStatusWithFlag19(target->param.status))
        return {};

    const i32 n = result.entryCount;
    ActionEffectEntry& entry = result.entries[n];
    entry = ActionEffectEntry{};
    entry.used = 1;
    entry.actorOutcome.unitIndex = result.actorIndex;
    entry.targetOutcome.unitIndex = result.targetIndex;
    entry.order = static_cast<i16>(order);
    entry.actorOutcome.facing = entry.targetOutcome.facing = static_cast<u8>(result.facing);
    params.statusId = slot.kind == 18 ? slot.param : 0;
    if (state != nullptr && IsFateOutOfPlay(state->fate)) {
        entry = ActionEffectEntry{};
        return {};
    }
    UnitOutcome& o = slot.self != 0 ? entry.actorOutcome : entry.targetOutcome;

    // The hit.
    bool decided = false;
    bool landed = false;
    bool markHits = false;
    i32 chance = 0;
    i32 value = 0;
    auto sure = [&]() {
        decided = landed = true;
        chance = 100;
    };
    if (params.alwaysHit != 0) {
        sure();
    } else if (actor != nullptr && (actor->actionFlags & SureHitMode) != 0) {
        sure();
    } else if (actor != nullptr && !IsUnitSimulated(*actor) && HasSureHitTrait(actor->param.traits, action)) {
        sure();
    } else if (action.kind == KindItem && target != nullptr &&
               (target->HasStatus(0) || target->HasStatus(2) || target->HasStatus(4) || target->HasStatus(11))) {
        sure();
    } else if (actor != nullptr && HasAbility(actor, 200) && IsSureStrikeAction(action)) {
        sure();
    } else if (target != nullptr && actor != nullptr &&
               ((Allowed(*actor, 20, action) && GetUnitKindRecord(*target).kind == 4) ||
                (Allowed(*actor, 29, action) && GetUnitKindRecord(*target).kind == 2))) {
        sure();
    } else if (target != nullptr && (target->actionFlags & EvasionMarks) != 0) {
        decided = true;
    } else {
        const u16 resist = GetStatusResistAbility(params.statusId);
        switch (slot.hitFormula) {
        case 0:
            chance = value = CalcHitChance(actor, actorInfo.cell, target, slot.hitKind, params, random);
            markHits = true;
            break;
        case 1:
            value = CalcHitChance(actor, actorInfo.cell, target, slot.hitKind, params, random);
            chance = value * result.entries[0].hitChance / 100;
            if (result.slotHit[0] == 0)
                decided = true;
            else
                markHits = true;
            break;
        case 2:
            chance = value = slot.chance;
            break;
        case 3:
            value = slot.chance;
            chance = result.entries[0].hitChance * value / 100;
            if (result.slotHit[0] == 0) decided = true;
            break;
        case 4:
        case 5:
        case 6: {
            const u32 k = slot.hitFormula - 4u;
            const i32 source = std::clamp(result.chanceSource[k], 0, ActionEntryLimit - 1);
            chance = result.entries[source].hitChance;
            landed = result.slotHit[k] != 0;
            decided = true;
            break;
        }
        case 7:
            chance = value = 10 * Level(actor, action.id) + slot.chance - 10 * Level(target, resist);
            break;
        case 8:
            chance = value = 10 * Level(actor, action.id) + slot.chance;
            break;
        case 9:
            chance = value = slot.chance - 8 * Level(target, resist);
            if (result.slotHit[0] == 0) decided = true;
            break;
        default:
            break;
        }
    }
    if (markHits && params.preview == 0) {
        MarkAbilityUse(result.hitUseMask[0], actor, params.actorMarks, true, slot.hitKind);
        MarkAbilityUse(result.hitUseMask[1], target, params.targetMarks, true, slot.hitKind + 1u);
        MarkAbilitySlot(result.hitUseMask[1], target, GetStatusResistAbility(params.statusId));
    }
    chance = std::clamp(chance, 0, 100);
    if (!decided) landed = random == nullptr || static_cast<i32>(Roll(random)) < value;
    entry.hitChance = static_cast<i16>(chance);
    entry.hit = landed ? 1 : 0;

    if (landed && params.preview == 0 && params.noNegate == 0 && target != nullptr && CanTargetNegate(actor, action) &&
        action.kind == KindItem && CanUnitReact(*target) &&
        (IsItemCategoryFlagA(target->param.equipment.itemIds[1]) ||
         IsItemCategoryFlagA(target->param.equipment.itemIds[0]))) {
        // The guard a held weapon gives against a thrown item counts as that ability's use.
        const DataRow category =
            g_battleDataManager.Entry(ItemCategoryEntry).RowOrFirst(GetItemRecord(action.id).U8(2));
        const u16 guard = category.U8(4) != 0 ? 39 : category.U8(5) != 0 ? 40 : 0;
        MarkAbilitySlot(result.hitUseMask[1], target, guard);
    }
    if (landed && params.preview == 0 && params.noNegate == 0 && target != nullptr && CanTargetNegate(actor, action) &&
        CheckEffectNegated(action, actor, *target, random)) {
        entry.hit = 0;
        entry.targetOutcome.display = 9;
        ++result.entryCount;
        return {};
    }
    if (!landed) {
        if (n == 0) {
            entry.targetOutcome.display = 0;
            if (action.kind == KindItem && target != nullptr && CanUnitReact(*target))
                entry.targetOutcome.display =
                    (target->actionFlags & EvasionMarkA) != 0 || HasFlaggedHandItem(*target) ? 7 : 10;
        } else {
            entry.targetOutcome.display = result.entries[n - 1].targetOutcome.display;
        }
        if (entry.targetOutcome.display == 0) MarkEndingEntry(result, entry, slot.valueFormula, slot.kind);
        ++result.entryCount;
        return {};
    }

    const i32 step = RunEffectKind(result, entry, o, slot, params, context, actor, target, state, targetInfo);
    if (step < 0) {
        entry = ActionEffectEntry{};
        return {};
    }
    if (step > 0) {
        if (target != nullptr && HasTraitCategory5(actor, *target))
            entry.targetOutcome.flags |= OutcomeFlag::removeCategory5Traits;
    } else {
        entry.hitChance = 0;
        MarkEndingEntry(result, entry, slot.valueFormula, slot.kind);
        if (o.display == 8 || o.display == 12) o.noteFlag = 0;
    }

    // Bonus points of a first hit by side 1 on another side, both signed.
    if (n == 0 && actor != nullptr && target != nullptr && params.preview == 0 && actor->param.side == 1 &&
        target->param.side != 1) {
        const u32 as = actor->param.flags & 7;
        const u32 ts = target->param.flags & 7;
        if (as != 0 && ts != 0) {
            const ForecastUnitState* actorState = StateOf(context, actor);
            const i32 bonusChance = actorState != nullptr && actorState->fate != 0 ? 100 : GetGradeChance(actor->param);
            const bool take = random == nullptr || static_cast<i32>(Roll(random)) < bonusChance;
            if (take) {
                const i32 bonus = as == ts ? C(170) : (g_signScores != nullptr ? SignScoreBonus(*g_signScores, ts) : 0);
                entry.actorOutcome.bonusPoints = static_cast<u8>(entry.actorOutcome.bonusPoints + bonus);
            }
        }
    }
    ++result.entryCount;
    return {1, 0};
}

bool ActionCategoryTest(u32 type, const ACTION_REF& action) {
    const bool item = action.kind == KindItem;
    const bool ability = action.kind == KindAction;
    const u8 itemCategory = item ? GetItemRecord(action.id).U8(2) : 0;
    const DataRow row = GetActionRow(action);
    const u8 category = row.U8(2);
    const ActionEffectSlot first = ReadActionEffectSlot(row, 0);
    switch (type) {
    case 0:
        return item && IsItemCategoryFlagA(action.id);
    case 1:
        return (item && IsItemCategoryFlagA(action.id)) || (ability && category >= 22 && category <= 43);
    case 2:
        return item && IsItemCategoryFlagB(action.id) && itemCategory != 20;
    case 3:
        return item && itemCategory == 20;
    case 4:
    case 5:
        return ability;
    case 6:
        return ability && category >= 1 && category <= 6;
    case 7:
        return ability && category == 13;
    case 8:
        return ability && category == 13 && first.kind == 18;
    case 9:
        return ability && category == 11 && !(first.hitFormula == 2 && first.chance == 100);
    case 10:
        return ability && category == 18;
    case 11:
        return ability && category == 18 && first.kind == 64;
    case 12:
        return item && (itemCategory == 10 || itemCategory == 11);
    case 13:
        return action.kind != KindItem && action.kind != 5 && category >= 1 && category <= 10;
    case 255:
        return true;
    default:
        return false;
    }
}

} // namespace Kivo::Application
