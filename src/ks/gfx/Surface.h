#pragma once
// The render-surface interface every image the engine renders into derives from (textures and
// the frame buffer), and the render-target group a screen binds.
#include "common/Types.h"
#include "ks/fnd/UnCopyable.h"

namespace ks::gfx {

class Surface : public ks::fnd::UnCopyable {
public:
    struct Rect {
        i32 x, y, w, h;
    };

    virtual ~Surface() = default;
    virtual u32 getWidth() const = 0;
    virtual u32 getHeight() const = 0;
    // Binds the surface as the render target and performs the clears of its clear record.
    virtual void activate() = 0;
    virtual void applyViewport() = 0;
    virtual void applyScissor() = 0;
    virtual bool isTexture() const = 0;
    // Copies the surface's pixels (4 bytes each, rows packed) into `out` of `size` bytes; false
    // when nothing was copied (`out` then keeps its bytes).
    virtual bool readBack(void* out, u64 size) {
        (void)out, (void)size;
        return false;
    }
    virtual void hook7() {}
    virtual bool isValid() const { return true; }
    virtual void releasePlatformResources() {}
    virtual void onSlot10() {}
    // Records this surface as the device's pending colour target `index`; target 0 also takes
    // the depth-stencil surface.
    virtual void bindAsRenderTarget(u32 index, Surface* depthStencil) = 0;

    // Clear flags: bit 0 colour, bit 1 depth, bit 2 stencil.
    u32 clearMask = 0xFFFFFFFF;
    f32 clearColor[4] = {0, 0, 0, 0};
    f32 clearDepth = 1.0f;
    u32 clearStencil = 0;
    Rect scissor = {0, 0, 0, 0};
    Rect viewport = {0, 0, 0, 0};
    u32 reserved = 0;
    // The target's own channel mask byte when bound as render target (0xFF: none of its own).
    u8 renderTargetFormat = 0xFF;
    u8 clearOnActivate = 1;
    Surface* depthStencil = nullptr;
};

struct RenderTargetGroup {
    static constexpr u32 kMaxColorTargets = 8;

    u32 count = 0;
    Surface* colors[kMaxColorTargets] = {};
    Surface* depthStencil = nullptr;

    void clear() { *this = RenderTargetGroup{}; }
    // Appends a colour surface; the first one brings its depth-stencil companion.
    bool push(Surface* surface) {
        if (surface == nullptr || count >= kMaxColorTargets) return false;
        if (count == 0 && surface->isTexture()) depthStencil = surface->depthStencil;
        colors[count++] = surface;
        return true;
    }
};

} // namespace ks::gfx
