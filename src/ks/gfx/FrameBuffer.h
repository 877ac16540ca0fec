#pragma once
// The display side of the render device: the window textures the display presents, their
// depth-stencil target and the window. The size and the window's crop follow the operation and
// performance modes (docked 1920x1080 when both are 1, else handheld 1280x720).
#include "common/Types.h"
#include "ks/gfx/Surface.h"
#include "nn/vi/Vi.h"

namespace nvn {
class Texture;
class Window;
class Sync;
} // namespace nvn

namespace ks::gfx {

class RenderDev;
class Texture;

class FrameBufferBase : public Surface {};

class FrameBuffer : public FrameBufferBase {
public:
    static constexpr u32 kMaxTextures = 3;
    static constexpr u32 kDepthFormat = 0x35;

    struct Size {
        u32 width;
        u32 height;
    };

    struct InitArg {
        u32 textureCount = 2;
        u32 format = 0x25;
        Size handheld = {1280, 720};
        Size docked = {1920, 1080};
        RenderDev* device = nullptr; // its render-target pool holds the textures
        nn::vi::NativeWindowHandle nativeWindow = nullptr;
        i32 operationMode = 0;
        i32 performanceMode = 0;
        i32 presentInterval = 1;
    };

    FrameBuffer();
    ~FrameBuffer() override;

    // False (nothing kept) when a texture, its storage or the window cannot be made.
    bool initialize(const InitArg& arg);
    void finalize();

    u32 getWidth() const override { return width; }
    u32 getHeight() const override { return height; }
    void activate() override;
    void applyViewport() override;
    void applyScissor() override;
    bool isTexture() const override { return false; }
    // Copies the acquired texture (width x height, 4 bytes a texel) into `out`. Nothing is
    // written when `out` is null or smaller than that, or when no staging memory is free.
    bool readBack(void* out, u64 size) override;
    bool isValid() const override { return true; }
    void bindAsRenderTarget(u32 index, Surface* depthStencil) override;
    // Waits for the acquired texture, then clears the acquire-pending word.
    void waitAcquire();

    // The next window texture becomes the current colour texture; false when none is given.
    bool acquire();
    // Size and crop after an operation- or performance-mode change.
    void updateMode(i32 operationMode, i32 performanceMode);

    // Staging row pitch of a read-back of `width` texels.
    static u32 readBackPitch(u32 width) { return width * 4 < 32 ? 32 : width * 4; }

    bool isDockedCrop() const { return dockedCrop; }
    u32 getTextureCount() const { return textureCount; }
    i32 getAcquiredIndex() const { return acquiredIndex; }
    bool isAcquirePending() const { return acquirePending != 0; }
    nvn::Texture* getTexture(u32 index) const { return index < textureCount ? textures[index] : nullptr; }
    nvn::Texture* getColorTexture() const { return colorTexture; }
    // The acquired window texture as a texture shaders can sample (the frame drawn so far), made
    // on first use; null without one or without room.
    Texture* getColorSampler();
    nvn::Texture* getDepthTexture() const { return depthTexture; }
    nvn::Window* getWindow() const { return window; }
    nvn::Sync* getAcquireSync() const { return acquireSync; }

private:
    void release();

    bool dockedCrop = false;
    u32 width = 0;
    u32 height = 0;
    u32 textureCount = 0;
    i32 acquiredIndex = 0;
    u32 acquirePending = 0;
    Size handheldSize = {1280, 720};
    Size dockedSize = {1920, 1080};
    nvn::Texture* depthTexture = nullptr;
    u32 depthStorage = 0;
    nvn::Texture* colorTexture = nullptr;
    RenderDev* device = nullptr;
    nvn::Window* window = nullptr;
    nvn::Texture* textures[kMaxTextures] = {};
    u32 textureStorage[kMaxTextures] = {};
    nvn::Sync* acquireSync = nullptr;
    Texture* samplers[kMaxTextures] = {};
};

} // namespace ks::gfx
