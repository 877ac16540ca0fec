#include "kivo/application/battle/EffectCamera.h"

#include "kivo/application/battle/BattleCamera.h"
#include "kivo/application/battle/BattleView.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

QsEffCameraRecord g_effectCamera;

namespace {
bool g_taken = false;
} // namespace

void EffectCameraCreate() {
    QsEffCameraReset(g_effectCamera);
    g_taken = false;
}

void EffectCameraTakeOver() {
    if (g_taken) return;
    g_taken = true;
    nn::diag::LogVerbose(0, "kivo: effect camera: the effects take the battle camera");
}

Kivo::Framework::CameraRecord* EffectCameraRecord(int index) {
    if (index == -1) return GetActiveCameraRecord();
    return nullptr;
}

void EffectCameraRelease(QsEffCameraRecord& r) {
    if (r.focusHandle != 0 || r.holdCount != 0 || r.otherUse != 0 || r.approachHandle != 0 || !g_taken) return;
    g_taken = false;
    nn::diag::LogVerbose(0, "kivo: effect camera: the battle camera is handed back");
}

void EffectCameraFollow(QsEffHandle handle) {
    EffectCameraTakeOver();
    g_effectCamera.focusHandle = handle;
}

bool EffectCameraTaken() {
    return g_taken;
}

void EffectCameraStep(f32 fraction) {
    QsEffCameraView view;
    // The host's camera records carry no offset vectors, 32-bit value or distance of their own:
    // the step moves their target and eye.
    if (Kivo::Framework::CameraRecord* r = EffectCameraRecord(-1); r != nullptr) {
        view.target = r->lookAt;
        view.eye = r->eye;
    }
    view.release = EffectCameraRelease;
    QsEffCameraStep(g_effectCamera, view, fraction);
}

} // namespace Kivo::Application
