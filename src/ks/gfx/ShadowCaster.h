#pragma once
// A screen's shadow caster: 16 shadow records (a light, the texture its shadow pass renders
// into, the light camera fitted to the scene's bounds, to the camera or fixed) and the light
// camera helpers of the directional fit.
#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/fnd/UnCopyable.h"
#include "ks/gfx/DrawingBatch.h"
#include "ks/gfx/Surface.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::gfx {

class Camera;
class RenderDev;
class Screen;
class Texture;
struct DrawContext;

struct ShadowRecord {
    static constexpr u32 ModeFitToBounds = 2;
    static constexpr u32 ModeFollowCamera = 1;
    static constexpr i32 KindCascades = 3;

    u32 id = 0xFFFFFFFFu; // a texture instance the caster releases when it goes
    u64 word = 0;
    i32 kind = 0;
    u32 shadowTextureId = 0xFFFFFFFFu; // the shadow map the pass renders into
    u32 lightId = 0xFFFFFFFFu;
    u32 secondTextureId = 0xFFFFFFFFu; // the depth texture handed to the device
    f32 view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    f32 projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    f32 textureBias[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    f32 unusedFloats[3] = {1.0f, 0.00001f, 100.0f};
    u32 mode = ModeFollowCamera;
    f32 focus[3] = {0, 0, 0};
    // top, bottom, left, right, near, far, offset x, offset y
    f32 volume[8] = {3.0f, -3.0f, -3.0f, 3.0f, 0.1f, 20.0f, 0.0f, 0.0f};
    f32 distance = 5.0f;
    f32 extentFactors[2] = {1.5f, 1.5f};
    u64 words[3] = {~0ull, ~0ull, ~0ull};
    f32 cascadeSplits[3] = {0, 0, 0};
    f32 boundsMin[3] = {3.4028235e+38f, 3.4028235e+38f, 3.4028235e+38f};
    f32 boundsMax[3] = {-3.4028235e+38f, -3.4028235e+38f, -3.4028235e+38f};
    f32 cascadeEyes[3][3] = {};
    f32 cascadeCentres[3][3] = {};
    f32 cascadeVolumes[3][8] = {{1, -1, -1, 1, 0, 1, 0, 0}, {1, -1, -1, 1, 0, 1, 0, 0}, {1, -1, -1, 1, 0, 1, 0, 0}};
};

struct OrthographicFit {
    f32 top, bottom, left, right, near, far;
};

// Eight corners (near ones first) and their bounds {min x, y, z, max x, y, z}.
struct FrustumSlice {
    f32 corners[8][3];
    f32 bounds[6];
};

// The look-at from `position` to `target` with +Y up; a target straight below or above is
// nudged in x and z so that the view stays valid.
void lookAtLight(f32 out[16], const f32 position[3], const f32 target[3]);
// The view-space corners of the camera's frustum between two distances in world space.
void computeFrustumSlice(FrustumSlice& out, const Camera& camera, f32 nearDistance, f32 farDistance);
void getBoxCenter(f32 out[3], const f32 box[6]);

class ShadowCaster : public ks::fnd::IntrusiveRefCounter, public ks::fnd::UnCopyable {
public:
    static constexpr u32 RecordCount = 16;

    explicit ShadowCaster(ks::memory::MemoryPool* pool);
    ~ShadowCaster() override;

    ShadowRecord& getRecord(u32 i) { return records[i < RecordCount ? i : 0]; }

    // The light camera of record `i` for this frame (directional lights; the others keep their
    // matrices), its bias for the shadow map's size, then the map cleared and bound.
    void refreshRecord(u32 i, Screen& screen, DrawContext& ctx, bool shadowSwitch);
    // The record's shadow map becomes the bound, cleared target; the record and its depth
    // texture go to the device.
    void clearShadowMap(ShadowRecord& record, Screen& screen, DrawContext& ctx);

    // Record `i`'s light camera fitted to what the current camera sees (three slices of its
    // view, kept to the record's bounding box when that is not empty) with one orthographic fit;
    // then the map cleared and the light camera to the device. Records of other lights, or
    // without a camera, are refreshed as they are.
    void update(u32 i, Screen& screen, DrawContext& ctx);
    // The fit of the scene's bounds seen from `position` towards the stored target.
    void fitOrthographic(OrthographicFit& out, const f32 position[3]);

    ks::memory::MemoryPool* pool;
    ShadowRecord records[RecordCount];
    RenderTargetGroup savedGroup;
    u8 hasPasses = 0;
    f32 lightView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    f32 target[3] = {0, 0, 0};
    f32 sceneBounds[6] = {0, 0, 0, 0, 0, 0};
    f32 farDistance = 100.0f;
};

// The record's light camera and its depth texture to the device; the depth texture is also
// sampled at unit 55.
void setShadowParameters(RenderDev& device, const ShadowRecord& record, Texture* depth);

// Filed in layer 2 before a record's casters: refreshes the record for this frame, so that the
// casters after it render into its cleared map through its light camera.
class ShadowMapBatch : public DrawingBatch {
public:
    // From frame memory; null when it is full or there is no caster.
    static ShadowMapBatch* create(ShadowCaster* caster, u32 record);
    void execute(DrawContext& ctx) override;
    KS_GFX_BATCH_TYPE_ID

    ShadowCaster* caster = nullptr; // not counted: the screen holds it past the frame
    u32 record = 0;
    u8 fitView = 0; // the caster's view fit instead of the record's own mode
};

} // namespace ks::gfx
