#include "ks/gfx/Camera.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>
#include <new>

#include "ks/gfx/DrawContext.h"
#include "ks/gfx/Gfx.h"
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
    for (f32* m : {view, projection, inverseProjection, viewProjection, inverseView, rotationInverseView,
                   billboardNoRoll, billboardUpright, viewNoRoll, viewYawOnly, projection2DA, projection2DB})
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
    frustumDirty = 1;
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
            ks::math::makeOrthographic(p, ortho);
        } else if (projectionKind == OffCenter) {
            buildOffCenterProjection(p, offCenter);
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

void Camera::buildOffCenterProjection(f32 p[16], const f32 volume[6]) {
    const f32 top = volume[0], bottom = volume[1], left = volume[2], right = volume[3];
    const f32 n = volume[4], f = volume[5];
    std::memset(p, 0, 64);
    p[0] = 2 * n / (right - left);
    p[5] = 2 * n / (top - bottom);
    p[8] = (right + left) / (right - left);
    p[9] = (top + bottom) / (top - bottom);
    p[10] = f / (n - f);
    p[11] = -1;
    p[14] = n * f / (n - f);
}

void Camera::updateView() {
    if (!viewDirty) return;
    viewDirty = 0;
    viewProjectionDirty = 1;
    frustumDirty = 1;
    changed = 1;
    f32 m[16], r[16];
    std::memcpy(m, kIdentity, sizeof m);
    if (viewMode == 1) {
        const f32 x = orientation[0], y = orientation[1], z = orientation[2], w = orientation[3];
        const f32 rot[16] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0,
                             2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0,
                             2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0,
                             0, 0, 0, 1};
        // Near a straight up or down look the roll is not defined.
        roll = std::fabs(2 * (x * w - y * z)) > 0.99995f ? 0.0f : -std::atan2(rot[1], rot[5]);
        for (u32 i = 0; i < 3; ++i) {
            direction[i] = -rot[8 + i];
            target[i] = eye[i] + direction[i];
        }
        for (u32 i = 0; i < 4; ++i)
            for (u32 j = 0; j < 4; ++j)
                m[i * 4 + j] = rot[j * 4 + i];
        std::memcpy(viewNoRoll, m, sizeof m);
        if (roll != 0.0f) {
            rotationZ(r, -roll);
            multiply(viewNoRoll, m, r);
        }
        std::memcpy(viewYawOnly, viewNoRoll, sizeof m);
    } else if (viewMode == 0) {
        for (u32 i = 0; i < 3; ++i)
            direction[i] = target[i] - eye[i];
        const f32 len = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
        f32 n[3] = {0, 0, 0};
        if (len > 0)
            for (u32 i = 0; i < 3; ++i)
                n[i] = direction[i] / len;
        const f32 yaw = std::fabs(std::fabs(n[1]) - 1.0f) < 1e-7f ? 0.0f : std::atan2(-n[0], -n[2]);
        const f32 angle = std::asin(std::fmax(-1.0f, std::fmin(1.0f, n[1])));
        rotationY(m, -yaw);
        std::memcpy(viewYawOnly, m, sizeof m);
        rotationX(r, -angle);
        multiply(m, m, r);
        std::memcpy(viewNoRoll, m, sizeof m);
        rotationZ(r, roll);
        multiply(m, m, r);
    }
    distance = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
    pitch = distance > 1e-5f ? std::asin(std::fmax(-1.0f, std::fmin(1.0f, direction[1] / distance))) : 0.0f;

    f32 t[16];
    translation(t, -eye[0], -eye[1], -eye[2]);
    if (!viewLocked) multiply(view, t, m);
    multiply(viewNoRoll, t, viewNoRoll);
    multiply(viewYawOnly, t, viewYawOnly);
    if (viewOffset[0] != 0 || viewOffset[1] != 0 || viewOffset[2] != 0) {
        translation(t, viewOffset[0], viewOffset[1], viewOffset[2]);
        for (f32* v : {view, viewNoRoll, viewYawOnly})
            multiply(v, v, t);
    }
    ks::math::Matrix44::Inverse(inverseView, view);
    auto dropTranslation = [](f32 out[16]) {
        out[12] = out[13] = out[14] = 0.0f;
        out[15] = 1.0f;
    };
    std::memcpy(rotationInverseView, inverseView, sizeof inverseView);
    dropTranslation(rotationInverseView);
    rotationZ(r, roll);
    multiply(billboardNoRoll, r, inverseView);
    dropTranslation(billboardNoRoll);
    rotationX(t, -pitch);
    multiply(t, t, r);
    multiply(billboardUpright, t, inverseView);
    dropTranslation(billboardUpright);
}

void Camera::updateFrustum() {
    if (!frustumDirty) return;
    frustumDirty = 0;
    const f32* c = viewProjection;
    auto column = [c](u32 k, f64 sign, f64 out[4]) {
        for (u32 i = 0; i < 4; ++i)
            out[i] += sign * c[i * 4 + k];
    };
    // w ± x, w ± z, w - y, w + y.
    const struct {
        u32 column;
        f64 sign;
    } planes[6] = {{0, 1}, {0, -1}, {2, 1}, {2, -1}, {1, -1}, {1, 1}};
    for (u32 p = 0; p < 6; ++p) {
        f64 plane[4] = {0, 0, 0, 0};
        column(3, 1, plane);
        column(planes[p].column, planes[p].sign, plane);
        const f64 len = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
        for (u32 i = 0; i < 4; ++i)
            frustumPlanes[p][i] = static_cast<f32>(len > 0 ? plane[i] / len : plane[i]);
    }
    const f32* pr = projection;
    const f32 xs[2] = {nearClip * (pr[8] - 1) / pr[0], nearClip * (pr[8] + 1) / pr[0]};
    const f32 ys[2] = {nearClip * (pr[9] - 1) / pr[5], nearClip * (pr[9] + 1) / pr[5]};
    for (u32 i = 0; i < 3; ++i) {
        boundsMin[i] = 3.4028235e+38f;
        boundsMax[i] = -3.4028235e+38f;
    }
    for (u32 corner = 0; corner < 8; ++corner) {
        const f32 scale = corner >= 4 ? farClip / nearClip : 1.0f;
        const f32 local[3] = {xs[corner & 1] * scale, ys[(corner >> 1) & 1] * scale, corner >= 4 ? -farClip : -nearClip};
        for (u32 j = 0; j < 3; ++j) {
            const f32 v = local[0] * inverseView[j] + local[1] * inverseView[4 + j] + local[2] * inverseView[8 + j] +
                          inverseView[12 + j];
            boundsMin[j] = std::fmin(boundsMin[j], v);
            boundsMax[j] = std::fmax(boundsMax[j], v);
        }
    }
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
    updateFrustum();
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
    for (const std::vector<u32>* list :
         {&lightSpace.getGlobalLights(), &lightSpace.getLocalLights(), &lightSpace.getAmbientLights()}) {
        const std::vector<u32> ids = *list;
        for (u32 id : ids)
            removeLight(id);
    }
    for (u32 i = cameraCount; i-- > 0;)
        if (cameras[i] != nullptr) {
            cameras[i]->~Camera();
            pool->free(cameras[i]);
        }
    if (cameras != nullptr) pool->free(cameras);
}

u32 Scene::createLight(i32 kind) {
    Gfx* gfx = Gfx::getInstance();
    if (gfx == nullptr || kind < Light::Directional || kind > Light::Spot) return kInvalidLightId;
    std::lock_guard guard(lightLock);
    const u32 id = gfx->getLightTable().create(kind);
    if (id != kInvalidLightId) lightSpace.addLight(id, kind);
    return id;
}

void Scene::removeLight(u32 id) {
    std::lock_guard guard(lightLock);
    const Light* light = getLight(id);
    Gfx* gfx = Gfx::getInstance();
    if (light == nullptr || gfx == nullptr) return;
    const i32 kind = light->kind;
    gfx->getLightTable().release(id);
    lightSpace.removeLight(id, kind);
}

bool sphereInFrustum(const Camera& camera, const f32 s[4]) {
    for (const f32* p : camera.frustumPlanes)
        if (p[0] * s[0] + p[1] * s[1] + p[2] * s[2] + p[3] < -s[3]) return false;
    return true;
}

void Scene::updateLighting(DrawContext& ctx) {
    ctx.sizeFadeEnabled = sizeFade;
    lightSpace.update(ctx);
    f32 ambient[4];
    lightSpace.getAmbientColor(0xFFFFFFFFu, ambient);
    if (ctx.device != nullptr) {
        ctx.device->setAmbientColor(ambient[0], ambient[1], ambient[2], ambient[3]);
        ctx.device->setDirectionalLights(&ctx.lights);
    }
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
