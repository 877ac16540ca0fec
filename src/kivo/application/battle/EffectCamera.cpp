#include "kivo/application/battle/EffectCamera.h"

#include <algorithm>
#include <cmath>

#include "kivo/application/battle/BattleCamera.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleView.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

QsEffCameraRecord g_effectCamera;
f32 g_battleFocusPairs[4] = {0, 0, 0, 0};

namespace {
u8 g_mode = 0;
Kivo::Framework::CameraRecord g_working;
// The return of a handed-back camera: the view it left from and how far it has come (0-1).
bool g_returning = false;
f32 g_returnProgress = 0.0f;
f32 g_returnFromTarget[4] = {0, 0, 0, 1};
f32 g_returnFromEye[4] = {0, 0, 0, 1};
// The camera's offsets, distance and value were saved when the effects took it.
bool g_offsetsSaved = false;

void EndReturn() {
    g_returning = false;
    g_returnProgress = 0.0f;
    g_mode = 0;
    g_working = Kivo::Framework::CameraRecord{};
}

// Moves the camera in use by this step's share of the way back to the working view; the share
// is added, so whatever else moves the camera meanwhile keeps its motion.
void StepReturn(f32 fraction) {
    const f32 before = g_returnProgress;
    g_returnProgress += fraction / EffectCameraReturnFrames;
    // Sub-steps of 1/n add up to a whole frame only nearly.
    if (g_returnProgress > 1.0f - 1e-5f) g_returnProgress = 1.0f;
    const f32 share = g_returnProgress - before;
    if (Kivo::Framework::CameraRecord* c = EffectCameraRecord(-1); c != nullptr)
        for (int k = 0; k < 3; ++k) {
            c->lookAt[k] += (g_working.lookAt[k] - g_returnFromTarget[k]) * share;
            c->eye[k] += (g_working.eye[k] - g_returnFromEye[k]) * share;
        }
    if (g_returnProgress < 1.0f) return;
    EndReturn();
    nn::diag::LogVerbose(0, "kivo: effect camera: the battle camera is back in its own mode");
}
} // namespace

void EffectCameraCreate() {
    QsEffCameraReset(g_effectCamera);
    for (f32& v : g_battleFocusPairs)
        v = 0.0f;
    g_offsetsSaved = false;
    EndReturn();
}

void EffectCameraTakeOver() {
    if (g_mode == BattleCameraEffectMode && !g_returning) return;
    // Taken again on the way back: the return stops where it is and the view it was heading for
    // stays the one to go back to.
    if (!g_returning)
        if (const Kivo::Framework::CameraRecord* c = EffectCameraRecord(-1); c != nullptr) g_working = *c;
    g_returning = false;
    g_returnProgress = 0.0f;
    g_mode = BattleCameraEffectMode;
    nn::diag::LogVerbose(0, "kivo: effect camera: the effects take the battle camera");
}

u8 BattleCameraMode() {
    return g_mode;
}

const Kivo::Framework::CameraRecord& EffectCameraWorkingRecord() {
    return g_working;
}

bool EffectCameraReturning() {
    return g_returning;
}

Kivo::Framework::CameraRecord* EffectCameraRecord(int index) {
    if (index == -1) return GetActiveCameraRecord();
    return nullptr;
}

void EffectCameraRelease(QsEffCameraRecord& r) {
    if (r.focusHandle != 0 || r.holdCount != 0 || r.otherUse != 0 || r.approachHandle != 0) return;
    if (g_mode != BattleCameraEffectMode || g_returning) return;
    g_returning = true;
    g_returnProgress = 0.0f;
    if (const Kivo::Framework::CameraRecord* c = EffectCameraRecord(-1); c != nullptr)
        for (int k = 0; k < 4; ++k) {
            g_returnFromTarget[k] = c->lookAt[k];
            g_returnFromEye[k] = c->eye[k];
        }
    // What the camera elements moved goes back as it was when the effects took the camera.
    if (Kivo::Framework::CameraRecord* c = EffectCameraRecord(-1); c != nullptr && g_offsetsSaved) {
        for (int k = 0; k < 4; ++k) {
            c->offsetA[k] = r.savedOffsetA[k];
            c->offsetB[k] = r.savedOffsetB[k];
        }
        c->value = r.savedValue;
        c->distance = r.baseDistance;
    }
    g_offsetsSaved = false;
    QsEffCameraReset(r);
    nn::diag::LogVerbose(0, "kivo: effect camera: the battle camera is handed back (over %.0f frames)",
                         EffectCameraReturnFrames);
}

void EffectCameraSaveOffsets(QsEffCameraRecord& r) {
    const Kivo::Framework::CameraRecord* c = EffectCameraRecord(-1);
    if (c == nullptr) return;
    for (int k = 0; k < 4; ++k) {
        r.savedOffsetA[k] = c->offsetA[k];
        r.savedOffsetB[k] = c->offsetB[k];
    }
    r.baseDistance = c->distance;
    r.savedValue = c->value;
    g_offsetsSaved = true;
}

void EffectCameraFollow(QsEffHandle handle) {
    QsEffCameraRecord& r = g_effectCamera;
    if (r.focusHandle != 0 || handle == 0) return;
    EffectCameraTakeOver();
    EffectCameraSaveOffsets(r);
    if (const Kivo::Framework::CameraRecord* c = EffectCameraRecord(-1); c != nullptr)
        for (int k = 0; k < 4; ++k)
            r.glideFrom[k] = r.glideTo[k] = c->lookAt[k];
    r.focusHandle = handle;
    nn::diag::LogVerbose(0, "kivo: effect camera: follows effect %08x", handle);
}

void SetBattleFocusPairs(const Vec4& a, const Vec4& b) {
    const f32 pairs[4] = {(a.x + b.x) * 0.5f - 4.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f - 4.5f, 1.0f};
    for (int k = 0; k < 4; ++k)
        g_battleFocusPairs[k] = pairs[k];
}

bool EffectCameraGlideFor(const f32 screen[2], f32 out[2]) {
    // The central box a hit target may lie in without moving the camera.
    constexpr f32 Left = 128.0f, Right = 352.0f, Top = 80.0f, Bottom = 190.0f;
    const f32 x = screen[0], y = screen[1];
    out[0] = x < Left ? x - Left : x > Right ? x - Right : 0.0f;
    out[1] = y < Top ? y - Top : y > Bottom ? y - Bottom : 0.0f;
    return out[0] != 0.0f || out[1] != 0.0f;
}

void EffectCameraLookAt(QsEffCameraRecord& r, const f32 point[4]) {
    if (r.focusHandle == 0) return;
    const Kivo::Framework::CameraRecord* c = EffectCameraRecord(-1);
    if (c == nullptr) return;
    f32 vp[16];
    BuildCameraViewProjection(*c, vp);
    // Column vectors, element (r, c) at [4c + r].
    f32 clip[4];
    for (int row = 0; row < 4; ++row)
        clip[row] = vp[row] * point[0] + vp[4 + row] * point[1] + vp[8 + row] * point[2] + vp[12 + row] * point[3];
    if (!(std::fabs(clip[3]) > 1e-6f)) return;
    const f32 screen[2] = {(clip[0] / clip[3] + 1.0f) * 240.0f, (1.0f - clip[1] / clip[3]) * 135.0f};
    f32 shift[2];
    if (!EffectCameraGlideFor(screen, shift)) {
        nn::diag::LogVerbose(0, "kivo: effect camera: a hit at %.0f,%.0f on screen lies in its middle: no glide",
                             screen[0], screen[1]);
        return;
    }
    // Screen pixels per world unit along the view's side and up vectors (SpritePixelScale world
    // units a pixel at zoom 1, fewer when zoomed in), taken from the projection itself so the
    // signs follow the camera.
    f32 side[4];
    Kivo::Framework::CameraSideVector(side, *c);
    const f32 sx = (vp[0] * side[0] + vp[4] * side[1] + vp[8] * side[2]) * 240.0f / clip[3];
    const f32 sy = -(vp[1] * c->up[0] + vp[5] * c->up[1] + vp[9] * c->up[2]) * 135.0f / clip[3];
    const f32 kx = std::fabs(sx) > 1e-6f ? shift[0] / sx : 0.0f, ky = std::fabs(sy) > 1e-6f ? shift[1] / sy : 0.0f;
    f32 offset[3];
    for (int i = 0; i < 3; ++i)
        offset[i] = side[i] * kx + c->up[i] * ky;
    r.gliding = 1;
    for (int i = 0; i < 4; ++i)
        r.glideFrom[i] = r.glideTo[i] = c->lookAt[i];
    for (int i = 0; i < 3; ++i)
        r.glideTo[i] += offset[i];
    const f32 length = std::sqrt(offset[0] * offset[0] + offset[1] * offset[1] + offset[2] * offset[2]);
    r.glideProgress = 0.0f;
    r.glideFrames = static_cast<u8>(std::min(15.0f, std::trunc(length / 0.1f)));
    nn::diag::LogVerbose(0, "kivo: effect camera: a hit at %.0f,%.0f on screen glides the camera over %u frames",
                         screen[0], screen[1], r.glideFrames);
}

bool EffectCameraTaken() {
    return g_mode == BattleCameraEffectMode && !g_returning;
}

void EffectCameraStep(f32 fraction) {
    if (g_returning) StepReturn(fraction);
    QsEffCameraView view;
    if (Kivo::Framework::CameraRecord* r = EffectCameraRecord(-1); r != nullptr) {
        view.target = r->lookAt;
        view.eye = r->eye;
        view.offsetA = r->offsetA;
        view.offsetB = r->offsetB;
        view.value = &r->value;
        view.distance = &r->distance;
    }
    view.defaultDistance = g_battleManager.defaultCameraDistance;
    view.maxDistance = CameraMaxDistance;
    view.release = EffectCameraRelease;
    const bool held = g_effectCamera.holdCount != 0;
    QsEffCameraStep(g_effectCamera, view, fraction);
    if (held && view.offsetA != nullptr) {
        static u32 told = 0;
        if (told < 3 && (view.offsetA[0] != 0.0f || view.offsetA[1] != 0.0f || view.offsetA[2] != 0.0f)) {
            ++told;
            nn::diag::LogVerbose(0, "kivo: effect camera: held offsets (%.2f, %.2f, %.2f) and (%.2f, %.2f, %.2f), "
                                    "distance %.1f",
                                 view.offsetA[0], view.offsetA[1], view.offsetA[2], view.offsetB[0], view.offsetB[1],
                                 view.offsetB[2], *view.distance);
        }
    }
}

} // namespace Kivo::Application
