#include "kivo/application/battle/job/ActionJobs.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "kivo/application/battle/ActionCells.h"

#include "kivo/application/battle/ActionCommit.h"
#include "kivo/application/battle/ActionForecast.h"
#include "kivo/application/battle/ActionLog.h"
#include "kivo/application/battle/ActionRules.h"
#include "kivo/application/battle/BattleCamera.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/StatusRules.h"
#include "kivo/application/battle/TurnContext.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/battle/MovePerformances.h"
#include "kivo/application/battle/job/BattleControlMode.h"
#include "kivo/application/battle/job/BattleRootJobs.h"
#include "kivo/application/battle/job/CameraJobs.h"
#include "kivo/application/battle/job/PickupJobs.h"
#include "kivo/application/battle/job/TurnEndJobs.h"
#include "kivo/application/battle/job/TurnJobs.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/item/ItemRecords.h"
#include "kivo/application/unit/UnitStatRules.h"
#include "kivo/framework/SoundEffects.h"
#include "kivo/application/battle/ActionOutcome.h"
#include "kivo/application/battle/BattleChallenges.h"
#include "nn/diag/Log.h"
#include "qs/QsEffLibrary.h"

namespace Kivo::Application::BattleJobs {

namespace {

constexpr i32 CameraRow = 10;
constexpr i32 ActionRow = 11;
constexpr i32 EventRow = 18;
constexpr i32 AutoActionRow = 8;
constexpr i32 InterventionCommandRow = 5;
constexpr i32 InterventionFreeRow = 4;
constexpr u8 ReplayNoEffect = 0x20;
constexpr u16 PendingMenuBit = 0x10;
constexpr u16 ControlFlagIntervention = 0x80;
constexpr i32 ControlCodeNothing = 29;
constexpr i32 ReplaySound = 4053;
constexpr i32 FollowUpFrames = 30;
constexpr i32 DisableFrames = 60;
constexpr i32 AutoActionFrames = 45;
constexpr int AutoFlag = 2198;
constexpr u8 AutoItemCategory = 5;
constexpr u8 AutoCard = 14;
constexpr i64 AutoCardBonus = 208;
constexpr u32 AbilityTableEntry = 13;
// The chance byte of an auto action's row (ability row or item record).
constexpr u32 AutoChanceColumn = 6;

template <class T, class... Args> BattleStateJob* Make(Args&&... args) {
    return BattleStateJob::Create<T>(std::forward<Args>(args)...);
}

BattleStateJob* WithMode(BattleStateJob* inner, Battle* battle, i32 row) {
    if (inner == nullptr) return nullptr;
    BattleStateJob* job = Make<StateTraitsJobDecorator>(inner, battle, row);
    if (job == nullptr) delete inner;
    return job;
}

void InstallMode(Battle& battle, i32 row) {
    if (const BattleControlMode* mode = GetBattleControlMode(row)) battle.controlMode = *mode;
}

bool CameraSettled(const Battle& battle) {
    return battle.cameraSkip != 0 || IsCameraSettled(battle);
}

// Nothing on screen still moves: no menu pending, every unit idle, the camera at rest.
bool ReadyForEnd(Battle& battle) {
    if (battle.controlFlags & PendingMenuBit) return false;
    for (const UNIT& u : battle.units)
        if (u.perform != nullptr && !u.IsStateIdle()) return false;
    return CameraSettled(battle);
}

bool HasFollowUpFlags(const ActionEvaluation& e) {
    for (i32 i = 0; i < e.resultCount && i < ActionResultLimit; ++i)
        if (e.results[i].followKind & 3) return true;
    return false;
}

InterventionHandlers g_interventionHandlers;

// An action that reached nobody (not cancelled, not an item attack) says so once: the sound and
// the line in the turn's log.
void ShowNoEffectNotice(ActionRun& run, ActionLog* log) {
    const ActionEvaluation& e = run.evaluation;
    if (e.resultCount != 0 || e.cancelled != 0 || e.action.kind == 2 || e.action.kind == 0) return;
    LogNoEffectOnce(run, log, e.actorSlot);
}

void ActionViewToZero(Battle& battle, const UNIT* unit) {
    if (battle.noCamera != 0) return;
    BattleCamera& camera = GetBattleCamera();
    if (camera.EffectiveView() != 0) camera.SetActionLayer(0, unit != nullptr ? &unit->cell : nullptr);
}

} // namespace

bool LogHitPointChanges(const Battle& battle, const u16 before[30], const char* who) {
    bool changed = false;
    for (int i = 0; i < BattleUnitCount; ++i) {
        const UNIT& u = battle.units[i];
        // A unit the action took off the field is still reported.
        if (u.param.pool0 == before[i]) continue;
        changed = true;
        nn::diag::LogVerbose(1, "kivo: %s's action: unit %d hit points %u -> %u%s", who, i, before[i], u.param.pool0,
                             u.inUse != 0 && IsUnitAbleToAct(&u) ? "" : " (down)");
    }
    return changed;
}

void UserContorlActionJob::OnBegin() {
    TurnContext& t = *turn;
    for (int i = 0; i < BattleUnitCount; ++i)
        hpBefore[i] = battle->units[i].param.pool0;
    ActionViewToZero(*battle, t.unit);
    Push(WithMode(Make<WaitCameraStopJob>(battle), battle, CameraRow));
    const ActionExecEnv env{battle, t.Random(), &t.turnLog, nullptr, 0};
    Push(WithMode(Make<ActionProcJob>(env, &t.action, t.unit, nullptr), battle, ActionRow));
    Push(WithMode(Make<DamageResultEventJob>(battle), battle, ActionRow));
    Push(WithMode(Make<ActionEndJob>(battle, turn), battle, ActionRow));
    if (battle->noCamera == 0) Push(Make<LookUnitPosJob>(battle, t.unit, 0));
    Push(Make<WaitCameraStopJob>(battle));
    Push(Make<ClearActionViewModeJob>(battle));
}

void UserContorlActionJob::OnEnd() {
    const UNIT* unit = turn->unit;
    if (unit == nullptr) return;
    char who[32];
    std::snprintf(who, sizeof who, "unit %u", unit->slot);
    if (!LogHitPointChanges(*battle, hpBefore, who))
        nn::diag::LogVerbose(1, "kivo: unit %u's action changed no hit points", unit->slot);
}

void ActionProcJob::OnBegin() {
    if (env.battle != nullptr && env.battle->noCamera == 0 && unit != nullptr)
        LookAtUnitByRule(*env.battle, unit, 0, false, false);
    done = 0;
}

void ActionProcJob::BuildQueue() {
    if (done != 0 || context == nullptr) return;
    ActionRun& run = context->run;
    if (firstStep != 0) {
        // The first step always has its wait and its after-action job, even when there is none.
        RunNextActionStep(run, env, context->followUps, true);
        Observe();
        Push(Make<WaitExecActionJob>(env.battle));
        Push(Make<AfterActionJob>(env.battle, env, context));
        firstStep = 0;
        return;
    }
    if (!RunNextActionStep(run, env, context->followUps, false)) {
        done = 1;
        return;
    }
    Observe();
    Push(Make<AfterActionJob>(env.battle, env, context));
}

void ActionProcJob::Observe() {
    if (observer == nullptr) return;
    u32 masks[8];
    BuildResultMasks(context->run.evaluation, *env.battle, masks);
    observer->OnStep(masks);
}

bool WaitExecActionJob::IsFinished() {
    return CameraSettled(*battle);
}

u32 AfterActionJob::Update() {
    if (state == 0) {
        OnBegin();
        state = 1;
    }
    if (done == 0) {
        if (battle->actionFlags & ReplayNoEffect) {
            battle->actionFlags = static_cast<u8>(battle->actionFlags & ~ReplayNoEffect);
            Kivo::Framework::PlaySe(ReplaySound, 0, true, 1.0f);
            Push(Make<FlashbackNoEffectJob>(battle, context));
        } else {
            if (!ReadyForEnd(*battle) || !IsActionFinished(*context)) return 0;
            if (battle->pendingEffect != 0) {
                QsEffRelease(battle->pendingEffect);
                battle->pendingEffect = 0;
            }
            ShowNoEffectNotice(context->run, env.log);
            ActionEvaluation& e = context->run.evaluation;
            if (HasFollowUpFlags(e))
                Push(Make<FlashbackNoEffectJob>(battle, context));
            else
                CommitActionUse(e, *battle, true);
        }
        Push(Make<WaitActionEndJob>(battle, context));
        Push(Make<ActionBonusBuffCardVfxJob>(battle, &context->run.evaluation));
        Push(Make<SearchDeadJob>(battle, env.random));
        done = 1;
    }
    RunChildren();
    return 0;
}

bool WaitActionEndJob::IsFinished() {
    return ReadyForEnd(*battle) && IsActionFinished(*context);
}

void FlashbackNoEffectJob::OnBegin() {
    cursor = 0;
    Push(Make<TimerJob>(FollowUpFrames));
}

void FlashbackNoEffectJob::BuildQueue() {
    ActionEvaluation& e = context->run.evaluation;
    FollowUpList& list = context->followUps;
    for (; cursor < e.resultCount && cursor < ActionResultLimit; ++cursor) {
        const i32 flags = e.results[cursor].followKind & 3;
        if (flags == 0) continue;
        if (list.count < ActionResultLimit)
            list.entries[list.count++] = {static_cast<u8>((flags & 1) ? 0 : 1), static_cast<u32>(cursor)};
        ++cursor;
        Push(Make<TimerJob>(FollowUpFrames));
        return;
    }
    CommitActionUse(e, *battle, false);
}

void DamageResultEventJob::OnBegin() {
    // A hit may change the scene: the action waits while the scene it entered runs.
    eventRunning = battle != nullptr && StartStageEvents(*battle, DamageResultEvents) ? 1 : 0;
    countdown = eventRunning != 0 ? 3 : 0;
}

void DamageResultEventJob::OnStep() {
    if (countdown > 0 && g_eventScriptBusy == 0) --countdown;
    if (eventRunning != 0) InstallMode(*battle, EventRow);
}

bool DamageResultEventJob::IsFinished() {
    return eventRunning == 0 || countdown <= 0;
}

void ActionEndJob::OnBegin() {
    // Units that can still move pick up the items and cards they stand on, in slot order.
    u8 slots[30];
    u32 n = 0;
    for (UNIT& u : battle->units)
        if (IsUnitAbleToMove(&u) && n < sizeof slots) slots[n++] = u.slot;
    Push(Make<UnitPickupDropItemJob>(battle, slots, n, DropMaskItems, turn->Random()));
    UNIT* unit = turn->unit;
    if (unit != nullptr) {
        LastingStatusFlags lasting;
        GetLastingStatusFlags(lasting, *unit);
        if (!IsUnitAbleToMove(unit) || (battle->computerControlled == 0 && lasting.status5 != 0)) {
            if (unit->HasStatus(0) || unit->HasStatus(2)) {
                SetWaitValue(unit->param, 0);
                turn->pending[0] = turn->pending[1] = 0;
            }
            Push(Make<DisableContorlJob>(battle, turn));
        }
    }
    battle->actionEnded = 1;
    battle->actionDone = 1;
    battle->FinishActingContext();
    NotifyActionApplied(OutcomeApplyContext{battle, turn->Random(), nullptr, 0}, turn->action.run.evaluation, unit);
}

void DisableContorlJob::OnBegin() {
    Push(Make<TimerJob>(DisableFrames));
    Push(Make<DisableContorlWaitJob>(turn));
}

u32 DisableContorlJob::Update() {
    battle->controlMode = BattleNoControlMode;
    return BattleStateCompositeJob::Update();
}

u32 DisableContorlWaitJob::Update() {
    if (finished != 0) return 0;
    UNIT* unit = turn->unit;
    if (unit != nullptr && !unit->IsStateIdle() && unit->inUse != 0 && (unit->flags & UnitFlagWithdrawn) == 0 &&
        unit->param.withdrawn == 0)
        return 0;
    // The pending record is the turn end's to apply; here it is handed over as closed.
    turn->pending[0] = turn->pending[1] = 0;
    turn->turnDone = 1;
    finished = 1;
    return 0;
}

void SetInterventionHandlers(const InterventionHandlers& handlers) {
    g_interventionHandlers = handlers;
}

void InterventionJob::OnBegin() {
    battle->controlJobRunning = 1;
    countdown = 2;
    AfterAction();
}

void InterventionJob::AfterAction() {
    if (g_interventionHandlers.afterAction == nullptr) return;
    const i32 next = g_interventionHandlers.afterAction(*battle, *turn);
    if (next != 29) code = next;
}

void InterventionJob::OnStep() {
    if (countdown > 0) {
        --countdown;
        return;
    }
    const InterventionHandlers& h = g_interventionHandlers;
    if (code == 5) {
        InstallMode(*battle, InterventionCommandRow);
        if (h.commandRoot == nullptr) return;
        const i32 r = h.commandRoot(*battle, *turn);
        if (r == 29) return;
        if (r != 5) {
            code = r;
            return;
        }
        AfterAction();
    } else if (code == 4) {
        InstallMode(*battle, InterventionFreeRow);
        if (h.freeMode == nullptr) return;
        if (!h.freeMode(*battle, *turn)) {
            if (h.freeModeInput == nullptr) return;
            const i32 r = h.freeModeInput(*battle, *turn);
            if (r != 0 && r != 29) code = r;
            return;
        }
        AfterAction();
    } else if (code != ControlCodeNothing) {
        // Only the free mode and the command root run here; any other code (the menu closed,
        // the turn over, a step chosen) hands the turn back, or the battle would wait for ever.
        nn::diag::LogVerbose(1, "kivo: the intervention hands unit %u's turn back (code 0x%x)",
                             turn->unit != nullptr ? turn->unit->slot : 255u, static_cast<u32>(code));
        ClearInterruptRequest(*battle);
    }
}

void InterventionJob::OnEnd() {
    battle->controlJobRunning = 0;
}

bool InterventionJob::IsFinished() {
    return (battle->controlFlags & ControlFlagIntervention) == 0;
}

bool AutoActionList::Add(u8 kind, u16 id, u16 chance) {
    for (u32 i = 0; i < count; ++i)
        if (entries[i].kind == kind && entries[i].id == id) return false;
    if (count >= Capacity) return false;
    entries[count++] = Entry{kind, id, chance};
    return true;
}

void BuildAutoActionList(AutoActionList& list, const UNIT& unit) {
    list = AutoActionList{};
    const u8* s = unit.param.status.bytes;
    if ((s[0] & 0x35) != 0 || (s[1] & 0x48) != 0) return;
    u32 cards = 0;
    const UNIT_RING& ring = unit.param.ring;
    for (u32 i = ring.head % 5u; i != ring.tail % 5u; i = (i + 1) % 5u)
        cards += ring.entries[i] == AutoCard ? 1u : 0u;
    const i32 bonus = static_cast<i32>(cards) * g_battleDataManager.Constant(AutoCardBonus);
    auto chance = [bonus](i32 base) { return static_cast<u16>(std::clamp(base + bonus, 0, 0xFFFF)); };
    const DataTable abilities = g_battleDataManager.Entry(AbilityTableEntry);
    for (const UNIT_ABILITY_SLOT& slot : unit.param.abilities.slots)
        if (slot.id != 0) list.Add(3, slot.id, chance(abilities.RowOrFirst(slot.id).U8(AutoChanceColumn)));
    u32 items = 0;
    for (const u16 id : unit.param.equipment.itemIds) {
        if (id == 0 || items >= 4 || GetItemRecord(id).U8(ItemField::category) != AutoItemCategory) continue;
        if (list.Add(4, id, chance(GetItemRecord(id).U8(AutoChanceColumn)))) ++items;
    }
}

bool IsAutoActionUsable(Battle& battle, UNIT& unit, const ACTION_REF& action) {
    if (action.kind != 1 && action.kind != 2 && action.kind != 6) {
        if (CheckActionAvailable(action, unit, &battle, false, false) != 0) return false;
        if (CheckActionPermitted(action, unit) != 0) return false;
        if (CheckActionCost(action, unit.param, unit.param.pool0, unit.param.pool1) != 0) return false;
    }
    // The action forecast from the unit's own cell must change something.
    auto e = std::make_unique<ActionEvaluation>();
    InitActionEvaluation(*e, &action, &unit, unit.facing & 3, Vec4{}, 1, 1);
    auto list = std::make_unique<TargetCellList>();
    list->cells[list->count++] = unit.cell;
    ForecastActionOverTargets(*e, &unit, *list, battle, nullptr, -1, 100, DefaultForecastOptions);
    auto recorded = std::make_unique<ForecastUnitStates>();
    BuildForecastUnitStates(*recorded, battle.units, nullptr, nullptr);
    bool allSide3 = e->resultCount > 0;
    for (i32 i = 0; i < e->resultCount; ++i) {
        const i16 t = e->results[i].targetIndex;
        allSide3 = allSide3 && t >= 0 && t < BattleUnitCount && battle.units[t].param.side == 3;
    }
    const bool usable = !allSide3 && EvaluationDiffers(*e, *recorded);
    return usable;
}

ACTION_REF PickAutoAction(AutoActionList& list, u32* random, Battle& battle, UNIT& unit) {
    while (list.cursor < list.count) {
        const AutoActionList::Entry& entry = list.entries[list.cursor++];
        const u32 roll = random != nullptr ? BattleRandom(random) % 100 : 0;
        if (roll >= entry.chance) continue;
        ACTION_REF action{};
        action.Set(entry.kind, entry.id, 0);
        if (IsAutoActionUsable(battle, unit, action)) return action;
    }
    return ACTION_REF{};
}

void AutoTriggerActionJob::OnBegin() {
    list = AutoActionList{};
    UNIT* unit = turn->unit;
    if (unit == nullptr) return;
    // The stored reaction action comes with the unit's reaction record; until then the
    // reaction list is empty.
    const bool reactionEmpty = true;
    if (trigger == 0 && GetVariable(GameFlagWorkStore(), AutoFlag) == 0 && reactionEmpty)
        BuildAutoActionList(list, *unit);
}

void AutoTriggerActionJob::BuildQueue() {
    UNIT* unit = turn->unit;
    if (unit == nullptr || firedCount >= 16) return;
    const ACTION_REF action = PickAutoAction(list, turn->Random(), *battle, *unit);
    if (action.kind == 0) return;
    if (firedCount == 0 && battle->noCamera == 0) Push(Make<LookUnitPosJob>(battle, unit, 0));
    fired[firedCount++] = action;
    turn->command = COMMAND_ID{action, unit->cell, unit->cell, 0};
    Push(WithMode(Make<TimerJob>(AutoActionFrames), battle, AutoActionRow));
    // The computer side's action job runs the command; here the command starts at once and
    // runs through the action steps.
    BeginCommand(*battle, unit, turn->pending, turn->action, &turn->turnLog, turn->command, false);
    ActionViewToZero(*battle, unit);
    battle->executing = 1;
    const ActionExecEnv env{battle, turn->Random(), &turn->turnLog, nullptr, 0};
    Push(WithMode(Make<ActionProcJob>(env, &turn->action, unit, nullptr), battle, ActionRow));
}

} // namespace Kivo::Application::BattleJobs
