#include "kivo/application/battle/BattleCamera.h"

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/StatusRules.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitStatus.h"

namespace Kivo::Application {

namespace {

constexpr u8 ViewFlagLookDirect = 0x4;
constexpr f32 SmoothAimFrames = 60.0f;

// The layers of the battle manager's view; every change of the effective view starts its
// transition, counted down by the view's step.
class ViewLayerCamera final : public BattleCamera {
public:
    BattleView& View() { return g_battleManager.view; }
    void Changed() {
        BattleView& v = View();
        const u32 effective = v.ResolvedView();
        if (effective != v.currentView) {
            v.currentView = effective;
            v.settleCountdown = TransitionFrames;
        }
    }
    u32 EffectiveView() override { return View().currentView; }
    void SetActionLayer(u32 mode, const PackedCell* facing) override {
        View().actionView = mode;
        if (facing != nullptr) View().lookAt = *facing;
        Changed();
    }
    void ClearActionLayer() override {
        View().actionView = NoView;
        View().selectView = NoView;
        Changed();
    }
    void SetSelectionLayer(u32 mode) override {
        View().selectView = mode;
        Changed();
    }
    void ClearSelectionLayer() override {
        View().selectView = NoView;
        Changed();
    }
    void SetInputLayerAuto() override {
        View().inputView = 0;
        Changed();
    }
    void ClearInputLayer() override {
        View().inputView = NoView;
        Changed();
    }
    bool IsCameraStopped() override { return View().settleCountdown <= 0; }
    void LookAtUnit(const UNIT& unit, bool) override { View().lookAt = unit.cell; }
    void FollowUnit(const UNIT& unit, bool) override {
        if (IsCellOffCentre(unit.cell)) View().lookAt = unit.cell;
    }
    void SmoothAimAtUnit(const UNIT& unit, bool, f32) override { View().lookAt = unit.cell; }
    void AimAtCell(PackedCell cell, bool) override { View().lookAt = cell; }
    bool IsCellOffCentre(PackedCell cell) override { return !(View().lookAt == cell); }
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

} // namespace Kivo::Application
