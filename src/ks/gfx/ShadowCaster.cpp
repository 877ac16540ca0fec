#include "ks/gfx/ShadowCaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "ks/gfx/BuiltinTextureManager.h"
#include "ks/gfx/Camera.h"
#include "ks/gfx/DrawContext.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/GeometryRenderer.h"
#include "ks/gfx/Light.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/ScreenPassManagers.h"
#include "ks/gfx/StateBatches.h"
#include "ks/gfx/TextureDb.h"
#include "ks/math/Math.h"

namespace ks::gfx {

namespace {

constexpr f32 kUp[3] = {0, 1, 0};
constexpr f32 kMax = 3.4028235e+38f;

// Row vectors: p · M.
void transformPoint(f32 out[3], const f32 m[16], const f32 p[3]) {
    f32 r[3];
    for (u32 i = 0; i < 3; ++i)
        r[i] = p[0] * m[i] + p[1] * m[4 + i] + p[2] * m[8 + i] + m[12 + i];
    std::memcpy(out, r, sizeof r);
}

void boxCorner(f32 out[3], const f32 mn[3], const f32 mx[3], u32 k) {
    out[0] = (k & 1) != 0 ? mx[0] : mn[0];
    out[1] = (k & 2) != 0 ? mx[1] : mn[1];
    out[2] = (k & 4) != 0 ? mx[2] : mn[2];
}

// Extents in x and y of the box's corners seen through `view`.
void viewExtents(f32 out[2], const f32 view[16], const f32 mn[3], const f32 mx[3]) {
    f32 lo[2] = {kMax, kMax}, hi[2] = {-kMax, -kMax};
    for (u32 k = 0; k < 8; ++k) {
        f32 c[3];
        boxCorner(c, mn, mx, k);
        transformPoint(c, view, c);
        for (u32 a = 0; a < 2; ++a) {
            lo[a] = std::min(lo[a], c[a]);
            hi[a] = std::max(hi[a], c[a]);
        }
    }
    out[0] = hi[0] - lo[0];
    out[1] = hi[1] - lo[1];
}

Texture* textureOf(u32 id) {
    if (id == 0xFFFFFFFFu) return nullptr;
    const TextureInstance found = getTextureInstance(static_cast<i32>(id));
    return found.found ? found.texture : nullptr;
}

} // namespace

void lookAtLight(f32 out[16], const f32 position[3], const f32 target[3]) {
    f32 t[3] = {target[0], target[1], target[2]};
    const f32 dx = position[0] - t[0], dz = position[2] - t[2];
    if (dx * dx + dz * dz < 9.9999994e-11f) {
        const f32 d = 0.001f * (position[1] - t[1]);
        t[0] = position[0] + d;
        t[2] = position[2] + d;
    }
    ks::math::lookAt(out, position, t, kUp);
}

void computeFrustumSlice(FrustumSlice& out, const Camera& camera, f32 nearDistance, f32 farDistance) {
    const f32 t = std::tan(camera.fovY * 0.5f);
    const f32 depths[2] = {nearDistance, farDistance};
    for (u32 i = 0; i < 3; ++i) {
        out.bounds[i] = kMax;
        out.bounds[3 + i] = -kMax;
    }
    for (u32 s = 0; s < 2; ++s) {
        const f32 h = t * depths[s], w = h * camera.aspect;
        const f32 corners[4][3] = {{-w, h, -depths[s]}, {w, h, -depths[s]}, {-w, -h, -depths[s]}, {w, -h, -depths[s]}};
        for (u32 k = 0; k < 4; ++k) {
            f32* c = out.corners[s * 4 + k];
            transformPoint(c, camera.inverseView, corners[k]);
            for (u32 a = 0; a < 3; ++a) {
                out.bounds[a] = std::min(out.bounds[a], c[a]);
                out.bounds[3 + a] = std::max(out.bounds[3 + a], c[a]);
            }
        }
    }
}

void getBoxCenter(f32 out[3], const f32 box[6]) {
    for (u32 i = 0; i < 3; ++i)
        out[i] = (box[i] + box[3 + i]) * 0.5f;
}

namespace {

// The shadow map's size, 1 x 1 unless the switch is on and the record has its second texture.
void mapSize(const ShadowRecord& r, bool shadowSwitch, f32& w, f32& h) {
    w = h = 1.0f;
    if (shadowSwitch && r.secondTextureId != 0xFFFFFFFFu)
        if (const Texture* t = textureOf(r.shadowTextureId); t != nullptr && t->getWidth() != 0 && t->getHeight() != 0) {
            w = static_cast<f32>(t->getWidth());
            h = static_cast<f32>(t->getHeight());
        }
}

void writeBias(ShadowRecord& r, f32 w, f32 h) {
    const f32 bias[16] = {0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 0, 0, 0.5f + 0.5f / w, 0.5f + 0.5f / h, 0, 1};
    std::memcpy(r.textureBias, bias, sizeof bias);
}

void unitDirection(f32 d[3], const Light& light) {
    const f32 len = std::sqrt(light.direction[0] * light.direction[0] + light.direction[1] * light.direction[1] +
                              light.direction[2] * light.direction[2]);
    for (u32 a = 0; a < 3; ++a)
        d[a] = len != 0.0f ? light.direction[a] / len : 0.0f;
}

} // namespace

ShadowCaster::ShadowCaster(ks::memory::MemoryPool* p) : pool(p) {}

ShadowCaster::~ShadowCaster() {
    for (ShadowRecord& r : records)
        if (r.id != 0xFFFFFFFFu) {
            i32 id = static_cast<i32>(r.id);
            releaseTextureInstanceAndReset(id, 1);
            r.id = 0xFFFFFFFFu;
        }
}

void ShadowCaster::fitOrthographic(OrthographicFit& out, const f32 position[3]) {
    lookAtLight(lightView, position, target);
    f32 e[2];
    viewExtents(e, lightView, sceneBounds, sceneBounds + 3);
    out = {e[1] * 0.5f, -e[1] * 0.5f, -e[0] * 0.5f, e[0] * 0.5f, 0.5f, farDistance};
}

void ShadowCaster::refreshRecord(u32 i, Screen& screen, DrawContext& ctx, bool shadowSwitch) {
    if (i >= RecordCount) return;
    ShadowRecord& r = records[i];
    if (r.shadowTextureId == 0xFFFFFFFFu || r.lightId == 0xFFFFFFFFu) return;
    f32 w, h;
    mapSize(r, shadowSwitch, w, h);
    const Light* light = getLight(r.lightId);
    const Camera* camera = ctx.camera != nullptr ? ctx.camera : screen.getCurrentCamera();
    if (light != nullptr && light->kind == Light::Directional) {
        f32 d[3];
        unitDirection(d, *light);
        f32 eye[3], focus[3];
        f32 volume[8];
        std::memcpy(volume, r.volume, sizeof volume);
        if (r.mode == ShadowRecord::ModeFitToBounds) {
            for (u32 a = 0; a < 3; ++a)
                focus[a] = (r.boundsMin[a] + r.boundsMax[a]) * 0.5f;
            const f32 diag[3] = {r.boundsMax[0] - r.boundsMin[0], r.boundsMax[1] - r.boundsMin[1],
                                 r.boundsMax[2] - r.boundsMin[2]};
            r.distance = std::sqrt(diag[0] * diag[0] + diag[1] * diag[1] + diag[2] * diag[2]);
            for (u32 a = 0; a < 3; ++a)
                eye[a] = focus[a] - d[a] * r.distance * 0.5f;
            f32 view[16], e[2];
            lookAtLight(view, eye, focus);
            viewExtents(e, view, r.boundsMin, r.boundsMax);
            volume[0] = e[1] * 0.5f;
            volume[1] = -e[1] * 0.5f;
            volume[2] = -e[0] * 0.5f;
            volume[3] = e[0] * 0.5f;
            volume[4] = 0.5f;
            volume[5] = r.distance;
        } else if (r.mode == ShadowRecord::ModeFollowCamera && camera != nullptr) {
            std::memcpy(focus, camera->target, sizeof focus);
            for (u32 a = 0; a < 3; ++a)
                eye[a] = focus[a] - d[a] * r.distance;
            const f32* m = camera->viewProjection;
            const f32 z = focus[0] * m[2] + focus[1] * m[6] + focus[2] * m[10] + m[14];
            const f32 e = std::max(std::tan(camera->fovY * 0.5f) * z, 0.3f);
            volume[0] = r.extentFactors[1] * e;
            volume[1] = -volume[0];
            volume[3] = (w / h) * r.extentFactors[0] * e;
            volume[2] = -volume[3];
        } else {
            std::memcpy(focus, r.focus, sizeof focus);
            for (u32 a = 0; a < 3; ++a)
                eye[a] = focus[a] - d[a] * r.distance;
        }
        if (r.kind == ShadowRecord::KindCascades && camera != nullptr) {
            constexpr f32 kSplits[3] = {1.0f, 4.0f, 100.0f};
            std::memcpy(r.cascadeSplits, kSplits, sizeof kSplits);
            const f32 n = camera->nearClip, f = camera->farClip;
            const f32 ranges[3][2] = {{n, n + 1.0f}, {n + 1.0f, n + 4.0f}, {n + 4.0f, f}};
            for (u32 c = 0; c < 3; ++c) {
                FrustumSlice s;
                computeFrustumSlice(s, *camera, ranges[c][0], ranges[c][1]);
                const f32 diag[3] = {s.bounds[3] - s.bounds[0], s.bounds[4] - s.bounds[1], s.bounds[5] - s.bounds[2]};
                const f32 radius = 0.5f * std::sqrt(diag[0] * diag[0] + diag[1] * diag[1] + diag[2] * diag[2]);
                getBoxCenter(r.cascadeCentres[c], s.bounds);
                const f32 back = std::max(2.0f * radius, kSplits[c]);
                for (u32 a = 0; a < 3; ++a)
                    r.cascadeEyes[c][a] = r.cascadeCentres[c][a] - d[a] * back;
                f32* v = r.cascadeVolumes[c];
                v[0] = radius;
                v[1] = -radius;
                v[2] = -(w / h) * radius;
                v[3] = (w / h) * radius;
                v[4] = 0.01f;
                v[5] = std::max(4.0f * radius, 5.0f);
                v[6] = r.volume[6];
                v[7] = r.volume[7];
            }
            lookAtLight(r.view, r.cascadeEyes[0], r.cascadeCentres[0]);
            ks::math::makeOrthographic(r.projection, r.cascadeVolumes[0]);
        } else {
            lookAtLight(r.view, eye, focus);
            ks::math::makeOrthographic(r.projection, volume);
        }
    }
    // Other kinds keep their matrices: the fit is a directional light's.
    writeBias(r, w, h);
    clearShadowMap(r, screen, ctx);
}

void ShadowCaster::update(u32 i, Screen& screen, DrawContext& ctx) {
    if (i >= RecordCount) return;
    ShadowRecord& r = records[i];
    const Light* light = getLight(r.lightId);
    const Camera* camera = ctx.camera != nullptr ? ctx.camera : screen.getCurrentCamera();
    if (r.shadowTextureId == 0xFFFFFFFFu || light == nullptr || light->kind != Light::Directional || camera == nullptr) {
        refreshRecord(i, screen, ctx, true);
        return;
    }
    // What the view sees, in three slices, kept to the record's box when it has one.
    const f32 n = camera->nearClip;
    const f32 edges[4] = {n, n + 1.0f, n + 4.0f, std::max(camera->farClip, n + 4.0f)};
    f32 box[6] = {kMax, kMax, kMax, -kMax, -kMax, -kMax};
    for (u32 k = 0; k < 3; ++k) {
        FrustumSlice slice;
        computeFrustumSlice(slice, *camera, edges[k], edges[k + 1]);
        for (u32 a = 0; a < 3; ++a) {
            box[a] = std::min(box[a], slice.bounds[a]);
            box[3 + a] = std::max(box[3 + a], slice.bounds[3 + a]);
        }
    }
    if (r.boundsMin[0] <= r.boundsMax[0] && r.boundsMin[1] <= r.boundsMax[1] && r.boundsMin[2] <= r.boundsMax[2])
        for (u32 a = 0; a < 3; ++a) {
            box[a] = std::max(box[a], r.boundsMin[a]);
            box[3 + a] = std::min(box[3 + a], r.boundsMax[a]);
            // Apart from the view: the box shrinks to a point between the two.
            if (box[a] > box[3 + a]) box[a] = box[3 + a] = (box[a] + box[3 + a]) * 0.5f;
        }
    std::memcpy(sceneBounds, box, sizeof box);
    getBoxCenter(target, sceneBounds);
    const f32 diag[3] = {box[3] - box[0], box[4] - box[1], box[5] - box[2]};
    farDistance = std::sqrt(diag[0] * diag[0] + diag[1] * diag[1] + diag[2] * diag[2]);
    f32 d[3], eye[3];
    unitDirection(d, *light);
    for (u32 a = 0; a < 3; ++a)
        eye[a] = target[a] - d[a] * farDistance * 0.5f;
    OrthographicFit fit;
    fitOrthographic(fit, eye);
    const f32 volume[8] = {fit.top, fit.bottom, fit.left, fit.right, fit.near, fit.far, r.volume[6], r.volume[7]};
    std::memcpy(r.view, lightView, sizeof lightView);
    ks::math::makeOrthographic(r.projection, volume);
    r.distance = farDistance;
    f32 w, h;
    mapSize(r, true, w, h);
    writeBias(r, w, h);
    clearShadowMap(r, screen, ctx);
}

void ShadowCaster::clearShadowMap(ShadowRecord& record, Screen& screen, DrawContext& ctx) {
    Texture* map = textureOf(record.shadowTextureId);
    Texture* depth = textureOf(record.secondTextureId);
    screen.activateRenderTargetGroup(ctx, groupFromTexture(map), true, false);
    if (ctx.device != nullptr) setShadowParameters(*ctx.device, record, depth);
}

void setShadowParameters(RenderDev& device, const ShadowRecord& record, Texture* depth) {
    ShadowCameraRecord camera;
    std::memcpy(camera.m1, record.view, sizeof camera.m1);
    std::memcpy(camera.m2, record.projection, sizeof camera.m2);
    std::memcpy(camera.m3, record.textureBias, sizeof camera.m3);
    camera.params[0] = 1.0f;
    camera.params[1] = record.cascadeSplits[0];
    camera.params[2] = record.distance;
    device.setShadowCamera(camera, dynamic_cast<const Surface*>(depth));
    if (depth != nullptr) device.bindTexture(depth, GeometryRenderer::ScreenPassTextureUnit);
}

ShadowMapBatch* ShadowMapBatch::create(ShadowCaster* caster, u32 record) {
    Gfx* gfx = Gfx::getInstance();
    void* m = caster != nullptr && gfx != nullptr ? gfx->allocateFrameMemory(sizeof(ShadowMapBatch), 16) : nullptr;
    if (m == nullptr) return nullptr;
    auto* b = ::new (m) ShadowMapBatch();
    b->flags = DrawingBatch::FlagNoCulling;
    b->caster = caster;
    b->record = record;
    return b;
}

void ShadowMapBatch::execute(DrawContext& ctx) {
    Screen* s = getCurrentScreen(ctx);
    if (s == nullptr) return;
    if (fitView != 0)
        caster->update(record, *s, ctx);
    else
        caster->refreshRecord(record, *s, ctx, true);
}

} // namespace ks::gfx
