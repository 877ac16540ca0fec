#include "ks/efx/Instance.h"

#include <cmath>
#include <cstring>

#include "ks/efx/Root.h"
#include "ks/efx/RowMatrix.h"
#include "ks/efx/Support.h"
#include "ks/efx/Sys.h"
#include "ks/math/Ease.h"

namespace ks::efx {

Instance::~Instance() = default;

void Instance::reset() {
    resource = nullptr;
    drawable = nullptr;
    drawLayer = 0;
    sortByte = 128;
    drawFlags = 0xFFFFFFFFu;
    flags = 0;
    root = nullptr;
    gfxHandle = 0xFFFFFFFFu;
    colorA = colorB = 0;
    priorityOffset = 0;
    state = StateCreated;
    pendingStep = 0.0f;
    timeScale = 1.0f;
    drawParameter = 0;
    fade = FadeRecord{};
    handle = Handle{};
    bucket = 0;
    priorityList = 4;
    inBucket = 0;
}

void Instance::play() {
    if (state != StateCreated) return;
    if (root == nullptr) {
        state = StateFinished;
        return;
    }
    root->begin(1);
    state = StatePlaying;
}

void Instance::setMatrix(const f32 m[16]) {
    if (root == nullptr) return;
    matrixScale(m, root->instanceScale);
    std::memcpy(root->baseMatrix, m, sizeof(root->baseMatrix));
    root->updateTransform();
}

void Instance::setTransform(const f32 scale[3], const f32 rotation[3], const f32 translation[3]) {
    if (root == nullptr) return;
    // The rotation's axes, each scaled by its component.
    const f32 r[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    f32 rot[16];
    rotateEuler(rot, r, rotation);
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k)
            root->baseMatrix[4 * c + k] = rot[4 * c + k] * scale[c];
    root->baseMatrix[12] = translation[0];
    root->baseMatrix[13] = translation[1];
    root->baseMatrix[14] = translation[2];
    root->baseMatrix[15] = 1.0f;
    std::memcpy(root->instanceScale, scale, 12);
    root->updateTransform();
}

void Instance::setTransformQuat(const f32 scale[3], const f32 q[4], const f32 translation[3]) {
    if (root == nullptr) return;
    f32* m = root->baseMatrix;
    quaternionMatrix(q, m);
    const bool unit = std::fabs(scale[0] - 1.0f) <= 1e-5f && std::fabs(scale[1] - 1.0f) <= 1e-5f &&
                      std::fabs(scale[2] - 1.0f) <= 1e-5f;
    if (!unit)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k)
                m[4 * c + k] *= scale[c];
    m[12] = translation[0];
    m[13] = translation[1];
    m[14] = translation[2];
    m[15] = 1.0f;
    std::memcpy(root->instanceScale, scale, 12);
    root->updateTransform();
}

void Instance::stop(f32 fadeFrames) {
    if (state == StateCreated) {
        state = StateStopRequested;
        return;
    }
    if (state != StatePlaying) return;
    if (root != nullptr) root->requestStop(false);
    if (fadeFrames > 0.0f) {
        fade.start = fade.target;
        fade.target = 0.0f;
        fade.elapsed = 0.0f;
        fade.duration = fadeFrames;
        fade.easing = 0;
        fade.changed = 1;
        fade.forced = 1;
        state = StateFadingOut;
    } else {
        state = StateStopRequested;
    }
}

bool Instance::kill() {
    if (isFinished()) return false;
    if (root != nullptr) root->requestStop(true);
    state = StateFinished;
    return true;
}

void Instance::run() {
    switch (state) {
    case StatePlaying:
    case StateStopRequested:
        update(pendingStep);
        break;
    case StateFadingOut:
        update(pendingStep);
        updateFade(pendingStep);
        break;
    case StateFinished:
        setSuspended(true);
        state = StateFinishedSuspended;
        break;
    case StateFinishedSuspended:
        state = StateFinishedIdle;
        break;
    default:
        break;
    }
}

void Instance::setSuspended(bool suspended) {
    const bool now = (flags & FlagSuspended) != 0;
    if (now == suspended) return;
    if (suspended)
        flags |= FlagSuspended;
    else
        flags &= ~FlagSuspended;
    if (root != nullptr) root->setSuspended(suspended);
}

void Instance::update(f32 frames) {
    if (root == nullptr || (flags & UpdateBlockMask) != 0) return;
    root->colorB = combineColors(colorA, colorB);
    f32 step = frames;
    const Sys* s = Sys::getInstance();
    const f32 layerScale = s != nullptr && drawLayer < Sys::LayerCount ? s->layerTimeScales[drawLayer] : 1.0f;
    if (layerScale != 1.0f) step *= layerScale;
    if (timeScale != 1.0f) step *= timeScale;
    root->update(step, step * (1.0f / 60.0f));
    if (!root->hasLiveChild()) state = StateFinished;
}

void Instance::updateFade(f32 frames) {
    if (state != StateFadingOut) return;
    FadeRecord& f = fade;
    if (f.duration == 0.0f) {
        if (f.forced != 0)
            f.forced = 0;
        else
            f.changed = 0;
    } else {
        f32 e = f.elapsed + frames;
        if (e > f.duration) e = f.duration;
        if (e < 0.0f) e = 0.0f;
        const f32 old = f.elapsed;
        f.elapsed = e;
        if (e == old && f.forced == 0) {
            f.changed = 0;
        } else {
            f32 k;
            if (f.duration > 0.0f)
                k = e <= 0.0f ? 0.0f : (e >= f.duration ? 1.0f : ks::math::ease(f.easing, e / f.duration));
            else
                k = e >= 0.0f ? 0.0f : (f.duration >= e ? 1.0f : ks::math::ease(f.easing, 1.0f - e / f.duration));
            f.current = f.start + k * (f.target - f.start);
            f.changed = 1;
            f.forced = 0;
        }
    }
    const u32 a = static_cast<u32>(static_cast<i32>(f.current * 255.0f)) & 0xFFu;
    colorB = (colorB & 0x00FFFFFFu) | (a << 24);
    if (f.elapsed >= f.duration) state = StateFinished;
}

void Instance::submitDraw(i32 layerSelector) {
    if (root == nullptr) return;
    u8 request[24] = {};
    std::memcpy(request, &drawFlags, 4);
    request[4] = drawLayer;
    request[5] = sortByte;
    std::memcpy(request + 8, &layerSelector, 4);
    std::memcpy(request + 12, &drawParameter, 4);
    root->submitDraw(request);
}

void Instance::cleanup() {
    if (root != nullptr) {
        root->release();
        root = nullptr;
    }
    // Graphics registrations are made by the renderers; none is held without them.
    gfxHandle = 0xFFFFFFFFu;
    if (drawable != nullptr) {
        drawable->releaseReference();
        drawable = nullptr;
    }
}

} // namespace ks::efx
