#pragma once
// The managers a screen holds in place for its deferred passes: the geometry buffer (layer 4
// and its composite), the lighting pass (layer 6), the reduced translucency (layers 7 and 8) and
// the refraction ping-pong. With their defaults (disabled, no targets) they bind nothing, layers
// 6 and 8 are not drawn and their frame steps submit nothing.
#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/fnd/UnCopyable.h"
#include "ks/gfx/Decal.h"
#include "ks/gfx/Surface.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::gfx {

class FilterDrawable;
class GlobalLightRenderer;
class Screen;
class Texture;
struct DrawContext;

// A render target by texture instance id; the texture is resolved when the pass uses it.
struct TargetReference {
    i32 id = -1;
    Texture* texture = nullptr;
};

// The group whose only colour target is `texture` (with its depth-stencil companion); empty
// for none.
RenderTargetGroup groupFromTexture(Texture* texture);
// The instance's texture, or null for -1 and free slots.
Texture* lookUpTexture(i32 id);

class GBufferManager : public ks::fnd::IntrusiveRefCounter, public ks::fnd::UnCopyable {
public:
    static constexpr u32 TargetCount = 8;
    static constexpr u32 ColorTargets = 6;
    static constexpr u32 Unit69 = 69;
    static constexpr u32 Unit70 = 70;
    // The device's draw-state flag while layers 4 and 5 draw into the geometry buffer.
    static constexpr u32 GBufferFlag = 1u << 21;
    // The mode byte's draw-state flag.
    static constexpr u32 ModeFlag = 1u << 9;

    GBufferManager(Screen* screen, ks::memory::MemoryPool* pool);

    // Layer 4: the units 69 and 70, then the geometry buffer bound (enabled) or the screen's
    // group kept. Always drawn.
    bool beginLayer(Screen& screen, DrawContext& ctx, bool hasPasses);
    void endLayer(Screen& screen, DrawContext& ctx);

    void setTarget(u32 index, i32 id) {
        if (index < TargetCount) targets[index] = TargetReference{id, nullptr};
    }
    void setCompositeDrawables(FilterDrawable* a, FilterDrawable* b) {
        compositeDrawables[0] = a;
        compositeDrawables[1] = b;
    }

    Screen* screen;
    ks::memory::MemoryPool* pool;
    u8 mode = 0;
    u8 alternativeUnit70 = 0;
    RenderTargetGroup savedGroup;
    RenderTargetGroup gbufferGroup;
    u8 enabled = 0;
    TargetReference targets[TargetCount];
    i32 lightVolumeTextureId = -1;
    i32 lightingTargetId = -1;
    i32 decalPrePassTargetId = -1;
    i32 depthTextureId = -1;
    i32 unit69TextureId = -1;
    i32 alternativeUnit70TextureId = -1;
    FilterDrawable* compositeDrawables[2] = {nullptr, nullptr};
};

class TranslucentReduction : public ks::fnd::IntrusiveRefCounter, public ks::fnd::UnCopyable {
public:
    TranslucentReduction(Screen* screen, ks::memory::MemoryPool* pool);

    // Layer 8: drawn into the reduced target only when enabled and the layer has passes.
    bool beginLayer(Screen& screen, DrawContext& ctx, bool hasPasses);
    // The reduced viewport, and the composites at layers 7 and 8 (modes 0 and 1).
    void update(Screen& screen, DrawContext& ctx);

    Screen* screen;
    ks::memory::MemoryPool* pool;
    RenderTargetGroup savedGroup;
    TargetReference reduced;
    TargetReference second;
    i32 fullTargetId = -1;
    u32 mode = 0; // 0 cleared, one composite; 1 drawn over, three; others no composite
    i32 id = -1;
    FilterDrawable* drawables[4] = {nullptr, nullptr, nullptr, nullptr};
    u8 enabled = 0;
};

class RefractManager : public ks::fnd::IntrusiveRefCounter, public ks::fnd::UnCopyable {
public:
    static constexpr u32 CurrentUnit = 57;
    static constexpr u32 PreviousUnit = 58;

    explicit RefractManager(ks::memory::MemoryPool* pool) : pool(pool) {}

    void setTargets(i32 first, i32 secondId) {
        targetIds[0] = first;
        targetIds[1] = secondId;
    }

    ks::memory::MemoryPool* pool;
    i32 currentTargetId = -1;
    RenderTargetGroup targets;
    FilterDrawable* drawable = nullptr;
    i32 targetIds[2] = {-1, -1};
};

struct LightingPassState {
    explicit LightingPassState(ks::memory::MemoryPool* p) : pool(p) {}

    // Layer 6: not drawn while disabled; otherwise into the lighting target, the depth texture
    // marked (0x80000) as read by the pass.
    bool beginLayer(Screen& screen, DrawContext& ctx, bool hasPasses);
    void endLayer(Screen& screen, DrawContext& ctx);
    // At layer 6, sub-layer 255: the current group without its depth-stencil, the full
    // viewport, the global lights' pass, then the whole group and the viewport again. Nothing
    // without a renderer.
    void submit(Screen& screen, DrawContext& ctx);

    static constexpr u32 DepthReadFlag = 0x80000;
    // The draw-state flag the lighting pass leaves behind.
    static constexpr u32 LightingFlag = 1u << 19;

    ks::memory::MemoryPool* pool;
    RenderTargetGroup savedGroup;
    f32 scale = 1.0f;
    u8 enabled = 0;
    GlobalLightRenderer* globalLightRenderer = nullptr; // not owned
};

// What every screen holds, built with it.
struct ScreenPassManagerSet {
    ScreenPassManagerSet(Screen* screen, ks::memory::MemoryPool* pool)
        : gbuffer(screen, pool), translucent(screen, pool), refract(pool), lighting(pool), decals(pool) {}
    GBufferManager gbuffer;
    TranslucentReduction translucent;
    RefractManager refract;
    LightingPassState lighting;
    DecalManager decals;
};

// Layer 5: into the decal pre-pass target when the decal manager asks for it (cleared), else
// into the geometry buffer's group with the geometry-buffer flag; always drawn.
bool beginDecalLayer(Screen& screen, DrawContext& ctx);
// Back to the group layer 5 started from, the geometry-buffer flag cleared.
void endDecalLayer(Screen& screen, DrawContext& ctx);

// The geometry-buffer manager's composite: its two drawables at layer 4, sub-layer 255, of
// `screen` (the screen that owns the manager), when it is enabled, its depth texture exists and
// the alternative unit-70 switch is set.
void submitCompositePass(GBufferManager& manager, const ScreenId& screen);
// The refraction manager's step: the other target becomes current, the drawable draws into it
// with units 57 and 58 holding the new and the previous target, at layer 8, sub-layer 255.
void submitPingPongFilterPass(RefractManager& manager, DrawContext& ctx);

} // namespace ks::gfx
