#include "kivo/application/battle/job/TurnJobs.h"
#include "kivo/application/battle/job/PlayerControlJobs.h"
#include "kivo/application/battle/job/AiControlJobs.h"

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleRewind.h"
#include "kivo/application/battle/BuffCards.h"
#include "kivo/application/battle/Reinforcements.h"
#include "kivo/application/battle/StatusRules.h"
#include "kivo/application/battle/TurnContext.h"
#include "kivo/application/battle/TurnReplay.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/ai/AiThinkContext.h"
#include "kivo/application/battle/ActionLog.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/battle/job/ActionJobs.h"
#include "kivo/application/battle/job/BattleRootJobs.h"
#include "kivo/application/battle/job/PerformJobs.h"
#include "kivo/application/battle/job/CameraJobs.h"
#include "kivo/application/battle/job/FrontlineJobs.h"
#include "kivo/application/battle/job/PickupJobs.h"
#include "kivo/application/battle/MovePerformances.h"
#include "kivo/application/battle/job/TurnEndJobs.h"
#include "kivo/application/background/BgLayers.h"
#include "kivo/application/battle/WaitTime.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/item/ItemRecords.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/application/unit/UnitStatRules.h"
#include "kivo/application/unit/CharacterStory.h"
#include "kivo/application/battle/TurnForecast.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

void TurnContext::Reset() {
    unit = nullptr;
    battle = nullptr;
    word = -1;
    start = TurnStartState{};
    ClearUnitWork(start.unitWork);
    pending[0] = pending[1] = 0;
    pendingValue = 0;
    turnDone = handOver = flashback = flag = 0;
    resetWord = 0;
    actionWord = 0;
    command = COMMAND_ID{};
    turnLog.Clear();
    ClearUnitWork(aiCommand);
    for (u8& b : aiMemory)
        b = 0;
    thinkCounter = 0;
    commandReceived = 0;
    moveLeft = -1;
}

void TurnContext::Begin(UNIT* acting, Battle* owner) {
    Reset();
    unit = acting;
    battle = owner;
}

namespace BattleJobs {

namespace {
constexpr i64 FastForwardStep = 196;
constexpr u8 FlowResume = 0x40;
constexpr u16 ControlFlagInterrupt = 0x80;
constexpr u32 OptionSpeed = 0x1;
constexpr u32 OptionCamera = 0x2;
constexpr u32 ControlCursorBits = 0x7;
constexpr u32 ControlCursorShown = 0x8;

template <class T, class... Args> BattleStateJob* Make(Args&&... args) {
    return BattleStateJob::Create<T>(std::forward<Args>(args)...);
}
} // namespace

void TimerJob::OnStep() {
    const i32 step = g_battleManager.fastForward != 0 ? g_battleDataManager.Constant(FastForwardStep) : 1;
    remaining -= step > 0 ? step : 1;
}

bool UnitIdleWaitJob::IsFinished() {
    return unit == nullptr || unit->perform == nullptr || unit->IsStateIdle();
}

namespace {
EventDoorServices g_eventDoors;
constexpr u32 MaxDoorsOpened = 3;
constexpr int DoorAnimationFinished = 3;
constexpr u8 PlayerUnitKind = 1;
} // namespace

void SetEventDoorServices(const EventDoorServices& services) {
    g_eventDoors = services;
}

bool StageHasEventDoors() {
    return g_eventDoors.count != nullptr && g_eventDoors.door != nullptr && g_eventDoors.count() != 0;
}

u32 CollectDoorsToOpen(const Battle& battle, u8 mode, i32 out[3], u32* indices) {
    if (!StageHasEventDoors()) return 0;
    const u8 scene = g_eventDoors.sceneMode != nullptr ? g_eventDoors.sceneMode() : 0;
    if (mode == 1 && scene != 7 && scene != 9) return 0;
    WaitList waiting;
    if (mode == 0) BuildWaitList(battle, waiting);
    u32 n = 0;
    const u32 count = g_eventDoors.count();
    for (u32 i = 0; i < count && n < MaxDoorsOpened; ++i) {
        EventDoor d;
        if (!g_eventDoors.door(i, d) || d.objectNumber < 0) continue;
        bool opens = false;
        if (mode == 1) {
            opens = d.triggerSet != 0 && d.opened == 0 && d.currentStage != 0;
        } else if (mode == 0 && d.hasTrigger != 0 && d.triggerSet == 0 && d.opened == 0) {
            for (u32 w = 0; w < waiting.count && !opens; ++w) {
                const i32 id = waiting.entries[w].id;
                if (id < 0 || id >= static_cast<i32>(BattleUnitCount)) continue;
                const UNIT& u = battle.units[id];
                opens = IsUnitOnField(&u) && u.unitKind == PlayerUnitKind && u.cell == d.cell;
            }
        }
        if (opens) {
            if (indices != nullptr) indices[n] = i;
            out[n++] = d.objectNumber;
        }
    }
    return n;
}

void BgDoorOpenJob::OnBegin() {
    u32 indices[MaxDoorsOpened] = {};
    opened = CollectDoorsToOpen(*battle, mode, doors, indices);
    for (u32 i = 0; i < opened; ++i) {
        SetEventMapObjectTrigger(doors[i]);
        if (g_eventDoors.markOpened != nullptr) g_eventDoors.markOpened(*battle, indices[i]);
        nn::diag::LogVerbose(0, "kivo: event door %d opens (mode %u)", doors[i], mode);
    }
}

bool BgDoorOpenJob::IsFinished() {
    for (u32 i = 0; i < opened; ++i)
        if (GetPartsState(doors[i]) != DoorAnimationFinished) return false;
    return true;
}

void SerialUnitUpdateRootJob::BuildQueue() {
    Push(Make<SerialUnitStartJob>(battle));
    Push(Make<SerialUnitUpdateJob>(battle));
}

i32 ChooseIdleLane(const Battle& battle) {
    i32 best = -1;
    for (u32 i = 0; i < TurnLaneCount; ++i) {
        const TurnContext& lane = battle.lanes[i];
        if (!lane.IsIdle()) return -1;
        if (best < 0 || lane.starts < battle.lanes[best].starts) best = static_cast<i32>(i);
    }
    return best;
}

void StartLane(Battle& battle, u32 lane, bool resume) {
    TurnContext& turn = battle.lanes[lane];
    turn.ClearJobs();
    turn.Reset();
    if (!resume) {
        WaitList list;
        BuildWaitList(battle, list);
        turn.jobs.Push(Make<UpdateWtJob>(&battle, list, &battle.random));
    }
    turn.jobs.Push(Make<UpdateAllATUnitsJob>(&battle, &turn));
    ++turn.starts;
}

void SerialUnitStartJob::OnStep() {
    const i32 lane = ChooseIdleLane(*battle);
    if (lane < 0) return;
    const bool resume = (battle->flowFlags & FlowResume) != 0;
    battle->flowFlags = static_cast<u8>(battle->flowFlags & ~FlowResume);
    StartLane(*battle, static_cast<u32>(lane), resume);
    done = 1;
}

void SerialUnitUpdateJob::OnStep() {
    for (TurnContext& lane : battle->lanes)
        if (!lane.IsIdle()) lane.jobs.Update();
    bool idle = true;
    for (const TurnContext& lane : battle->lanes)
        idle = idle && lane.IsIdle();
    if (idle) done = 1;
}

UpdateWtJob::UpdateWtJob(Battle* battle, const WaitList& source, u32* random) : battle(battle), random(random) {
    list.count = source.count < WaitListCapacity ? source.count : WaitListCapacity;
    for (u32 i = 0; i < list.count; ++i)
        list.entries[i] = source.entries[i];
}

void UpdateWtJob::OnBegin() {
    // An empty list has no tick: nothing passes (the clock and the weather counter stay).
    tick = list.count > 0 ? list.entries[0].sortValue : 0;
    if (list.count > 0) {
        battle->totalTicks += static_cast<u32>(tick);
        battle->tickCounter = static_cast<u16>(battle->tickCounter + static_cast<u32>(tick));
    }
    battle->actingUnit = nullptr;
    battle->secondUnit = nullptr;
    cursor = 0;
}

void UpdateWtJob::BuildQueue() {
    while (cursor < list.count) {
        const WaitListEntry& e = list.entries[cursor];
        if (e.id < WaitListMapObject) {
            UNIT& unit = battle->units[e.id % BattleUnitCount];
            if (GetEarliestStatusEvent(unit.param.status) == tick) {
                battle->cursorCell = unit.cell;
                Push(Make<WtUnitJob>(&unit, tick, battle, random));
                ++cursor;
                return;
            }
            AdvanceUnitWait(unit, tick, random, 1);
        } else {
            MAP_OBJECT& object = battle->mapObjects[(e.id - WaitListMapObject) % MapObjectCount];
            if (object.timer == tick) {
                battle->cursorCell = object.cell;
                Push(Make<WtMapObjJob>(&object, tick, battle));
                ++cursor;
                return;
            }
            CountDownMapObjectTimer(object, tick);
        }
        ++cursor;
    }
}

void WtUnitJob::OnBegin() {
    if (battle->noCamera == 0) Push(Make<LookUnitPosJob>(battle, unit, 0));
    Push(Make<TimerJob>(10));
    Push(Make<StatusTurnJob>(unit, tick, random));
    Push(Make<TimerJob>(60));
    Push(Make<StatusTurnEndJob>(battle));
}

void WtMapObjJob::OnBegin() {
    Push(Make<LookPosJob>(battle, object->cell));
    Push(Make<StatusTurnMapObjJob>(object, tick));
    Push(Make<TimerJob>(60));
    Push(Make<StatusTurnEndJob>(battle));
}

void StatusTurnJob::OnBegin() {
    AdvanceUnitWait(*unit, tick, random, 1);
}

void StatusTurnMapObjJob::OnBegin() {
    CountDownMapObjectTimer(*object, tick);
}

void UpdateAllATUnitsJob::BuildQueue() {
    lane->Reset();
    bool arrived = false;
    UNIT* unit = ChooseNextActingUnit(*battle, &battle->random, battle->entryCells, battle->entryCellCount, &arrived);
    if (unit == nullptr) return;
    lane->Begin(unit, battle);
    LastingStatusFlags lasting;
    GetLastingStatusFlags(lasting, *unit);
    battle->computerControlled = lasting.computerControlled;
    Push(Make<UpdateBattleFrontlineJob>(battle, unit));
    Push(Make<SaveFortuneRingJob>(battle, unit->slot));
    Push(Make<InitATJob>(battle, lane));
    Push(Make<KickAiJob>(battle, unit));
    Push(Make<TimerJob>(15));
    Push(Make<PreAttackTurnJob>(battle, lane));
    Push(Make<AttackTurnJob>(battle, lane));
    Push(Make<UserOrAIJob>(battle, lane));
    Push(Make<PreTurnEndJob>(battle, lane));
    // A player unit that ends its turn on an event door opens it, as the replayed turn does.
    if (StageHasEventDoors()) Push(Make<BgDoorOpenJob>(battle, u8{0}));
    Push(Make<UserTurnEndPrecedeThinkingJob>(battle, lane));
    Push(Make<TurnEndCheckBattleEndJob>(battle));
    Push(Make<TurnEndJob>(battle, lane));
}

namespace {
InterruptServices g_interrupt;
constexpr u8 MoveLogStepKind = 1;
constexpr u8 TacticStepKind = 4;
constexpr u8 EndStepKind = 6;
constexpr i32 RecordedMoveCost = 99; // written without a look-up
} // namespace

bool EventBusyWaitJob::IsFinished() {
    return g_eventScriptBusy == 0;
}

void SetBattleOptionJob::OnBegin() {
    g_battleManager.ApplyBattleOptions(g_battleManager.battleOptions, mask);
    g_battleManager.optionJobMask &= ~mask;
    if (applied != nullptr) *applied = 1;
}

ApplyBattleOptionJob::~ApplyBattleOptionJob() {
    if (applied == 0) g_battleManager.optionJobMask &= ~mask;
}

void ApplyBattleOptionJob::OnBegin() {
    Push(Make<WaitCameraStopJob>(battle));
    Push(Make<EventBusyWaitJob>());
    Push(Make<SetBattleOptionJob>(mask, &applied));
    Push(Make<WaitCameraStopJob>(battle));
}

BattleStateJob* MakeApplyBattleOptionJob(Battle* battle, u32 bits) {
    return Make<ApplyBattleOptionJob>(battle, bits);
}

void SetInterruptServices(const InterruptServices& services) {
    g_interrupt = services;
}

const InterruptServices& GetInterruptServices() {
    return g_interrupt;
}

bool RunInterruptCheck(Battle& battle) {
    if (battle.computerControlled == 0 || battle.actingUnit == nullptr) return false;
    if ((battle.controlFlags & ControlFlagInterrupt) != 0) return false;
    const u8 hint = g_interrupt.hintState != nullptr ? g_interrupt.hintState() : 0;
    if (hint != 1 && g_interrupt.showHint != nullptr) g_interrupt.showHint();
    if (g_interrupt.inputBlocked != nullptr && g_interrupt.inputBlocked()) return false;
    if (g_interrupt.interruptPressed == nullptr || !g_interrupt.interruptPressed()) return false;
    if (g_interrupt.openWindow != nullptr) g_interrupt.openWindow();
    battle.controlFlags = static_cast<u16>(battle.controlFlags | ControlFlagInterrupt);
    return true;
}

void ClearInterruptRequest(Battle& battle) {
    battle.controlFlags = static_cast<u16>(battle.controlFlags & ~ControlFlagInterrupt);
    if (g_interrupt.windowShown != nullptr && g_interrupt.windowShown() && g_interrupt.closeWindow != nullptr)
        g_interrupt.closeWindow();
}

u32 UpdateAllATUnitsJob::Update() {
    RunInterruptCheck(*battle);
    return BattleStateDoWhileJob::Update();
}

void UnitATStatusDeadCheckJob::OnBegin() {
    if (unit == nullptr) return;
    UNIT_STATUS_RECORD copy = unit->param.status;
    *survives = RunStatusCountdown(copy, nullptr, 0) ? 1 : 0;
}

void UnitUpdateATPerformJob::OnBegin() {
    if (unit != nullptr) EndUnitTurn(*unit, 1);
}

void UnitUpdateATJob::OnBegin() {
    if (survives == nullptr || *survives != 0) {
        Push(Make<UnitUpdateATPerformJob>(unit));
        return;
    }
    Push(Make<LookUnitPosJob>(battle, unit, static_cast<u8>(1)));
    Push(Make<UnitUpdateATPerformJob>(unit));
    Push(Make<UnitIdleWaitJob>(unit));
    Push(Make<TimerJob>(60));
}

void PreAttackTurnJob::OnBegin() {
    UNIT* unit = lane->unit;
    if (unit == nullptr) return;
    // A scene's kind-3 link was taken by the unit's think; it goes before the unit acts.
    ClearUnitLinkBeforeAttack(unit->param);
    Push(Make<UpdateWeatherJob>(battle, &battle->random));
    Push(Make<UnitATStatusDeadCheckJob>(unit, &survives));
    Push(Make<CameraModeRollbackJobDecorator>(battle, Make<AutoTriggerActionJob>(battle, lane, 1)));
    Push(Make<AttackTurnEventJob>(battle, &survives));
    Push(g_battleManager.CreateApplyOptionJob(OptionSpeed));
    const u16 effect = unit->pendingEffect;
    unit->pendingEffect = 0;
    if (effect != 0) Push(CreateVfxJob(&effect, unit, battle, &battle->random, nullptr));
    const u8 slot = unit->slot;
    Push(Make<UnitPickupDropItemJob>(battle, &slot, 1u, 3u, &battle->random));
    Push(Make<UnitUpdateATJob>(battle, unit, &survives));
    Push(Make<ATAutoDropBuffCardJob>(battle, unit, &battle->random, static_cast<u8>(1)));
    Push(Make<CameraModeRollbackJobDecorator>(battle, Make<AutoTriggerActionJob>(battle, lane, 0)));
    Push(Make<BattlePreATJob>(battle));
    Push(g_battleManager.CreateApplyOptionJob(OptionCamera));
}

void LookATUnitJob::OnBegin() {
    if (unit == nullptr) return;
    Push(Make<LookUnitPosJob>(battle, unit, static_cast<u8>(unit->HasStatus(0) || unit->HasStatus(2) ? 1 : 0)));
}

void AttackTurnJob::BuildQueue() {
    if (built != 0) return;
    UNIT* unit = lane->unit;
    if (unit != nullptr) {
        Push(Make<LookATUnitJob>(battle, unit));
        if (IsUnitAbleToMove(unit)) {
            if (battle->controlFlags & ControlFlagInterrupt) {
                if (battle->computerControlled != 0) {
                    Push(Make<ChangeInputCameraModeJob>(battle, 0));
                    Push(Make<InterventionJob>(battle, lane));
                    Push(Make<ChangeInputCameraModeJob>(battle, 1));
                    return;
                }
                ClearInterruptRequest(*battle);
            }
        } else {
            Push(Make<DisableContorlJob>(battle, lane));
        }
    }
    built = 1;
}

void BeginUnitTurn(Battle& b, UNIT& u) {
    Battle* battle = &b;
    UNIT* unit = &u;
    battle->actingUnit = unit;
    battle->secondUnit = unit;
    for (u8& f : battle->actingFlags)
        f = 0;
    battle->cursorCell = unit->cell;
    battle->turnStartCell = unit->cell;
    LastingStatusFlags lasting;
    GetLastingStatusFlags(lasting, *unit);
    battle->computerControlled = lasting.computerControlled;
    unit->param.equipSum2 = 0;
    bool category2 = false;
    for (u32 s = 0; s < 4; ++s) {
        const u16 id = unit->param.equipment.itemIds[s];
        category2 = category2 || (id != 0 && GetItemRecord(id).U8(ItemField::category) == 2);
    }
    battle->controlFlags = static_cast<u16>((battle->controlFlags & ~(ControlCursorBits | ControlCursorShown)) |
                                            (category2 ? 0 : ControlCursorShown));
    if (battle->turnCounter != 0xFFFF) ++battle->turnCounter;
    ClearUnitWork(battle->turnRecord);
    battle->turnRecord.actor = unit->slot;
    battle->turnRecord.moveCell = unit->cell;
}

void InitATJob::OnBegin() {
    UNIT* unit = lane->unit;
    if (unit == nullptr) return;
    BeginUnitTurn(*battle, *unit);
    lane->pending[0] = lane->pending[1] = 0;
    lane->pendingValue = static_cast<u32>(CalcUnitEquipSum(unit->param));
    EvaluateBattleTurnChallenges(*battle, false);
    nn::diag::LogVerbose(1, "kivo: turn forecast at unit %u's turn: %s", unit->slot,
                         FormatTurnForecast(*battle, TurnForecastLength, static_cast<int>(lane->pendingValue)).c_str());
}

void SaveFortuneRingJob::OnBegin() {
    SaveFortuneRing(*battle, g_fortuneRingState != nullptr ? g_fortuneRingState->root : nullptr, unitSlot);
}

void PendingATJob::OnBegin() {
    if (unit == nullptr) return;
    effect = unit->pendingEffect;
    unit->pendingEffect = 0;
    if (effect != 0) Push(CreateVfxJob(&effect, unit, battle, random, nullptr));
}

void InitFlashbackATJob::OnBegin() {
    UNIT* unit = lane->unit;
    if (unit == nullptr) return;
    BeginUnitTurn(*battle, *unit);
    RebuildCellValueList(*battle);
    lane->pending[0] = lane->pending[1] = 0;
    lane->pendingValue = static_cast<u32>(CalcUnitEquipSum(unit->param));
}

void FlashbackUnitUpdateATJob::OnBegin() {
    if (unit == nullptr) return;
    UNIT_STATUS_RECORD copy = unit->param.status;
    const bool survives = RunStatusCountdown(copy, nullptr, 0);
    Push(Make<UnitUpdateATPerformJob>(unit));
    if (!survives) Push(Make<TimerJob>(120));
}

void FlashbackAttackTurnEventJob::OnBegin() {
    RefreshEventObjectBits(*battle);
}

void FlashbackPreAttackTurnJob::OnBegin() {
    if (unit == nullptr) return;
    u32* random = &battle->random;
    Push(Make<UpdateWeatherJob>(battle, random));
    Push(Make<LookUnitPosJob>(battle, unit, static_cast<u8>(0)));
    Push(Make<WaitCameraStopJob>(battle));
    Push(Make<AutoTriggerActionJob>(battle, lane, 1));
    Push(Make<FlashbackAttackTurnEventJob>(battle));
    Push(Make<PendingATJob>(battle, unit, random));
    Push(Make<FlashbackUnitUpdateATJob>(unit, random));
    Push(Make<ATAutoDropBuffCardJob>(battle, unit, random, static_cast<u8>(0)));
    Push(Make<AutoTriggerActionJob>(battle, lane, 0));
}

void UserOrAIJob::OnBegin() {
    if (lane->turnDone != 0) return;
    Push(Make<ChangeInputTypeCameraModeJob>(battle, 0));
    if (battle->computerControlled != 0) {
        Push(Make<AIControlRootJob>(battle, lane));
    } else {
        Push(Make<UserControlRootJob>(battle, lane));
    }
}

void UserTurnEndPrecedeThinkingJob::OnBegin() {
    UNIT* unit = lane != nullptr ? lane->unit : nullptr;
    if (battle == nullptr || unit == nullptr || battle->computerControlled != 0) return;
    // The live battle already shows the turn: only the pending record is left to replay.
    TurnPendingRecord pending;
    pending.counters[0] = static_cast<u32>(lane->pending[0]);
    pending.counters[1] = static_cast<u32>(lane->pending[0] >> 32);
    pending.counters[2] = static_cast<u32>(lane->pending[1]);
    pending.counters[3] = static_cast<u32>(lane->pending[1] >> 32);
    pending.counters[PendingEquipSum] = lane->pendingValue;
    battle->thinkSlot = PrecedeThinking(*battle, unit->slot, nullptr, &pending, *lane->Random());
}

void RecordTurnCommand(const Battle& battle, const TurnContext& lane, AiCommand& out) {
    ClearUnitWork(out);
    const UNIT* unit = lane.unit;
    if (unit == nullptr) return;
    if (lane.commandReceived != 0) {
        out = lane.aiCommand;
        return;
    }
    out.actor = unit->slot;
    out.moveCell = unit->cell;
    const COMMAND_ID& command = lane.command;
    const bool moved = unit->cell != battle.turnStartCell;
    bool acted = false;
    auto add = [&out](const ACTION_REF& step) {
        if (out.stepCount < 3) out.steps[out.stepCount++] = step;
    };
    // The log keeps the order: a move taken back has lost its entry, and a move entry after the
    // action means the unit acted where it stood.
    const ActionLog& log = lane.turnLog;
    for (i32 at = 0; at + 5 <= log.used && at < static_cast<i32>(ActionLog::BufferSize);) {
        const u8* e = log.buffer + at;
        const u32 length = LogLineLength(e);
        if (length == 0) break;
        if (e[0] != 1) {
            at += static_cast<i32>(length);
            continue;
        }
        const u8 kind = static_cast<u8>(e[1] / 2);
        const u16 id = static_cast<u16>(e[3] | (e[4] << 8));
        if (kind == MoveLogStepKind && moved) {
            bool seen = false;
            for (u32 i = 0; i < out.stepCount; ++i)
                seen = seen || out.steps[i].kind == MoveLogStepKind;
            if (!seen) add(ACTION_REF{MoveLogStepKind, 0, 0, 0, 0});
        } else if (!acted && kind >= 2 && kind <= 5 && kind == command.action.kind && id == command.action.id) {
            add(command.action);
            acted = true;
        }
        at += 5;
    }
    if (acted) {
        const bool tactic = command.action.kind == TacticStepKind;
        (tactic ? out.tacticCell : out.targetCell) = command.target;
        out.extra[0] = static_cast<u8>(command.second.x);
        out.extra[1] = static_cast<u8>(command.second.x >> 8);
        out.extra[2] = static_cast<u8>(command.second.y);
        out.extra[3] = static_cast<u8>(command.second.y >> 8);
        const OBJECT* o = GetCellOccupant(battle, command.target);
        if (o != nullptr && o->IsUnit()) out.target = static_cast<const UNIT*>(o)->slot;
    }
    out.steps[out.stepCount++] = ACTION_REF{EndStepKind, 0, 0, 0, 0};
    out.facing = unit->facing & 3u;
    out.moveCost = RecordedMoveCost;
}

void TurnEndJob::OnBegin() {
    UNIT* unit = lane->unit;
    battle->secondUnit = unit;
    if (lane->flashback != 0)
        battle->turnRecord = lane->start.unitWork;
    else
        RecordTurnCommand(*battle, *lane, battle->turnRecord);
    battle->lastTurnLog = lane->turnLog;
    RunReinforcements(*battle, &battle->random);
    if (unit != nullptr) {
        // The turn's pending record is not applied yet, so the unit takes its new wait here.
        SetWaitValue(unit->param, CalcUnitEquipSum(unit->param));
        battle->lastActedUnit = unit;
        nn::diag::LogVerbose(1, "kivo: unit %u's turn ends at (%d, %d) facing %u (battle turn %u)", unit->slot,
                             unit->cell.SignedX(), unit->cell.SignedY(), unit->facing & 3u, battle->turnCounter);
    }
    Push(Make<TurnEndEventJob>(battle));
    Push(Make<TurnEndBonusTaskUpdateJob>(battle));
    Push(Make<TurnEndBattleEventFlagUpdateJob>(battle));
}

void WholeUnitUpdateJob::BuildQueue() {
    Push(Make<SerialUnitUpdateRootJob>(battle));
}

} // namespace BattleJobs
} // namespace Kivo::Application
