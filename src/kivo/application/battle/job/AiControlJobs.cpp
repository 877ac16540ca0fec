#include "kivo/application/battle/job/AiControlJobs.h"

#include <cstdio>
#include <cstring>

#include "kivo/application/ai/AiBackgroundThink.h"
#include "kivo/application/ai/AiPlan.h"
#include "kivo/application/ai/AiThinkContext.h"
#include "kivo/application/battle/ActionCells.h"
#include "kivo/application/battle/ActionRules.h"
#include "kivo/application/battle/ActionTargets.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleCamera.h"
#include "kivo/application/battle/ControlHandlers.h"
#include "kivo/application/battle/DropPlacement.h"
#include "kivo/application/battle/MovePerformances.h"
#include "kivo/application/battle/TurnContext.h"
#include "kivo/application/battle/TurnReplay.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/battle/UnitTerrain.h"
#include "kivo/application/battle/job/BattleControlMode.h"
#include "kivo/application/battle/job/BattleRootJobs.h"
#include "kivo/application/battle/job/CameraJobs.h"
#include "kivo/application/battle/job/PickupJobs.h"
#include "kivo/application/battle/job/PlayerControlJobs.h"
#include "kivo/application/battle/job/TurnJobs.h"
#include "nn/diag/Log.h"

namespace Kivo::Application::BattleJobs {

namespace {

constexpr i32 ActionWaitRow = 8;
constexpr i32 ComputerRootRow = 24;
constexpr i32 ComputerTurnRow = 25;
constexpr i32 ThinkWaitFrames = 10;
constexpr i32 ActionWaitFrames = 45;
constexpr i32 EndWaitFrames = 20;
constexpr u8 MoveStepKind = 1;
constexpr u8 AbilityStepKind = 4;
constexpr u8 EndStepKind = 6;
constexpr u8 MoveLogKind = 1;
constexpr f32 WalkSpeed = 0.1f;
constexpr u16 TurnEndsNow = 0x40;
constexpr u8 ControlLockBit = 0x01;

template <class T, class... Args> T* Make(Args&&... args) {
    return BattleStateJob::Create<T>(std::forward<Args>(args)...);
}

BattleStateJob* WithRow(BattleStateJob* inner, Battle* battle, i32 row) {
    if (inner == nullptr) return nullptr;
    BattleStateJob* job = Make<StateTraitsJobDecorator>(inner, battle, row);
    if (job == nullptr) delete inner;
    return job;
}

void CopyRow(Battle& battle, i32 row) {
    if (const BattleControlMode* mode = GetBattleControlMode(row)) battle.controlMode = *mode;
}

bool InsideGrid(PackedCell cell) {
    return cell.x < 32 && cell.y < 32;
}

// An action aimed at its user's own cell (range classes 4 and 5).
bool IsSelfAction(const UNIT& unit, const ACTION_REF& action) {
    const u8 rangeClass = GetRangeClass(GetActionReachWord(unit, action) & 0xFF);
    return rangeClass == 4 || rangeClass == 5;
}

// A headless run's record of what the computer chose (verbose level 1).
void LogChoice(const UNIT& unit, const AiCommand& c) {
    char line[160];
    int n = std::snprintf(line, sizeof line, "kivo: computer unit %u at (%d, %d):", unit.slot, unit.cell.SignedX(),
                          unit.cell.SignedY());
    const u32 count = c.stepCount < 4 ? c.stepCount : 4;
    for (u32 i = 0; i < count && n > 0 && n < static_cast<int>(sizeof line); ++i) {
        const ACTION_REF& s = c.steps[i];
        const size_t left = sizeof line - static_cast<size_t>(n);
        if (s.kind == MoveStepKind)
            n += std::snprintf(line + n, left, " move to (%d, %d)", c.moveCell.SignedX(), c.moveCell.SignedY());
        else if (s.kind == EndStepKind)
            n += std::snprintf(line + n, left, " face %u", c.facing & 3u);
        else
            n += std::snprintf(line + n, left, " action %u:%u at (%d, %d)", s.kind, s.id,
                               (s.kind == AbilityStepKind ? c.tacticCell : c.targetCell).SignedX(),
                               (s.kind == AbilityStepKind ? c.tacticCell : c.targetCell).SignedY());
    }
    if (count == 0) std::snprintf(line + n, sizeof line - static_cast<size_t>(n), " nothing");
    nn::diag::LogVerbose(1, "%s", line);
}

} // namespace

// ---- The root and the think ----

void AIControlRootJob::OnBegin() {
    Push(Make<WaitProhibitActionJob>(battle));
    Push(Make<WaitCameraStopJob>(battle));
    Push(WithRow(Make<TimerJob>(ThinkWaitFrames), battle, ComputerTurnRow));
    Push(WithRow(Make<WaitThinkEndJob>(), battle, ComputerTurnRow));
    Push(WithRow(Make<AiThinkJob>(battle, turn), battle, ComputerTurnRow));
    AiCommandJob* command = Make<AiCommandJob>(battle, turn);
    if (command == nullptr) return;
    FreeRootJob* root = Make<FreeRootJob>(command, turn);
    if (root == nullptr) {
        delete command;
        return;
    }
    Push(root);
}

u32 AIControlRootJob::Update() {
    if (state == 0) {
        OnBegin();
        state = 1;
    }
    // A lock only keeps the root's row out; a prohibition holds the turn in its first job.
    if ((battle->actionFlags & ControlLockBit) == 0) CopyRow(*battle, ComputerRootRow);
    RunChildren();
    if (IsSuspended() || !IsFinished()) return 0;
    state = 2;
    OnEnd();
    return 0;
}

void KickAiJob::OnBegin() {
    if (battle != nullptr && unit != nullptr) KickAiThink(*battle, *unit);
}

void BattlePreATJob::OnBegin() {
    if (battle == nullptr) return;
    UNIT* unit = battle->actingUnit;
    if (battle->thinkHold == 0 && unit != nullptr && battle->computerControlled != 0 &&
        battle->thinkSlot != NoThinkSlot && IsUnitAbleToMove(unit)) {
        // Only the main thread writes the signature, before it posts a think.
        if (CalcBattleSignature(*battle) != g_aiThinkContext.battleSignature) RestartAiThink(unit->slot);
    }
    battle->thinkSlot = NoThinkSlot;
    battle->thinkHold = 0;
}

bool WaitThinkEndJob::IsFinished() {
    return !IsAiThinkBusy(g_aiThinkContext);
}

void AiThinkJob::OnBegin() {
    TurnContext& t = *turn;
    const AiThinkOutput& out = g_aiThinkContext.output;
    UNIT* unit = t.unit;
    if (unit == nullptr) return;
    // A command thought for another unit (no think was asked for this one) plays nothing.
    if (out.command.actor != unit->slot) {
        ClearUnitWork(t.aiCommand);
        t.commandReceived = 1;
        battle->thinkSlot = NoThinkSlot;
        return;
    }
    t.aiCommand = out.command;
    std::memcpy(t.aiMemory, out.aiMemory, sizeof t.aiMemory);
    t.thinkCounter = out.counter;
    battle->currentCommand = out.command;
    t.commandReceived = 1;
    std::memcpy(unit->aiMemory, out.aiMemory, sizeof unit->aiMemory);
    if (const Battle* scratch = GetScratchBattle(); scratch != nullptr && scratch != battle) {
        const UNIT& thinker = scratch->units[unit->slot];
        std::memcpy(unit->aiBlock + 10, thinker.aiBlock + 10, 4); // the two tuning counters
    }
    // The ids the battle's command lists are marked before the next think is posted.
    MarkListedIds(*battle, *unit);
    LogChoice(*unit, t.aiCommand);
    // Think ahead: the command is played on the scratch battle and the next unit's think posted
    // while this turn is shown.
    battle->thinkSlot = PrecedeThinking(*battle, unit->slot, &t.aiCommand, nullptr, *t.Random());
}

// ---- The command's steps ----

void AiCommandJob::BuildQueue() {
    TurnContext& t = *turn;
    UNIT* unit = t.unit;
    const AiCommand& c = t.aiCommand;
    const u32 count = c.stepCount < 4 ? c.stepCount : 4;
    if (unit == nullptr || stepIndex >= count) return;
    // Steps the situation no longer allows are skipped; with none left the end step runs.
    ACTION_REF step = c.steps[stepIndex];
    while (CheckActionUsable(step, *unit, battle, true, true) != 0) {
        if (++stepIndex >= count) {
            step = ACTION_REF{};
            step.kind = EndStepKind;
            stepIndex = static_cast<u8>(count - 1);
            break;
        }
        step = c.steps[stepIndex];
    }
    BattleStateJob* job = nullptr;
    switch (step.kind) {
    case 2:
    case 3:
    case 4:
    case 5:
        job = BuildAction(*unit, step);
        break;
    case EndStepKind:
        job = BuildEnd(*unit);
        break;
    case MoveStepKind: {
        bool first = true;
        for (u32 i = 0; i < stepIndex; ++i)
            first = first && c.steps[i].kind != MoveStepKind;
        job = BuildMove(*unit, first && stepIndex == 0);
        break;
    }
    default:
        break;
    }
    Push(job);
    ++stepIndex;
}

BattleStateJob* AiCommandJob::BuildAction(UNIT& unit, const ACTION_REF& step) {
    TurnContext& t = *turn;
    const AiCommand& c = t.aiCommand;
    COMMAND_ID command;
    command.action = step;
    command.target = step.kind == AbilityStepKind ? c.tacticCell : c.targetCell;
    command.second =
        PackedCell{static_cast<u16>(c.extra[0] | (c.extra[1] << 8)), static_cast<u16>(c.extra[2] | (c.extra[3] << 8))};
    // The think aimed it from the cell it planned to stand on; the unit may stand elsewhere
    // now (a move replaced by a wait).
    if (IsSelfAction(unit, step)) command.target = unit.cell;
    t.command = command;
    BeginCommand(*battle, &unit, t.pending, t.action, &t.turnLog, t.command, false);
    battle->controlFlags |= ControlBit::Acted;
    Push(WithRow(Make<TimerJob>(ActionWaitFrames), battle, ActionWaitRow));
    AiActionJob* action = Make<AiActionJob>(battle, turn);
    if (action == nullptr) return nullptr;
    CameraModeRollbackJobDecorator* camera = Make<CameraModeRollbackJobDecorator>(battle, action);
    if (camera == nullptr) delete action;
    return camera;
}

BattleStateJob* AiCommandJob::BuildEnd(UNIT& unit) {
    if (IsUnitAbleToMove(&unit)) unit.SetDirection(static_cast<u8>(turn->aiCommand.facing & 3));
    CopyRow(*battle, ComputerTurnRow);
    Push(WithRow(Make<TimerJob>(EndWaitFrames), battle, ComputerTurnRow));
    return Make<AiSelectDirJob>(battle, turn);
}

BattleStateJob* AiCommandJob::BuildMove(UNIT& unit, bool firstStep) {
    battle->grid.Rebuild(battle->objects);
    reach = CellBitMap{};
    // A later move has only what the earlier one left.
    BuildUnitReachArea(battle->grid, unit, area, reach, turn->moveLeft);
    const PackedCell cell = turn->aiCommand.moveCell;
    if (!InsideGrid(cell) || !TestCellBit(reach, cell) || cell == unit.cell) return Make<TimerJob>(0);
    if (!firstStep && battle->noCamera == 0) Push(Make<LookUnitPosJob>(battle, &unit, 0));
    const u8 layer0 = area.cost[cell.y * 32u + cell.x][0];
    const u8 layer1 = area.cost[cell.y * 32u + cell.x][1];
    return Make<AiMoveJob>(battle, turn, layer0 < layer1 ? layer0 : layer1);
}

// ---- The action ----

void NormalAiActionKicker::Kick(Battle* battle, UNIT* unit, TurnContext* turn) {
    if (battle == nullptr || turn == nullptr) return;
    battle->cursorCell = turn->command.target;
    battle->executing = 1;
    if (battle->noCamera == 0 && unit != nullptr && GetBattleCamera().EffectiveView() != 0)
        GetBattleCamera().SetActionLayer(0, &unit->cell);
}

void AiActionJob::OnBegin() {
    for (u32& w : summary)
        w = 0;
    TurnContext& t = *turn;
    UNIT* unit = t.unit;
    if (unit == nullptr) return;
    // The think saw the battle before the earlier steps ran: the target is checked again.
    if (CheckActionTargetCell(*battle, t.command.target, t.command.action, true, *unit, unit->cell) != 0) return;
    static_assert(SlotCount == BattleUnitCount);
    for (int i = 0; i < BattleUnitCount; ++i)
        hpBefore[i] = battle->units[i].param.pool0;
    kicked = true;
    kicker.Kick(battle, unit, turn);
    Push(Make<WaitCameraStopJob>(battle));
    const ActionExecEnv env{battle, t.Random(), &t.turnLog, nullptr, 0};
    Push(Make<ActionProcJob>(env, &t.action, unit, this));
    Push(Make<DamageResultEventJob>(battle));
    Push(Make<ActionEndJob>(battle, turn));
}

void AiActionJob::OnStep(const u32 masks[8]) {
    for (u32 i = 0; i < 4; ++i)
        summary[i] |= masks[i];
}

void AiActionJob::OnEnd() {
    const UNIT* unit = turn->unit;
    if (!kicked || unit == nullptr) return;
    char who[40];
    std::snprintf(who, sizeof who, "computer unit %u", unit->slot);
    if (!LogHitPointChanges(*battle, hpBefore, who))
        nn::diag::LogVerbose(1, "kivo: computer unit %u's action changed no hit points", unit->slot);
}

// ---- The move ----

void AiMoveJob::OnBegin() {
    UNIT* unit = turn->unit;
    if (unit == nullptr) return;
    Push(Make<AiSelectMoveJob>(battle, turn, path, cost));
    Push(Make<UnitIdleWaitJob>(unit));
    Push(Make<AiAfterMoveJob>(turn));
    const u8 slot = unit->slot;
    Push(Make<UnitPickupDropItemJob>(battle, &slot, 1u, DropMaskItems, turn->Random()));
    Push(Make<AiFinishMoveJob>(battle, turn));
}

u32 AiMoveJob::Update() {
    const u32 r = BattleStateCompositeJob::Update();
    battle->controlMode.b0 = 2;
    return r;
}

void AiSelectMoveJob::OnBegin() {
    TurnContext& t = *turn;
    UNIT* unit = t.unit;
    if (unit == nullptr) return;
    const PackedCell goal = t.aiCommand.moveCell;
    t.turnLog.Append(MoveLogKind, static_cast<i16>(goal.y * 32 + goal.x));
    SaveMoveUndo(battle->moveUndo, *unit, *battle);
    ++battle->moveUndoCount;
    const u32 steps = FindUnitMovePath(battle->grid, path, 32, *unit, goal, 255, nullptr, 0);
    if (steps != 0) {
        MoveParams move;
        move.steps = path;
        move.count = static_cast<u8>(steps);
        move.speed = WalkSpeed;
        const u16 kind = GetUnitMoveKind(*unit);
        move.moveKind = static_cast<u8>(kind & 0xFF);
        move.moveKindHigh = static_cast<u8>(kind >> 8);
        LogUnitMovePath(*unit, path, steps);
        unit->SetPerform(PerformMove, &move);
    } else {
        unit->SetGridPosition(goal);
        battle->grid.Rebuild(battle->objects);
    }
    battle->controlFlags |= ControlBit::Moved;
    const i32 points = t.moveLeft < 0 ? GetUnitMoveAllowance(*unit) : t.moveLeft;
    t.moveLeft = points > cost ? points - cost : 0;
}

void AiAfterMoveJob::OnBegin() {
    const PackedCell cell = turn->aiCommand.moveCell;
    *turn->Random() += static_cast<u32>(cell.y * 32 + cell.x);
}

void AiFinishMoveJob::OnBegin() {
    TurnContext& t = *turn;
    UNIT* unit = t.unit;
    if ((battle->controlFlags & TurnEndsNow) != 0 || unit == nullptr || unit->inUse == 0) {
        ApplyTurnPending(t);
        battle->controlFlags = static_cast<u16>(battle->controlFlags & ~TurnEndsNow);
        t.turnDone = 1;
        return;
    }
    battle->grid.Rebuild(battle->objects);
    battle->cursorCell = t.aiCommand.moveCell;
    if (battle->noCamera == 0) LookAtUnitByRule(*battle, unit, 0, false, false);
}

void AiSelectDirJob::OnBegin() {
    if (turn->unit == nullptr) return;
    turn->unit->SetDirection(static_cast<u8>(turn->aiCommand.facing & 3));
    FinishTurnWithFacing(*battle, *turn);
    turn->turnDone = 1;
}

} // namespace Kivo::Application::BattleJobs
