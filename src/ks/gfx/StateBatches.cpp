#include "ks/gfx/StateBatches.h"

#include <cstring>
#include <new>

#include "ks/gfx/Camera.h"
#include "ks/gfx/DrawContext.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/Screen.h"
#include "ks/fio/WritableStorage.h"
#include "ks/memory/MemoryPool.h"
#include "ks/util/Bitmap.h"
#include "nn/time/Time.h"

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
    std::memcpy(b->clearColor, surface->clearColor, sizeof b->clearColor);
    b->clearDepth = surface->clearDepth;
    b->clearStencil = surface->clearStencil;
    return b;
}

void SurfaceClearBatch::execute(DrawContext&) {
    if (clearMask == 0) return;
    const u32 mask = surface->clearMask;
    f32 color[4];
    std::memcpy(color, surface->clearColor, sizeof color);
    const f32 depthValue = surface->clearDepth;
    const u32 stencil = surface->clearStencil;
    surface->clearMask = clearMask;
    std::memcpy(surface->clearColor, clearColor, sizeof clearColor);
    surface->clearDepth = clearDepth;
    surface->clearStencil = clearStencil;
    surface->activate();
    surface->clearMask = mask;
    std::memcpy(surface->clearColor, color, sizeof color);
    surface->clearDepth = depthValue;
    surface->clearStencil = stencil;
}

namespace {

// Process-wide, advanced by every capture named by number; captures run on the drawing thread.
u32 g_captureSequence = 0;
constexpr u32 kCaptureStorages[] = {5, 4};

bool copyLimited(char (&out)[ScreenCaptureBatch::PathSize], const char* text) {
    const char* t = text != nullptr ? text : "";
    const u64 n = std::strlen(t);
    if (n >= ScreenCaptureBatch::PathSize) return false;
    std::memcpy(out, t, n + 1);
    return true;
}

ks::util::CaptureDate currentDate() {
    ks::util::CaptureDate d{0, 0, 0, 0, 0};
    nn::time::PosixTime posix = {};
    if (nn::time::StandardUserSystemClock::GetCurrentTime(&posix).IsFailure()) return d;
    nn::time::CalendarTime c = {};
    nn::time::CalendarAdditionalInfo info = {};
    if (nn::time::ToCalendarTime(&c, &info, posix).IsFailure()) return d;
    return {c.year, c.month, c.day, c.hour, c.minute};
}

bool writeThrough(ks::fio::WritableStorage& storage, const char* directory, const char* path,
                  const ks::util::Bitmap& bitmap) {
    ks::fio::DirectoryAccessor* dir = storage.getDirectoryAccessor();
    if (dir == nullptr) return false;
    const u32 found = dir->queryDirectory(directory);
    if (!(found >= 256 && (found & 0xFF) != 0) && !dir->canUseDirectory(directory)) return false;
    ks::fio::WritableFile* file = storage.openForWrite(path);
    if (file == nullptr) return false;
    const u64 pixelBytes = u64{bitmap.width} * bitmap.height * 4;
    const bool ok = file->write(bitmap.header, ks::util::Bitmap::HeaderSize) == ks::util::Bitmap::HeaderSize &&
                    file->write(bitmap.pixels, pixelBytes) == pixelBytes;
    file->close();
    return ok;
}

} // namespace

ScreenCaptureBatch* ScreenCaptureBatch::create(Surface* surface, const char* directory, ks::memory::MemoryPool* pool,
                                               const char* prefix, u32 mode) {
    if (surface == nullptr) return nullptr;
    // Both texts must fit their fields whole: a longer one is refused, not cut.
    char dir[PathSize], pre[PathSize];
    if (!copyLimited(dir, directory) || !copyLimited(pre, prefix)) return nullptr;
    ScreenCaptureBatch* b = make<ScreenCaptureBatch>();
    if (b == nullptr) return nullptr;
    b->surface = surface;
    std::memcpy(b->directory, dir, PathSize);
    std::memcpy(b->prefix, pre, PathSize);
    b->pool = pool;
    b->mode = mode;
    return b;
}

void ScreenCaptureBatch::execute(DrawContext& ctx) {
    // What the frame drew before this batch goes to the GPU first.
    if (ctx.device != nullptr) ctx.device->submitRecordedCommands();
    ks::util::Bitmap* bitmap = createBitmapFromSurface(pool, surface);
    if (bitmap == nullptr) return;
    bitmap->swapRedBlue();
    writeCaptureFile(pool, *bitmap, directory, prefix[0] != '\0' ? prefix : DefaultPrefix, mode, "");
    bitmap->releaseReference();
}

ks::util::Bitmap* createBitmapFromSurface(ks::memory::MemoryPool* pool, Surface* surface) {
    if (pool == nullptr || surface == nullptr) return nullptr;
    void* m = pool->allocate(sizeof(ks::util::Bitmap), 16);
    if (m == nullptr) return nullptr;
    auto* bitmap = ::new (m) ks::util::Bitmap();
    bitmap->addReference();
    if (!bitmap->create(pool, surface->getWidth(), surface->getHeight(), 1)) {
        bitmap->releaseReference();
        return nullptr;
    }
    if (!surface->readBack(bitmap->pixels, bitmap->pixelCapacity)) {
        bitmap->releaseReference();
        return nullptr;
    }
    return bitmap;
}

bool writeCaptureFile(ks::memory::MemoryPool*, const ks::util::Bitmap& bitmap, const char* directory,
                      const char* prefix, u32 mode, const char* suffix) {
    const char* d = directory != nullptr ? directory : "";
    const char* p = prefix != nullptr ? prefix : "";
    const char* s = suffix != nullptr ? suffix : "";
    char path[ScreenCaptureBatch::PathSize] = {};
    bool fits = false;
    if (mode == 2) {
        if (p[0] == '\0')
            fits = ks::util::formatCaptureFileName(path, sizeof path, d, s);
        else if (s[0] == '\0')
            fits = ks::util::formatCaptureFileName(path, sizeof path, d, p);
        else
            fits = ks::util::formatCaptureFileName(path, sizeof path, d, p, s);
    } else if (mode == 1) {
        fits = ks::util::formatCaptureFileName(path, sizeof path, d, p, currentDate(), g_captureSequence++);
    } else if (mode == 0) {
        fits = ks::util::formatCaptureFileName(path, sizeof path, d, p, g_captureSequence++);
    }
    // A path that does not fit the 256 bytes is refused, never written cut short.
    if (!fits || bitmap.header == nullptr || bitmap.pixels == nullptr) return false;
    for (u32 id : kCaptureStorages)
        if (ks::fio::WritableStorage* storage = ks::fio::findWritableStorage(id))
            if (writeThrough(*storage, d, path, bitmap)) return true;
    return false;
}

ResetProjViewMatrix2D* ResetProjViewMatrix2D::create() {
    return make<ResetProjViewMatrix2D>();
}

void ResetProjViewMatrix2D::execute(DrawContext& ctx) {
    if (ctx.camera != nullptr) ctx.camera->apply(ctx, 1, false);
}

} // namespace ks::gfx
