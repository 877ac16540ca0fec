#include "nvn/Window.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <SDL.h>

#include "nn/vi/Vi.h"
#include "nvn/Device.h"
#include "nvn/GlContext.h"
#include "nvn/PngFile.h"
#include "nvn/Queue.h"
#include "nvn/Texture.h"
#include "nn/diag/Log.h"

namespace nvn {

using detail::gl;

Window::~Window() {
    finalize();
}

bool Window::initialize(const WindowBuilder& b) {
    finalize();
    if (b.device == nullptr || !b.device->isInitialized() || b.textures == nullptr || b.numActiveTextures < 1 ||
        b.numActiveTextures > kMaxWindowTextures)
        return false;
    for (i32 i = 0; i < b.numActiveTextures; ++i)
        if (b.textures[i] == nullptr || !b.textures[i]->isInitialized()) return false;
    device = b.device;
    count = b.numActiveTextures;
    for (i32 i = 0; i < count; ++i)
        textures[i] = b.textures[i];
    presentInterval = b.presentInterval < 0 ? 0 : b.presentInterval;
    crop[0] = crop[1] = 0;
    crop[2] = static_cast<i32>(textures[0]->getWidth());
    crop[3] = static_cast<i32>(textures[0]->getHeight());
    next = 0;
    presents = 0;
    lastPresented = -1;
    screenshotsFailed = false;
    sdlWindow = b.nativeWindow != nullptr && detail::hasWindowContext() ? b.nativeWindow->sdlWindow : nullptr;
    // A refused interval (adaptive or none at all) leaves the driver's own.
    if (sdlWindow != nullptr) (void)SDL_GL_SetSwapInterval(presentInterval);
    return true;
}

void Window::finalize() {
    if (readFramebuffer != 0 && detail::hasContext()) gl.DeleteFramebuffers(1, &readFramebuffer);
    readFramebuffer = 0;
    device = nullptr;
    sdlWindow = nullptr;
    count = 0;
    for (Texture*& t : textures)
        t = nullptr;
}

WindowAcquireTextureResult Window::acquireTexture(Sync* sync, i32* textureIndex) {
    if (device == nullptr || textureIndex == nullptr || !detail::hasContext())
        return WindowAcquireTextureResult::NativeError;
    *textureIndex = next;
    next = (next + 1) % count;
    // The texture is free once the work submitted so far is done: one in-order context.
    if (sync != nullptr) {
        if (sync->glSync != nullptr) gl.DeleteSync(static_cast<GLsync>(sync->glSync));
        sync->glSync = gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    }
    return WindowAcquireTextureResult::Success;
}

void Window::setCrop(i32 x, i32 y, i32 w, i32 h) {
    crop[0] = x;
    crop[1] = y;
    crop[2] = w;
    crop[3] = h;
}

void Window::getCrop(i32* x, i32* y, i32* w, i32* h) const {
    if (x != nullptr) *x = crop[0];
    if (y != nullptr) *y = crop[1];
    if (w != nullptr) *w = crop[2];
    if (h != nullptr) *h = crop[3];
}

void Window::present(i32 index) {
    if (device == nullptr || index < 0 || index >= count || !detail::hasContext()) return;
    const Texture& t = *textures[index];
    // A --frames N run shows N frames; what is presented while it shuts down is not one of them.
    if (!screenshotsFailed && nn::vi::host::IsCapturedFrame(presents)) writeScreenshot(t);
    if (sdlWindow != nullptr) {
        // The settings' sync change is made here, on the thread that owns the context.
        const int interval = nn::vi::host::TakeSwapIntervalRequest();
        if (interval >= 0) (void)SDL_GL_SetSwapInterval(interval);
        blitToScreen(t);
    }
    lastPresented = index;
    ++presents;
}

namespace {

// The crop inside the texture; empty when nothing of it overlaps.
bool clampCrop(const i32 crop[4], const Texture& t, i32 out[4]) {
    const i32 tw = static_cast<i32>(t.getWidth()), th = static_cast<i32>(t.getHeight());
    out[0] = crop[0] < 0 ? 0 : crop[0];
    out[1] = crop[1] < 0 ? 0 : crop[1];
    const i32 x1 = crop[0] + crop[2] > tw ? tw : crop[0] + crop[2];
    const i32 y1 = crop[1] + crop[3] > th ? th : crop[1] + crop[3];
    out[2] = x1 - out[0];
    out[3] = y1 - out[1];
    return out[2] > 0 && out[3] > 0;
}

} // namespace

void Window::writeScreenshot(const Texture& t) {
    i32 r[4];
    if (!clampCrop(crop, t, r)) return;
    const Format f = t.getFormat();
    if (f != Format::RGBA8 && f != Format::RGBA8_SRGB) return;
    const std::string dir = nn::vi::host::GetScreenshotDirectory();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(presents));
    const std::string path = (std::filesystem::path(dir) / name).string();

    const u64 stride = static_cast<u64>(r[2]) * 4;
    std::vector<u8> pixels(stride * static_cast<u64>(r[3]));
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
    gl.GetTextureSubImage(t.glName(), 0, r[0], r[1], 0, r[2], r[3], 1, GL_RGBA, GL_UNSIGNED_BYTE,
                          static_cast<GLsizei>(pixels.size()), pixels.data());
    // With the lower-left origin the texture's first row is the picture's bottom.
    if (device->getWindowOriginMode() == WindowOriginMode::LowerLeft)
        for (i32 y = 0; y < r[3] / 2; ++y)
            std::swap_ranges(pixels.begin() + static_cast<i64>(stride * y),
                             pixels.begin() + static_cast<i64>(stride * (y + 1)),
                             pixels.begin() + static_cast<i64>(stride * (r[3] - 1 - y)));
    std::string error;
    if (!detail::writePng(path, static_cast<u32>(r[2]), static_cast<u32>(r[3]), pixels.data(), stride, &error)) {
        nn::diag::LogVerbose(0, "kivo: --screenshot: %s; no more screenshots are written", error.c_str());
        screenshotsFailed = true;
    }
}

void Window::blitToScreen(const Texture& t) {
    i32 r[4];
    if (!clampCrop(crop, t, r)) return;
    if (readFramebuffer == 0) gl.CreateFramebuffers(1, &readFramebuffer);
    gl.NamedFramebufferTexture(readFramebuffer, GL_COLOR_ATTACHMENT0, t.glName(), 0);
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(sdlWindow), &dw, &dh);
    const GLboolean scissor = gl.IsEnabled(GL_SCISSOR_TEST);
    gl.Disable(GL_SCISSOR_TEST);
    // The window shows the stored bytes as they are, whatever the window's own format.
    gl.Disable(GL_FRAMEBUFFER_SRGB);
    // The window's first row is its bottom; with the upper-left origin the texture's is its top.
    const bool flip = device->getWindowOriginMode() == WindowOriginMode::UpperLeft;
    gl.BlitNamedFramebuffer(readFramebuffer, 0, r[0], r[1], r[0] + r[2], r[1] + r[3], 0, flip ? dh : 0, dw,
                            flip ? 0 : dh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    if (scissor) gl.Enable(GL_SCISSOR_TEST);
    gl.Enable(GL_FRAMEBUFFER_SRGB);
    detail::swapWindow();
}

} // namespace nvn
