#pragma once
// A model particle's model (renderer type 5): made from the "mdl" entry the emitter record names,
// its meshes shared with that entry's model, placed by the particle each update and shown only
// while the particle's draw gate holds.
#include "common/Types.h"
#include "ks/efx/ModelUnit.h"

namespace ks::gfx {
class Model;
namespace mdl {
class Material;
}
} // namespace ks::gfx

namespace ks::efx {

class Particle;
class Root;
struct SamplerState;
class TextureUnit;
class TextureUnitSet;

// The emitter record's particle model reference.
namespace ParticleModelRecord {
constexpr u32 Orientation = 8408;
constexpr u32 List = 8416, Entry = 8420, Flags = 8424, BaseRate = 8428;
// The animation slots: their count, a mask of the slots present, the slot to start (-1 none) and
// eight {list, entry, flags} references.
constexpr u32 AnimationCount = 10704, AnimationMask = 10708, StartAnimation = 10712, Animations = 10716,
              AnimationStride = 12;
// Bit 0 of the flags: the reference is valid.
constexpr u8 Valid = 1;
ModelReference read(const u8* emitterRecord);
} // namespace ParticleModelRecord

// Turns `m` so that its third row is the unit direction `d`, its first row at right angles to the
// camera's direction `c` and to d; the translation stays.
void alignToDirection(const f32 c[3], f32 m[16], const f32 d[3]);
// Colour channels as bytes: clamped to 0-1, then floor(c x 255).
void packColor(const f32 rgba[4], u8 out[4]);

// The lighting models by the record's lighting mode: the texture layers each binds, in order.
struct LightingModel {
    const char* name;
    u32 layerMask;
    u32 layerCount;
    u8 layers[13];
    u8 flag;
};
extern const LightingModel lightingModelTable[6];

// Gives the material's shader holder (made on first use) the group for stage 0 (vertex) or 2
// (fragment); nothing when it has that group already. A group first asked for builds its programs,
// so this runs where the graphics context is.
void setMaterialShaderGroup(ks::gfx::mdl::Material& material, u32 stage, const char* group);
// Stores an effect blend mode (0-4) with its mode-3 and mode-2-or-4 flags and marks the state
// dirty (0x80); nothing when the mode is the material's already.
void setMaterialBlendMode(ks::gfx::mdl::Material& material, u8 mode);
// The record's material blend mode: the low byte at 1636, 3 when the flag word's bit 5 is set and
// the mode is not 4.
u8 recordMaterialBlendMode(const u8* emitterRecord);
// Sets or clears bit `bit` of the model's option word, its render flags (0 lighting, 1 the second
// lighting flag, 2 depth test, 3 depth write).
void setModelFlag(ks::gfx::Model& model, u32 bit, bool on);
// Binds `textureId` under `samplerName` in the material's program of `stage` (0 vertex, 2
// fragment): bit `maskBit` of the texture-bound mask follows the id (-1 clears it), and a sampler
// the program has takes the texture. Without a name or a shader holder, nothing. Answers the
// sampler's slot, -1 when the program has none.
i32 bindMaterialTexture(ks::gfx::mdl::Material& material, u32 stage, const char* samplerName, i32 textureId,
                        u32 maskBit, const SamplerState* samplerState = nullptr);
// bindMaterialTexture for every material of the model, in order; answers the materials whose
// program has the sampler.
u32 bindTextureToMaterials(ks::gfx::Model& model, u32 stage, const char* samplerName, i32 textureId, u32 maskBit);
// The texture layers of the record's lighting model (record 1936), in the model's order, into
// the fragment stage of every material: each layer whose slot has a unit in `units` binds the
// emitter's texture (slot 0) or the slot's built-in default under the slot's sampler name, with
// the layer's mask bit. Answers the layers bound; `samplers` counts the programs that have them.
u32 bindLightingLayers(ks::gfx::Model& model, const u8* emitterRecord, const TextureUnitSet& units, i32 emitterTexture,
                       u32* samplers = nullptr);
// The texture a record's texture reference at `offset` names among the root's resources: its
// registered texture, -1 when the entry has none, built-in texture 1 when no entry is found.
i32 textureOfReference(const u8* emitterRecord, u32 offset, const Root& root);
// The vertex-animation textures: with mode 1 (record 10164) "tVatP", "tVatN" and "tVatR" from
// their references, otherwise "tMph" from its own, each bound in the vertex stage of every
// material of the model with mask bit 0. Answers how many textures were bound (a reference
// whose texture is -1 binds none); `samplers` counts the materials' programs that have the sampler.
u32 bindAnimationTextures(ks::gfx::Model& model, const u8* emitterRecord, const Root& root, u32* samplers = nullptr);
// The draw items of a material are the model's draw units that draw with it. Every one of them
// takes the record's sort priority (1656, only when not 0), the draw-order group of the record's
// draw-order index (8332: table 0, 0, 1, 2, 2; other indices 0), or the texture given. Each
// answers the draw units changed.
u32 setDrawItemPriority(ks::gfx::Model& model, const ks::gfx::mdl::Material& material, f32 priority);
u32 setDrawItemGroup(ks::gfx::Model& model, const ks::gfx::mdl::Material& material, const u8* emitterRecord);
u32 setDrawItemTexture(ks::gfx::Model& model, const ks::gfx::mdl::Material& material, i32 textureId);

// Stores `value` as texture slot `index` (0 or 1) of every material of the model; a material's
// bound count is then the number of its two slots that hold a texture. Answers the materials
// changed (none for another index).
u32 setMaterialTextureSlot(ks::gfx::Model& model, u32 index, i32 value);

// A model drawn by something outside the effect runtime in place of the particle's own: it is
// moved, coloured and advanced with the particle.
class ModelTarget {
public:
    virtual ~ModelTarget() = default;
    virtual void advance(f32 step, f32 speed) = 0;
    virtual void setMatrix(const f32 m[16]) = 0;
    virtual void setColor(const f32 rgba[4], i32 extra) = 0;
};
// What the effect system's registered target provider (Sys::targetProvider) makes targets with;
// a provider answers null for a particle it has no target for.
class ModelTargetProvider {
public:
    virtual ~ModelTargetProvider() = default;
    virtual ModelTarget* createTarget(const Particle& particle, const u8* emitterRecord) = 0;
    virtual void releaseTarget(ModelTarget* target) = 0;
};
ModelTargetProvider* modelTargetProvider();

// The particle's vertex-animation layer (record flag word bit 6): values 1-4 from the record,
// value 5 starting at 0, and for modes 0 and 1 a texture unit that animates the layer's UVs; the
// model renderer's "vMph" block carries them.
struct VertexAnimationLayer {
    // The layer record's slot record: after the morph texture reference (list, entry, flags and
    // four sampler values) at the layer's start.
    static constexpr u32 SlotRecordOffset = 8944;
    u8 present = 0;
    f32 values[5] = {0, 0, 0, 0, 0};
    TextureUnit* unit = nullptr;

    // From the record: present with bit 6 of its flag word, values 1-4 read, value 5 zero, a
    // unit from the pool for modes 0 and 1 (none when the pool is empty).
    void setUp(const u8* emitterRecord, u32& seed);
    // Values 1-4 again from the record, and the unit's re-read; a layer without a record is set
    // up afresh.
    void reread(const u8* emitterRecord, u32& seed);
    void release();
};

// The UV transform a texture unit gives a layer: offset U, V, scale U, V, rotation (radians),
// pivot U, V; {0, 0, 1, 1, 0, 0.5, 0.5} without a unit or for the parts its flags leave off.
void textureTransformOf(const TextureUnit* unit, f32 out[7]);

class ParticleModelUnit {
public:
    ParticleModelUnit();
    ~ParticleModelUnit() { release(); }
    ParticleModelUnit(const ParticleModelUnit&) = delete;
    ParticleModelUnit& operator=(const ParticleModelUnit&) = delete;

    // The record's model; false, holding nothing, when the reference is not valid or names no
    // registered model.
    bool setup(const u8* record, const Root& root, u32 headerDrawFlags = 0, i32 emitterTexture = -1);
    // The model's matrix: in orientation mode 0 the particle's own (rotation, scale, orientation
    // and position); in mode 7 turned to face its direction of travel, in the others to face the
    // camera, then the particle's rotation and its scale.
    static void computeMatrix(const Particle& p, f32 out[16]);
    // Places the model at the particle and advances its animations by the step (in frames) at
    // the unit's speed.
    void advance(const Particle& p, f32 stepFrames);
    // The particle's draw gate as the model's visibility.
    void setVisible(bool visible);
    // The external target, when the registered provider gave the particle one: the particle's
    // matrix, its colour bytes times its colour scales with the extra word, and the emitter's
    // step at the unit's speed. Nothing without a provider or a target.
    void updateTarget(const Particle& p, f32 emitterStep);
    // Drops the model (a last reference hands it to the graphics system's delayed disposal).
    void release();

    ModelUnit unit;
    ModelTarget* target = nullptr;
    VertexAnimationLayer layer;
    f32 world[16];
};

} // namespace ks::efx
