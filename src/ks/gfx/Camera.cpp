#include "ks/gfx/Camera.h"

#include <cmath>
#include <cstring>
#include <new>

#include "ks/gfx/DrawContext.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/Surface.h"
#include "ks/math/Math.h"
#include "ks/memory/MemoryPool.h"

namespace ks::gfx {

namespace {

constexpr f32 kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Row vectors: (a * b) applies a first.
void multiply(f32 out[16], const f32 a[16], const f32 b[16]) {
    f32 r[16];
    for (u32 i = 0; i < 4; ++i)
        for (u32 j = 0; j < 4; ++j) {
            f32 s = 0;
            for (u32 k = 0; k < 4; ++k)
                s += a[i * 4 + k] * b[k * 4 + j];
            r[i * 4 + j] = s;
        }
    std::memcpy(out, r, sizeof r);
}

void translation(f32 out[16], f32 x, f32 y, f32 z) {
    std::memcpy(out, kIdentity, sizeof kIdentity);
    out[12] = x;
    out[13] = y;
    out[14] = z;
}

void rotationX(f32 out[16], f32 t) {
    std::memcpy(out, kIdentity, sizeof kIdentity);
    out[5] = std::cos(t), out[6] = std::sin(t), out[9] = -std::sin(t), out[10] = std::cos(t);
}
void rotationY(f32 out[16], f32 t) {
    std::memcpy(out, kIdentity, sizeof kIdentity);
    out[0] = std::cos(t), out[2] = -std::sin(t), out[8] = std::sin(t), out[10] = std::cos(t);
}
void rotationZ(f32 out[16], f32 t) {
    std::memcpy(out, kIdentity, sizeof kIdentity);
    out[0] = std::cos(t), out[1] = std::sin(t), out[4] = -std::sin(t), out[5] = std::cos(t);
}

// Off-centre orthographic pixel projection over depths -100 to 1000.
void pixelProjection(f32 m[16], f32 l, f32 r, f32 t, f32 b) {
    std::memset(m, 0, 64);
    m[0] = 2.0f / (r - l);
    m[12] = (l + r) / (l - r);
    m[5] = 2.0f / (t - b);
    m[13] = (t + b) / (b - t);
    m[10] = -1.0f / 1100.0f;
    m[14] = 1.0f / 11.0f;
    m[15] = 1.0f;
}

} // namespace

Camera::Camera() {
    for (f32* m : {view, projection, inverseProjection, viewProjection, inverseView, projection2DA, projection2DB})
        std::memcpy(m, kIdentity, sizeof kIdentity);
}

void Camera::setViewMatrix(const f32 m[16]) {
    viewLocked = 1;
    std::memcpy(view, m, sizeof view);
    viewDirty = 1;
}

void Camera::setProjectionMatrix(const f32 m[16]) {
    projectionLocked = 1;
    std::memcpy(projection, m, sizeof projection);
    projectionDirty = 1;
}

void Camera::setScale2D(const f32 s[2]) {
    scale2D[0] = s[0];
    scale2D[1] = s[1];
    projectionDirty = 1;
}

void Camera::setLookAt(const f32 e[3], const f32 t[3]) {
    std::memcpy(eye, e, sizeof eye);
    std::memcpy(target, t, sizeof target);
    viewDirty = 1;
}

void Camera::updateProjection() {
    if (!projectionDirty) return;
    projectionDirty = 0;
    viewProjectionDirty = 1;
    changed = 1;
    const f32 w = static_cast<f32>(targetWidth);
    const f32 h = static_cast<f32>(targetHeight);
    if (autoAspect) aspect = w / h;
    if (!projectionLocked) {
        f32 p[16] = {};
        bool built = true;
        if (projectionKind == Perspective) {
            const f32 c = std::cos(fovY / 2) / std::sin(fovY / 2);
            p[0] = c / aspect;
            p[5] = c;
            p[10] = farClip / (nearClip - farClip);
            p[11] = -1;
            p[14] = nearClip * farClip / (nearClip - farClip);
        } else if (projectionKind == Orthographic) {
            const f32 top = ortho[0], bottom = ortho[1], left = ortho[2], right = ortho[3], n = ortho[4], f = ortho[5];
            p[0] = 2 / (right - left);
            p[5] = 2 / (top - bottom);
            p[10] = 1 / (n - f);
            p[12] = ortho[6] - (right + left) / (right - left);
            p[13] = ortho[7] - (top + bottom) / (top - bottom);
            p[14] = n / (n - f);
            p[15] = 1;
        } else if (projectionKind == OffCenter) {
            const f32 top = offCenter[0], bottom = offCenter[1], left = offCenter[2], right = offCenter[3];
            const f32 n = offCenter[4], f = offCenter[5];
            p[0] = 2 * n / (right - left);
            p[5] = 2 * n / (top - bottom);
            p[8] = (right + left) / (right - left);
            p[9] = (top + bottom) / (top - bottom);
            p[10] = f / (n - f);
            p[11] = -1;
            p[14] = n * f / (n - f);
        } else {
            built = false;
        }
        if (built) std::memcpy(projection, p, sizeof p);
        projection[8] += (2 * jitter[0] - 1) / w;
        projection[9] += (2 * jitter[1] - 1) / h;
    }
    ks::math::inverse(inverseProjection, projection);
    const f32 l = origin2D[0] * scale2D[0];
    const f32 r = l + scale2D[0] * w;
    const f32 t = origin2D[1] * scale2D[1];
    pixelProjection(projection2DA, l, r, t, t + scale2D[1] * h);
    pixelProjection(projection2DB, l, r, t, t - scale2D[1] * h);
}

void Camera::updateView() {
    if (!viewDirty) return;
    viewDirty = 0;
    viewProjectionDirty = 1;
    changed = 1;
    f32 d[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    const f32 len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!viewLocked) {
        f32 n[3] = {0, 0, 0};
        if (len > 0)
            for (u32 i = 0; i < 3; ++i)
                n[i] = d[i] / len;
        const f32 yaw = std::fabs(std::fabs(n[1]) - 1.0f) < 1e-7f ? 0.0f : std::atan2(-n[0], -n[2]);
        const f32 pitch = std::asin(n[1] < -1 ? -1 : (n[1] > 1 ? 1 : n[1]));
        f32 m[16], r[16], t[16];
        rotationY(m, -yaw);
        rotationX(r, -pitch);
        multiply(m, m, r);
        rotationZ(r, roll);
        multiply(m, m, r);
        translation(t, -eye[0], -eye[1], -eye[2]);
        multiply(view, t, m);
    }
    if (viewOffset[0] != 0 || viewOffset[1] != 0 || viewOffset[2] != 0) {
        f32 t[16];
        translation(t, viewOffset[0], viewOffset[1], viewOffset[2]);
        multiply(view, view, t);
    }
    ks::math::inverse(inverseView, view);
}

void Camera::refresh(const Surface& surface) {
    if (surface.viewport.w != targetWidth || surface.viewport.h != targetHeight) {
        targetWidth = surface.viewport.w;
        targetHeight = surface.viewport.h;
        projectionDirty = 1;
    }
    updateProjection();
    updateView();
    if (viewProjectionDirty) {
        viewProjectionDirty = 0;
        multiply(viewProjection, view, projection);
    }
}

void Camera::apply(DrawContext& ctx, u32 mode, bool force) {
    if (static_cast<i32>(mode) == lastMode && !force && !changed) return;
    changed = 0;
    lastMode = static_cast<i32>(mode);
    RenderDev* device = ctx.device;
    if (device == nullptr) return;
    device->setCameraPosition(eye[0], eye[1], eye[2]);
    if (mode == 0) {
        device->setMatrix(1, projection);
        device->setMatrix(2, inverseProjection);
        device->setMatrix(3, view);
        device->setMatrix(4, viewProjection);
        device->setMatrix(5, inverseView);
    } else if (mode == 1 || mode == 2) {
        const f32* p = mode == 1 ? projection2DA : projection2DB;
        device->setMatrix(1, p);
        device->setMatrix(3, kIdentity);
        device->setMatrix(4, p);
    }
}

Scene::Scene(u32 count, ks::memory::MemoryPool* p) : pool(p) {
    const f32 defaults[ShadingParameterCount] = {1, 1,       1,       1,    1,          1,           1,
                                                 1, 2000.0f, 4000.0f, 1.0f, -999999.0f, -1000000.0f, 1.0f};
    std::memcpy(shading, defaults, sizeof shading);
    std::memset(sent, 0, sizeof sent);
    if (pool == nullptr || count == 0) return;
    cameras = static_cast<Camera**>(pool->allocateZeroed(sizeof(Camera*) * u64{count}, 16));
    if (cameras == nullptr) return;
    cameraCount = count;
    // A camera that cannot be made stays null; users skip it.
    for (u32 i = 0; i < count; ++i)
        if (void* m = pool->allocate(sizeof(Camera), 16)) cameras[i] = ::new (m) Camera();
}

Scene::~Scene() {
    for (u32 i = cameraCount; i-- > 0;)
        if (cameras[i] != nullptr) {
            cameras[i]->~Camera();
            pool->free(cameras[i]);
        }
    if (cameras != nullptr) pool->free(cameras);
}

void Scene::refreshCameras(const Surface& surface, DrawContext* ctx) {
    for (u32 i = 0; i < cameraCount; ++i)
        if (cameras[i] != nullptr) cameras[i]->refresh(surface);
    if (ctx != nullptr) ctx->lastAppliedCamera = nullptr;
}

void Scene::applyShadingParameters(DrawContext& ctx, const Camera* current) {
    f32 values[ShadingParameterCount + 4];
    std::memcpy(values, shading, sizeof shading);
    const f32 lens[4] = {current != nullptr ? current->fovY : 0.0f, current != nullptr ? current->aspect : 0.0f,
                         current != nullptr ? current->nearClip : 0.0f, current != nullptr ? current->farClip : 0.0f};
    std::memcpy(values + ShadingParameterCount, lens, sizeof lens);
    if (sentValid && std::memcmp(values, sent, sizeof values) == 0) return;
    if (ctx.device != nullptr) ctx.device->setSceneParameters(shading, lens);
    std::memcpy(sent, values, sizeof values);
    sentValid = 1;
}

} // namespace ks::gfx
