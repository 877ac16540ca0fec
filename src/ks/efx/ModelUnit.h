#pragma once
// The model of an effect node with up to eight animations: made from an effect resource entry
// through the model database, it plays one animation at a time and cross-fades between them over
// a number of frames, each animation's blend weight driven by a fader.
#include "common/Types.h"
#include "ks/efx/AssetUnit.h"
#include "ks/efx/ResourceManager.h"

namespace ks::gfx {
class Model;
class ModelAnim;
} // namespace ks::gfx

namespace ks::efx {

class Root;
class Transform;

// A node record's model reference: the model's resource entry, its base rate and the animation
// slots with the one to start.
struct ModelReference {
    static constexpr u32 SlotCount = 8;
    i32 list = -1;
    i32 entry = -1;
    u32 flags = 0; // bit 0 valid, bit 5 handed to every animation's first option
    f32 baseRate = 1.0f;
    i32 animationCount = 0;
    u32 animationMask = 0;
    i32 startAnimation = -1;
    ResourceReference animations[SlotCount] = {};
    bool valid() const { return entry >= 0 && (flags & 1u) != 0; }
};

// A model reference laid out in one run: list, entry, flags, base rate, animation count, mask,
// start slot, then the eight {list, entry, flags} animation references.
ModelReference readModelReference(const u8* at);
constexpr u32 ModelReferenceSize = 28 + 12 * ModelReference::SlotCount;

// Moves an animation's blend weight from `start` to `target` over `duration` frames.
struct ModelFader {
    ks::gfx::ModelAnim* animation = nullptr; // one reference
    f32 start = 0.0f;
    f32 current = 0.0f;
    f32 target = 0.0f;
    f32 elapsed = 0.0f;
    f32 duration = 0.0f;
    i32 easing = 0;
    u8 changed = 0;
    u8 pending = 0;

    void fadeTo(f32 to, f32 frames);
    void setAt(f32 value); // at `value` at once, its weight written
    void step(f32 frames);
};

class ModelUnit : public AssetUnit {
public:
    struct Slot {
        ModelFader fader;
        f32 rate = 1.0f;
    };

    ModelUnit() = default;
    ~ModelUnit() override { release(); }
    ModelUnit(const ModelUnit&) = delete;
    ModelUnit& operator=(const ModelUnit&) = delete;

    // The reference's model with its base animation and slot animations; false, holding nothing,
    // when the entry is missing or empty or no model is made. `createFlags` are the graphics
    // system's model creation flags.
    bool setup(const ModelReference& reference, const Root& owner, u32 createFlags);
    // Plays slot `slot` (-1: the base animation), cross-fading over `blendFrames` frames; a slot
    // without an animation falls back to the base. A speed of 0 keeps the animation's own rate.
    bool play(i32 slot, f32 blendFrames, f32 speed);
    // Advances the faders by `step` frames and the animations by step x speed, and applies them.
    void update(f32 step);
    // A transform constraint's step: the model animated by the emitter's step and placed at the
    // transform; the constraint node's world matrix becomes the transform's local matrix.
    // 0 without a model.
    u32 constrain(Transform& transform, f32 step, i32 node, u32 constraintFlags);
    void setSpeedFromReference();
    void release();

    // The blend weight a fader last wrote (the base for -1).
    f32 weightOf(i32 slot) const;
    ks::gfx::ModelAnim* animationOf(i32 slot) const;

    ModelReference reference;
    bool hasReference = false;
    const void* entry = nullptr;
    ks::gfx::Model* model = nullptr; // one reference
    ModelFader base;
    Slot* slots = nullptr; // SlotCount of them once an animation is wanted
    u32 slotCount = 0;
    f32 speed = 1.0f;
    i32 current = -1;

private:
    ks::memory::MemoryPool* pool = nullptr;
};

} // namespace ks::efx
