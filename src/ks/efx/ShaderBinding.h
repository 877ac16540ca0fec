#pragma once
// What an emitter's drawing binds in its programs: the uniform blocks, storage buffers and
// textures found by name in the draw programs' stages, and the last state blocks sent, so that
// unchanged blocks are not sent again. A name no stage defines keeps index -1 and is skipped.
#include "common/Types.h"
#include "ks/efx/Support.h"

namespace ks::gfx {
class Shader;
struct UniformBlock;
class TextureCoreBase;
} // namespace ks::gfx

namespace ks::efx {

class Emitter;

struct SymbolLocation {
    i32 index = -1;
    u8 stage = 0;
    bool valid() const { return index >= 0; }
};

// The programs of one draw by stage: 0 vertex, 1 geometry, 2 fragment (a stage may be absent).
struct StagePrograms {
    ks::gfx::Shader* stage[3] = {nullptr, nullptr, nullptr};
};

// A block of a stage by name: the index of the stage's uniform block slot, or of its texture or
// storage symbol; with no such name in stage s, stage 1 falls back to 0 and 0 to 1; 2 has none.
void findSymbol(SymbolLocation& out, const StagePrograms& programs, const char* name, u8 stage);
// Copies `size` bytes (at most the block's size) into the block the location names.
void setUniformBlock(const SymbolLocation& at, const StagePrograms& programs, const void* data, u32 size);
void setStorageBuffer(const SymbolLocation& at, const StagePrograms& programs, u64 address, u64 size);
// The texture and its sampler state for the texture symbol the location names; -1 does nothing.
void setTexture(const SymbolLocation& at, const StagePrograms& programs, const ks::gfx::TextureCoreBase* texture,
                const SamplerState* sampler);

struct DrawStateBlocks {
    u64 words[3][6] = {};
};

class ShaderBindingContext {
public:
    // The symbols of the table whose conditions hold for the emitter's record.
    void bindSymbols(const Emitter& emitter, const StagePrograms& programs);
    // Sends the blocks that differ from the cached ones; true when anything was sent.
    bool updateDrawState(const DrawStateBlocks& state, const StagePrograms& programs);
    void resetDrawState(const StagePrograms& programs);
    // The record's texture set: each listed slot's texture (the emitter's texture for slot 0, else
    // the slot's built-in default) with its sampler state, bound under the slot's sampler name.
    u32 bindSlotTextures(const Emitter& emitter, const StagePrograms& programs, i32 emitterTexture);

    SymbolLocation vExt, vShd, vFade, vDecalParam, vTexOfsScl, vTexRot, vMph;
    SymbolLocation gsSetupExt, gsFobExt, gsVolLit, gsVolSdw, gsTrail;
    SymbolLocation ext, ext2, fragmentDecalParam, mTexProj, fragmentTexOfsScl, fragmentTexRot, fragmentFade, vLit,
        fsVolLit, vFresnel, vCut, vEnv;
    // GPU particles: the draw program's symbols, then the update program's.
    SymbolLocation sbParticles, gsExt2Draw, gsSpace, gsAnimExtDraw, gsTexAnm, gsExtDraw;
    SymbolLocation gsExt, gsExt2, gsMngExt, gsMngExt2, gsGrv, gsWnd, gsSpn, gsHmg, gsQwk, gsRnd, gsCir, gsAnimExt;
    // Our own block of the update's curves: (1 with the curve block bound, curves in it, curves
    // of its first group, the frame counter).
    SymbolLocation gsAnim;
    // Emission points of the sphere_div shape: the built-in sphere set's buffer, its index buffer
    // (none) and its mesh info.
    SymbolLocation gsPcl, gsPclIdx, gsPclInf;
    // The vector field of the record's reference: its block and its picture.
    SymbolLocation gsVf, tVf;

    // "gsTexAnm" of the GPU draw: (1, 16, UV sets with cells, 0), then for each UV set whose slot
    // has more than one cell its scroll and scale, (pattern mode, cells a second, sequence
    // length, 1) and (1 / divisions U, 1 / divisions V, cells, 1 / cells); zeros elsewhere.
    void fillTextureAnimation(const Emitter& emitter, const StagePrograms& programs);
    // The update program's symbols of the table for a GPU-particle emitter.
    void bindUpdateSymbols(const Emitter& emitter, const StagePrograms& programs);
    // "gsExt", "gsMngExt" and the field blocks of the update program from the record; the field
    // blocks carry the pass's step (frames) and frame counter.
    void fillUpdateBlocks(const Emitter& emitter, const StagePrograms& programs, f32 step, u32 frame);
    void fillSphereSetBlocks(const u8* record, const StagePrograms& programs);
    void fillVectorField(const Emitter& emitter, const StagePrograms& programs);
    DrawStateBlocks cached;
    u32 changeCounter = 0;
    u32 fieldsListed = 0; // bit per field id of the blocks sent switched on
};

// "gsExt" of the GPU programs, the emitter's base values: (moving, shape, radius, shape
// parameter), shape size and size variation, (direction, spread), (life base, amplitude, speed
// base, amplitude), (size base, amplitude, count a frame, 0), (colour, alpha), (axis, angle start,
// angle end, divisions), (angle offset, jitter, line origin, 0).
void gpuBaseValues(const Emitter& emitter, f32 (&out)[32]);

// "vFresnel" (std140, 32 bytes): vec4 colour at 0, then the exponent at 16, the rim scale at 20
// (at least 0.00001) and 0 at 24 (28 is padding). The colour is the fresnel slot's colour when
// its slot flags carry 0x400, times the emitter's colour (alpha 1) when they also carry 0x800;
// otherwise white. The two values are the slot's first two shader parameters.
struct FresnelBlock {
    f32 color[4];
    f32 exponent;
    f32 scale;
    f32 zero;
    f32 pad;
};
static_assert(sizeof(FresnelBlock) == 32, "the Fresnel block is two std140 rows");
FresnelBlock fresnelBlock(const Emitter& emitter);

// The built-in texture sets: each a count and the slots it binds.
struct TextureSetRow {
    u32 count;
    u8 slots[16];
};
const TextureSetRow& textureSetRow(u32 set);

} // namespace ks::efx
