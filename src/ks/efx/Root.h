#pragma once
// The top node of every instance's tree: the effect record, the world transform, the colours
// and alpha handed down, the seed exchange with the effect system, the low-frequency stagger,
// the warm-up of its nodes, the level of detail with its time links, and the effect's timeline.
#include "common/Types.h"
#include "ks/efx/Base.h"
#include "ks/efx/RayPlacement.h"
#include "ks/fnd/IntrusiveList.h"

namespace ks::gfx {
class Camera;
}

namespace ks::efx {

struct LevelOfDetail;

struct LevelOfDetail {
    Root* root = nullptr;
    const EffectRecord* table = nullptr;
    u32 enabled = 0;
    i32 currentLevel = 0;
    i32 fixedLevel = -1;
    f32 countdown = 0.0f;
    ks::fnd::IntrusiveList<TimeLink> links;

    void bind(TimeLink& link);
    void unbind(TimeLink& link);
    void update(const NodeContext& context, f32 frames);
    // The level of a distance: the fixed level, else the highest threshold reached.
    i32 levelFor(f32 distance) const;
};

struct LowFrequency {
    const i32* modeRecord = nullptr; // 1 hold, 2 stop at once
    i32 enabled = 0;
    f32 alphaValue = 1.0f;
    Root* root = nullptr;
    u32 slot = 0;
    f32 accumulated = 0.0f;
};

struct SeedRecord {
    u32* rootSeed = nullptr;
    u32* systemSeed = nullptr;
    u8 skip = 0;
    u32 saved = 0;
};

class Root : public Base {
public:
    static constexpr u64 StaticKind = KindRoot;
    static constexpr u32 FlagLocalMatrix = 1u << 0;
    static constexpr u32 FlagCulled = 1u << 1;
    static constexpr u32 FlagSuspended = 1u << 2;
    static constexpr u32 FlagStopRequested = 1u << 3;
    static constexpr u32 FlagStatic = 1u << 5;
    static constexpr f32 MaxStepFrames = 10.0f;

    Root();
    ~Root() override;
    void kill() override;

    // The base's update (slot 6) stays; the instance drives the frame step below.
    using Base::update;
    void begin(i32 trigger);
    void requestStop(bool immediate);
    void setSuspended(bool suspended);
    void update(f32 frames, f32 seconds);
    void release();
    // Updates the effective scale and the world matrix from the base (and local) matrix.
    void updateTransform();
    // The root's draw request {draw flags, layer, sort byte, layer selector, parameter}: each
    // visible emitter submits the batch of its renderer.
    void submitDraw(const u8 (&request)[24]);
    // The root camera test of the renderers: true when the effect is culled for `camera`.
    bool testCamera(const ks::gfx::Camera* camera);

    // The warm-up pass; true while nodes stay registered.
    bool runWarmUp(f32 frames);
    // The draw's pass for the registered GPU emitters, at the root's last step.
    bool runWarmUpGpu(DrawContext& draw);

    const NodeContext& getContext() const { return context; }
    ks::fnd::IntrusiveList<WarmUpRegistration>& getWarmUpList() { return warmUpList; }
    // A child whose state is not dead.
    bool hasLiveChild() const;

    const EffectRecord* effect = nullptr;
    u32 combinedColor = 0xFFFFFFFFu;
    u32 colorA = 0xFFFFFFFFu;
    u32 colorB = 0xFFFFFFFFu;
    DrawParameterBlock drawParams;
    LowFrequency lowFrequency;
    LevelOfDetail lod;
    RayPlacement rayPlacement;
    f32 hueBase = 0.0f;
    f32 hueRandom = 0.0f;
    f32 localMatrix[16];
    f32 baseMatrix[16];
    f32 worldMatrix[16];
    ParentTransform childTransform;
    f32 instanceScale[3] = {1, 1, 1};
    f32 effectiveScale[3] = {1, 1, 1};
    f32 depthBias = 0.0f;
    f32 timeFactor = 1.0f;
    u32 layerEnableWord = 0xFFFFFFFFu;
    u32 layerWord = 0xFFFFFFFFu;
    f32 accumulatedFrames = 0.0f;
    f32 accumulatedSeconds = 0.0f;
    f32 lastStepFrames = 0.0f;
    u32 seed = 0;
    SeedRecord seedRecord;
    NodeContext context;
    i32 startTrigger = 0;
    // Inputs that force fields and renderers read; no operation here sets them.
    u32 externalFlags = 0;
    ColorModifier colorModifier;
    u32 colorModifierFlags = 0;
    f32 homingTarget[3] = {0, 0, 0};
    f32 groundPoint[3] = {0, 0, 0};
    f32 groundNormal[3] = {0, 1, 0};
    f32 windDirection[3] = {0, 0, 0};
    f32 windStrength = 0.0f;
    // The visibility record of the camera test.
    struct Visibility {
        u32 flags = 0; // bit 1 frustum, bit 2 far, bit 3 near
        u32 result = 0;
        u32 recorded = 0;
        f32 offset[3] = {0, 0, 0};
        f32 radius = 0.0f;
        f32 nearStart = 0.0f, nearEnd = 0.0f, farStart = 0.0f, farEnd = 0.0f;
        f32 fade = 1.0f;
        u32 testedFrame = 0xFFFFFFFFu;
        u32 count = 0; // tests made in the tested frame
    } visibility;
    // The screen its batches go to, set by its draw request.
    i32 screenId = 0;
    u32 batchesDrawn = 0;

private:
    // Each registered node with the warm-up context of `frames` (its particle owner's transform
    // and colour when it has one).
    template <class Visit> void visitWarmUp(f32 frames, Visit visit);
    ks::fnd::IntrusiveList<WarmUpRegistration> warmUpList;
};

// floor(a * b / 256) per channel; white is neutral.
u32 combineColors(u32 a, u32 b);

} // namespace ks::efx
