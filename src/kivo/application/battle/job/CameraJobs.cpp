#include "kivo/application/battle/job/CameraJobs.h"

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleCamera.h"

namespace Kivo::Application::BattleJobs {

bool WaitCameraStopJob::IsFinished() {
    return IsCameraSettled(*battle);
}

void ChangeActionCameraModeJob::OnBegin() {
    BattleCamera& camera = GetBattleCamera();
    if (camera.EffectiveView() == static_cast<u32>(mode)) return;
    camera.SetActionLayer(static_cast<u32>(mode), unit != nullptr ? &unit->cell : nullptr);
}

bool ChangeActionCameraModeJob::IsFinished() {
    return GetBattleCamera().EffectiveView() == static_cast<u32>(mode) && IsCameraSettled(*battle);
}

void ClearActionViewModeJob::OnBegin() {
    GetBattleCamera().ClearActionLayer();
}

bool ClearActionViewModeJob::IsFinished() {
    return IsCameraSettled(*battle);
}

void ChangeInputCameraModeJob::OnBegin() {
    if (kind == 0)
        GetBattleCamera().ClearInputLayer();
    else
        GetBattleCamera().SetInputLayerAuto();
    countdown = 3;
}

void ChangeInputCameraModeJob::OnStep() {
    if (countdown > 0) --countdown;
}

bool ChangeInputCameraModeJob::IsFinished() {
    return countdown <= 0 && IsCameraSettled(*battle);
}

void ChangeInputTypeCameraModeJob::OnBegin() {
    const bool automatic = battle->computerControlled != 0;
    if (automatic && wanted == 1) Push(BattleStateJob::Create<ChangeInputCameraModeJob>(battle, 1));
    if (!automatic && wanted == 0) Push(BattleStateJob::Create<ChangeInputCameraModeJob>(battle, 0));
}

void LookPosJob::OnBegin() {
    LookAtCell(*battle, cell);
}

bool LookPosJob::IsFinished() {
    return IsCameraSettled(*battle);
}

void LookUnitPosJob::OnBegin() {
    LookAtUnitByRule(*battle, unit, lookMode, false, false);
    countdown = 2;
}

void LookUnitPosJob::OnStep() {
    if (countdown > 0) --countdown;
}

bool LookUnitPosJob::IsFinished() {
    return countdown <= 0 && IsCameraSettled(*battle);
}

CameraModeRollbackJobDecorator::~CameraModeRollbackJobDecorator() {
    delete wrapped;
}

void CameraModeRollbackJobDecorator::OnBegin() {
    BattleStateJob* job = wrapped;
    wrapped = nullptr; // the composite owns it from here
    Push(job);
    Push(BattleStateJob::Create<ClearActionViewModeJob>(battle));
}

void ClearTargetSelectViewModeJob::OnBegin() {
    GetBattleCamera().ClearSelectionLayer();
}

void CancelTargetSelectCamJob::OnBegin() {
    Push(BattleStateJob::Create<WaitCameraStopJob>(battle));
    Push(BattleStateJob::Create<ClearTargetSelectViewModeJob>());
    Push(BattleStateJob::Create<WaitCameraStopJob>(battle));
}

} // namespace Kivo::Application::BattleJobs
