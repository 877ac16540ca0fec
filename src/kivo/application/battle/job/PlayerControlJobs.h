#pragma once
// The player's turn as a stack of control jobs: free mode, the command menu, move selection,
// the move and what it picks up, target and teleport selection, the action and the final
// facing. Each job copies its control-mode row every frame, calls its handler and acts on the
// code it answers; going back raises the return request, which unwinds one job a frame.
#include "common/Types.h"
#include "kivo/application/battle/job/BattleStateJob.h"

namespace Kivo::Application {
class Battle;
struct TurnContext;
} // namespace Kivo::Application

namespace Kivo::Application::BattleJobs {

class CancelTargetSelectCamJob;

class UserContorlBaseStackJob : public BattleStateStackJob {
public:
    UserContorlBaseStackJob(Battle* battle, TurnContext* turn) : battle(battle), turn(turn) {}
    bool IsReturnRequested() override { return returnRequest != 0; }
    void SetReturnRequested(bool on) override { returnRequest = on ? 1 : 0; }
    u16 GetReturnValue() override { return returnValue; }
    void SetReturnValue(u16 value) override { returnValue = value; }
    bool IsFinished() override { return done != 0; }

    u8 returnRequest = 0;
    u16 returnValue = 29;
    Battle* battle;
    TurnContext* turn;
    u8 done = 0;

protected:
    void CopyRow(i32 row);
    void PushState(BattleStateStackJob* job);
};

class UserContorlFreeJob : public UserContorlBaseStackJob {
public:
    using UserContorlBaseStackJob::UserContorlBaseStackJob;
    void OnBegin() override;
    void OnPop() override;
    void OnIdle() override;

    i32 lastCode = 29; // written by its command root
};

class UserContorlCommandRootJob : public UserContorlBaseStackJob {
public:
    UserContorlCommandRootJob(Battle* battle, TurnContext* turn, i32* parentCode)
        : UserContorlBaseStackJob(battle, turn), parentCode(parentCode) {}
    void OnBegin() override;
    void OnPop() override;
    void OnIdle() override;

    i32* parentCode;
    i32 countdown = 0;

private:
    void PostActionStep(bool reopen);
};

// A selection on the map (move destination, action target) with the camera that takes it back
// when the selection is cancelled.
class UserContorlSelectCamStackJob : public UserContorlBaseStackJob {
public:
    using UserContorlBaseStackJob::UserContorlBaseStackJob;
    ~UserContorlSelectCamStackJob() override;

    i32 phase = 0;
    CancelTargetSelectCamJob* camera = nullptr;
    u8 firstFrame = 0;

protected:
    // The selection starts at once (phase 1), with its camera made.
    void BeginSelection();
    // Steps the camera; true once it has finished (or there is none).
    bool CameraDone();
};

class UserContorlSelectMoveJob : public UserContorlSelectCamStackJob {
public:
    using UserContorlSelectCamStackJob::UserContorlSelectCamStackJob;
    void OnBegin() override;
    void OnPop() override;
    void OnIdle() override;
};

class UserContorlMoveJob : public UserContorlBaseStackJob {
public:
    using UserContorlBaseStackJob::UserContorlBaseStackJob;
    void OnBegin() override;
    void OnPop() override;
    void OnIdle() override;

    u8 moved = 0;
    i32 phase = 0;
};

class UserContorlMoveEndPickupJob : public UserContorlBaseStackJob {
public:
    using UserContorlBaseStackJob::UserContorlBaseStackJob;
    void OnBegin() override;
    void OnPop() override { done = 1; }
    void OnIdle() override;

    u8 rootPushed = 0;
    i32 dropIndex = -1;
    u8 dropKind = 0;
    BattleStateCompositeJob pickup;
};

class UserContorlSelectRangeJob : public UserContorlSelectCamStackJob {
public:
    using UserContorlSelectCamStackJob::UserContorlSelectCamStackJob;
    void OnBegin() override;
    void OnPop() override;
    void OnIdle() override;
};

class UserContorlSelectTeleportJob : public UserContorlBaseStackJob {
public:
    using UserContorlBaseStackJob::UserContorlBaseStackJob;
    void OnBegin() override;
    void OnPop() override;
    void OnIdle() override;

    u8 actionStarted = 0;
    u8 firstFrame = 0;
};

class UserContorlSelectDirJob : public UserContorlBaseStackJob {
public:
    using UserContorlBaseStackJob::UserContorlBaseStackJob;
    void OnBegin() override;
    void OnIdle() override;

    i32 startFacing = 0;
    u8 firstFrame = 0;
};

// Owns the turn's control job (the player's free job or the computer's command) and ends
// with the turn.
class FreeRootJob : public BattleStateJob {
public:
    FreeRootJob(BattleStateJob* free, TurnContext* turn) : free(free), turn(turn) {}
    ~FreeRootJob() override;
    u32 Update() override;
    bool IsFinished() override { return finished != 0; }
    bool IsSuspended() override { return halted != 0; }

    BattleStateJob* free;
    TurnContext* turn;
    u8 finished = 0;
    u8 halted = 0;
};

// Holds a turn back while the battle prohibits actions (bit 1 of its action flags).
class WaitProhibitActionJob : public BattleStateAtomicJob {
public:
    explicit WaitProhibitActionJob(Battle* battle) : battle(battle) {}
    bool IsFinished() override;

    Battle* battle;
};

// The root of a player-controlled turn.
class UserControlRootJob : public BattleStateCompositeJob {
public:
    UserControlRootJob(Battle* battle, TurnContext* turn) : battle(battle), turn(turn) {}
    void OnBegin() override;
    u32 Update() override;

    Battle* battle;
    TurnContext* turn;
};

} // namespace Kivo::Application::BattleJobs
