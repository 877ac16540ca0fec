#pragma once
// The window the display presents: a ring of textures the engine renders into. Headless, the
// textures stay off-screen and a present only counts (and writes a PNG per frame under
// --screenshot DIR); with a native window the crop of the presented texture is blitted to it.
#include "nn/vi/Vi.h"
#include "nvn/Types.h"

namespace nvn {

constexpr i32 kMaxWindowTextures = 4;

struct WindowBuilder {
    Device* device = nullptr;
    nn::vi::NativeWindowHandle nativeWindow = nullptr;
    i32 presentInterval = 1;
    i32 numActiveTextures = 0;
    Texture* const* textures = nullptr;

    void setDefaults() { *this = WindowBuilder{}; }
    void setDevice(Device* d) { device = d; }
    void setNativeWindow(nn::vi::NativeWindowHandle w) { nativeWindow = w; }
    void setPresentInterval(i32 n) { presentInterval = n; }
    void setNumActiveTextures(i32 n) { numActiveTextures = n; }
    void setTextures(i32 count, Texture* const* list) {
        numActiveTextures = count;
        textures = list;
    }
};

enum class WindowAcquireTextureResult : u32 {
    Success = 0,
    NativeError = 1,
};

class Window {
public:
    Window() = default;
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // False without a device, textures or a count of 1-4.
    bool initialize(const WindowBuilder& builder);
    void finalize();
    bool isInitialized() const { return device != nullptr; }

    // The index of the texture to render next; `sync` signals once it may be written.
    WindowAcquireTextureResult acquireTexture(Sync* sync, i32* textureIndex);
    void setCrop(i32 x, i32 y, i32 w, i32 h);
    void getCrop(i32* x, i32* y, i32* w, i32* h) const;
    i32 getPresentInterval() const { return presentInterval; }
    i32 getNumActiveTextures() const { return count; }
    Texture* getTexture(i32 index) const { return index >= 0 && index < count ? textures[index] : nullptr; }
    // Presents so far, and the index of the last presented texture (-1 before the first).
    u64 getPresentCount() const { return presents; }
    i32 getLastPresentedIndex() const { return lastPresented; }
    bool isOnScreen() const { return sdlWindow != nullptr; }

    // Called by the queue, after the work submitted before it.
    void present(i32 textureIndex);

private:
    void writeScreenshot(const Texture& texture);
    void blitToScreen(const Texture& texture);

    Device* device = nullptr;
    void* sdlWindow = nullptr;
    Texture* textures[kMaxWindowTextures] = {};
    i32 count = 0;
    i32 next = 0;
    i32 presentInterval = 1;
    i32 crop[4] = {0, 0, 0, 0};
    u64 presents = 0;
    i32 lastPresented = -1;
    u32 readFramebuffer = 0;
    bool screenshotsFailed = false;
};

} // namespace nvn
