#pragma once
// Small batches that change device state at their place in a layer's order: viewport and
// scissor, camera, render-target groups, surface clears and the 2D projection reset. Each is
// made in frame memory and never destroyed; a creator answers null when frame memory is full.
#include "common/Types.h"
#include "ks/gfx/DrawingBatch.h"
#include "ks/gfx/Surface.h"

namespace ks::gfx {

class Screen;

// The screen the context is drawing, or null.
Screen* getCurrentScreen(const DrawContext& ctx);

class ScreenViewportBatch : public DrawingBatch {
public:
    // Mode bit 0 sets the viewport, bit 1 the scissor.
    static ScreenViewportBatch* create(Surface* surface, u32 mode);
    void setViewport(i32 x, i32 y, i32 w, i32 h) { viewport = {x, y, w, h}; }
    void setScissor(const i32 rect[4]) { scissor = {rect[0], rect[1], rect[2], rect[3]}; }
    void execute(DrawContext& ctx) override;
    KS_GFX_BATCH_TYPE_ID

    Surface* surface = nullptr;
    Surface::Rect viewport = {0, 0, 0, 0};
    Surface::Rect scissor = {0, 0, 0, 0};
    u32 mode = 0;
};

class ActivateCameraBatch : public DrawingBatch {
public:
    static ActivateCameraBatch* create(i32 cameraIndex);
    void update(DrawContext& ctx) override { activate(ctx); }
    void execute(DrawContext& ctx) override { activate(ctx); }
    KS_GFX_BATCH_TYPE_ID

    i32 cameraIndex = 0;

private:
    // An index the scene has no camera for changes nothing.
    void activate(DrawContext& ctx);
};

class ActivateRenderTargetGroupBatch : public DrawingBatch {
public:
    static ActivateRenderTargetGroupBatch* create();
    // Group A is bound at execute (with the clear byte), group B at the end of drawing.
    void execute(DrawContext& ctx) override;
    void endDraw(DrawContext& ctx) override;
    KS_GFX_BATCH_TYPE_ID

    RenderTargetGroup groupA;
    RenderTargetGroup groupB;
    u8 clear = 0;
};

class ActivateDefaultRenderTargetGroupBatch : public DrawingBatch {
public:
    static ActivateDefaultRenderTargetGroupBatch* create();
    void execute(DrawContext& ctx) override;
    KS_GFX_BATCH_TYPE_ID
};

class SurfaceClearBatch : public DrawingBatch {
public:
    // Keeps the surface's clear mask, depth and stencil values of this moment.
    static SurfaceClearBatch* create(Surface* surface);
    // Clears with the kept values and leaves the surface's own clear record as it was.
    void execute(DrawContext& ctx) override;
    KS_GFX_BATCH_TYPE_ID

    Surface* surface = nullptr;
    u32 clearMask = 0;
    f32 clearDepth = 1.0f;
    u32 clearStencil = 0;
};

class ResetProjViewMatrix2D : public DrawingBatch {
public:
    static ResetProjViewMatrix2D* create();
    void execute(DrawContext& ctx) override;
    KS_GFX_BATCH_TYPE_ID
};

} // namespace ks::gfx
