#include "ks/lyt/LytFilterRenderer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "ks/gfx/DrawContext.h"
#include "ks/gfx/FrameBuffer.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/RenderState.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/StateBatches.h"

namespace ks::lyt {

LytFilterRenderer* LytFilterRenderer::create() {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    void* m = gfx != nullptr ? gfx->allocateFrameMemory(sizeof(LytFilterRenderer), 16) : nullptr;
    return m != nullptr ? ::new (m) LytFilterRenderer() : nullptr;
}

LytFilterRenderer::LytFilterRenderer() {
    setName("Filter");
    flags = FlagNoCulling | FlagKeepDepth;
}

bool LytFilterRenderer::addUniform(const UniformValue& record) {
    if (uniformCount == TableSize || record.filter == nullptr || record.name == nullptr) return false;
    uniforms[uniformCount++] = record;
    return true;
}

bool LytFilterRenderer::addTexture(const TextureBinding& record) {
    if (textureCount == TableSize || record.filter == nullptr) return false;
    textures[textureCount++] = record;
    return true;
}

bool LytFilterRenderer::addPass(const PassRecord& record) {
    if (passCount == TableSize || record.filter == nullptr) return false;
    passes[passCount++] = record;
    return true;
}

void LytFilterRenderer::viewportForSource(const f32 rect[4], const u32 sourceSize[2], const u32 targetSize[2],
                                          i32 out[4]) {
    // Target pixels per source pixel along each axis.
    const f32 kx = rect[2] > 0.0f ? static_cast<f32>(targetSize[0]) / rect[2] : 0.0f;
    const f32 ky = rect[3] > 0.0f ? static_cast<f32>(targetSize[1]) / rect[3] : 0.0f;
    out[0] = static_cast<i32>(std::lround(-rect[0] * kx));
    out[1] = static_cast<i32>(std::lround(-rect[1] * ky));
    out[2] = static_cast<i32>(std::lround(static_cast<f32>(sourceSize[0]) * kx));
    out[3] = static_cast<i32>(std::lround(static_cast<f32>(sourceSize[1]) * ky));
}

void LytFilterRenderer::viewportForSourceRect(const f32 rect[4], const u32 sourceSize[2], const f32 dest[4],
                                              i32 out[4]) {
    const f32 kx = rect[2] > 0.0f ? (dest[2] - dest[0]) / rect[2] : 0.0f;
    const f32 ky = rect[3] > 0.0f ? (dest[3] - dest[1]) / rect[3] : 0.0f;
    out[0] = static_cast<i32>(std::lround(dest[0] - rect[0] * kx));
    out[1] = static_cast<i32>(std::lround(dest[1] - rect[1] * ky));
    out[2] = static_cast<i32>(std::lround(static_cast<f32>(sourceSize[0]) * kx));
    out[3] = static_cast<i32>(std::lround(static_cast<f32>(sourceSize[1]) * ky));
}

ks::gfx::Texture* LytFilterRenderer::screenColorTexture(const ks::gfx::DrawContext& ctx) {
    ks::gfx::Screen* screen = ks::gfx::getCurrentScreen(ctx);
    if (screen == nullptr) return nullptr;
    ks::gfx::Surface* s =
        screen->lastAppliedGroup.count != 0 ? screen->lastAppliedGroup.colors[0] : screen->currentFirstSurface;
    if (s == nullptr) return nullptr;
    if (auto* t = dynamic_cast<ks::gfx::Texture*>(s)) return t;
    if (auto* fb = dynamic_cast<ks::gfx::FrameBuffer*>(s)) return fb->getColorSampler();
    return nullptr;
}

bool LytFilterRenderer::draw(ks::gfx::DrawContext& ctx) {
    for (u32 i = 0; i < uniformCount; ++i) {
        const UniformValue& u = uniforms[i];
        if (u.second != 0)
            u.filter->setSecondParameter(u.name, u.value);
        else
            u.filter->setFirstParameter(u.name, u.value);
    }
    for (u32 p = 0; p < passCount; ++p)
        passSource[p] = nullptr;
    for (u32 i = 0; i < textureCount; ++i) {
        const TextureBinding& b = textures[i];
        if (b.sampler >= ks::gfx::FilterDrawable::TextureSlots) continue;
        ks::gfx::Texture* t = nullptr;
        if (b.textureId == nullptr)
            t = screenColorTexture(ctx);
        else if (*b.textureId != -1)
            t = ks::gfx::resolveTextureInstance(static_cast<u32>(*b.textureId));
        else
            continue;
        b.filter->setTexture(b.sampler, t);
        for (u32 p = 0; p < passCount; ++p)
            if (passes[p].filter == b.filter && b.sampler == 0) passSource[p] = t;
    }
    if (saveView != 0) {
        ks::gfx::Screen* screen = ks::gfx::getCurrentScreen(ctx);
        savedSurface = screen != nullptr ? screen->currentFirstSurface : nullptr;
        if (savedSurface != nullptr) {
            savedViewport = savedSurface->viewport;
            savedScissor = savedSurface->scissor;
        }
    }
    return true;
}

void LytFilterRenderer::execute(ks::gfx::DrawContext& ctx) {
    for (u32 i = 0; i < passCount; ++i) {
        PassRecord& p = passes[i];
        p.filter->setOutput(p.target);
        if (p.target == nullptr) continue;
        const u32 target[2] = {p.target->getWidth(), p.target->getHeight()};
        const bool fromSource = p.sourceRect[2] != 0.0f || p.sourceRect[3] != 0.0f;
        const bool intoRect = p.destRect[2] > p.destRect[0] && p.destRect[3] > p.destRect[1];
        if (fromSource && passSource[i] != nullptr) {
            const u32 source[2] = {passSource[i]->getWidth(), passSource[i]->getHeight()};
            if (intoRect)
                viewportForSourceRect(p.sourceRect, source, p.destRect, p.viewport);
            else
                viewportForSource(p.sourceRect, source, target, p.viewport);
        }
        const ks::gfx::Surface::Rect whole = {0, 0, static_cast<i32>(target[0]), static_cast<i32>(target[1])};
        p.target->viewport = {p.viewport[0], p.viewport[1], p.viewport[2], p.viewport[3]};
        p.target->scissor = whole;
        if (intoRect) {
            const i32 x0 = std::max(static_cast<i32>(p.destRect[0]), 0);
            const i32 y0 = std::max(static_cast<i32>(p.destRect[1]), 0);
            const i32 x1 = std::min(static_cast<i32>(p.destRect[2]), whole.w);
            const i32 y1 = std::min(static_cast<i32>(p.destRect[3]), whole.h);
            p.target->scissor = {x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
        }
        if (target[0] != 0 && target[1] != 0) {
            const f32 rcp[4] = {1.0f / static_cast<f32>(target[0]), 1.0f / static_cast<f32>(target[1]), 0.0f, 0.0f};
            p.filter->setFirstParameter("rcpFrame", rcp);
            p.filter->setSecondParameter("rcpFrame", rcp);
        }
        p.filter->draw(ctx);
        // A target drawn into again later (or sampled) starts from its whole area.
        p.target->viewport = whole;
        p.target->scissor = whole;
    }
}

void LytFilterRenderer::endDraw(ks::gfx::DrawContext&) {
    if (drawnWord != nullptr) std::atomic_ref<u32>(*drawnWord).store(1, std::memory_order_release);
    if (saveView == 0 || savedSurface == nullptr) return;
    savedSurface->viewport = savedViewport;
    savedSurface->scissor = savedScissor;
    savedSurface->applyViewport();
    savedSurface->applyScissor();
}

} // namespace ks::lyt
