#include "kivo/application/battle/job/PlayerControlJobs.h"

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleCamera.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/ControlHandlers.h"
#include "kivo/application/battle/EffectCamera.h"
#include "kivo/application/battle/StatusRules.h"
#include "kivo/application/battle/TurnContext.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/job/ActionJobs.h"
#include "kivo/application/battle/job/BattleControlMode.h"
#include "kivo/application/battle/job/CameraJobs.h"
#include "kivo/application/battle/job/PickupJobs.h"
#include "kivo/application/battleflow/BattleCommandMenus.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/SoundEffects.h"

namespace Kivo::Application::BattleJobs {

namespace {

constexpr i32 FreeRow = 4;
constexpr i32 CommandRow = 5;
constexpr i32 SelectMoveRow = 6;
constexpr i32 MoveRow = 7;
constexpr i32 RangeRow = 8;
constexpr i32 TeleportRow = 9;
constexpr i32 FacingRow = 16;
constexpr u8 CardDropKind = 2;
constexpr u8 ProhibitActionBit = 0x02;
constexpr i32 CancelSound = 3;
constexpr i32 DecideSound = 2;
constexpr i32 TurnSound = 1;
constexpr u16 FacingCancelled = 0x400;
constexpr u16 AnyCancel = 0x100;

template <class T, class... Args> T* Make(Args&&... args) {
    return BattleStateJob::Create<T>(std::forward<Args>(args)...);
}

bool CameraSettled(const Battle& battle) {
    return battle.cameraSkip != 0 || IsCameraSettled(battle);
}

void Sound(i32 id) {
    Kivo::Framework::PlaySe(id, 0, true, 1.0f);
}

} // namespace

void UserContorlBaseStackJob::CopyRow(i32 row) {
    if (const BattleControlMode* mode = GetBattleControlMode(row)) battle->controlMode = *mode;
}

void UserContorlBaseStackJob::PushState(BattleStateStackJob* job) {
    if (job == nullptr) return;
    // One pushed state at a time; a second would never run.
    if (pushed == nullptr)
        pushed = job;
    else
        delete job;
}

// ---- Free mode ----

void UserContorlFreeJob::OnBegin() {
    lastCode = 29;
    done = 0;
    battle->actionDone = 0;
    CloseCommandMenu(); // a new turn opens its own menu
    UNIT* unit = battle->actingUnit;
    if (unit == nullptr) return;
    LastingStatusFlags lasting;
    GetLastingStatusFlags(lasting, *unit);
    if (lasting.status5 != 0 || lasting.computerControlled != 0) return;
    battle->player.controlState = 1;
    battle->controlFlags |= ControlBit::TurnStarted;
    CommandMenuDecision(*battle, false);
    returnValue = 29;
    PushState(Make<UserContorlCommandRootJob>(battle, turn, &lastCode));
}

void UserContorlFreeJob::OnPop() {
    if (lastCode != ControlCode::TurnOver) return;
    turn->turnDone = 1;
    done = 1;
}

void UserContorlFreeJob::OnIdle() {
    if (FreeModeHandler(*battle) != 0 || returnValue == ControlCode::Cancel) {
        returnValue = 29;
        PushState(Make<UserContorlCommandRootJob>(battle, turn, &lastCode));
    }
}

// ---- Command root ----

void UserContorlCommandRootJob::PostActionStep(bool reopen) {
    countdown = 2;
    const i32 code = NextStepAfterAction(turn->unit, *battle, *turn, reopen);
    if (code == ControlCode::ChooseFacing) {
        PushState(Make<UserContorlSelectDirJob>(battle, turn));
    } else if (code == ControlCode::TurnOver) {
        turn->turnDone = 1;
        if (parentCode != nullptr) *parentCode = ControlCode::TurnOver;
        done = 1;
    }
}

void UserContorlCommandRootJob::OnBegin() {
    battle->actionDone = 0;
    battle->player.leaveSubstate = 0;
    PostActionStep(false);
}

void UserContorlCommandRootJob::OnPop() {
    battle->actionDone = 0;
    if (IsFacingStep(battle->controlFlags) && battle->player.subTurn != 0) {
        done = 1;
        return;
    }
    battle->player.controlState = 1;
    PostActionStep(false);
}

void UserContorlCommandRootJob::OnIdle() {
    if (done != 0) return;
    CopyRow(CommandRow);
    if (countdown > 0) {
        --countdown;
        return;
    }
    const i32 result = CommandRootHandler(*battle, *turn);
    if ((result & ControlCode::FinishedMark) != 0) {
        done = 1;
        return;
    }
    switch (result) {
    case ControlCode::MenuClosed: {
        done = 1;
        LastingStatusFlags lasting;
        if (turn->unit != nullptr) GetLastingStatusFlags(lasting, *turn->unit);
        if (lasting.computerControlled != 0) turn->handOver = 1;
        break;
    }
    case ControlCode::Cancel:
        countdown = 2;
        NextStepAfterAction(turn->unit, *battle, *turn, false);
        break;
    case ControlCode::ChooseMove:
        PushState(Make<UserContorlSelectMoveJob>(battle, turn));
        break;
    case ControlCode::ChooseRange:
        PushState(Make<UserContorlSelectRangeJob>(battle, turn));
        break;
    case ControlCode::ChooseFacing:
        PushState(Make<UserContorlSelectDirJob>(battle, turn));
        break;
    case ControlCode::ReopenRoot:
        countdown = 2;
        done = 1;
        returnValue = ControlCode::Cancel;
        battle->player.leaveSubstate = 1;
        break;
    case ControlCode::BackToFree:
        returnRequest = 1;
        break;
    default:
        break;
    }
}

// ---- Move selection and the move ----

UserContorlSelectCamStackJob::~UserContorlSelectCamStackJob() {
    delete camera;
}

void UserContorlSelectCamStackJob::BeginSelection() {
    battle->player.leaveSubstate = 0;
    firstFrame = 1;
    if (camera == nullptr) camera = Make<CancelTargetSelectCamJob>(battle);
    phase = 1;
}

bool UserContorlSelectCamStackJob::CameraDone() {
    if (camera == nullptr) return true;
    camera->Update();
    if (!camera->IsFinished()) return false;
    delete camera;
    camera = nullptr;
    return true;
}

void UserContorlSelectMoveJob::OnBegin() {
    // The move-selection camera option is not part of this host's settings: selection starts
    // at once.
    BeginSelection();
}

void UserContorlSelectMoveJob::OnIdle() {
    if (battle->player.leaveSubstate != 0) {
        done = 1;
        return;
    }
    if (done != 0) return;
    CopyRow(SelectMoveRow);
    firstFrame = 0;
    if (phase == 0) {
        if (CameraSettled(*battle)) phase = 1;
        return;
    }
    if (phase == 1) {
        const i32 code = MoveDestinationHandler(*battle, *turn);
        // What an effect's camera focus aims at while the move is chosen: between the unit and
        // the cursor.
        if (const UNIT* unit = turn->unit)
            SetBattleFocusPairs(GridToWorld(unit->cell.x, unit->cell.y),
                                GridToWorld(battle->cursorCell.x, battle->cursorCell.y));
        if (code == ControlCode::Cancel) {
            phase = 2;
        } else if (code == ControlCode::MoveConfirmed) {
            GetBattleCamera().ClearSelectionLayer();
            PushState(Make<UserContorlMoveJob>(battle, turn));
        }
        return;
    }
    if (CameraDone()) done = 1;
}

void UserContorlSelectMoveJob::OnPop() {
    // The move chain ended without ending the turn: the move is taken back.
    UNIT* unit = turn->unit;
    if (unit != nullptr && unit->perform != nullptr && unit->perform->kind != PerformMove)
        unit->SetPerform(PerformIdle, nullptr);
    UndoBattleMove(*battle, *turn);
    if (battle->player.leaveSubstate == 0) CommandMenuDecision(*battle, true);
}

void UserContorlMoveJob::OnBegin() {
    done = 0;
    phase = 0;
}

void UserContorlMoveJob::OnPop() {
    if (moved != 0)
        done = 1;
    else
        phase = 0;
}

void UserContorlMoveJob::OnIdle() {
    if (battle->player.leaveSubstate != 0) done = 1;
    if (done != 0) return;
    CopyRow(MoveRow);
    UNIT* unit = turn->unit;
    if (phase == 0) {
        if (unit == nullptr || unit->IsStateIdle()) {
            if (unit != nullptr) battle->random += static_cast<u32>(unit->cell.y * 32 + unit->cell.x);
            moved = 1;
            PushState(Make<UserContorlMoveEndPickupJob>(battle, turn));
        }
        return;
    }
    if (CameraSettled(*battle)) {
        done = 1;
        phase = 2;
    }
}

void UserContorlMoveEndPickupJob::OnBegin() {
    pickup.Release();
    dropIndex = -1;
    UNIT* unit = turn->unit;
    if (unit == nullptr) return;
    dropIndex = FindDropAtCell(*battle, unit->cell, DropMaskItems);
    if (dropIndex < 0) return;
    dropKind = battle->dropItems[dropIndex].displayKind;
    if (dropKind == CardDropKind)
        pickup.Push(Make<PickupBuffCardJob>(battle, unit->slot, dropIndex, dropKind, turn->Random()));
    else if (dropKind == 0)
        pickup.Push(Make<PickupDropItemJob>(battle, unit->slot, dropIndex, dropKind, turn->Random()));
    if (pickup.count == 0) dropIndex = -1;
}

void UserContorlMoveEndPickupJob::OnIdle() {
    if (battle->player.leaveSubstate != 0) done = 1;
    if (done != 0 || rootPushed != 0) return;
    pickup.Update();
    CopyRow(MoveRow);
    if (!CameraSettled(*battle)) return;
    if (dropIndex >= 0) {
        if (!pickup.IsFinished()) return;
        pickup.Release();
    }
    rootPushed = 1;
    PushState(Make<UserContorlCommandRootJob>(battle, turn, nullptr));
    if (IsFacingStep(battle->controlFlags)) ShowActionHeader(*battle, 16);
}

// ---- Target and teleport selection ----

void UserContorlSelectRangeJob::OnBegin() {
    BeginSelection();
}

void UserContorlSelectRangeJob::OnIdle() {
    if (battle->player.leaveSubstate != 0) done = 1;
    if (done != 0) return;
    CopyRow(RangeRow);
    firstFrame = 0;
    if (phase == 0) {
        if (CameraSettled(*battle)) phase = 1;
        return;
    }
    if (phase == 1) {
        const i32 code = TargetRangeHandler(*battle, *turn);
        if (code == ControlCode::TargetConfirmed) {
            side = Make<UserContorlActionJob>(battle, turn);
        } else if (code == ControlCode::ChooseTeleport) {
            PushState(Make<UserContorlSelectTeleportJob>(battle, turn));
        } else if (code == ControlCode::Cancel) {
            phase = 2;
        }
        return;
    }
    CopyRow(CommandRow);
    if (CameraDone()) done = 1;
}

void UserContorlSelectRangeJob::OnPop() {
    if ((battle->controlFlags & (ControlBit::Acted | ControlBit::SecondAction)) != 0) done = 1;
}

void UserContorlSelectTeleportJob::OnBegin() {
    actionStarted = 0;
    firstFrame = 1;
}

void UserContorlSelectTeleportJob::OnPop() {
    if (actionStarted != 0) done = 1;
}

void UserContorlSelectTeleportJob::OnIdle() {
    if (done != 0) return;
    CopyRow(TeleportRow);
    firstFrame = 0;
    const i32 code = TeleportHandler(*battle, *turn);
    if (code == ControlCode::TargetConfirmed) {
        side = Make<UserContorlActionJob>(battle, turn);
        actionStarted = 1;
    } else if (code == ControlCode::ChooseRange) {
        done = 1;
    }
}

// ---- The final facing ----

void UserContorlSelectDirJob::OnBegin() {
    done = 0;
    startFacing = turn->unit != nullptr ? turn->unit->facing : 0;
    firstFrame = 1;
}

void UserContorlSelectDirJob::OnIdle() {
    if (done != 0) return;
    CopyRow(FacingRow);
    firstFrame = 0;
    UNIT* unit = turn->unit;
    if (unit == nullptr) {
        done = 1;
        return;
    }
    const Kivo::Framework::MenuInputState& input = Kivo::Framework::g_menuInputState;
    if ((input.trigger & Kivo::Framework::MenuButton::Cancel) != 0) {
        Sound(CancelSound);
        unit->SetDirection(static_cast<u8>(startFacing));
        done = 1;
        if (IsFacingStep(battle->controlFlags)) {
            returnRequest = 1;
            battle->controlFlags |= FacingCancelled;
            UndoBattleMove(*battle, *turn);
        }
        battle->controlFlags |= AnyCancel;
        return;
    }
    DirectionalInput d;
    d.up = (input.trigger & Kivo::Framework::MenuButton::Up) != 0;
    d.down = (input.trigger & Kivo::Framework::MenuButton::Down) != 0;
    d.left = (input.trigger & Kivo::Framework::MenuButton::Left) != 0;
    d.right = (input.trigger & Kivo::Framework::MenuButton::Right) != 0;
    const u8 facing = FacingFromPad(d, static_cast<u8>(GetBattleCamera().EffectiveView()), false, unit->facing);
    if (facing != unit->facing) {
        Sound(TurnSound);
        unit->SetDirection(facing);
    }
    if ((input.trigger & Kivo::Framework::MenuButton::Decide) != 0) {
        Sound(DecideSound);
        FinishTurnWithFacing(*battle, *turn);
        turn->turnDone = 1;
        CloseActionHeader(*battle);
    }
}

// ---- Roots ----

FreeRootJob::~FreeRootJob() {
    delete free;
}

u32 FreeRootJob::Update() {
    if (finished != 0 || halted != 0 || free == nullptr) {
        if (free == nullptr) finished = 1;
        return 0;
    }
    free->Update();
    if (free->IsSuspended())
        halted = 1;
    else if (turn->turnDone != 0 || free->IsFinished())
        finished = 1;
    return 0;
}

void UserControlRootJob::OnBegin() {
    UserContorlFreeJob* free = Make<UserContorlFreeJob>(battle, turn);
    if (free == nullptr) return;
    FreeRootJob* root = Make<FreeRootJob>(free, turn);
    if (root == nullptr) {
        delete free;
        return;
    }
    Push(root);
}

bool WaitProhibitActionJob::IsFinished() {
    return battle == nullptr || (battle->actionFlags & ProhibitActionBit) == 0;
}

u32 UserControlRootJob::Update() {
    if (state == 0) {
        OnBegin();
        state = 1;
    }
    if (battle->actionDone == 0) {
        if (const BattleControlMode* mode = GetBattleControlMode(FreeRow)) battle->controlMode = *mode;
    }
    // Control waits while the battle blocks it.
    if ((battle->actionFlags & 1) == 0) RunChildren();
    if (IsSuspended() || !IsFinished()) return 0;
    state = 2;
    OnEnd();
    return 0;
}

} // namespace Kivo::Application::BattleJobs
