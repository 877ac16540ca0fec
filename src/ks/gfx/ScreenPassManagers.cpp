#include "ks/gfx/ScreenPassManagers.h"

#include "ks/gfx/BuiltinTextureManager.h"
#include "ks/gfx/DrawContext.h"
#include "ks/gfx/FilterRenderer.h"
#include "ks/gfx/LightVolume.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/StateBatches.h"
#include "ks/gfx/TextureDb.h"

namespace ks::gfx {

namespace {

constexpr u8 kLayer4 = 4, kLayer7 = 7, kLayer8 = 8;
constexpr u8 kLastSubLayer = 0xFF;

Surface* surfaceOf(Texture* t) {
    return dynamic_cast<Surface*>(t);
}

bool sameRect(const Surface::Rect& a, const Surface::Rect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

void submitViewport(Surface* surface, const Surface::Rect& r) {
    if (ScreenViewportBatch* b = ScreenViewportBatch::create(surface, 1)) {
        b->setViewport(r.x, r.y, r.w, r.h);
        submitDrawingBatch(b, LayerPosition{kLayer7, kLastSubLayer}, makeScreenId(0));
    }
}

} // namespace

Texture* lookUpTexture(i32 id) {
    if (id < 0) return nullptr;
    const TextureInstance found = getTextureInstance(id);
    return found.found ? found.texture : nullptr;
}

RenderTargetGroup groupFromTexture(Texture* texture) {
    RenderTargetGroup g;
    g.push(surfaceOf(texture));
    return g;
}

GBufferManager::GBufferManager(Screen* s, ks::memory::MemoryPool* p) : screen(s), pool(p) {}

bool GBufferManager::beginLayer(Screen& s, DrawContext& ctx, bool) {
    Gfx* gfx = ctx.gfx != nullptr ? ctx.gfx : Gfx::getInstance();
    if (depthTextureId != -1 && gfx != nullptr) {
        bindTextureToUnit(*gfx, unit69TextureId, Unit69);
        bindTextureToUnit(*gfx, alternativeUnit70 != 0 ? alternativeUnit70TextureId : depthTextureId, Unit70);
    }
    if (enabled != 0) {
        savedGroup = s.currentGroup;
        RenderTargetGroup g;
        for (u32 i = 0; i < ColorTargets; ++i) {
            if (targets[i].texture == nullptr) targets[i].texture = lookUpTexture(targets[i].id);
            g.push(surfaceOf(targets[i].texture));
        }
        s.activateRenderTargetGroup(ctx, g, true, false);
        if (ctx.device != nullptr) ctx.device->setDrawStateFlags(GBufferFlag, true);
    } else {
        savedGroup.count = 0;
        if (ctx.device != nullptr) ctx.device->setDrawStateFlags(GBufferFlag, false);
    }
    gbufferGroup = s.lastAppliedGroup;
    return true;
}

void GBufferManager::endLayer(Screen& s, DrawContext& ctx) {
    if (savedGroup.count == 0) return;
    if (ctx.device != nullptr) ctx.device->setDrawStateFlags(GBufferFlag, false);
    s.activateRenderTargetGroup(ctx, savedGroup, false, false);
}

bool beginDecalLayer(Screen& s, DrawContext& ctx) {
    DecalManager& decals = s.passManagers.decals;
    decals.savedGroup = s.lastAppliedGroup;
    if (decals.prePass != 0) {
        if (Texture* target = lookUpTexture(s.passManagers.gbuffer.decalPrePassTargetId))
            s.activateRenderTargetGroup(ctx, groupFromTexture(target), true, false);
        return true;
    }
    // Empty when layer 4 did not run this frame: the screen's group stays.
    if (s.passManagers.gbuffer.gbufferGroup.count != 0)
        s.activateRenderTargetGroup(ctx, s.passManagers.gbuffer.gbufferGroup, false, false);
    if (ctx.device != nullptr) ctx.device->setDrawStateFlags(GBufferManager::GBufferFlag, true);
    return true;
}

void endDecalLayer(Screen& s, DrawContext& ctx) {
    DecalManager& decals = s.passManagers.decals;
    if (decals.savedGroup.count == 0) return;
    s.activateRenderTargetGroup(ctx, decals.savedGroup, false, true);
    if (ctx.device != nullptr) ctx.device->setDrawStateFlags(GBufferManager::GBufferFlag, false);
}

TranslucentReduction::TranslucentReduction(Screen* s, ks::memory::MemoryPool* p) : screen(s), pool(p) {}

bool TranslucentReduction::beginLayer(Screen& s, DrawContext& ctx, bool hasPasses) {
    if (enabled == 0 || !hasPasses) return false;
    // Read by the blend presets as they are set: blend table B for this layer.
    if (ctx.device != nullptr) ctx.device->getStateBlock().v.alternativeBlendTable = 1;
    savedGroup = s.currentGroup;
    if (reduced.texture == nullptr) reduced.texture = lookUpTexture(reduced.id);
    RenderTargetGroup g = groupFromTexture(reduced.texture);
    if (Texture* alternative = lookUpTexture(s.passManagers.gbuffer.alternativeUnit70TextureId))
        if (Surface* depth = surfaceOf(alternative)) g.depthStencil = depth->depthStencil;
    if (mode == 0)
        s.activateRenderTargetGroup(ctx, g, true, false);
    else if (mode == 1)
        s.activateRenderTargetGroup(ctx, g, false, false);
    return true;
}

void TranslucentReduction::update(Screen&, DrawContext&) {
    if (enabled == 0) return;
    Surface* full = surfaceOf(lookUpTexture(fullTargetId));
    if (reduced.texture == nullptr) reduced.texture = lookUpTexture(reduced.id);
    Surface* small = surfaceOf(reduced.texture);
    if (full == nullptr || small == nullptr || full->getWidth() == 0 || full->getHeight() == 0) return;
    const Surface::Rect whole = {0, 0, static_cast<i32>(full->getWidth()), static_cast<i32>(full->getHeight())};
    const Surface::Rect v = full->viewport;
    const f32 sx = static_cast<f32>(small->getWidth()) / static_cast<f32>(full->getWidth());
    const f32 sy = static_cast<f32>(small->getHeight()) / static_cast<f32>(full->getHeight());
    small->viewport = {static_cast<i32>(sx * static_cast<f32>(v.x)), static_cast<i32>(sy * static_cast<f32>(v.y)),
                       static_cast<i32>(sx * static_cast<f32>(v.w)), static_cast<i32>(sy * static_cast<f32>(v.h))};
    const bool partial = !sameRect(v, whole);
    if (partial) submitViewport(full, whole);
    if (mode == 0 || mode == 1) {
        if (FilterRenderer* f = FilterRenderer::create()) {
            const u32 order[3] = {0, 2, 1};
            for (u32 i = 0; i < (mode == 1 ? 3u : 1u); ++i)
                if (drawables[order[i]] != nullptr) f->addFilter(drawables[order[i]]);
            submitDrawingBatch(f, LayerPosition{kLayer7, kLastSubLayer}, makeScreenId(0));
        }
        if (FilterRenderer* f = FilterRenderer::create()) {
            if (drawables[3] != nullptr) f->addFilter(drawables[3]);
            submitDrawingBatch(f, LayerPosition{kLayer8, kLastSubLayer}, makeScreenId(0));
        }
    }
    if (partial)
        if (ScreenViewportBatch* b = ScreenViewportBatch::create(full, 1)) {
            b->setViewport(v.x, v.y, v.w, v.h);
            submitDrawingBatch(b, LayerPosition{kLayer8, kLastSubLayer}, makeScreenId(0));
        }
}

bool LightingPassState::beginLayer(Screen& s, DrawContext& ctx, bool) {
    if (enabled == 0) {
        savedGroup.count = 0;
        return false;
    }
    savedGroup = s.lastAppliedGroup;
    GBufferManager& g = s.passManagers.gbuffer;
    Texture* target = lookUpTexture(g.lightingTargetId);
    if (target == nullptr) return true;
    RenderTargetGroup group = groupFromTexture(target);
    if (Texture* depth = lookUpTexture(g.depthTextureId)) {
        depth->setFlagBits(DepthReadFlag, true);
        group.depthStencil = surfaceOf(depth);
    }
    s.activateRenderTargetGroup(ctx, group, true, false);
    return true;
}

void LightingPassState::endLayer(Screen& s, DrawContext& ctx) {
    if (savedGroup.count != 0) {
        if (Texture* depth = lookUpTexture(s.passManagers.gbuffer.depthTextureId)) depth->setFlagBits(DepthReadFlag, false);
        s.activateRenderTargetGroup(ctx, savedGroup, false, true);
    }
    if (ctx.device != nullptr) ctx.device->setDrawStateFlags(LightingFlag, false);
}

void LightingPassState::submit(Screen& s, DrawContext& ctx) {
    if (globalLightRenderer == nullptr) return;
    const LayerPosition at{6, kLastSubLayer};
    const ScreenId id{ctx.screenId};
    Surface* surface = s.currentGroup.count != 0 ? s.currentGroup.colors[0] : nullptr;
    const Surface::Rect full = {0, 0, surface != nullptr ? static_cast<i32>(surface->getWidth()) : 0,
                                surface != nullptr ? static_cast<i32>(surface->getHeight()) : 0};
    const bool partial = surface != nullptr && !sameRect(surface->viewport, full);
    auto viewport = [&](const Surface::Rect& r) {
        if (ScreenViewportBatch* b = ScreenViewportBatch::create(surface, 1)) {
            b->setViewport(r.x, r.y, r.w, r.h);
            submitDrawingBatch(b, at, id);
        }
    };
    if (ActivateRenderTargetGroupBatch* b = ActivateRenderTargetGroupBatch::create()) {
        b->groupA = s.currentGroup;
        b->groupA.depthStencil = nullptr;
        submitDrawingBatch(b, at, id);
    }
    if (partial) viewport(full);
    globalLightRenderer->normalTexture = s.passManagers.gbuffer.lightVolumeTextureId;
    globalLightRenderer->litParametersTexture = s.passManagers.gbuffer.targets[3].id;
    submitGlobalLightPass(*globalLightRenderer, ctx, at);
    if (ActivateRenderTargetGroupBatch* b = ActivateRenderTargetGroupBatch::create()) {
        b->groupA = s.currentGroup;
        submitDrawingBatch(b, at, id);
    }
    if (partial) viewport(surface->viewport);
}

void submitCompositePass(GBufferManager& m, const ScreenId& screen) {
    if (m.enabled == 0 || lookUpTexture(m.depthTextureId) == nullptr || m.alternativeUnit70 == 0) return;
    FilterRenderer* f = FilterRenderer::create();
    if (f == nullptr) return;
    f->copyScreenState = 1;
    for (FilterDrawable* d : m.compositeDrawables)
        if (d != nullptr) f->addFilter(d);
    submitDrawingBatch(f, LayerPosition{kLayer4, kLastSubLayer}, screen);
}

void submitPingPongFilterPass(RefractManager& m, DrawContext& ctx) {
    if (m.drawable == nullptr) return;
    const i32 previous = m.currentTargetId;
    m.currentTargetId = m.currentTargetId == m.targetIds[0] ? m.targetIds[1] : m.targetIds[0];
    m.targets.clear();
    m.targets.push(surfaceOf(lookUpTexture(m.currentTargetId)));
    const f32 whole[4] = {0, 0, 0, 0};
    m.drawable->useOwnTargets = 1;
    m.drawable->setTargets(m.targets, whole);
    FilterRenderer* f = FilterRenderer::create();
    if (f == nullptr) return;
    Gfx* gfx = ctx.gfx != nullptr ? ctx.gfx : Gfx::getInstance();
    if (gfx != nullptr) {
        bindTextureToUnit(*gfx, m.currentTargetId, RefractManager::CurrentUnit);
        bindTextureToUnit(*gfx, previous, RefractManager::PreviousUnit);
    }
    f->addFilter(m.drawable);
    f->copyScreenState = 1;
    submitDrawingBatch(f, LayerPosition{kLayer8, kLastSubLayer}, makeScreenId(ctx.screenId));
}

} // namespace ks::gfx
