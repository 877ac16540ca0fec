#include "qs/QsEffCamera.h"

#include <cmath>
#include <cstring>

#include "qs/QsEffLibrary.h"

namespace {

void Set4(f32 v[4], f32 x, f32 y, f32 z, f32 w) {
    v[0] = x, v[1] = y, v[2] = z, v[3] = w;
}


// Moves the target to p and the eye with it, keeping the eye's offset from the target.
void MoveTarget(const QsEffCameraView& c, const f32 p[3]) {
    const f32 o[3] = {c.target[0] - c.eye[0], c.target[1] - c.eye[1], c.target[2] - c.eye[2]};
    Set4(c.target, p[0], p[1], p[2], 1.0f);
    Set4(c.eye, p[0] - o[0], p[1] - o[1], p[2] - o[2], 1.0f);
}

} // namespace

void QsEffCameraClearSums(QsEffCameraRecord& r) {
    Set4(r.offsetA, 0, 0, 0, 1);
    Set4(r.offsetB, 0, 0, 0, 1);
    r.distanceSum = 0.0f;
    r.valueSum = 0.0f;
}

void QsEffCameraReset(QsEffCameraRecord& r) {
    r = {};
    Set4(r.glideFrom, 0, 0, 0, 1);
    Set4(r.glideTo, 0, 0, 0, 1);
    Set4(r.focusPoint, 0, 0, 0, 1);
    QsEffCameraClearSums(r);
}

void QsEffCameraStep(QsEffCameraRecord& r, const QsEffCameraView& c, f32 fraction) {
    const bool moves = c.target != nullptr && c.eye != nullptr;
    if (r.focusStep > 0.0f && moves) {
        const f32 d[3] = {r.focusPoint[0] - c.target[0], r.focusPoint[1] - c.target[1], r.focusPoint[2] - c.target[2]};
        const f32 len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        f32 p[3];
        if (len <= r.focusStep) {
            p[0] = r.focusPoint[0], p[1] = r.focusPoint[1], p[2] = r.focusPoint[2];
            r.focusStep = 0.0f;
        } else {
            const f32 k = len > 1.1920929e-07f ? r.focusStep / len : r.focusStep;
            p[0] = c.target[0] + d[0] * k, p[1] = c.target[1] + d[1] * k, p[2] = c.target[2] + d[2] * k;
        }
        MoveTarget(c, p);
    }
    if (r.focusHandle != 0 && r.gliding != 0) {
        const f32 next = r.glideFrames != 0 ? r.glideProgress + fraction / static_cast<f32>(r.glideFrames) : 1.0f;
        if (next >= 1.0f) {
            for (int k = 0; k < 4; ++k)
                r.glideFrom[k] = r.glideTo[k];
            r.glideProgress = 1.0f;
            r.gliding = 0;
        } else {
            r.glideProgress = next;
            const f32 p[3] = {r.glideFrom[0] + next * (r.glideTo[0] - r.glideFrom[0]),
                              r.glideFrom[1] + next * (r.glideTo[1] - r.glideFrom[1]),
                              r.glideFrom[2] + next * (r.glideTo[2] - r.glideFrom[2])};
            if (moves) MoveTarget(c, p);
        }
    }
    if (r.focusHandle != 0) {
        const u32 kind = QsEffHandleKind(r.focusHandle);
        const int state = kind == QsEffHandleKindList    ? QsEffGetListState(r.focusHandle)
                          : kind == QsEffHandleKindMagic ? QsEffGetState(r.focusHandle)
                                                         : 0;
        if (state == 5 || state == 0) {
            r.focusHandle = 0;
            Set4(r.glideFrom, 0, 0, 0, 1);
            Set4(r.glideTo, 0, 0, 0, 1);
            r.gliding = 0;
            r.glideProgress = 0.0f;
            if (c.release != nullptr) c.release(r);
        }
    }
    if (r.holdCount != 0) {
        if (c.offsetA != nullptr) Set4(c.offsetA, r.offsetA[0], r.offsetA[1], r.offsetA[2], 1.0f);
        if (c.offsetB != nullptr) Set4(c.offsetB, r.offsetB[0], r.offsetB[1], r.offsetB[2], 1.0f);
        if (c.value != nullptr) std::memcpy(c.value, &r.valueSum, 4);
        // Only a camera the player left at the default distance follows the elements.
        if (c.distance != nullptr && std::fabs(*c.distance - c.defaultDistance) <= 0.001f) {
            f32 d = r.baseDistance + r.distanceSum;
            if (d < 1.0f) d = 1.0f;
            if (d > c.maxDistance) d = c.maxDistance;
            *c.distance = d;
        }
    }
    // The camera elements sum their offsets again before the next step.
    QsEffCameraClearSums(r);
}
