#pragma once
// Small batches that change device state at their place in a layer's order: viewport and
// scissor, camera, render-target groups, surface clears, screen captures and the 2D projection
// reset. Each is
// made in frame memory and never destroyed; a creator answers null when frame memory is full.
#include "common/Types.h"
#include "ks/gfx/DrawingBatch.h"
#include "ks/gfx/Surface.h"

namespace ks::memory {
class MemoryPool;
}
namespace ks::util {
class Bitmap;
}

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
    // Keeps the surface's clear mask, colour, depth and stencil values of this moment.
    static SurfaceClearBatch* create(Surface* surface);
    // Clears with the kept values and leaves the surface's own clear record as it was.
    void execute(DrawContext& ctx) override;
    KS_GFX_BATCH_TYPE_ID

    Surface* surface = nullptr;
    u32 clearMask = 0;
    f32 clearColor[4] = {0, 0, 0, 0};
    f32 clearDepth = 1.0f;
    u32 clearStencil = 0;
};

// Writes the pixels of a surface as a 32-bit BMP file through the file layer's writable storage
// 5, else 4, when it executes. Naming modes: 0 "dir/prefix_0007.bmp", 1 with the date and time
// before the number, 2 "dir/prefix.bmp"; the number is a process-wide sequence.
class ScreenCaptureBatch : public DrawingBatch {
public:
    static constexpr u32 PathSize = 256;
    static constexpr const char* DefaultPrefix = "capture_";

    // Null when the surface is missing, the directory or the prefix is longer than 255
    // characters, or frame memory is full. A null prefix is an empty one.
    static ScreenCaptureBatch* create(Surface* surface, const char* directory, ks::memory::MemoryPool* pool,
                                      const char* prefix, u32 mode);
    // Captures now; nothing is written (and nothing said) when any step fails.
    void execute(DrawContext& ctx) override;
    KS_GFX_BATCH_TYPE_ID

    Surface* surface = nullptr;
    char directory[PathSize] = {};
    char prefix[PathSize] = {};
    ks::memory::MemoryPool* pool = nullptr;
    u32 mode = 0;
};

// A counted bitmap of the surface's pixels (red, green, blue, alpha) from `pool`, or null.
ks::util::Bitmap* createBitmapFromSurface(ks::memory::MemoryPool* pool, Surface* surface);
// Names the file by the mode and writes the bitmap's two blocks through storage 5, else 4.
// False when the path would exceed 255 characters, no storage takes it or a write fails.
bool writeCaptureFile(ks::memory::MemoryPool* pool, const ks::util::Bitmap& bitmap, const char* directory,
                      const char* prefix, u32 mode, const char* suffix);

class ResetProjViewMatrix2D : public DrawingBatch {
public:
    static ResetProjViewMatrix2D* create();
    void execute(DrawContext& ctx) override;
    KS_GFX_BATCH_TYPE_ID
};

} // namespace ks::gfx
