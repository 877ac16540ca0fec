#pragma once
// What a point or spot light draws over the geometry buffer: its deferred lighting pass inside
// its volume (a sphere or a pyramid of the built-in set), an occlusion-query pre-pass that lets
// a hidden volume skip that pass a frame later, and its visible effects (the point light's flare,
// the spot's shaft and core). The global lights' pass covers the whole view.
#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/fnd/UnCopyable.h"
#include "ks/gfx/DrawingBatch.h"
#include "ks/gfx/GeometryRenderer.h"
#include "ks/gfx/RenderState.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/ShaderInstance.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::gfx {

class Camera;
class Light;
struct DrawContext;

// A query of the graphics system's occlusion-query pool around a draw: as a begin marker it
// counts what the draw passes (begun at render, ended at the draw's end); as a read marker,
// on a later batch of the same volume, it takes the report into the query's result word once
// the draw ends, so the next frame's submission sees it without waiting for the device.
class OcclusionQueryMarker : public DrawMarker {
public:
    enum Role : u8 { Count = 0, Read = 1 };
    OcclusionQueryMarker(i32 query, Role role) : queryId(query), role(role) {}
    void begin() override;
    void end() override;

    i32 queryId;
    Role role;
    u8 active = 0;
};

// The geometry and layer a volume's deferred pass draws with.
struct LightVolumePass {
    u32 layer = 3;
    u32 geometry = 0; // built-in geometry index
};

class LightVolume : public ks::fnd::UnCopyable, public ks::fnd::IntrusiveRefCounter {
public:
    static constexpr u32 PointGeometry = 0, SpotGeometry = 1;
    static constexpr u32 PointPrePassGeometry = 5, SpotPrePassGeometry = 6;
    static constexpr u32 ShaftGeometry = 7, FlareGeometry = 8;
    static constexpr LayerPosition ShadingPosition{6, 0x80};
    static constexpr LayerPosition PrePassPosition{3, 0x80};
    static constexpr LayerPosition EffectPosition{9, 0x80};

    LightVolume(Light* light, ks::memory::MemoryPool* pool, const char* vertexGroup, const char* fragmentGroup);
    ~LightVolume() override;

    // The query box of the volume at `at` when the camera is outside the volume's reach (near
    // clip + 1.2 x (range + source radius) from the light); false otherwise.
    virtual bool drawPrePass(DrawContext& ctx, const LayerPosition& at, const ScreenId& screen) = 0;
    // The pass's geometry and the five view-space float4 of the light to the deferred shader.
    virtual bool getDeferredParams(DrawContext& ctx, LightVolumePass& pass) = 0;
    virtual void drawEffects(DrawContext& ctx, const LayerPosition& at, const ScreenId& screen);
    virtual void updateTransform() = 0;

    // Transform, pre-pass (occlusion culling on, pre-pass byte and a query), shading batch and
    // effects; 0 when the volume's query found it hidden, else 1.
    static u32 submit(LightVolume& volume, DrawContext& ctx, const LayerPosition& at);

    i32 screenTexture = -1;
    i32 depthTexture = -1;
    i32 secondTexture = -1;
    Light* light;
    ShaderInstance shader;
    f32 tint[4] = {1, 1, 1, 1};
    f32 params[4] = {1.0f, 4.0f, 300.0f, 1.0f};
    i32 occlusionQuery = -1;
    RenderState renderState;
    f32 transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    f32 minShaftSize = 0.1f;
    u8 effectsEnabled = 0;
    u8 prePassEnabled = 1;
    // The query's two markers: around the pre-pass, and reading its answer after the shading.
    OcclusionQueryMarker countMarker{-1, OcclusionQueryMarker::Count};
    OcclusionQueryMarker readMarker{-1, OcclusionQueryMarker::Read};

protected:
    // A frame batch with the volume's usual set-up (explicit depth, billboard mode 0); null when
    // the frame is full.
    static GeometryRenderer* frameBatch(u32 geometry, const f32 world[16]);
    // The occlusion box of `geometry` counted by `query` (the occlusion programs, colour masked).
    bool drawQueryBox(u32 geometry, const f32 world[16], i32 query, const LayerPosition& at, const ScreenId& screen);
    // A symbol of the stage's manager, looked up again while its group is not bound yet.
    static u32 symbol(ShaderInstance& instance, u32 stage, const char* name, u32& cached);
    // The view-space position and source radius, colour and intensity x fade, and attenuation.
    void fillCommon(DrawContext& ctx, f32 block[20]) const;
    // The geometry-buffer textures to the instance's samplers.
    void bindBufferTextures(ShaderInstance& instance) const;

};

class PointLightVolume : public LightVolume {
public:
    PointLightVolume(Light* light, ks::memory::MemoryPool* pool);

    bool drawPrePass(DrawContext& ctx, const LayerPosition& at, const ScreenId& screen) override;
    bool getDeferredParams(DrawContext& ctx, LightVolumePass& pass) override;
    void drawEffects(DrawContext& ctx, const LayerPosition& at, const ScreenId& screen) override;
    // Translation to the light; the first three rows scaled by (range + source radius) x 1.2
    // unless that is exactly 1.
    void updateTransform() override;

    ShaderInstance flare;
    f32 block[20] = {};

private:
    u32 deferredIndex = 0xFFFFFFFFu;
    u32 flareLightIndex = 0xFFFFFFFFu;
    u32 flareSizeIndex = 0xFFFFFFFFu;
};

class SpotLightVolume : public LightVolume {
public:
    SpotLightVolume(Light* light, ks::memory::MemoryPool* pool);
    ~SpotLightVolume() override;

    bool drawPrePass(DrawContext& ctx, const LayerPosition& at, const ScreenId& screen) override;
    bool getDeferredParams(DrawContext& ctx, LightVolumePass& pass) override;
    void drawEffects(DrawContext& ctx, const LayerPosition& at, const ScreenId& screen) override;
    // Scale (r, r, range + source radius) with r = source radius + range x tan(half-angle) x
    // 1.2, the shortest rotation from +Z to the direction, the position.
    void updateTransform() override;

    ShaderInstance shaft;
    ShaderInstance core;
    i32 secondQuery = -1;
    f32 block[20] = {};
    f32 spotParams[8] = {};

private:
    OcclusionQueryMarker coreMarker{-1, OcclusionQueryMarker::Count};
    u32 deferredIndex = 0xFFFFFFFFu;
    u32 shaftLightIndex = 0xFFFFFFFFu, shaftParamsIndex = 0xFFFFFFFFu, shaftPosIndex = 0xFFFFFFFFu;
    u32 coreLightIndex = 0xFFFFFFFFu, coreParamsIndex = 0xFFFFFFFFu, coreSizeIndex = 0xFFFFFFFFu;
};

// The owner of the global lights' pass: its shader instance ("light_volume_environment").
class GlobalLightRenderer {
public:
    explicit GlobalLightRenderer(ks::memory::MemoryPool* pool, const char* group = "light_volume_environment");
    ShaderInstance shader;
    i32 normalTexture = -1; // the geometry buffer's normals, set by the lighting pass
    // Its lit parameters, whose third channel is the sun's shadow term (none: the sun unshadowed).
    i32 litParametersTexture = -1;
};

// A quad over the current camera's view (built-in geometry 2) lit by the global lights, with
// the owner's shader, at `at` on the context's screen.
void submitGlobalLightPass(GlobalLightRenderer& owner, DrawContext& ctx, const LayerPosition& at);
// The reach of that quad by the camera's projection kind.
f32 globalLightPassReach(const Camera& camera);
// The screen's light volume pass: every enabled local light with a volume of the screen's
// scene, after the light space's update of the frame.
void submitLocalLightVolumes(DrawContext& ctx);

} // namespace ks::gfx
