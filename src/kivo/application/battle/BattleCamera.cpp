#include "kivo/application/battle/BattleCamera.h"

#include <algorithm>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleView.h"
#include "kivo/application/battle/MapPosition.h"
#include "kivo/application/battle/StatusRules.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/battle/MovePerformances.h"
#include "kivo/framework/MenuInputState.h"

namespace Kivo::Application {

namespace {

constexpr u8 ViewFlagLookDirect = 0x4;
constexpr f32 SmoothAimFrames = 60.0f;

// The battle manager's view over camera record 0: the layers are its view requests and the
// aims its look-ats.
class ViewLayerCamera final : public BattleCamera {
public:
    BattleView& View() { return g_battleManager.view; }
    u32 EffectiveView() override { return View().currentView; }
    void SetActionLayer(u32 mode, const PackedCell* facing) override {
        SetActionView(View(), mode, facing != nullptr ? static_cast<i32>(facing->Packed()) : -1);
    }
    void ClearActionLayer() override { ClearActionViews(View()); }
    void SetSelectionLayer(u32 mode) override { SetSelectView(View(), mode); }
    void ClearSelectionLayer() override { ClearSelectView(View()); }
    void SetInputLayerAuto() override { RequestInputView(View(), 0); }
    void ClearInputLayer() override { ClearInputView(View()); }
    bool IsCameraStopped() override { return IsBattleViewSettled(View()); }
    void LookAtUnit(const UNIT& unit, bool far) override { Kivo::Application::LookAtUnit(View(), unit, far); }
    void FollowUnit(const UNIT& unit, bool far) override { Kivo::Application::FollowUnit(View(), unit, far); }
    void SmoothAimAtUnit(const UNIT& unit, bool far, f32 frames) override {
        Kivo::Application::LookAtUnit(View(), unit, far, frames / 60.0f);
    }
    void AimAtCell(PackedCell cell, bool) override { Kivo::Application::LookAtCell(View(), cell, false); }
    bool IsCellOffCentre(PackedCell cell) override {
        i16 offset[2] = {0, 0};
        return ScreenEdgeOffset(View().marginX, View().marginY, offset, cell) && (offset[0] != 0 || offset[1] != 0);
    }
};

ViewLayerCamera g_viewCamera;
BattleCamera* g_camera = nullptr;

} // namespace

BattleCamera& GetBattleCamera() {
    return g_camera != nullptr ? *g_camera : g_viewCamera;
}

void SetBattleCamera(BattleCamera* camera) {
    g_camera = camera;
}

bool IsCameraSettled(const Battle& battle) {
    return battle.cameraSkip != 0 || GetBattleCamera().IsCameraStopped();
}

void LookAtUnitByRule(Battle& battle, const UNIT* unit, u32 lookMode, bool smooth, bool keep) {
    if (battle.cameraSkip != 0) return;
    BattleCamera& camera = GetBattleCamera();
    if (lookMode == 1) {
        if (unit != nullptr) camera.LookAtUnit(*unit, true);
    } else {
        bool far = false;
        if (!keep) {
            LastingStatusFlags flags;
            if (unit != nullptr) GetLastingStatusFlags(flags, *unit);
            far = unit == nullptr || unit != battle.actingUnit || flags.status5 != 0 || flags.computerControlled != 0;
        }
        if (unit != nullptr) {
            if (smooth)
                camera.SmoothAimAtUnit(*unit, far, SmoothAimFrames);
            else if ((battle.viewFlags & ViewFlagLookDirect) != 0)
                camera.LookAtUnit(*unit, far);
            else if (far && g_battleManager.followCamera != 0)
                camera.FollowUnit(*unit, far);
            else
                camera.LookAtUnit(*unit, far);
        }
    }
    battle.viewFlags = static_cast<u8>(battle.viewFlags & ~ViewFlagLookDirect);
}

void LookAtCell(Battle& battle, PackedCell cell) {
    (void)battle;
    BattleCamera& camera = GetBattleCamera();
    if (g_battleManager.followCamera != 0 && !camera.IsCellOffCentre(cell)) return;
    camera.AimAtCell(cell, true);
}

int GetActiveCameraRecordIndexExcept(int exclude) {
    for (int i = 3; i >= 1; --i)
        if (i != exclude && Kivo::Framework::g_cameraRecords[i].active != 0) return i;
    return 0;
}

void StartCameraTransition(int from, int to, int frames, bool resetTimer) {
    if (from < 0 && to < 0) return;
    if (from < 0) from = GetActiveCameraRecordIndexExcept(to);
    if (to < 0) to = GetActiveCameraRecordIndexExcept(from);
    if (from >= Kivo::Framework::CameraRecordCount || to >= Kivo::Framework::CameraRecordCount) return;
    Kivo::Framework::CameraRecord& blend = Kivo::Framework::g_cameraRecords[4];
    blend.StartBlend(Kivo::Framework::g_cameraRecords[to], &Kivo::Framework::g_cameraRecords[from], frames);
    if (resetTimer) blend.stepCount = 0;
}

bool GetCameraScrollStep(u32 pad, f32 step, f32& x, f32& y) {
    step = std::max(step, 1.0f);
    x = (pad & (1u << 24)) ? -step : (pad & (1u << 23)) ? step : 0.0f;
    y = (pad & (1u << 21)) ? -step : (pad & (1u << 22)) ? step : 0.0f;
    return x != 0.0f || y != 0.0f;
}

bool ScrollCamera(Battle& battle, Kivo::Framework::CameraRecord& record, u32 pad, f32 step) {
    if (battle.cameraLock != 0 || record.IsMovingOrZooming()) return false;
    battle.cameraScrollState = static_cast<u16>(battle.cameraScrollState & ~CameraScrolling);
    f32 x = 0.0f;
    f32 y = 0.0f;
    if (!GetCameraScrollStep(pad, step, x, y)) return false;
    battle.cameraScrollState = static_cast<u16>(battle.cameraScrollState | CameraScrolling);
    // A plain slide: the projected-delta pan (mode 1) measures from pan points no battle view sets.
    StartCameraPan(record, 0, x, y);
    battle.cameraFlags = static_cast<u8>(battle.cameraFlags | CameraFlagScrolled);
    return true;
}

bool ScrollCameraByPad(Battle& battle) {
    if (g_eventScriptBusy != 0 || battle.inputLock != 0) return false;
    Kivo::Framework::CameraRecord& record = Kivo::Framework::g_cameraRecords[GetActiveCameraRecordIndexExcept(-1)];
    return ScrollCamera(battle, record, Kivo::Framework::g_menuInputState.hold, 5.0f);
}

void CopyCameraState(Kivo::Framework::CameraRecord& to, const Kivo::Framework::CameraRecord& from, int slot) {
    const auto copy = [](f32* out, const f32* in, f32 w) {
        for (int i = 0; i < 3; ++i)
            out[i] = in[i];
        out[3] = w;
    };
    if (slot == 0) {
        copy(to.eye, from.eye, 1.0f);
        copy(to.lookAt, from.lookAt, 1.0f);
        copy(to.direction, from.direction, from.direction[3]);
        copy(to.up, from.up, from.up[3]);
        to.zoom = from.zoom;
        to.lookAtHeight = from.lookAtHeight;
    } else {
        copy(to.blendEye, from.eye, 1.0f);
        copy(to.blendLookAt, from.lookAt, 1.0f);
        copy(to.blendDirection, from.direction, from.direction[3]);
        copy(to.blendUp, from.up, from.up[3]);
        to.zoomTarget = from.zoom;
    }
}

void SnapCamera() {
    using Kivo::Framework::g_cameraRecords;
    constexpr int Snap = 3;
    CopyCameraState(g_cameraRecords[Snap], g_cameraRecords[GetActiveCameraRecordIndexExcept(-1)], 0);
    StartCameraTransition(Snap, -1, 0, false);
    // The blend reads record 3's view, so the view stays; only its override role ends.
    Kivo::Framework::CameraRecord& snap = g_cameraRecords[Snap];
    snap.active = 0;
    snap.motionMode = snap.zoomMode = 0;
    snap.motionStep = snap.motionSteps = snap.zoomStep = snap.zoomSteps = 0;
    snap.blendSource = nullptr;
    snap.moveCallback = nullptr;
}

void FollowEffectWithCamera(CameraFollowRecord& follow, QsEffHandle effect) {
    if (follow.effect != 0) return;
    const Kivo::Framework::CameraRecord& active =
        Kivo::Framework::g_cameraRecords[GetActiveCameraRecordIndexExcept(-1)];
    SnapCamera();
    for (int i = 0; i < 4; ++i) {
        follow.position[i] = active.eye[i];
        follow.direction[i] = active.direction[i];
        follow.lookAt[i] = active.lookAt[i];
    }
    follow.zoom = active.zoom;
    follow.lookAtHeight = active.lookAtHeight;
    follow.effect = effect;
}

} // namespace Kivo::Application
