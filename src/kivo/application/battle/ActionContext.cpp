#include "kivo/application/battle/ActionContext.h"

#include <algorithm>
#include <cstdlib>

#include "kivo/application/battle/ActionCells.h"
#include "kivo/application/battle/ActionCommit.h"
#include "kivo/application/battle/ActionForecast.h"
#include "kivo/application/battle/ActionRules.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/battle/cell/UnitGrid.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"

namespace Kivo::Application {

namespace {

constexpr u8 ReflectTrait = 35;
constexpr int FumbleStatus = 9;

bool Doubles(const UNIT& u, const ACTION_REF& action) {
    return !IsUnitSimulated(u) &&
           (HasTraitAndAllowed(u.param.traits, 3, action) || HasTraitAndAllowed(u.param.traits, 6, action));
}

ACTION_REF ItemAttack(u16 item) {
    ACTION_REF r{};
    r.Set(2, item, 0);
    return r;
}

ActionStep MakeStep(const ACTION_REF& action, PackedCell target, UNIT& unit) {
    ActionStep s;
    s.action = action;
    s.targetX = static_cast<i16>(target.x);
    s.targetY = static_cast<i16>(target.y);
    s.owner = s.performer = &unit;
    return s;
}

// A pair: the first step without follow-ups or counters, the second as `second` says.
void AppendPair(ActionContext& context, ActionStep first, ActionStep second) {
    first.followUps = first.counters = first.distinctCells = 0;
    first.lastOfPair = first.pairedStep = 0;
    first.mainStep = 0;
    second.lastOfPair = second.pairedStep = 1;
    second.mainStep = 1;
    context.Append(first);
    context.Append(second);
}

} // namespace

bool CanUnitReact(const UNIT& u) {
    const DataTable statuses = g_battleDataManager.Entry(27);
    for (int s = 0; s < StatusCount; ++s)
        if (u.HasStatus(s) && statuses.RowOrFirst(s).U8(17) != 0) return false;
    return true;
}

bool ActionContext::Append(const ActionStep& step) {
    // Counters and follow-ups are added per target: the list holds 16 and drops the rest.
    if (stepCount < 0 || stepCount >= ActionStepLimit) return false;
    steps[stepCount++] = step;
    return true;
}

void ActionContext::ClearSteps() {
    for (ActionStep& s : steps)
        s = ActionStep{};
    stepCount = 0;
}

void BuildActionSteps(ActionContext& context, const Battle& battle, UNIT& unit, const ACTION_REF& action,
                      PackedCell target, u32 param, bool withBattleFlag) {
    UNIT* defender = GetActiveUnitAtCell(battle.grid, target);
    if (defender != nullptr && defender != &unit && CanUnitReact(*defender) && !IsUnitSimulated(*defender)) {
        for (u8 trait : {19, 50}) {
            if (!HasTraitAndAllowed(defender->param.traits, trait, action)) continue;
            const ACTION_REF strike = ItemAttack(defender->param.equipment.itemIds[0]);
            ActionStep s = MakeStep(strike, unit.cell, *defender);
            s.distinctCells = 1;
            if (Doubles(*defender, strike)) {
                ActionStep second = s;
                AppendPair(context, s, second);
            } else {
                s.mainStep = 1;
                context.Append(s);
            }
        }
    }
    ActionStep single = MakeStep(action, target, unit);
    single.param = param;
    single.battleFlag = withBattleFlag ? 1 : 0;
    single.followUps = single.counters = single.distinctCells = 1;
    if (action.spare != 0) {
        // Two weapons: the first hand, then the second hand unless it holds a shield.
        const u16 second = GetEquipmentIdBySlotKind(unit.param, 7);
        ActionStep a = single;
        a.action = ItemAttack(unit.param.equipment.itemIds[0]);
        ActionStep b = single;
        b.action = ItemAttack(second);
        AppendPair(context, a, b);
        return;
    }
    if (Doubles(unit, action)) {
        AppendPair(context, single, single);
        return;
    }
    context.Append(single);
}

void AddCounterSteps(ActionContext& context, const ActionStep& step, const ActionEvaluation& evaluation,
                     const Battle& battle) {
    if (step.counters == 0 || step.action.kind != 2 || step.performer == nullptr) return;
    for (i32 i = 0; i < evaluation.resultCount && i < ActionResultLimit; ++i) {
        const ActionResult& r = evaluation.results[i];
        if (r.counterChance == 0 || r.targetIndex < 0 || static_cast<u32>(r.targetIndex) >= battle.objects.count)
            continue;
        OBJECT* o = battle.objects.entries[r.targetIndex];
        if (o == nullptr || !o->IsUnit()) continue;
        UNIT& target = *static_cast<UNIT*>(o);
        const u16 weapon = GetAttackItemId(target, true);
        if (weapon == 0) continue;
        ActionStep s = MakeStep(ItemAttack(weapon), step.performer->cell, target);
        s.kind = 1;
        s.percent = r.counterChance;
        s.answered = step.performer;
        s.distinctCells = 1;
        if (Doubles(target, s.action))
            AppendPair(context, s, s);
        else
            context.Append(s);
    }
}

bool RollStepFumble(const ActionStep& step, u32* random) {
    if (step.kind != 0 || step.action.kind == 4 || step.performer == nullptr) return false;
    if (GetActionRow(step.action).U8(142) != 0 || !step.performer->HasStatus(FumbleStatus)) return false;
    if (random == nullptr) return false;
    return static_cast<i32>(BattleRandom(random) % 100) < g_battleDataManager.Constant(7);
}

void InitActionEvaluation(ActionEvaluation& e, const ACTION_REF* action, const UNIT* actor, i32 facing,
                          const Vec4& position, u8 noRolls, u8 mainStep) {
    e = ActionEvaluation{};
    if (action != nullptr) e.action = *action;
    e.position = position;
    e.facing = facing;
    e.actorSlot = actor != nullptr ? actor->slot : 255;
    e.noRolls = noRolls;
    e.mainStep = mainStep;
}

i32 FindUnitCellIndex(const TargetCellList& list, PackedCell cell) {
    for (i32 i = 0; i < list.count && i < static_cast<i32>(TargetCellCapacity); ++i)
        if (list.cells[i] == cell) return i;
    return -1;
}

void MarkLastDistinctCells(const TargetCellList& list, u8* marks) {
    const i32 n = std::min<i32>(list.count, static_cast<i32>(TargetCellCapacity));
    for (i32 i = 0; i < n; ++i) {
        marks[i] = 1;
        for (i32 k = i + 1; k < n && marks[i] != 0; ++k)
            if (list.cells[k] == list.cells[i]) marks[i] = 0;
    }
}

u32 PickSpreadTargets(const TargetCellList& list, const Battle& battle, u32* random, u32 hits, PackedCell* out,
                      u32 capacity) {
    constexpr u32 ExtraHitConstant = 300;
    PackedCell kept[SpreadCellLimit];
    u32 count = 0;
    const i32 n = std::min<i32>(list.count, static_cast<i32>(TargetCellCapacity));
    for (i32 i = 0; i < n && count < SpreadCellLimit; ++i)
        if (GetOccupantAtCell(battle.grid, list.cells[i]) != nullptr) kept[count++] = list.cells[i];
    if (random != nullptr && static_cast<i32>(DrawPercent(random)) < g_battleDataManager.Constant(ExtraHitConstant))
        ++hits;
    return SpreadHits(kept, count, hits, random, out, capacity);
}

u32 SpreadHits(const PackedCell* cells, u32 count, u32 hits, u32* random, PackedCell* out, u32 capacity) {
    if (count == 0) return 0;
    u32 written = 0;
    const u32 each = hits / count;
    for (u32 c = 0; c < count; ++c)
        for (u32 k = 0; k < each && written < capacity; ++k)
            out[written++] = cells[c];
    // The rest goes to distinct cells: each draw takes one cell out of the pool.
    u32 pool[SpreadCellLimit];
    u32 left = std::min<u32>(count, SpreadCellLimit);
    for (u32 i = 0; i < left; ++i)
        pool[i] = i;
    for (u32 r = hits % count; r > 0 && left > 0 && written < capacity; --r) {
        const u32 pick = static_cast<u32>(DrawRange(random, 0, static_cast<i32>(left)));
        out[written++] = cells[pool[pick]];
        pool[pick] = pool[--left];
    }
    return written;
}

void SortCellsByDistance(PackedCell* cells, u32 count, PackedCell from) {
    const auto distance = [from](PackedCell c) {
        return std::abs(static_cast<i32>(c.x) - static_cast<i32>(from.x)) +
               std::abs(static_cast<i32>(c.y) - static_cast<i32>(from.y));
    };
    std::sort(cells, cells + count, [&](PackedCell a, PackedCell b) { return distance(a) > distance(b); });
}

void ForecastActionOverTargets(ActionEvaluation& e, UNIT* actor, const TargetCellList& list, Battle& battle,
                               u32* random, i32 aux, i32 percent, const ForecastOptions& options) {
    BuildForecastUnitStates(e.unitStates, battle.units, nullptr, g_entryManager.currentStage);
    e.targetCheck = CheckTargetList(e, list, battle);
    e.areaCount = CountAreaExclusions(e, battle, list);
    e.cost = CalcActionCost(actor, e.action);
    u32* draws = e.noRolls != 0 ? nullptr : random;
    u8 lastOfCell[TargetCellCapacity] = {};
    if (options.one != 0) MarkLastDistinctCells(list, lastOfCell);
    const i32 mainIndex = actor != nullptr ? FindUnitCellIndex(list, actor->cell) : -1;
    e.resultCount = 0;
    const ForecastContext context{&battle, draws, &e.unitStates, nullptr, 0, 0};
    for (i32 i = 0; i < list.count && e.resultCount < ActionResultLimit; ++i) {
        ActionResult& r = e.results[e.resultCount];
        InitActionResult(r);
        const PackedCell cell = list.cells[i];
        OBJECT* target = GetOccupantAtCell(battle.grid, cell);
        PackedCell targetCell = cell;
        UNIT* targetUnit = target != nullptr && target->IsUnit() ? static_cast<UNIT*>(target) : nullptr;
        if (actor != nullptr && targetUnit != nullptr && !IsUnitSimulated(*targetUnit) &&
            HasTraitAndAllowed(targetUnit->param.traits, ReflectTrait, e.action)) {
            // Turned back onto the actor.
            r.reflectorSlot = targetUnit->slot;
            target = actor;
            targetCell = actor->cell;
        }
        ActionUse use;
        use.action = &e.action;
        use.targetCell = list.count > 0 ? list.cells[0].Packed() : 0;
        use.aux = aux;
        use.percent = percent;
        use.stepFlag = lastOfCell[i];
        use.mainTarget = (i == mainIndex || mainIndex < 0) ? 1 : 0;
        use.hpCost = static_cast<u16>(e.cost);
        use.mpCost = static_cast<u16>(e.cost >> 16);
        const ActionActorRef a{actor, actor != nullptr ? actor->cell.Packed() : 0, static_cast<u32>(e.facing)};
        const ForecastTarget t{target, static_cast<i16>(targetCell.x), static_cast<i16>(targetCell.y)};
        if (CalcActionForecast(r, context, a, t, use, options)) ++e.resultCount;
    }
    // The card the battle lays on the free cells the step's cell effects reach.
    MarkCardDropCells(e.results, e.resultCount, battle, draws, battle.eventObjectBits);
    // A status the step adds to a unit pops up once, on the last entry that adds it.
    // 21 KB: one table per thread rather than on the stack of a think.
    thread_local StatusOutcomeTable statuses;
    std::fill(std::begin(statuses.entries), std::end(statuses.entries), nullptr);
    for (i32 i = 0; i < e.resultCount && i < ActionResultLimit; ++i)
        for (i32 k = 0; k < e.results[i].entryCount && k < ActionEntryLimit; ++k)
            RegisterStatusOutcomes(statuses, battle, e.results[i].entries[k]);
    FlagStatusHandles(statuses);
}

} // namespace Kivo::Application
