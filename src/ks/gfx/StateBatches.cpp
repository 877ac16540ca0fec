#include "ks/gfx/StateBatches.h"

#include <new>

#include "ks/gfx/Camera.h"
#include "ks/gfx/DrawContext.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/Screen.h"

namespace ks::gfx {

namespace {

template <class T> T* make() {
    Gfx* gfx = Gfx::getInstance();
    void* m = gfx != nullptr ? gfx->allocateFrameMemory(sizeof(T), 16) : nullptr;
    if (m == nullptr) return nullptr;
    T* b = ::new (m) T();
    b->flags = DrawingBatch::FlagNoCulling;
    return b;
}

} // namespace

Screen* getCurrentScreen(const DrawContext& ctx) {
    Gfx* gfx = ctx.gfx != nullptr ? ctx.gfx : Gfx::getInstance();
    if (gfx == nullptr || gfx->getScreenManager() == nullptr) return nullptr;
    return gfx->getScreenManager()->getScreen(makeScreenId(ctx.screenId));
}

ScreenViewportBatch* ScreenViewportBatch::create(Surface* surface, u32 mode) {
    if (surface == nullptr) return nullptr;
    ScreenViewportBatch* b = make<ScreenViewportBatch>();
    if (b == nullptr) return nullptr;
    b->surface = surface;
    b->viewport = {0, 0, static_cast<i32>(surface->getWidth()), static_cast<i32>(surface->getHeight())};
    b->scissor = b->viewport;
    b->mode = mode;
    return b;
}

void ScreenViewportBatch::execute(DrawContext& ctx) {
    if ((mode & 1) != 0) {
        surface->viewport = viewport;
        surface->applyViewport();
        Screen* screen = getCurrentScreen(ctx);
        if (screen != nullptr && screen->getScene() != nullptr && screen->currentFirstSurface != nullptr)
            screen->getScene()->refreshCameras(*screen->currentFirstSurface, &ctx);
        ctx.lastAppliedCamera = nullptr;
    }
    if ((mode & 2) != 0) {
        surface->scissor = scissor;
        surface->applyScissor();
    }
}

ActivateCameraBatch* ActivateCameraBatch::create(i32 cameraIndex) {
    ActivateCameraBatch* b = make<ActivateCameraBatch>();
    if (b != nullptr) b->cameraIndex = cameraIndex;
    return b;
}

void ActivateCameraBatch::activate(DrawContext& ctx) {
    Screen* screen = getCurrentScreen(ctx);
    if (screen == nullptr || screen->getScene() == nullptr || cameraIndex < 0) return;
    Camera* c = screen->getScene()->getCamera(static_cast<u32>(cameraIndex));
    if (c == nullptr) return;
    c->changed = 1;
    ctx.camera = c;
}

ActivateRenderTargetGroupBatch* ActivateRenderTargetGroupBatch::create() {
    return make<ActivateRenderTargetGroupBatch>();
}

void ActivateRenderTargetGroupBatch::execute(DrawContext& ctx) {
    if (groupA.count == 0) return;
    if (Screen* s = getCurrentScreen(ctx)) s->activateRenderTargetGroup(ctx, groupA, clear != 0, false);
}

void ActivateRenderTargetGroupBatch::endDraw(DrawContext& ctx) {
    if (groupB.count == 0) return;
    if (Screen* s = getCurrentScreen(ctx)) s->activateRenderTargetGroup(ctx, groupB, false, false);
}

ActivateDefaultRenderTargetGroupBatch* ActivateDefaultRenderTargetGroupBatch::create() {
    return make<ActivateDefaultRenderTargetGroupBatch>();
}

void ActivateDefaultRenderTargetGroupBatch::execute(DrawContext& ctx) {
    if (Screen* s = getCurrentScreen(ctx)) s->activateRenderTargetGroup(ctx, s->currentGroup, false, false);
}

SurfaceClearBatch* SurfaceClearBatch::create(Surface* surface) {
    if (surface == nullptr) return nullptr;
    SurfaceClearBatch* b = make<SurfaceClearBatch>();
    if (b == nullptr) return nullptr;
    b->surface = surface;
    b->clearMask = surface->clearMask;
    b->clearDepth = surface->clearDepth;
    b->clearStencil = surface->clearStencil;
    return b;
}

void SurfaceClearBatch::execute(DrawContext&) {
    if (clearMask == 0) return;
    const u32 mask = surface->clearMask;
    const f32 depthValue = surface->clearDepth;
    const u32 stencil = surface->clearStencil;
    surface->clearMask = clearMask;
    surface->clearDepth = clearDepth;
    surface->clearStencil = clearStencil;
    surface->activate();
    surface->clearMask = mask;
    surface->clearDepth = depthValue;
    surface->clearStencil = stencil;
}

ResetProjViewMatrix2D* ResetProjViewMatrix2D::create() {
    return make<ResetProjViewMatrix2D>();
}

void ResetProjViewMatrix2D::execute(DrawContext& ctx) {
    if (ctx.camera != nullptr) ctx.camera->apply(ctx, 1, false);
}

} // namespace ks::gfx
