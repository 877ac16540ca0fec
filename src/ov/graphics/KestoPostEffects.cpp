// The back-end's full-screen effects over the selected render-target set: depth of field, the
// blurred background behind menus, the distortion layer and the ripple. Every pass is one maker
// queued at the end of the recording list, so the passes run in the order they are asked for.
#include <algorithm>
#include <cstring>

#include "nn/diag/Log.h"
#include "ov/graphics/BatchMakers.h"
#include "ov/graphics/KestoGraphicsManager.h"
#include "ov/graphics/TextureKesto.h"
#include "ks/gfx/FilterRenderer.h"

namespace Ov::Graphics::ksGraphics {

FocusRecord ComputeFocus(f32 a, f32 b) {
    const f32 c = std::clamp(b - 0.5f, -0.5f, 0.5f);
    FocusRecord r;
    r.x = a > 1.0f ? 0.5f : 1.5f - std::max(a, 0.0f);
    r.y = c < 0.0f ? std::max(1.0f + 0.8f * c, 0.6f) : std::min(std::max(2.0f * c + 1.0f, 1.0f), 2.0f);
    return r;
}

void KestoGraphicsManager::ApplyDepthOfField(bool halfSize, i32 kernelKind, i32 strength, f32 focusA, f32 focusB) {
    Texture* t0 = renderState.textureSlots[0];
    Texture* t1 = renderState.textureSlots[1];
    // Without the scene's colour and depth there is nothing to focus (the default texture in
    // slot 0 is no scene).
    if (t0 == nullptr || t0 == defaultTexture || t1 == nullptr) return;
    const BlurTargets& s = blurTargets[renderTargetSet];
    CopyTexture(s.half[0].get(), t0);
    Texture* blurred = nullptr;
    if (halfSize) {
        QueueGaussianBlurFilter(s.half[1].get(), s.half[0].get(), false, kernelKind, strength);
        QueueGaussianBlurFilter(s.half[0].get(), s.half[1].get(), true, kernelKind, strength);
        blurred = s.half[0].get();
    } else {
        CopyTexture(s.quarter[0].get(), s.half[0].get());
        QueueGaussianBlurFilter(s.quarter[1].get(), s.quarter[0].get(), false, kernelKind, strength);
        QueueGaussianBlurFilter(s.quarter[0].get(), s.quarter[1].get(), true, kernelKind, strength);
        blurred = s.quarter[0].get();
    }
    QueueDepthOfFieldFilter(t0, blurred, t1, focusA, focusB);
}

void KestoGraphicsManager::DrawBlurredBackground(const f32 color[4]) {
    Texture* t0 = renderState.textureSlots[0];
    if (t0 == nullptr || t0 == defaultTexture || color == nullptr) return;
    const BlurTargets& s = blurTargets[renderTargetSet];
    CopyTexture(s.half[0].get(), t0);
    CopyTexture(s.quarter[0].get(), s.half[0].get());
    CopyTexture(s.eighth[0].get(), s.quarter[0].get());
    QueueBoxFilter(s.eighth[1].get(), s.eighth[0].get());
    QueueBoxFilter(s.eighth[0].get(), s.eighth[1].get());
    QueueBoxFilter(s.quarter[0].get(), s.eighth[0].get());
    QueueBlurBackFilter(t0, s.quarter[0].get(), color);
}

void KestoGraphicsManager::BeginDistortion() {
    Texture* current = renderState.renderTarget;
    if (current == nullptr) return;
    Texture* layer = blurTargets[renderTargetSet].separate.get();
    if (auto* clear = NewFrameObject<ClearSurfaceBatchMaker>()) {
        clear->surface = SurfaceOf(layer);
        clear->clearFlags = 7;
        clear->depthValue = 0.0f;
        clear->stencilValue = 0;
        QueueMaker(clear);
    }
    if (ks::gfx::FilterDrawable* f = FindFilter(FilterDistortionStart)) {
        // The scene's depth goes into the layer's, so what is drawn there is hidden where the
        // scene is nearer.
        if (FilterBatchMaker* m = QueueFilter(layer, current, nullptr, f)) {
            m->rendererOption = 0;
            m->input0Option = 1;
        }
    }
    // A filter puts the screen's target back once it has drawn: what follows goes to the layer
    // only by a change of its own.
    if (auto* change = NewFrameObject<ChangeRenderTargetBatchMaker>()) {
        change->group.push(SurfaceOf(layer));
        QueueMaker(change);
    }
    renderState.distortionActive = 1;
    renderState.stateApplied = 0;
}

void KestoGraphicsManager::EndDistortion() {
    if (renderState.distortionActive == 0) return;
    Texture* current = renderState.renderTarget;
    ks::gfx::FilterDrawable* f = current != nullptr ? FindFilter(FilterDistortionEnd) : nullptr;
    if (current != nullptr)
        if (auto* change = NewFrameObject<ChangeRenderTargetBatchMaker>()) {
            change->group.push(SurfaceOf(current));
            QueueMaker(change);
        }
    if (f != nullptr) {
        Texture* layer = blurTargets[renderTargetSet].separate.get();
        if (FilterBatchMaker* m = QueueFilter(nullptr, layer, nullptr, f)) {
            m->output0 = SurfaceOf(current);
            m->rendererOption = 0;
            ++distortionCounts[1];
        }
    }
    renderState.distortionActive = 0;
    renderState.stateApplied = 0;
}

void KestoGraphicsManager::LogDistortionFrame() {
    if (distortionCounts[0] != distortionLogged[0] || distortionCounts[1] != distortionLogged[1])
        nn::diag::LogVerbose(1, "graphics: the distortion layer takes %u draws a frame and is laid over its target "
                                "%u times",
                             distortionCounts[0], distortionCounts[1]);
    std::memcpy(distortionLogged, distortionCounts, sizeof distortionLogged);
    std::memset(distortionCounts, 0, sizeof distortionCounts);
}

void KestoGraphicsManager::DrawRipple(Texture* destination, Texture* source, i32 x, i32 y, i32 width, i32 height,
                                      const f32 color[4], Texture* pattern, const f32* blendRatio, i32 variant) {
    if (destination == nullptr || source == nullptr || pattern == nullptr || SurfaceOf(destination) == nullptr)
        return;
    static constexpr f32 kOpaqueBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const f32 none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const bool transparent = color == nullptr || color[3] == 0.0f;
    const FilterSlot slot = transparent ? FilterRippleNoAlpha : (variant == 1 ? FilterRipple1 : FilterRipple0);
    ks::gfx::FilterDrawable* f = FindFilter(slot);
    if (f == nullptr) return;
    f->setSecondParameter("RippleColor", transparent ? kOpaqueBlack : color);
    // The ratio is one float; the uniform is a whole vector.
    f32 ratio[4] = {blendRatio != nullptr ? *blendRatio : 0.0f, 0.0f, 0.0f, 0.0f};
    f->setSecondParameter("RippleBlendRatio", blendRatio != nullptr ? ratio : none);
    FilterBatchMaker* m = QueueFilter(nullptr, source, pattern, f);
    if (m == nullptr) return;
    m->output0 = SurfaceOf(destination);
    const f32 rect[4] = {static_cast<f32>(x), static_cast<f32>(y), static_cast<f32>(x + width),
                         static_cast<f32>(y + height)};
    std::memcpy(m->outputRect, rect, sizeof rect);
    std::memcpy(m->inputRect, rect, sizeof rect);
    renderState.stateApplied = 0;
}

void KestoGraphicsManager::SetFocus(f32, f32) {
    // No focus target exists on this back-end: the focus is written nowhere and not kept.
}

} // namespace Ov::Graphics::ksGraphics
