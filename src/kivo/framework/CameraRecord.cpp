#include "kivo/framework/CameraRecord.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ks/math/Ease.h"

namespace Kivo::Framework {

namespace {

constexpr f32 ApproachEnd = 0.0064f;
constexpr f32 GroundDistance = 50.0f;
constexpr int TimedSlideCurve = 5;

f32 Length3(const f32 v[4]) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

void Normalize3(f32 v[4]) {
    const f32 l = Length3(v);
    if (l > 0.0f)
        for (int i = 0; i < 3; ++i)
            v[i] /= l;
}

void Copy4(f32 out[4], const f32 in[4]) {
    for (int i = 0; i < 4; ++i)
        out[i] = in[i];
}

f32 Lerp(f32 a, f32 b, f32 t) {
    return a + (b - a) * t;
}

// The ease types of the timed motions and zooms: 1 ease-in, 2 ease-out, else linear.
f32 Shape(u8 ease, f32 t) {
    constexpr f32 half = std::numbers::pi_v<f32> * 0.5f;
    if (ease == 2)
        t = std::sin(t * half);
    else if (ease == 1)
        t = 1.0f + std::sin(t * half - half);
    return std::min(t, 1.0f);
}

f32 TimedFraction(i16& step, i16 steps, u8 ease) {
    if (steps < 1) return 1.0f;
    if (step < steps) ++step;
    // The last step is exactly 1 whatever the curve's rounding.
    if (step >= steps) return 1.0f;
    return Shape(ease, static_cast<f32>(step) / static_cast<f32>(steps));
}

f32 Curve(int curve, f32 t) {
    return ks::math::ease(curve, std::clamp(t, 0.0f, 1.0f));
}

// Projects into 480 x 270 units; false behind the camera.
void Project(f32& sx, f32& sy, const f32 m[16], f32 x, f32 y, f32 z) {
    const f32 px = m[0] * x + m[1] * y + m[2] * z + m[3];
    const f32 py = m[4] * x + m[5] * y + m[6] * z + m[7];
    f32 pw = m[12] * x + m[13] * y + m[14] * z + m[15];
    if (pw == 0.0f) pw = 1.0f;
    sx = px / pw * 0.5f * 480.0f + 240.0f;
    sy = 135.0f - py / pw * 0.5f * 270.0f;
}

void Pan(CameraRecord& r) {
    if (r.panMode == 0) return;
    f32 box[4];
    ProjectBoxToScreen(box, r.panPoints[0], r.panPoints[1], true);
    // The box's first corner seen from the screen centre.
    f32 dx = box[0] - 240.0f, dy = box[2] - 135.0f;
    const f32 width = box[1] - box[0], height = box[3] - box[2];
    if (r.panMode == 2) {
        dx += 112.0f;
        dy += 104.0f;
        if (r.slideX + dx < 0.0f)
            r.slideX = -dx;
        else if (r.slideX + dx > width)
            r.slideX = width - dx;
        if (r.slideY + dy < 0.0f)
            r.slideY = -dy;
        else if (r.slideY + dy > height)
            r.slideY = height - dy;
        r.motionDone = 0;
    } else if (r.panMode == 1) {
        r.slideX -= dx;
        r.slideY -= dy;
    }
    r.panMode = 0;
}

// The look-at follows the eye; with a look-at height the eye keeps its distance from the ground
// point and looks along it.
void Follow(CameraRecord& r, const f32 moved[4], const f32 lookAtBase[4], const f32 eyeBase[4]) {
    if (r.lookAtHeight != 0.0f) {
        PositionTowards(r.eye, -GroundDistance, moved, r.ground);
        for (int i = 0; i < 3; ++i)
            r.lookAt[i] = r.eye[i] + r.ground[i] * r.lookAtHeight;
        r.eye[3] = r.lookAt[3] = 1.0f;
        return;
    }
    for (int i = 0; i < 3; ++i) {
        r.lookAt[i] = lookAtBase[i] + (moved[i] - eyeBase[i]);
        r.eye[i] = moved[i];
    }
    r.eye[3] = r.lookAt[3] = 1.0f;
}

void SnapToTarget(CameraRecord& r) {
    Follow(r, r.moveTarget, r.lookAtStart, r.moveStart);
    r.motionMode = 0;
    r.motionDone = 0;
}

void Motion(CameraRecord& r, f32 t) {
    switch (r.motionMode) {
    case 1:
        if (r.moveCallback == nullptr || r.moveCallback(r, r.moveCallbackArg)) r.motionMode = 0;
        break;
    case 2: {
        f32 d[4] = {r.moveTarget[0] - r.eye[0], r.moveTarget[1] - r.eye[1], r.moveTarget[2] - r.eye[2], 0};
        const f32 l = Length3(d);
        if (l > r.stepLength) {
            f32 moved[4];
            for (int i = 0; i < 3; ++i)
                moved[i] = r.eye[i] + d[i] / l * r.stepLength;
            moved[3] = 1;
            Follow(r, moved, r.lookAt, r.eye);
        } else {
            SnapToTarget(r);
        }
        break;
    }
    case 3: {
        f32 d[4] = {r.moveTarget[0] - r.eye[0], r.moveTarget[1] - r.eye[1], r.moveTarget[2] - r.eye[2], 0};
        const f32 l = Length3(d);
        if (l > ApproachEnd) {
            f32 moved[4];
            for (int i = 0; i < 3; ++i) {
                f32 s = d[i] * r.approachFactor[i];
                const f32 least = d[i] / l * ApproachEnd;
                if (std::fabs(s) < std::fabs(least)) s = least;
                moved[i] = r.eye[i] + s;
            }
            moved[3] = 1;
            Follow(r, moved, r.lookAt, r.eye);
        } else {
            SnapToTarget(r);
        }
        break;
    }
    case 6: {
        ++r.stepCount;
        f32 d[4] = {r.moveTarget[0] - r.eye[0], r.moveTarget[1] - r.eye[1], r.moveTarget[2] - r.eye[2], 0};
        if (Length3(d) <= r.stepLength) {
            SnapToTarget(r);
            break;
        }
        f32 whole[4] = {r.moveTarget[0] - r.moveStart[0], r.moveTarget[1] - r.moveStart[1],
                        r.moveTarget[2] - r.moveStart[2], 0};
        Normalize3(whole);
        f32 moved[4];
        const f32 run = r.stepLength * static_cast<f32>(r.stepCount);
        for (int i = 0; i < 3; ++i)
            moved[i] = r.moveStart[i] + whole[i] * run;
        moved[3] = 1;
        Follow(r, moved, r.lookAtStart, r.moveStart);
        break;
    }
    case 4:
    case 7:
    case 8: {
        f32 side[4];
        CameraSideVector(side, r);
        f32 up[4];
        Copy4(up, r.up);
        if (r.motionMode == 7) Normalize3(up);
        f32 offset[3];
        for (int i = 0; i < 3; ++i)
            offset[i] = (side[i] * r.slideX * t - up[i] * r.slideY * t) * g_cameraScale;
        f32 moved[4];
        for (int i = 0; i < 3; ++i)
            moved[i] = r.moveStart[i] + offset[i];
        moved[3] = 1;
        Follow(r, moved, r.lookAtStart, r.moveStart);
        if (t >= 1.0f) {
            r.motionDone = r.motionMode == 7 ? 1 : 0;
            r.motionMode = 0;
        }
        break;
    }
    case 5: {
        const CameraRecord* s = r.blendSource;
        if (s == nullptr) {
            r.motionMode = 0;
            break;
        }
        for (int i = 0; i < 3; ++i) {
            r.eye[i] = Lerp(r.blendEye[i], s->eye[i], t);
            r.lookAt[i] = Lerp(r.blendLookAt[i], s->lookAt[i], t);
            r.direction[i] = Lerp(r.blendDirection[i], s->direction[i], t);
            r.up[i] = Lerp(r.blendUp[i], s->up[i], t);
        }
        Normalize3(r.direction);
        if (t >= 1.0f) r.motionMode = 0;
        break;
    }
    default:
        break;
    }
}

// The zoom value of this frame for the timed and inertial modes.
f32 ZoomValue(CameraRecord& r) {
    switch (r.zoomMode) {
    case 4:
    case 5:
        return TimedFraction(r.zoomStep, r.zoomSteps, r.zoomEase);
    case 9: {
        const i16 steps = std::max<i16>(r.zoomSteps, 1);
        const f32 v = Curve(r.zoomCurveB, static_cast<f32>(steps - r.zoomStep + 1) / steps);
        f32 z = r.zoom + v * r.zoomSpeed;
        if (r.zoomStep < r.zoomSteps) ++r.zoomStep;
        if (z < r.zoomMin || z > r.zoomMax) {
            z = std::clamp(z, r.zoomMin, r.zoomMax);
            r.zoomStep = r.zoomSteps;
        }
        const f32 range = r.zoomMax - r.zoomMin;
        if (range <= 0.0f) return z;
        const f32 eased = Curve(r.zoomCurveA, (z - r.zoomMin) / range);
        const f32 current = Curve(r.zoomCurveA, (r.zoom - r.zoomMin) / range);
        return std::clamp(r.zoom + (eased - current) * range, r.zoomMin, r.zoomMax);
    }
    case 10: {
        if (r.zoomInput == 0) {
            r.zoomMode = 11;
            r.zoomSteps = static_cast<i16>(std::max(r.rampFrames, 1));
            r.zoomStep = 0;
            return ZoomValue(r);
        }
        if (r.rampStep < r.rampSteps) ++r.rampStep;
        const f32 n = static_cast<f32>(r.rampStep), big = static_cast<f32>(std::max(r.rampSteps, 1));
        r.rampSpeed = r.zoomSpeed * (r.rampFrom + (r.rampTo - r.rampFrom) * (n * (n + 1) / 2) / (big * (big + 1) / 2));
        f32 z = r.zoom + r.rampSpeed;
        if (z < r.zoomMin || z > r.zoomMax) {
            z = std::clamp(z, r.zoomMin, r.zoomMax);
            r.rampStep = r.rampSteps;
        }
        return z;
    }
    case 11: {
        const i16 steps = std::max<i16>(r.zoomSteps, 1);
        if (r.zoomStep < steps) ++r.zoomStep;
        const f32 remaining = static_cast<f32>(steps - r.zoomStep) / steps;
        f32 z = r.zoom + Curve(r.zoomCurveA, remaining) * r.rampSpeed;
        if (z < r.zoomMin || z > r.zoomMax) {
            z = std::clamp(z, r.zoomMin, r.zoomMax);
            r.zoomStep = r.zoomSteps;
        }
        return z;
    }
    default:
        return 0.0f;
    }
}

void Zoom(CameraRecord& r, f32 z) {
    switch (r.zoomMode) {
    case 1:
        r.zoomMode = 0;
        break;
    case 2:
        if (std::fabs(r.zoomTarget - r.zoom) > 0.01f) {
            r.zoom += (r.zoomTarget - r.zoom) * 0.1f;
        } else {
            r.zoom = r.zoomTarget;
            r.zoomMode = 0;
        }
        break;
    case 4:
        r.zoom = z >= 1.0f ? r.zoomTo : r.zoomFrom + (r.zoomTo - r.zoomFrom) * z;
        if (z >= 1.0f) r.zoomMode = 0;
        break;
    case 5:
        if (r.blendSource == nullptr) {
            r.zoomMode = 0;
            break;
        }
        r.zoom = z >= 1.0f ? r.blendSource->zoom : r.zoomTarget + (r.blendSource->zoom - r.zoomTarget) * z;
        if (z >= 1.0f) r.zoomMode = 0;
        break;
    case 9:
    case 11:
        r.zoom = z;
        if (r.zoomStep >= r.zoomSteps) r.zoomMode = 0;
        break;
    case 10:
        r.zoom = z;
        break;
    default:
        break;
    }
}

} // namespace

void CameraRecord::StartZoomLerp(i32 frames, f32 target) {
    zoomSteps = static_cast<i16>(std::max(frames, 1));
    zoomFrom = zoom;
    zoomStep = 0;
    zoomTo = target;
}

void CameraRecord::StartBlend(const CameraRecord& from, CameraRecord* source, i32 frames) {
    Copy4(blendEye, from.eye);
    Copy4(blendLookAt, from.lookAt);
    Copy4(blendDirection, from.direction);
    Copy4(blendUp, from.up);
    Copy4(eye, from.eye);
    Copy4(lookAt, from.lookAt);
    zoomTarget = from.zoom;
    motionSteps = zoomSteps = static_cast<i16>(std::max(frames, 1));
    motionStep = 0;
    blendSource = source;
    stepCount = 0;
    zoomStep = 0;
    motionMode = zoomMode = 5;
    active = 1;
}

void CameraRecord::SetMoveTarget(const f32 position[3], i32 value) {
    for (int i = 0; i < 3; ++i) {
        moveTarget[i] = position[i];
        moveStart[i] = eye[i];
        lookAtStart[i] = lookAt[i];
    }
    moveTarget[3] = moveStart[3] = lookAtStart[3] = 1.0f;
    moveValue = value;
    stepCount = 0;
    motionStep = 0;
}

void Update(CameraRecord& r) {
    if (r.active == 0) return;
    const bool blending = r.motionMode == 5 && r.blendSource != nullptr;
    Pan(r);
    f32 t = 0.0f;
    if (r.motionMode == 4 || r.motionMode == 5 || r.motionMode == 7) {
        t = TimedFraction(r.motionStep, r.motionSteps, r.motionEase);
    } else if (r.motionMode == 8) {
        if (r.motionStep < r.motionSteps) ++r.motionStep;
        t = r.motionSteps < 1 || r.motionStep >= r.motionSteps
                ? 1.0f
                : Curve(TimedSlideCurve, static_cast<f32>(r.motionStep) / r.motionSteps);
    }
    const f32 z = ZoomValue(r);
    Motion(r, t);
    Zoom(r, z);
    // A finished blend hands the view back to the record it blended to.
    if (blending && r.motionMode == 0 && r.zoomMode == 0) {
        r.active = 0;
        r.blendSource = nullptr;
    }
}

void CameraSideVector(f32 out[4], const CameraRecord& r) {
    const f32* d = r.direction;
    const f32* u = r.up;
    out[0] = d[1] * u[2] - d[2] * u[1];
    out[1] = d[2] * u[0] - d[0] * u[2];
    out[2] = d[0] * u[1] - d[1] * u[0];
    out[3] = 0.0f;
    Normalize3(out);
}

void PositionTowards(f32 out[4], f32 distance, const f32 p[4], const f32 q[4]) {
    f32 d[4] = {q[0] - p[0], q[1] - p[1], q[2] - p[2], 0};
    const f32 l = Length3(d);
    if (l == 0.0f) {
        Copy4(out, q);
        out[3] = 1.0f;
        return;
    }
    for (int i = 0; i < 3; ++i)
        out[i] = q[i] - d[i] / l * distance;
    out[3] = 1.0f;
}

void MakeOrtho(f32 m[16], f32 left, f32 right, f32 bottom, f32 top, f32 nearZ, f32 farZ) {
    for (int i = 0; i < 16; ++i)
        m[i] = 0.0f;
    m[0] = 2.0f / (right - left);
    m[5] = 2.0f / (top - bottom);
    m[10] = -2.0f / (farZ - nearZ);
    m[3] = -(right + left) / (right - left);
    m[7] = -(top + bottom) / (top - bottom);
    m[11] = -(farZ + nearZ) / (farZ - nearZ);
    m[15] = 1.0f;
}

void Transpose4x4(f32 out[16], const f32 m[16]) {
    f32 t[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t[c * 4 + r] = m[r * 4 + c];
    for (int i = 0; i < 16; ++i)
        out[i] = t[i];
}

void ProjectBoxToScreen(f32 out[4], const f32 p[4], const f32 q[4], bool useSecondMatrix) {
    const f32* m = g_cameraViewProjection[useSecondMatrix ? 1 : 0];
    f32 unused = 0;
    Project(out[0], unused, m, p[0], p[1], q[2]);
    Project(out[1], unused, m, q[0], p[1], p[2]);
    Project(unused, out[2], m, p[0], q[1], p[2]);
    Project(unused, out[3], m, q[0], p[1], q[2]);
}

} // namespace Kivo::Framework

namespace Kivo::Application {

void UpdateCameras() {
    using namespace Kivo::Framework;
    for (CameraRecord& r : g_cameraRecords) {
        // A record marked changed (an event gave it back rewritten) is the view again at once.
        const bool changed = r.changed != 0;
        r.changed = 0;
        if (r.active == 0 && !changed) continue;
        Update(r);
        g_currentCamera = &r;
    }
    if (g_currentCamera != nullptr) g_cameraZoom = g_currentCamera->zoom;
}

} // namespace Kivo::Application
