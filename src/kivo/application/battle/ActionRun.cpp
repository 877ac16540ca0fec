#include "kivo/application/battle/ActionRun.h"

#include <cstdlib>
#include <memory>

#include "kivo/application/battle/ActionCells.h"
#include "kivo/application/battle/ActionCommit.h"
#include "kivo/application/battle/ActionFlight.h"
#include "kivo/application/battle/ActionForecast.h"
#include "kivo/application/battle/ActionLog.h"
#include "kivo/application/battle/ActionPerform.h"
#include "kivo/application/battle/ActionRules.h"
#include "kivo/application/battle/ActionTargets.h"
#include "kivo/application/battle/PERFORM.h"
#include "kivo/application/battle/ReactionPerformances.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitCues.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/battle/cell/UnitGrid.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/effect/EffectControl.h"
#include "kivo/application/item/ItemInfo.h"
#include "nn/diag/Log.h"
#include "kivo/framework/SoundEffects.h"

namespace Kivo::Application {

namespace {

constexpr u32 AimNeighbourRange = 11;
constexpr u16 FollowUpAbility = 787;
constexpr int NoFollowUpStatus = 5;
constexpr i64 FollowUpPercentBase = 274;
constexpr i32 CounterSound = 2136;
constexpr i32 FollowUpSound = 2135;
constexpr i32 NoEffectSound = 2128;
constexpr i32 NoEffectLine = 123;
constexpr u32 PathByte = 33;
constexpr u32 EffectIdWord = 12;
constexpr u32 EffectVariantByte = 14;
constexpr i32 DirX[4] = {1, 0, -1, 0};
constexpr i32 DirY[4] = {0, 1, 0, -1};

i32 Sign(i32 v) {
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

PackedCell StepTarget(const ActionStep& s) {
    return PackedCell{static_cast<u16>(s.targetX), static_cast<u16>(s.targetY)};
}

bool CanAct(const UNIT* u) {
    return u != nullptr && IsUnitAbleToMove(u) && u->param.pool0 > 0;
}

bool InRange(const Battle& battle, const UNIT& performer, PackedCell target, const ACTION_REF& action) {
    return IsCellInActionRange(battle.mapSize, target, action, performer, performer.cell, &battle.grid, false);
}

bool NormalStepRuns(const Battle& battle, const ActionStep& s) {
    if (!CanAct(s.performer) || !InRange(battle, *s.performer, StepTarget(s), s.action)) return false;
    if (s.pairedStep != 0 &&
        CheckActionTargetCell(battle, StepTarget(s), s.action, false, *s.performer, s.performer->cell) != 0)
        return false;
    return true;
}

bool StepRuns(const Battle& battle, const ActionStep& s) {
    switch (s.kind) {
    case 0:
        return NormalStepRuns(battle, s);
    case 1: {
        const UNIT* answered = s.answered;
        if (s.performer == nullptr || !CanUnitReact(*s.performer)) return false;
        if (!IsUnitActive(answered) || answered->param.pool0 == 0 || !(answered->cell == StepTarget(s))) return false;
        return CanAct(s.performer) && InRange(battle, *s.performer, answered->cell, s.action);
    }
    case 2: {
        if (!NormalStepRuns(battle, s)) return false;
        const UNIT* target = GetActiveUnitAtCell(battle.grid, StepTarget(s));
        if (target == nullptr) return false;
        const u32 behind = (target->facing + 2u) & 3u;
        return Sign(s.performer->cell.SignedX() - s.targetX) == DirX[behind] &&
               Sign(s.performer->cell.SignedY() - s.targetY) == DirY[behind];
    }
    default:
        return false;
    }
}

// A second step of a pair that cannot run still uses up the traits its action takes.
void ConsumeStepTraits(const ActionStep& s) {
    if (s.performer == nullptr) return;
    auto e = std::make_unique<ActionEvaluation>();
    InitActionEvaluation(*e, &s.action, s.performer, 0, Vec4{}, 1, s.mainStep);
    CollectActionTraits(*e, s.performer);
    for (i8 i = 0; i < e->traitCount && i < 8; ++i)
        RemoveTraitId(s.performer->param.traits, s.performer->param.traitValues, e->traitList[i]);
}

i32 PickRunnableStep(ActionRun& run, const Battle& battle) {
    ActionContext& c = *run.context;
    while (run.stepIndex < c.stepCount && run.stepIndex < ActionStepLimit) {
        const i32 i = run.stepIndex++;
        const ActionStep& s = c.steps[i];
        if (s.action.kind == 1) continue;
        if (StepRuns(battle, s)) return i;
        if (s.pairedStep != 0) {
            if (s.kind == 0) run.pairBroken = 1;
            ConsumeStepTraits(s);
        }
    }
    return -1;
}

void AppendFollowUp(ActionContext& c, UNIT& q, const UNIT& target, u16 weapon, i32 level, u8 flag) {
    ActionStep s;
    s.action.Set(2, weapon, 0);
    s.targetX = static_cast<i16>(target.cell.x);
    s.targetY = static_cast<i16>(target.cell.y);
    s.owner = s.performer = &q;
    s.kind = 2;
    s.counters = 1;
    s.distinctCells = 1;
    s.optionFlag = flag;
    s.percent = g_battleDataManager.Constant(FollowUpPercentBase + level);
    const bool doubles = !IsUnitSimulated(q) && (HasTraitAndAllowed(q.param.traits, 3, s.action) ||
                                                 HasTraitAndAllowed(q.param.traits, 6, s.action));
    if (!doubles) {
        c.Append(s);
        return;
    }
    ActionStep first = s;
    first.mainStep = 0;
    s.lastOfPair = s.pairedStep = 1;
    c.Append(first);
    c.Append(s);
}

// The level (1-4) of ability 787 among the unit's slots, 0 without it.
i32 FollowUpLevel(const UNIT& q) {
    for (const UNIT_ABILITY_SLOT& slot : q.param.abilities.slots)
        if (slot.id == FollowUpAbility) return slot.a < 1 ? 1 : slot.a > 4 ? 4 : slot.a;
    return 0;
}

bool TryAddFollowUpStep(ActionRun& run, Battle& battle, UNIT& attacker, UNIT& target, PackedCell cell, u8 flag) {
    UNIT* q = GetActiveUnitAtCell(battle.grid, cell);
    if (q == nullptr || q == &attacker || (run.doneBits & (1u << (q->slot % 32)))) return false;
    const i32 level = FollowUpLevel(*q);
    if (level == 0 || !CanAct(q) || q->HasStatus(NoFollowUpStatus)) return false;
    if (!AreUnitsHostile(attacker, target) || q->param.side != attacker.param.side) return false;
    const u16 weapon = GetAttackItemId(*q, true);
    if (weapon == 0) return false;
    AppendFollowUp(*run.context, *q, target, weapon, level, flag);
    run.doneBits |= 1u << (q->slot % 32);
    return true;
}

// Requests for the units the step's item attack hit, for the allies standing behind them.
void QueueFollowUps(ActionRun& run, const ActionStep& s) {
    if (s.kind != 0 || s.followUps == 0 || run.evaluation.actorSlot >= BattleUnitCount) return;
    if (s.action.kind != 2 || !IsItemCategoryFlagA(s.action.derived != 0 ? s.action.derived : s.action.id)) return;
    const ActionEvaluation& e = run.evaluation;
    for (i32 i = 0; i < e.resultCount && i < ActionResultLimit; ++i) {
        const ActionResult& r = e.results[i];
        if (r.targetIndex < 0 || r.targetIndex >= BattleUnitCount || r.entryCount == 0) continue;
        const u8 next = static_cast<u8>((run.tail + 1) % FollowUpRingSize);
        if (next == run.head) return;
        run.ring[run.tail] = FollowUpRequest{e.actorSlot, static_cast<u8>(r.targetIndex), s.optionFlag};
        run.tail = next;
    }
}

bool TakeFollowUp(ActionRun& run, Battle& battle) {
    while (run.head != run.tail) {
        const FollowUpRequest request = run.ring[run.head];
        run.head = static_cast<u8>((run.head + 1) % FollowUpRingSize);
        UNIT& attacker = battle.units[request.attacker % BattleUnitCount];
        UNIT& target = battle.units[request.target % BattleUnitCount];
        if (!IsUnitActive(&target) || target.param.pool0 == 0) continue;
        const u32 behind = (target.facing + 2u) & 3u;
        bool added = false;
        for (i32 d = 1; d <= 3 && !added; ++d) {
            const i64 x = target.cell.SignedX() + DirX[behind] * d;
            const i64 y = target.cell.SignedY() + DirY[behind] * d;
            if (!battle.InsideMap(x, y)) break;
            added = TryAddFollowUpStep(run, battle, attacker, target,
                                       PackedCell{static_cast<u16>(x), static_cast<u16>(y)}, request.flag);
        }
        if (added) return true;
    }
    return false;
}

ForecastOptions StepOptions(const ActionStep& s) {
    ForecastOptions options;
    options.value = s.kind;
    options.flag = s.optionFlag;
    options.one = s.distinctCells;
    options.passFlag = s.passFlag;
    return options;
}

// A path step: the flight from the performer to the target decides what is hit. An area step
// takes the cells around where the flight ends, a target step the one cell of the object hit;
// a flight that ends on nothing leaves the list empty.
void EvaluatePathStep(ActionRun& run, ActionExecEnv& env, const ActionStep& s, bool area) {
    Battle& battle = *env.battle;
    UNIT& performer = *s.performer;
    const PackedCell target = StepTarget(s);
    const u8 facing = FacingToward(performer.cell, target, static_cast<u8>(performer.facing & 3));
    const ForecastOptions options = StepOptions(s);
    const ShooterResult shot = MakeTrajectory(&run.phase.flight, &battle, performer.cell, &performer, target, s.action);
    ActionEvaluation& e = run.evaluation;
    InitActionEvaluation(e, &s.action, &performer, facing, shot.end, 0, s.mainStep);
    CollectActionTraits(e, &performer);
    SetActionElementShift(e);
    auto list = std::make_unique<TargetCellList>();
    const PackedCell end{static_cast<u16>(static_cast<i16>(shot.end.x / g_battleMapMetrics.cellWidth)),
                         static_cast<u16>(static_cast<i16>(shot.end.z / g_battleMapMetrics.cellDepth))};
    if (area) {
        if (shot.trace != TraceResult::Missed && battle.InsideMap(end.SignedX(), end.SignedY())) {
            list->count = static_cast<i32>(CollectActionAreaCells(battle, list->cells, TargetCellCapacity, s.action,
                                                                  performer.cell, performer, end));
            if (list->count == 0) {
                list->cells[list->count++] = end;
            }
            list->aim = end;
        }
    } else if (shot.hit != nullptr) {
        list->cells[list->count++] = shot.hit->cell;
        list->aim = shot.hit->cell;
    }
    nn::diag::LogVerbose(1,
                         "kivo: unit %u's %s step toward (%u, %u): the flight ends at (%d, %d) (trace %d, %s), %d "
                         "target cells",
                         performer.slot, area ? "path area" : "path target", target.x, target.y, end.SignedX(),
                         end.SignedY(), shot.trace, shot.hit != nullptr ? "an object hit" : "no object", list->count);
    ForecastActionOverTargets(e, &performer, *list, battle, env.random, static_cast<i32>(s.param), s.percent, options);
}

void EvaluatePathAreaStep(ActionRun& run, ActionExecEnv& env, const ActionStep& s) {
    EvaluatePathStep(run, env, s, true);
}

void EvaluatePathTargetStep(ActionRun& run, ActionExecEnv& env, const ActionStep& s) {
    EvaluatePathStep(run, env, s, false);
}

// The step's target cells (the area around its aim) forecast into the evaluation.
void EvaluatePlainStep(ActionRun& run, ActionExecEnv& env, const ActionStep& s) {
    Battle& battle = *env.battle;
    UNIT& performer = *s.performer;
    const PackedCell target = StepTarget(s);
    const u8 facing = FacingToward(performer.cell, target, static_cast<u8>(performer.facing & 3));
    ActionEvaluation& e = run.evaluation;
    InitActionEvaluation(e, &s.action, &performer, facing, GridToWorld(target.x, target.y), 0, s.mainStep);
    CollectActionTraits(e, &performer);
    SetActionElementShift(e);
    auto list = std::make_unique<TargetCellList>();
    list->count = static_cast<i32>(
        CollectActionAreaCells(battle, list->cells, TargetCellCapacity, s.action, performer.cell, performer, target));
    if (list->count == 0) list->cells[list->count++] = target;
    ForecastActionOverTargets(e, &performer, *list, battle, env.random, static_cast<i32>(s.param), s.percent,
                              StepOptions(s));
}

void EvaluateActionStep(ActionRun& run, ActionExecEnv& env, const ActionStep& s) {
    switch (GetStepPathKind(s.action)) {
    case StepPathKind::Area:
        EvaluatePathAreaStep(run, env, s);
        return;
    case StepPathKind::Target:
        EvaluatePathTargetStep(run, env, s);
        return;
    default:
        EvaluatePlainStep(run, env, s);
        return;
    }
}

void StartStepPerformance(ActionRun& run, const ActionStep& s, ActionExecEnv& env) {
    UNIT& performer = *s.performer;
    ActionPerformParams params;
    params.action = run.evaluation.action;
    params.showHeader = 1;
    params.startNow = s.lastOfPair;
    params.denied = run.evaluation.cancelled;
    params.log = env.log;
    params.random = env.random;
    params.context = &run.evaluation;
    params.runWords = run.words;
    params.target = StepTarget(s);
    // A path step's object flies in the run's result phase.
    if (GetStepPathKind(s.action) != StepPathKind::None && run.evaluation.cancelled == 0) {
        params.throwRecord = &run.phase;
    }
    performer.SetPerform(PerformAction, &params);
    if (s.kind == 1 && s.lastOfPair == 0)
        Kivo::Framework::PlaySe(CounterSound, 0, true, 1.0f);
    else if (s.kind == 2)
        Kivo::Framework::PlaySe(FollowUpSound, 0, true, 1.0f);
}

bool NextActionStep(ActionRun& run, ActionExecEnv& env) {
    Battle& battle = *env.battle;
    for (;;) {
        const i32 i = PickRunnableStep(run, battle);
        if (i < 0) {
            if (!TakeFollowUp(run, battle)) return false;
            continue;
        }
        run.currentStep = i;
        const ActionStep step = run.context->steps[i];
        if (RollStepFumble(step, env.random)) {
            InitActionEvaluation(run.evaluation, &step.action, step.performer, step.performer->facing & 3, Vec4{}, 0,
                                 step.mainStep);
            run.evaluation.cancelled = 1;
        } else {
            EvaluateActionStep(run, env, step);
        }
        AddCounterSteps(*run.context, step, run.evaluation, battle);
        QueueFollowUps(run, step);
        return true;
    }
}

} // namespace

u8 FacingToward(PackedCell from, PackedCell to, u8 fallback) {
    const i32 dx = to.SignedX() - from.SignedX();
    const i32 dy = to.SignedY() - from.SignedY();
    if (std::abs(dx) > std::abs(dy)) return dx > 0 ? 0 : 2;
    if (std::abs(dy) > std::abs(dx)) return dy > 0 ? 1 : 3;
    return fallback;
}

PackedCell AdjustAimCell(u16, const UNIT& actor, const ACTION_REF& action, PackedCell target, u8& facing) {
    if ((GetActionReachWord(actor, action) & 0xFF) != AimNeighbourRange) return target;
    facing = FacingToward(actor.cell, target, facing);
    return PackedCell{static_cast<u16>(actor.cell.SignedX() + DirX[facing & 3]),
                      static_cast<u16>(actor.cell.SignedY() + DirY[facing & 3])};
}

void ResetActionRun(ActionRun& run, ActionContext* context) {
    run.context = context;
    run.stepIndex = 0;
    run.currentStep = -1;
    run.evaluation = ActionEvaluation{};
    run.phase = ResultPhaseRecord{};
    for (Vec4& v : run.vectors)
        v = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
    for (u32& w : run.words)
        w = 0;
    run.runState = 0;
    run.head = run.tail = 0;
    run.doneBits = 0;
    run.battleFlag = run.pairBroken = run.noEffectLogged = 0;
}

void PrepareActionRun(ActionContext& context, Battle& battle, UNIT* unit, const ActionStepInput& input, bool flag) {
    context.ClearSteps();
    context.followUps.count = 0;
    if (unit != nullptr) BuildActionSteps(context, battle, *unit, input.action, input.aim, input.param, flag);
    ResetActionRun(context.run, &context);
}

PackedCell BeginCommand(Battle& battle, UNIT* unit, u64 counters[2], ActionContext& context, ActionLog* log,
                        const COMMAND_ID& command, bool instant) {
    PackedCell aim = command.target;
    if (unit != nullptr) {
        u8 facing = static_cast<u8>(unit->facing & 3);
        aim = AdjustAimCell(battle.mapSize, *unit, command.action, command.target, facing);
    }
    if (log != nullptr) log->Append(command.action.kind, static_cast<i16>(command.action.id));
    if (unit != nullptr && unit == battle.actingUnit) battle.CommitActingCommand();
    PrepareActionRun(context, battle, unit, ActionStepInput{command.action, aim, command.param}, instant);
    if (unit != nullptr && counters != nullptr) {
        // One use, and what the action costs the unit.
        const u64 usage = 1u | static_cast<u64>(CalcActionCost(unit, command.action)) << 32;
        counters[command.action.kind == 4 ? 1 : 0] += usage;
    }
    return aim;
}

bool RunNextActionStep(ActionRun& run, ActionExecEnv& env, FollowUpList&, bool) {
    if (run.context == nullptr || env.battle == nullptr) return false;
    if (!NextActionStep(run, env)) return false;
    const ActionStep& step = run.context->steps[run.currentStep];
    StartStepPerformance(run, step, env);
    run.battleFlag = step.battleFlag;
    return true;
}

bool EvaluateNextActionStep(ActionRun& run, ActionExecEnv& env) {
    if (run.context == nullptr || env.battle == nullptr) return false;
    if (!NextActionStep(run, env)) return false;
    run.battleFlag = run.context->steps[run.currentStep].battleFlag;
    return true;
}

bool AllActionPerformancesSettled(const ActionEvaluation& e, const Battle& battle) {
    auto settled = [&](i32 index) {
        if (index < 0 || static_cast<u32>(index) >= battle.objects.count) return true;
        const OBJECT* o = battle.objects.entries[index];
        if (o == nullptr || !o->IsUnit()) return true;
        const UNIT& u = *static_cast<const UNIT*>(o);
        return u.perform == nullptr || u.IsStateIdle() || u.perform->kind == PerformDead ||
               u.perform->kind == PerformFade;
    };
    if (e.actorSlot < BattleUnitCount) {
        const UNIT& actor = battle.units[e.actorSlot];
        if (actor.perform != nullptr && !actor.IsStateIdle()) return false;
    }
    for (i32 i = 0; i < e.resultCount && i < ActionResultLimit; ++i)
        if (!settled(e.results[i].actorIndex) || !settled(e.results[i].targetIndex)) return false;
    return true;
}

bool IsActionFinished(const ActionContext& context) {
    const ActionRun& run = context.run;
    const ActionEvaluation& e = run.evaluation;
    const Battle* battle = nullptr;
    if (e.actorSlot < BattleUnitCount && context.stepCount > 0 && run.currentStep >= 0)
        battle = context.steps[run.currentStep].performer != nullptr ? context.steps[run.currentStep].performer->battle
                                                                     : nullptr;
    if (battle != nullptr && !AllActionPerformancesSettled(e, *battle)) return false;
    // The shown effects' words clear as their effects finish (ReleaseLaneEffect): the action
    // waits for them, so the panels come back after the spell, not under it.
    if (run.words[ActionRunWord::Effect] != 0 || run.words[ActionRunWord::SecondEffect] != 0) return false;
    return !HasPendingHits(e) && run.phase.state == 0;
}

void LogNoEffectOnce(ActionRun& run, ActionLog* log, u8 code) {
    if (run.noEffectLogged != 0) return;
    run.noEffectLogged = 1;
    Kivo::Framework::PlaySe(NoEffectSound, 0, true, 1.0f);
    PushLogMessageLine(log, NoEffectLine, 0, code);
}

u8 GetStepPathKind(const ACTION_REF& action) {
    // Thrown items: their category's second flag.
    if (action.kind == 2 || action.kind == 5) {
        const u16 item = action.kind == 2 && action.parameter != 0 ? action.parameter : action.id;
        if (IsItemFlaggedB(item)) {
            return StepPathKind::Area;
        }
    }
    const DataRow row = GetActionRow(action);
    if (row.valid() && row.U8(PathByte) != 0) {
        return StepPathKind::Target;
    }
    return StepPathKind::None;
}

u32 StepResultPhase(ActionRun& run, ActionLog* log, Battle& battle, FollowUpList&) {
    if (run.phase.state != 1) {
        return 0;
    }
    const i32 answer = StepFlightMotion(run.phase);
    const ActionEvaluation& e = run.evaluation;
    const i32 results = e.resultCount < ActionResultLimit ? e.resultCount : ActionResultLimit;
    switch (answer) {
    case ProjectileState::Finished:
        run.phase.state = 0;
        nn::diag::LogVerbose(1, "kivo: the flight of action %u:%u ends after %d frames", e.action.kind, e.action.id,
                             run.phase.flight.frameCounter);
        return 0;
    case ProjectileState::Bouncing: {
        // The landing frame: the action's effect where the object came down.
        if (run.phase.flight.bounces != 1) {
            return 0;
        }
        if (results == 0) {
            LogNoEffectOnce(run, log, 0);
            return 0;
        }
        const DataRow row = g_battleDataManager.actionEffectTable().Row(e.action.derived);
        const u32 id = row.U16(EffectIdWord);
        const QsEffHandle h = id != 0 ? EffectCreate(id, row.U8(EffectVariantByte)) : 0;
        if (h != 0) {
            const Vec4& at = run.phase.flight.target;
            EffectSetPosition(h, at.x, at.y, at.z);
            QsEffStartParams params;
            InitEffectStartParams(params, h, 0);
            (void)EffectStart(&params);
        }
        nn::diag::LogVerbose(1, "kivo: the flight of action %u:%u lands: effect %u for %d results", e.action.kind,
                             e.action.id, id, results);
        return static_cast<u32>(h);
    }
    case ProjectileState::Landing:
        // The frame before the object is hit: the targets that parry, guard or evade react.
        for (i32 i = 0; i < results; ++i) {
            const ActionResult& r = e.results[i];
            const i32 d = r.entryCount > 0 ? r.entries[0].targetOutcome.display : 0;
            if (d != 7 && d != 9 && d != 10) {
                continue;
            }
            if (r.targetIndex < 0 || static_cast<u32>(r.targetIndex) >= battle.objects.count) {
                continue;
            }
            OBJECT* o = battle.objects.entries[r.targetIndex];
            if (o == nullptr || o->IsUnit() == 0) {
                continue;
            }
            UNIT& target = *static_cast<UNIT*>(o);
            if ((target.motionFlags & 1u) != 0) {
                continue;
            }
            const UnitOutcome& out = r.entries[0].targetOutcome;
            ReactionParams params;
            params.kind = static_cast<u32>(d);
            params.amount = out.effectKind == 1 ? (out.amount < 0 ? -out.amount : out.amount) : 0;
            params.pushDir = out.facing;
            params.source = e.actorSlot < BattleUnitCount ? &battle.units[e.actorSlot] : nullptr;
            params.destination = PackedCell{static_cast<u16>(out.destinationX), static_cast<u16>(out.destinationY)};
            target.SetPerform(PerformReaction, &params);
            nn::diag::LogVerbose(1, "kivo: unit %u reacts to the flying object (kind %d)", target.slot, d);
        }
        return 0;
    default:
        return 0;
    }
}

bool RunInstantAction(ActionRun& run, ActionExecEnv& env, FollowUpList&, UNIT* unit, const ACTION_REF* action,
                      u32 value) {
    if (run.context == nullptr || env.battle == nullptr) {
        return false;
    }
    // Without prepared steps the action is aimed at the unit's own cell.
    if (run.context->stepCount == 0 && run.stepIndex == 0 && unit != nullptr && action != nullptr) {
        BuildActionSteps(*run.context, *env.battle, *unit, *action, unit->cell, value, true);
        if (run.context->stepCount == 0) {
            return false;
        }
    }
    return EvaluateNextActionStep(run, env);
}

bool CollectResultMarks(const ActionEvaluation& e, ActionHitList& hits) {
    for (i32 i = 0; i < e.resultCount && i < ActionResultLimit; ++i) {
        const u8 flags = e.results[i].flags;
        const bool any = (flags & (ResultFlag::objectHit | ResultFlag::cellEffect)) != 0;
        if ((flags & ResultFlag::objectHit) && hits.count < ActionResultLimit)
            hits.entries[hits.count++] = {0, static_cast<u32>(i)};
        if ((flags & ResultFlag::cellEffect) && hits.count < ActionResultLimit)
            hits.entries[hits.count++] = {1, static_cast<u32>(i)};
        if (any) return false;
    }
    return true;
}

} // namespace Kivo::Application
