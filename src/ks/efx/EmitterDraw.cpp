// The emitter's fade, time link, warm-up and drawing, and the root's draw and camera test.
#include <atomic>
#include <cmath>
#include <cstring>

#include "ks/efx/Base.h"
#include "ks/efx/ByteLoad.h"
#include "ks/efx/GpuParticle.h"
#include "ks/efx/Renderer.h"
#include "ks/efx/Root.h"
#include "ks/efx/Support.h"
#include "ks/efx/Sys.h"
#include "ks/gfx/Camera.h"
#include "ks/gfx/Screen.h"
#include "ks/math/Math.h"
#include "nn/diag/Log.h"

namespace ks::efx {

namespace {

constexpr u32 OffWarmUpSpread = 708, OffFadeInMode = 724, OffFadeInDuration = 728, OffFadeOutMode = 732,
              OffFadeOutDuration = 736, OffFadeFlags = 740, OffParticleLife = 1596, OffGpuParticles = 1632,
              OffBlendType = 1636;
constexpr u32 FadeFlagKeepEmitting = 1u << 18;

} // namespace

void Emitter::startFadeIn() {
    const u8* r = bytes();
    if (r == nullptr || fade.state == 1) return;
    const i32 mode = i32At(r, OffFadeInMode);
    if (mode == 1 || mode == 2) {
        fade.duration = f32At(r, OffFadeInDuration);
        fade.elapsed = 0.0f;
        fade.out.alpha = 0.0f;
        fade.state = 1;
    } else {
        fade.out.alpha = 1.0f;
    }
}

void Emitter::startFadeOut() {
    const u8* r = bytes();
    if (r == nullptr || fade.state == 2) return;
    const i32 mode = i32At(r, OffFadeOutMode);
    if (mode != 1 && mode != 2) return;
    fade.flags = fadeCurveTargets(curves, mode, u32At(r, OffFadeFlags));
    fade.duration = f32At(r, OffFadeOutDuration);
    // Out of a fade-in, from where its alpha stands.
    fade.elapsed = fade.state == 1 ? (1.0f - fade.out.alpha) * fade.duration : 0.0f;
    fade.state = 2;
}

void Emitter::stepFade(f32 f) {
    const u8* r = bytes();
    if (r == nullptr) return;
    if (fade.state == 1) {
        fade.elapsed += f;
        if (i32At(r, OffFadeInMode) == 1 && fade.duration > 0.0f) fade.out.alpha = fade.elapsed / fade.duration;
        if (fade.elapsed >= fade.duration) {
            fade.out.alpha = 1.0f;
            fade.state = 0;
        }
    } else if (fade.state == 2) {
        fade.elapsed += f;
        const f32 t = fade.duration > 0.0f ? fade.elapsed / fade.duration : 1.0f;
        const i32 mode = i32At(r, OffFadeOutMode);
        if (mode == 2)
            applyFadeCurves(fade.out, curves, t);
        else if (mode == 1)
            fade.out.alpha = std::fmax(1.0f - t, 0.0f);
        if (fade.elapsed >= fade.duration) {
            const bool keep = (u32At(r, OffFadeFlags) & FadeFlagKeepEmitting) != 0 &&
                              reinterpret_cast<const RandomRange*>(r + OffParticleLife)->base != 0.0f;
            if (!keep) {
                stopEmitting();
                for (Base& c : children)
                    if (c.getKind() == KindParticle) static_cast<Particle&>(c).stop(root->getContext());
                fade.out.alpha = 0.0f;
            }
            fade.state = 3;
        }
    }
}

bool Emitter::isHeld() const {
    return timeLink.record != nullptr && (timeLink.record[0] & 1u) != 0 && timeLink.mode == 1;
}

bool Emitter::throttle(f32 f, f32& step) {
    step = f;
    if (timeLink.record == nullptr || (timeLink.record[0] & 1u) == 0) return true;
    if (timeLink.mode == 1) return false;
    if (timeLink.rate >= 1.0f) return true;
    timeLink.accumulated += f;
    if (timeLink.timer > 0.0f) {
        timeLink.timer -= timeLink.rate;
        step = 0.0f;
    } else {
        timeLink.timer += 1.0f;
        step = timeLink.accumulated;
        timeLink.accumulated = 0.0f;
    }
    return true;
}

bool Emitter::hasLiveParticles() const {
    for (const Base& c : children)
        if (c.getKind() == KindParticle && c.getState() != StateDead) return true;
    return false;
}

void Emitter::warmUp(const UpdateContext& context) {
    const u8* r = bytes();
    if (r == nullptr || warmUpEntry.registered == 0 || i32At(r, OffGpuParticles) != 0) return;
    // A step of 0 (a time scale of 0) would never reach the warm-up's end.
    if (!(context.stepFrames > 0.0f)) return;
    const f32 D = warmUpEntry.duration;
    const f32 W = f32At(r, OffWarmUpSpread);
    const f32 k = W > 0.0f ? D / W : D;
    f32 sum = 0.0f;
    do {
        update(context);
        sum += context.stepFrames;
        alpha.own = fade.out.alpha;
        alpha.recompute();
    } while (sum < k);
    warmUpTimer(k);
    if (warmUpEntry.registered == 0) {
        startFadeIn();
        alpha.own = fade.out.alpha * timeLink.visibility;
        alpha.recompute();
    }
}

void Emitter::warmUpGpu(const UpdateContext& context, DrawContext& drawContext) {
    const u8* r = bytes();
    if (r == nullptr || warmUpEntry.registered == 0 || !gpu.isActive() || root == nullptr) return;
    const f32 step = root->lastStepFrames;
    if (!(step > 0.0f)) return;
    UpdateContext c = context;
    c.stepFrames = step;
    c.stepSeconds = step / 60.0f;
    c.warmUp = 1;
    const f32 D = warmUpEntry.duration;
    const f32 W = f32At(r, OffWarmUpSpread);
    const f32 k = W > 0.0f ? D / W : D;
    // Each run's update pass goes to the screen now; the particles are drawn once, by the
    // emitter's own draw.
    DrawContext updates = drawContext;
    updates.updatePassOnly = 1;
    f32 sum = 0.0f;
    u32 runs = 0;
    do {
        update(c);
        alpha.own = fade.out.alpha;
        alpha.recompute();
        drawContext.submitted += GpuParticleRenderer::submitBatches(*this, updates, 4, 0);
        sum += step;
        ++runs;
    } while (sum < k);
    warmUpTimer(k);
    const bool done = warmUpEntry.registered == 0;
    if (done) {
        update(c);
        startFadeIn();
        alpha.own = fade.out.alpha * timeLink.visibility;
        alpha.recompute();
    }
    static std::atomic<u32> told{0};
    if (told.fetch_add(1) < 8)
        nn::diag::LogVerbose(0, "efx: GPU particles of an emitter warm up: %u update%s this frame (%.0f of %.0f frames)%s",
                             runs, runs == 1 ? "" : "s", warmUpEntry.total, D, done ? ", done" : "");
}

void Emitter::prepareDraw(const NodeContext& context) {
    const u8* r = bytes();
    if (r != nullptr && timeLink.mode == 1 && reinterpret_cast<const RandomRange*>(r + OffParticleLife)->base != 0.0f &&
        timeLink.record != nullptr && i32At(timeLink.record, 4) == 1) {
        for (Base& c : children)
            if (c.getKind() == KindParticle) static_cast<Particle&>(c).stop(context);
        Base::killChildren();
    }
    Base::prepareDraw(context);
}

void Emitter::draw(DrawContext& context) {
    if (record == nullptr || record->header()->isDisabled() || visible == 0 || isHeld() || root == nullptr) return;
    const u8* r = bytes();
    DrawSettings settings;
    settings.blendMode = i32At(r, OffBlendType);
    settings.rendererType = rendererType();
    settings.headerByte3 = record->header()->blendLayerByte();
    const LayerPair pair = drawLayer(settings, context.layer);
    if (gpu.isActive()) {
        if (getState() != StateDead)
            context.submitted += GpuParticleRenderer::submitBatches(*this, context, static_cast<u8>(pair.layer),
                                                                    static_cast<u8>(pair.subLayer));
    } else if (warmUpEntry.registered == 0 && hasLiveParticles() && (color >> 24) != 0) {
        if (ks::gfx::DrawingBatch* b = createRenderer(rendererType(), context, *root, *this)) {
            ks::gfx::submitDrawingBatch(
                b, ks::gfx::LayerPosition{static_cast<u8>(pair.layer), static_cast<u8>(pair.subLayer)},
                ks::gfx::makeScreenId(context.screenId));
            ++context.submitted;
        }
    }
    ++context.batches;
    alpha.own = fade.out.alpha * timeLink.visibility;
    alpha.recompute();
    Base::draw(context);
}

// --- the root's draw ---

void Root::submitDraw(const u8 (&request)[24]) {
    if (state == StateDead) return;
    DrawContext context;
    const Sys* s = Sys::getInstance();
    context.camera = s != nullptr ? s->camera : nullptr;
    context.screenId = screenId;
    context.layer.layer = request[4] != 0 ? request[4] : 7;
    // The request's sort byte orders the effect inside its layer.
    context.layer.subLayer = request[5];
    if (!getWarmUpList().empty()) runWarmUpGpu(context);
    Base::draw(context);
    batchesDrawn = context.submitted;
}

bool Root::testCamera(const ks::gfx::Camera* camera) {
    Visibility& v = visibility;
    const Sys* s = Sys::getInstance();
    const u32 frame = s != nullptr ? s->frameCounter : 0;
    if ((v.flags & 0xEu) == 0 || camera == nullptr) return v.result != 0;
    if (v.testedFrame == frame && v.count != 0) return v.result != 0;
    if (v.testedFrame != frame) {
        v.testedFrame = frame;
        v.count = 0;
    }
    v.result = 0;
    f32 c[3];
    f32 radius = v.radius;
    for (int i = 0; i < 3; ++i)
        c[i] = worldMatrix[12 + i] + v.offset[i];
    const f32 scale = effectiveScale[0];
    if (scale != 1.0f) {
        for (int i = 0; i < 3; ++i)
            c[i] = worldMatrix[12 + i] + v.offset[i] * scale;
        radius *= scale;
    }
    if ((v.flags & 2u) != 0) {
        f32 m[16];
        ks::math::mulMatrix44(m, camera->projection, camera->view);
        // Planes of the combined matrix, rows as column-major entries.
        auto row = [&](int i, f32 out[4]) {
            for (int j = 0; j < 4; ++j)
                out[j] = m[4 * j + i];
        };
        f32 r0[4], r1[4], r2[4], r3[4];
        row(0, r0);
        row(1, r1);
        row(2, r2);
        row(3, r3);
        for (int k = 0; k < 6; ++k) {
            const f32* a = k < 2 ? r0 : (k < 4 ? r1 : r2);
            const f32 sign = (k % 2 == 0) ? 1.0f : -1.0f;
            f32 p[4];
            for (int j = 0; j < 4; ++j)
                p[j] = r3[j] + sign * a[j];
            const f32 l = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            if (l <= 0.0f) continue;
            if ((p[0] * c[0] + p[1] * c[1] + p[2] * c[2] + p[3]) / l < -radius) v.result |= 1u;
        }
    }
    const f32 d3[3] = {c[0] - camera->eye[0], c[1] - camera->eye[1], c[2] - camera->eye[2]};
    const f32 d = std::sqrt(d3[0] * d3[0] + d3[1] * d3[1] + d3[2] * d3[2]);
    f32 nearFactor = 1.0f, farFactor = 1.0f;
    if ((v.flags & 8u) != 0) {
        if (d <= v.nearStart)
            nearFactor = 0.0f;
        else if (!(d >= v.nearEnd || v.nearEnd <= v.nearStart))
            nearFactor = (d - v.nearStart) / (v.nearEnd - v.nearStart);
        if (nearFactor <= 0.0f) v.result |= 2u;
    }
    if ((v.flags & 4u) != 0) {
        if (d >= v.farEnd)
            farFactor = 0.0f;
        else if (!(d <= v.farStart || v.farEnd <= v.farStart))
            farFactor = (v.farEnd - d) / (v.farEnd - v.farStart);
        if (farFactor <= 0.0f) v.result |= 4u;
    }
    v.fade = nearFactor * farFactor;
    ++v.count;
    if (v.result != v.recorded) {
        v.recorded = v.result;
        if (v.result != 0)
            flags |= FlagCulled;
        else
            flags &= ~FlagCulled;
        for (Base& child : children)
            child.prepareDraw(context);
    }
    return v.result != 0;
}

} // namespace ks::efx
