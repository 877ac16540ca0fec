#pragma once
// The battle's camera steps: view-mode layer requests, aims at units and cells, and the waits
// until the camera has settled (at once while the battle skips the camera).
#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/battle/job/BattleStateJob.h"

namespace Kivo::Application {
class UNIT;
}

namespace Kivo::Application::BattleJobs {

class WaitCameraStopJob : public BattleStateAtomicJob {
public:
    explicit WaitCameraStopJob(Battle* battle) : battle(battle) {}
    bool IsFinished() override;

    Battle* battle;
};

// The action layer to `mode` (facing the unit's cell), unless that view is already effective.
class ChangeActionCameraModeJob : public BattleStateAtomicJob {
public:
    ChangeActionCameraModeJob(Battle* battle, i32 mode, UNIT* unit) : battle(battle), mode(mode), unit(unit) {}
    void OnBegin() override;
    bool IsFinished() override;

    Battle* battle;
    i32 mode;
    UNIT* unit;
};

class ClearActionViewModeJob : public BattleStateAtomicJob {
public:
    explicit ClearActionViewModeJob(Battle* battle) : battle(battle) {}
    void OnBegin() override;
    bool IsFinished() override;

    Battle* battle;
};

// Kind 0 player control (the input layer cleared), 1 automatic (view 0); three frames, then
// the camera wait.
class ChangeInputCameraModeJob : public BattleStateAtomicJob {
public:
    ChangeInputCameraModeJob(Battle* battle, i32 kind) : battle(battle), kind(kind) {}
    void OnBegin() override;
    void OnStep() override;
    bool IsFinished() override;

    Battle* battle;
    i32 kind;
    i32 countdown = 0;
};

// The input camera for the control type when it is the battle's: type 1 under automatic
// control, 0 under player control; nothing otherwise.
class ChangeInputTypeCameraModeJob : public BattleStateCompositeJob {
public:
    ChangeInputTypeCameraModeJob(Battle* battle, i32 wanted) : battle(battle), wanted(wanted) {}
    void OnBegin() override;

    Battle* battle;
    i32 wanted;
};

class LookPosJob : public BattleStateAtomicJob {
public:
    LookPosJob(Battle* battle, PackedCell cell) : battle(battle), cell(cell) {}
    void OnBegin() override;
    bool IsFinished() override;

    Battle* battle;
    PackedCell cell;
};

// Aims at the unit by the look rule; two frames, then the camera wait.
class LookUnitPosJob : public BattleStateAtomicJob {
public:
    LookUnitPosJob(Battle* battle, UNIT* unit, u8 lookMode) : battle(battle), unit(unit), lookMode(lookMode) {}
    void OnBegin() override;
    void OnStep() override;
    bool IsFinished() override;

    Battle* battle;
    UNIT* unit;
    u8 lookMode;
    i32 countdown = 0;
};

// Runs the wrapped job, then clears the action view; owns the job until it is started.
class CameraModeRollbackJobDecorator : public BattleStateCompositeJob {
public:
    CameraModeRollbackJobDecorator(Battle* battle, BattleStateJob* wrapped) : battle(battle), wrapped(wrapped) {}
    ~CameraModeRollbackJobDecorator() override;
    void OnBegin() override;

    Battle* battle;
    BattleStateJob* wrapped;
};

class ClearTargetSelectViewModeJob : public BattleStateAtomicJob {
public:
    void OnBegin() override;
    bool IsFinished() override { return true; }
};

class CancelTargetSelectCamJob : public BattleStateCompositeJob {
public:
    explicit CancelTargetSelectCamJob(Battle* battle) : battle(battle) {}
    void OnBegin() override;

    Battle* battle;
};

} // namespace Kivo::Application::BattleJobs
