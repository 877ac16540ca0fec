#pragma once
// An emitter's place relative to its parent: translation, rotation and scale with random
// offsets, taken from the parent by per-channel rules, optionally in the camera's frame and set
// down by a ray placement; it also measures how far the emitter moved in the last frame.
#include "common/Types.h"
#include "ks/efx/ModelUnit.h"
#include "ks/efx/RayPlacement.h"
#include "ks/efx/Random.h"

namespace ks::efx {

class Base;
struct NodeContext;
struct ParentTransform;

// The transform record's fields (offsets within the record).
struct TransformRecordLayout {
    static constexpr u32 Translation = 0, Rotation = 72, Scale = 144, TranslationEnd = 216, RotationEnd = 228,
                         ScaleEnd = 240, TranslationRule = 252, RotationRule = 256, ScaleRule = 260, CameraMode = 264,
                         TranslationSource = 268, Channels = 272, ConstraintModel = 292, ConstraintNode = 296,
                         ConstraintFlags = 300, RayPlacement = 460;
    static constexpr u32 Size = RayPlacement + sizeof(RayPlacementParams);
};

class Transform {
public:
    static constexpr u32 FlagParentTranslation = 1u << 0, FlagParentRotation = 1u << 1, FlagParentScale = 1u << 2,
                         FlagPreviousValid = 1u << 9, FlagComputed = 1u << 10, FlagArea = 1u << 16;
    static constexpr u32 ChannelTranslation = 1u << 0, ChannelRotation = 1u << 1, ChannelScale = 1u << 2;

    // The model the transform is constrained to: animated by the emitter's step and placed at
    // the transform, its node then places the transform. The record's reference is {list,
    // entry, flags}, and its entry index also names the node.
    struct Constraint : ModelUnit {
        i32 modelIndex = -1;
        u8 enabled = 0;
        bool hasModel() const { return model != nullptr; }
    };

    Transform();
    void attach(const NodeContext& context, const u8* record, Base* owner);
    void reset(const NodeContext& context);
    void reload(const NodeContext& context);
    // ready: the emitter emits and its delay is over. `step` is the emitter's step in frames.
    void update(const NodeContext& context, const ParentTransform* parent, bool ready, f32 step);
    // b is the curve value.
    void applyCurve(u32 target, f32 b);
    // What a group hands its children.
    void childRecord(ParentTransform& out) const;

    Base* owner = nullptr;
    const u8* record = nullptr;
    f32 localMatrix[16];
    f32 worldMatrix[16];
    f32 parentMatrix[16];
    f32 areaMatrix[16];
    f32 parentTranslation[3] = {0, 0, 0};
    f32 parentRotation[3] = {0, 0, 0};
    f32 parentScale[3] = {1, 1, 1};
    RandomValue slots[9];
    f32 translation[3] = {0, 0, 0};
    f32 rotation[3] = {0, 0, 0};
    f32 scale[3] = {1, 1, 1};
    f32 accumulatedScale[3] = {1, 1, 1};
    f32 previousPosition[3] = {0, 0, 0};
    f32 movement[3] = {0, 0, 0};
    f32 velocity[3] = {0, 0, 0};
    RayPlacement rayPlacement;
    Constraint constraint;
    u32 flags = 0;
    u32 channels = 0;
    RandomControllerImpl<9u> random;

private:
    const RandomRange& range(u32 slot) const;
    i32 rule(u32 offset) const;
    void evaluateChannels();
    void bindRecordParts();
};

// Degrees to radians; an exact 0 stays 0.
f32 degreesToRadians(f32 degrees);
// Row-vector rotation, x first, then y, then z, into the upper 3x3 of m.
void eulerToMatrix(const f32 angles[3], f32 m[16]);
void matrixToEuler(const f32 m[16], f32 out[3]);
void quaternionToEuler(const f32 q[4], f32 out[3]);

} // namespace ks::efx
