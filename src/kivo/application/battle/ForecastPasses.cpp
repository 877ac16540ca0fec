#include "kivo/application/battle/ForecastPasses.h"

#include <algorithm>
#include <cstring>

#include "kivo/application/battle/ActionContext.h"
#include "kivo/application/battle/ActionRules.h"
#include "kivo/application/battle/ActionTargets.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/ForecastUnitState.h"
#include "kivo/application/battle/StatusRules.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/unit/UnitStats.h"

namespace Kivo::Application {

namespace {

constexpr u32 SkillTableEntry = 13;
constexpr u32 ItemCategoryEntry = 18;
constexpr u32 ClassTableEntry = 21;
constexpr u32 AttributeTableEntry = 25;
constexpr u32 StatusTableEntry = 27;

i32 C(i64 row) {
    return g_battleDataManager.Constant(row);
}

UNIT* UnitAt(const ForecastContext& context, i16 index) {
    if (context.battle == nullptr || index < 0 || static_cast<u32>(index) >= context.battle->objects.count)
        return nullptr;
    OBJECT* o = context.battle->objects.entries[index];
    return o != nullptr && o->IsUnit() ? static_cast<UNIT*>(o) : nullptr;
}

DataRow StatusRow(u32 s) {
    return g_battleDataManager.Entry(StatusTableEntry).RowOrFirst(s);
}


void AppendMark(EffectMarks& marks, u16 id) {
    if (marks.count >= 0 && marks.count < 4) marks.ids[marks.count++] = id;
}

// Entry 0 as the one no-effect entry of the result.
UnitOutcome& SingleEntry(ActionResult& result, i16 index) {
    const ActionEffectEntry first = result.entries[0];
    for (ActionEffectEntry& e : result.entries)
        e = ActionEffectEntry{};
    ActionEffectEntry& e = result.entries[0];
    e.used = 1;
    e.order = first.order;
    e.actorOutcome.unitIndex = first.actorOutcome.unitIndex;
    e.actorOutcome.facing = first.actorOutcome.facing;
    e.targetOutcome.facing = first.targetOutcome.facing;
    result.entryCount = 1;
    result.flags &= static_cast<u8>(~ResultFlag::critical);
    e.targetOutcome.unitIndex = index;
    e.targetOutcome.display = 12;
    return e.targetOutcome;
}

bool AnyShownEntry(const ActionResult& result) {
    for (i32 i = 0; i < result.entryCount && i < ActionEntryLimit; ++i) {
        const UnitOutcome& o = result.entries[i].targetOutcome;
        if (o.effectKind != 0 && o.noteFlag == 0) return true;
    }
    return false;
}

bool ViewHasStatus(const TargetStatusView& view, u32 status) {
    if (view.statuses == nullptr || !IsStatusBitSet(*view.statuses, static_cast<int>(status))) return false;
    return view.unsuppressed != 0 || StatusRow(status).U8(20) == 0;
}

} // namespace

void BuildTargetView(TargetStatusView& view, ForecastUnitState* state, bool unsuppressed) {
    view.ownStatuses = UNIT_STATUS_RECORD{};
    std::memset(view.ownTraits, 0, sizeof view.ownTraits);
    std::memset(view.ownTurns, 0, sizeof view.ownTurns);
    view.unsuppressed = unsuppressed ? 1 : 0;
    if (unsuppressed && state != nullptr) {
        view.statuses = &state->statuses;
        view.traits = state->traits;
        view.traitTurns = state->traitTurns;
    } else {
        view.statuses = &view.ownStatuses;
        view.traits = view.ownTraits;
        view.traitTurns = view.ownTurns;
    }
}

u32 GetNullifyKind(const UNIT* target, const TargetStatusView& view, const ACTION_REF& action) {
    if (target == nullptr) return 0;
    const u32 mode = GetActionUseMode(action);
    if (ViewHasStatus(view, 35) && mode != 0) return 1;
    if (ViewHasStatus(view, 36) && mode == 1) return 2;
    const u8* traits = target->param.traits;
    if (std::find(traits, traits + 4, 48) != traits + 4 && mode == 1) return 3;
    if (HasTraitAndAllowed(traits, 49, action)) return 4;
    return 0;
}

u32 GetEvadeKind(const UNIT* actor, const UNIT* target, const u8* traits, const ACTION_REF& action) {
    if (target == nullptr || traits == nullptr || !CanUnitReact(*target)) return 0;
    if (actor != nullptr) {
        const u8 kind = GetUnitKindRecord(*actor).kind;
        if (std::find(traits, traits + 4, 23) != traits + 4 && kind == 4) return 1;
        if (std::find(traits, traits + 4, 32) != traits + 4 && kind == 2) return 2;
    }
    return HasTraitAndAllowed(traits, 18, action) ? 3 : 0;
}

void ApplyNullify(ActionResult& result, i16 index, u32 kind, TargetStatusView& view) {
    if (result.entryCount == 0 || !AnyShownEntry(result) || kind < 1 || kind > 4) return;
    UnitOutcome& o = SingleEntry(result, index);
    if (kind <= 2) {
        result.persuadeChance = 255;
        o.traitUsed = 0;
        o.flags = kind == 1 ? OutcomeFlag::clearGroupA : OutcomeFlag::clearGroupB;
        if (view.statuses != nullptr) ClearUnitStatus(*view.statuses, kind == 1 ? 35 : 36, nullptr);
        return;
    }
    o.traitUsed = kind == 3 ? 48 : 49;
    if (view.traits != nullptr) ConsumeTraitTurn(view.traits, view.traitTurns, o.traitUsed);
}

void ApplyEvade(ActionResult& result, i16 index, u32 kind, bool hasDerivedRow, u8* traits, u8* turns) {
    if (kind < 1 || kind > 3) return;
    UnitOutcome& o = SingleEntry(result, index);
    o.display = hasDerivedRow ? 11 : 10;
    static constexpr u8 Traits[4] = {0, 23, 32, 18};
    o.traitUsed = Traits[kind];
    if (traits != nullptr && turns != nullptr) ConsumeTraitTurn(traits, turns, o.traitUsed);
}

void AddFollowUpStatus(ActionResult& result, u16 status, const UNIT* target, ForecastUnitStates* states, i32 order) {
    if (result.entryCount < 1 || result.entryCount > 3) return;
    if (target != nullptr && states != nullptr && target->slot < ForecastUnitCount) {
        ForecastUnitState& s = states->units[target->slot];
        if (s.fate != 0 || !CanInflictStatus(s.statuses, status, target)) return;
    }
    for (i32 i = 0; i < result.entryCount; ++i) {
        const UnitOutcome& o = result.entries[i].targetOutcome;
        if (o.effectKind == 18 && o.amount == status) return;
    }
    ActionEffectEntry& e = result.entries[result.entryCount];
    e = ActionEffectEntry{};
    e.used = 1;
    e.order = static_cast<i16>(order);
    e.actorOutcome.unitIndex = result.entries[0].actorOutcome.unitIndex;
    e.targetOutcome.unitIndex = result.entries[0].targetOutcome.unitIndex;
    e.actorOutcome.facing = e.targetOutcome.facing = static_cast<u8>(result.facing);
    e.targetOutcome.effectKind = 18;
    e.targetOutcome.amount = status;
    e.targetOutcome.extra = StatusRow(status).U8(3);
    ++result.entryCount;
}

u32 GetActorStatusElement(const UNIT& actor) {
    for (int s = 59; s <= 66; ++s)
        if (actor.HasStatus(s)) return static_cast<u32>(s - 58);
    return 0;
}

bool IsDrainAction(const DataRow& row) {
    bool damage = false;
    bool heal = false;
    for (u32 i = 0; i < 3; ++i) {
        const u8 kind = ReadActionEffectSlot(row, i).kind;
        damage |= kind == 1;
        heal |= kind == 2;
    }
    return damage && heal;
}

u8 BestAbilityAttribute(const UNIT_ABILITY_SLOT* slots) {
    u8 best = 0;
    i32 level = -1;
    for (u32 i = 0; i < 4; ++i) {
        const u8 attribute = g_battleDataManager.Entry(SkillTableEntry).RowOrFirst(slots[i].id).U8(7);
        if (slots[i].id == 0 || attribute == 0) continue;
        if (static_cast<i32>(slots[i].a) > level) {
            level = slots[i].a;
            best = attribute;
        }
    }
    return best;
}

u32 AbilityAttributes(const UNIT_ABILITY_SLOT* slots, u16 out[4]) {
    u32 n = 0;
    for (u32 i = 0; i < 4; ++i) {
        const u8 attribute = g_battleDataManager.Entry(SkillTableEntry).RowOrFirst(slots[i].id).U8(7);
        if (attribute != 0) out[n++] = attribute;
    }
    return n;
}

i32 CalcActionPoints(i32 a, bool itemFlag, bool sameSide, i32 scale) {
    const i32 c306 = C(306);
    const i32 c308 = C(308);
    if (a == 0 || c306 == c308) return 0;
    const f32 p307 = static_cast<f32>(C(307)) / 100.0f;
    const f32 p309 = static_cast<f32>(C(309)) / 100.0f;
    const f32 v =
        (p307 + (p309 - p307) / static_cast<f32>(c308 - c306) * static_cast<f32>(a)) * static_cast<f32>(C(311)) +
        static_cast<f32>(C(310));
    const f32 k1 = static_cast<f32>(itemFlag ? C(314) : C(315));
    const f32 k2 = static_cast<f32>(sameSide ? C(312) : C(313));
    const f32 r = static_cast<f32>(scale) / 100.0f * k1 / 100.0f * k2 / 100.0f * v;
    return r > 0.0f ? static_cast<i32>(r) : 0;
}

u32 PersuadeEligibility(const ACTION_REF& action, const UNIT* actor, const UNIT* target) {
    if (target == nullptr || !HasNoStatusWithFlag19(target->param.status)) return 3;
    const UNIT_PARAM& p = target->param;
    if ((p.variantFlags & 0x80) || (actor != nullptr && actor->param.side == p.side) || (p.flags & 0x40)) return 3;
    if (g_battleDataManager.Entry(ClassTableEntry).RowOrFirst(p.classId).U8(93) == 0) return 3;
    if (g_battleDataManager.UnitRow(GetUnitId(p)).U8(4) == 0) return 3;
    if (action.kind != 4) return 2;
    const u32 bit = static_cast<u32>(action.id) + 6;
    return bit < 16 && ((GetUnitKindRecord(*target).kindMask >> bit) & 1) ? 0 : 1;
}

void CalcPersuadeChance(ActionResult& result, u32* random, const UNIT& actor, const UNIT* target, UnitOutcome& outcome,
                        const ACTION_REF& action) {
    result.persuadeChance = 0;
    if (PersuadeEligibility(action, &actor, target) != 0) return;
    const i32 level = GetEffectiveLevel(actor.param);
    const f32 d = std::max(0.5f, std::min(63.0f, static_cast<f32>(ManhattanDistance(actor.cell, target->cell) - 1)));
    const i32 c163 = C(163);
    // A zero divisor from the game data takes the level term as 0.
    const i32 s = std::clamp(GetUnitStat(target->param, 11) - (c163 != 0 ? level / c163 : 0), 0, 100);
    const i32 maxHp = target->param.derived[0];
    const i32 h = maxHp != 0 ? static_cast<i32>(target->param.pool0) * 100 / maxHp : 0;
    const f32 raw = static_cast<f32>(C(165)) - d * (static_cast<f32>(h) + static_cast<f32>(s * C(166)) / 100.0f);
    const i32 chance = static_cast<i32>(std::max(0.0f, std::min(100.0f, raw)));
    result.persuadeChance = static_cast<u8>(chance);
    if (random == nullptr) return;
    if (static_cast<i32>(BattleRandom(random) % 100) < chance) {
        outcome.amount = actor.param.side;
        outcome.extra = actor.param.variantFlags & 0x1F;
        outcome.effectKind = 29;
    } else {
        outcome.bonusPoints = 3;
    }
}

u32 ForecastItemAction(ActionResult& result, const ForecastContext& context, const EffectActorInfo& actorInfo,
                       const EffectTargetInfo& targetInfo, TargetStatusView& view, const ACTION_REF& action,
                       EffectParams& params, const ActionUse& use) {
    UNIT* actor = UnitAt(context, result.actorIndex);
    UNIT* target = UnitAt(context, result.targetIndex);
    if (target == nullptr) return 0;
    result.workFlags |= 1;
    result.responseKind = static_cast<i32>(GetNullifyKind(target, view, action));
    result.followKind = static_cast<i32>(GetEvadeKind(actor, target, view.traits, action));
    const DataRow item = GetItemRecord(action.id);
    const u8 category = item.U8(2);
    const DataRow categoryRow = g_battleDataManager.Entry(ItemCategoryEntry).RowOrFirst(category);
    params.power = 0;
    params.damageElement = item.U8(57);
    params.elementMultiplier = item.U8(58);
    params.sourceItem = action.id;
    params.term8 = item.U8(39);
    params.term32 = item.U8(40);
    params.element = category;
    params.action = action;
    params.percent = use.percent;
    params.knockbackBase = item.U16(140);
    params.markedBonus = item.U8(45) != 0 ? 1 : 0;
    params.condition = 26;
    AppendMark(params.actorMarks, category);
    AppendMark(params.targetMarks, category);

    ActionEffectSlot slot;
    slot.kind = 1;
    slot.condition = 26;
    slot.hitFormula = 0;
    slot.hitKind = item.U8(17);
    slot.valueFormula = 3;
    slot.weightRow = item.U8(18);
    slot.paramA = item.U8(39);
    result.slotHit[0] =
        static_cast<u8>(EvaluateActionEffect(result, slot, params, context, actorInfo, targetInfo, 0).next);
    if (result.slotHit[0] == 1) {
        const i32 a = std::abs(result.entries[0].targetOutcome.amount);
        const bool itemFlag = categoryRow.U8(0) != 0;
        const bool sameSide = actor != nullptr && actor->param.side == target->param.side;
        result.pointTotals[0] += CalcActionPoints(a, itemFlag, sameSide, C(8));
        result.pointTotals[1] += CalcActionPoints(a, itemFlag, sameSide, C(9));
        i32 o = 40;
        if (actor != nullptr && !IsUnitSimulated(*actor) && HasTraitAndAllowed(actor->param.traits, 13, action)) {
            AddFollowUpStatus(result, 22, target, context.states, 40);
            o = 80;
        }
        const u32 e = actor != nullptr ? GetActorStatusElement(*actor) : 0;
        if (e != 0 && (categoryRow.U8(0) != 0 || categoryRow.U8(1) != 0)) {
            params.damageElement = static_cast<i32>(e);
            params.elementMultiplier = item.U8(58);
            params.noNegate = 1;
            params.percent = C(10) * use.percent / 100;
            ActionEffectSlot imbued = slot;
            imbued.hitFormula = 2;
            imbued.chance = 100;
            EvaluateActionEffect(result, imbued, params, context, actorInfo, targetInfo, o);
            params.damageElement = item.U8(57);
            params.elementMultiplier = item.U8(58);
            o += 40;
        }
        if (actor != nullptr && (categoryRow.U8(2) != 0 || categoryRow.U8(3) != 0)) {
            const struct {
                int status;
                u16 adds;
            } follow[] = {{67, 10}, {68, 9}, {69, 15}};
            for (const auto& f : follow) {
                if (!actor->HasStatus(f.status)) continue;
                const i32 before = result.entryCount;
                AddFollowUpStatus(result, f.adds, target, context.states, o);
                if (result.entryCount != before) o += 40;
            }
        }
        ActionEffectSlot second;
        second.kind = item.U8(19);
        second.param = item.U8(20);
        second.hitFormula = second.kind == 27 ? 3 : 9;
        second.chance = item.U8(21);
        second.valueFormula = item.U8(22);
        second.condition = 26;
        params.power = item.U8(23);
        params.damageElement = item.U8(57);
        params.elementMultiplier = item.U8(58);
        params.percent = use.percent;
        params.noNegate = 1;
        result.slotHit[1] =
            static_cast<u8>(EvaluateActionEffect(result, second, params, context, actorInfo, targetInfo, o).next);
    }
    ApplyNullify(result, result.targetIndex, static_cast<u32>(result.responseKind), view);
    ApplyEvade(result, result.targetIndex, static_cast<u32>(result.followKind), action.derived != 0, view.traits,
               view.traitTurns);
    return 1;
}

u32 ForecastAbilityAction(ActionResult& result, const ForecastContext& context, const EffectActorInfo& actorInfo,
                          const EffectTargetInfo& targetInfo, TargetStatusView& view, const ACTION_REF& action,
                          EffectParams& params, const ActionUse& use) {
    UNIT* actor = UnitAt(context, result.actorIndex);
    UNIT* target = UnitAt(context, result.targetIndex);
    const DataRow row = GetActionRow(action);
    if (target != nullptr && context.random == nullptr && target != actor && !IsUnitStatus0(*target) && row.U8(13) == 8)
        return 0;
    const u16 weapon = actor != nullptr ? GetAttackItemId(*actor, true) : 0;
    const DataRow weaponRow = GetItemRecord(actor != nullptr ? weapon : 0);
    result.responseKind = static_cast<i32>(GetNullifyKind(target, view, action));
    result.followKind = static_cast<i32>(GetEvadeKind(actor, target, view.traits, action));
    if (IsDrainAction(row)) result.resultFlags |= 0x04;
    i32 order = 0;
    for (u32 i = 0; i < 3; ++i) {
        const ActionEffectSlot slot = ReadActionEffectSlot(row, i);
        if (slot.kind == 0) break;
        if (context.states != nullptr && slot.self != 0) {
            if (use.mainTarget == 0 || context.states->selfDone[i] != 0) continue;
            context.states->selfDone[i] = 1;
        }
        if (target == nullptr) {
            static constexpr u8 Targetless[] = {33, 34, 35, 38, 40, 45, 49, 52, 67, 68, 69, 71};
            if (std::find(std::begin(Targetless), std::end(Targetless), slot.kind) == std::end(Targetless)) continue;
        }
        const bool strong = actor != nullptr && (actor->param.side == 2 || actor->param.side == 3) &&
                            (actor->param.variantFlags & 0x80) != 0;
        params.power = slot.power[strong ? 3 : 0];
        params.damageElement = slot.paramB;
        params.elementMultiplier = std::max(weaponRow.U8(58), slot.minimumB);
        params.sourceItem = weapon;
        params.term32 = std::max(weaponRow.U8(40), slot.minimumA);
        params.term8 = slot.paramA;
        params.percent = use.percent;
        params.knockbackBase = row.U16(146);
        params.condition = row.U8(166) != 0 ? 26 : row.U8(18);
        params.action = action;
        const DataRow attribute = g_battleDataManager.Entry(AttributeTableEntry).RowOrFirst(row.U8(2));
        if (attribute.U8(7) == 1 && actor != nullptr)
            params.element = BestAbilityAttribute(actor->param.abilities.slots);
        else if (attribute.U8(7) == 0)
            params.element = attribute.U8(0);
        auto marks = [&](EffectMarks& list, u8 rule, const UNIT* unit) {
            if (rule == 2) {
                list = EffectMarks{};
                if (unit != nullptr)
                    list.count = static_cast<i32>(AbilityAttributes(unit->param.abilities.slots, list.ids));
            } else if (rule == 1) {
                AppendMark(list, attribute.U8(0));
            } else if (rule == 0) {
                list = EffectMarks{};
            }
        };
        marks(params.actorMarks, attribute.U8(8), actor);
        marks(params.targetMarks, attribute.U8(9), target);
        result.chanceSource[i] = result.entryCount;
        order += slot.delay;
        result.slotHit[i] =
            static_cast<u8>(EvaluateActionEffect(result, slot, params, context, actorInfo, targetInfo, order).next);
    }
    for (u32 k = 0; k < 4; ++k)
        result.rowValues[k] = row.U16(150 + 2 * k);
    ApplyNullify(result, result.targetIndex, static_cast<u32>(result.responseKind), view);
    ApplyEvade(result, result.targetIndex, static_cast<u32>(result.followKind), action.derived != 0, view.traits,
               view.traitTurns);
    if (result.entryCount == 0) return 0;
    if ((result.resultFlags & 0x02) != 0) {
        bool any = false;
        for (i32 k = 0; k < result.entryCount; ++k)
            any |= result.entries[k].targetOutcome.noteFlag != 0 || result.entries[k].targetOutcome.effectKind != 0;
        if (!any) result.entries[result.entryCount - 1].targetOutcome.noteFlag = 1;
    }
    result.workFlags |= 1;
    return 1;
}

} // namespace Kivo::Application
