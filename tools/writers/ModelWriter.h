#pragma once
// Writes model resources (the layout of ks/gfx/model/ModelFormat.h): plain "BML" model blocks and
// "BMAR" model archives holding the block, its texture pack, an override block and an animation.
//
// The text description, one item a line ('#' starts a comment; names hold no blanks):
//   model NAME                                      the resource's name
//   bounds CX CY CZ R                               model bounds: centre offset and radius
//   flags N                                         the header's flag word (bit 0 ...)
//   texture NAME FILE [min F] [mag F] [wrap S T]    a texture of the pack from a PNG source
//   material NAME [texture TEX] [colour R G B A] [scale U V] [wrap S T]
//   node NAME PARENT|- [visible 0|1] [kind K] [at X Y Z] [scale X Y Z] [turn QX QY QZ QW]
//   heights W D BASE STEP ROW ...                   a cell height table: ROW is one digit a cell
//                                                   ('-' a row at BASE), rows from z = 0
//   mesh NAME box SX SY SZ [at X Y Z]               generated meshes in the StandardVertex form
//   mesh NAME cylinder R H SEGMENTS [at X Y Z]
//   mesh NAME terrain tops|walls                    the height table's cell tops or side walls
//   mesh NAME cloth W H NODE NODE NODE [at X Y Z]   a strip skinned to three nodes, bottom up
//   draw NODE MESH MATERIAL                         a draw unit
//   morph MESH DX DY DZ                             a morph target of MESH moving every vertex
//   animation FRAMES                                an animation resource of that length, with
//   key KIND TARGET CODE INTERP FRAME:V,V,.. ...    a channel's keys: KIND skeleton, material,
//                                                   visibility or mesh (TARGET:MORPH); CODE the
//                                                   target code; INTERP 0 linear, 1 cubic, 2 step
// and the override block's records:
//   override flags MASK VALUE                       the model-flag section
//   override node NAME [priority P] [user U] [fade FAR NEAR] [cull 0|1] [offset UNITS]
//                      [stencil TEST FUNC REF FAIL ZFAIL PASS]
//   override material NAME [priority P] [kind K] [shadow 0|1] [colour R G B A] [alpha FUNC REF]
//                          [test 0|1] [sampler UNIT TEXTURE [SAMPLER OPTIONS]] [shaderkind K]
//                          [pbr METALLIC ROUGHNESS] [bits MASK VALUE] [castid]
//                                                   `bits` sets mask and value bits as given,
//                                                   `castid` asks for a shadow-cast id
//   override shader MATERIAL vertex|fragment PROGRAM [second NAME]
//                                                   a shader record of that material's line
//   override parameter MATERIAL UNIFORM float|int V ...
//                                                   a value of its last shader record
//   override shadersampler MATERIAL KIND TEXTURE|- [unit U] [SAMPLER OPTIONS]
//                                                   a sampler record of its last shader record
// SAMPLER OPTIONS: [name SAMPLER] [filters MIN MAG] [wrap S T] [lod BIAS]
//   override list ID NODE ...                       a node-id list
// Errors are "FILE:LINE: reason".
#include <functional>
#include <string>
#include <vector>

#include "writers/ArcBytes.h"

namespace kivo::tools {

struct ModelTextureSpec {
    std::string name;
    std::string file; // the PNG source, loaded by the caller
    u16 width = 0;
    u16 height = 0;
    Bytes rgba;
    u8 minFilter = 5;
    u8 magFilter = 1;
    u8 wrapS = 1;
    u8 wrapT = 1;
    f32 lodBias = 0.0f;
};

struct ModelMaterialSpec {
    std::string name;
    i32 textures[2] = {-1, -1}; // indices into the textures
    u8 colour[4] = {255, 255, 255, 255};
    u32 packedColour = 0xFFFFFFFFu;
    u32 secondColour = 0xFFFFFFFFu;
    u32 params[2] = {0, 0};
    f32 uvScale[2] = {1.0f, 1.0f};
    u8 wrapS = 1;
    u8 wrapT = 1;
};

struct ModelNodeSpec {
    std::string name;
    i32 parent = -1;
    u8 visible = 1;
    u8 drawingKind = 0;
    f32 scale[3] = {1, 1, 1};
    f32 rotation[4] = {0, 0, 0, 1};
    f32 translation[3] = {0, 0, 0};
};

struct ModelSubmeshSpec {
    u32 primitive = 3;
    u32 vertexOffset = 0;
    u32 indexCount = 0;
    u32 indexOffset = 0;
    u16 value = 0;
};

struct ModelBoneSpec {
    u16 node = 0;
    f32 inverseBind[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

struct ModelMeshSpec {
    std::string name;
    u64 format = 0x125; // position, normal, colour, one coordinate pair
    u16 stride = 36;
    u32 vertexCount = 0;
    Bytes vertices;
    std::vector<u16> indices;
    std::vector<ModelSubmeshSpec> submeshes;
    std::vector<ModelBoneSpec> bones;
    std::vector<std::vector<f32>> morphTargets; // three floats per vertex each
};

struct ModelDrawSpec {
    u32 node = 0;
    u32 mesh = 0;
    u32 material = 0;
};

struct ModelAnimKeySpec {
    f32 time = 0.0f;
    u8 interpolation = 0;
    std::vector<f32> value;    // the channel's component count
    std::vector<f32> in, out;  // control points; empty: the value
};

struct ModelAnimChannelSpec {
    u8 code = 0;
    u8 format = 0;
    std::vector<ModelAnimKeySpec> keys;
};

struct ModelAnimEntrySpec {
    std::string target;
    u8 morph = 0;
    std::vector<ModelAnimChannelSpec> channels;
};

struct ModelAnimSpec {
    f32 length = 0.0f;
    std::vector<ModelAnimEntrySpec> kinds[4]; // skeleton, material, visibility, mesh
    bool empty() const { return length == 0.0f && kinds[0].empty() && kinds[1].empty() && kinds[2].empty() && kinds[3].empty(); }
};

// An animation resource: "BMA", "104", the header chunk with the length, a body chunk per kind
// that has entries ("ANSK", "ANMT", "ANVS", "ANMS"), the entries, channels, keys and values in an
// "ANDT" chunk, and "POF0" listing every offset word.
Bytes modelAnimationBlock(const ModelAnimSpec& spec);
Bytes modelAnimationBlock(f32 frames);

struct ModelOverrideSamplerSpec {
    u16 unit = 0;
    std::string texture;
    std::string sampler;
    u32 flags = 0; // bit 0 wrap given, bit 1 filters given, bit 2 LOD bias given
    u16 filters = 0;
    u16 wrap = 0;
    f32 lodBias = 0.0f;
    u8 kind = 0;
};

struct ModelOverrideParameterSpec {
    std::string uniform;
    Bytes value; // up to 16 bytes inline, more at an offset
};

struct ModelOverrideShaderSpec {
    std::string program;
    std::string secondName;
    u8 stage = 0;
    std::vector<ModelOverrideParameterSpec> parameters;
    std::vector<ModelOverrideSamplerSpec> samplers;
};

struct ModelOverrideNodeSpec {
    std::string name;
    u32 maskA = 0, maskB = 0, value = 0;
    f32 farFade = 0, nearFade = 0, polygonOffset = 0;
    u8 priority = 128, user = 0;
    u8 stencil[5] = {1, 0, 0, 0, 0}; // function, reference, fail, depth fail, pass
};

struct ModelOverrideMaterialSpec {
    std::string name;
    u8 flagsA = 0, flagsB = 0;
    u32 mask = 0, value = 0;
    u8 priority = 128, shadowCaster = 1, alphaReference = 127, alphaFunction = 6;
    u8 drawingKind = 0, shaderKind = 0;
    f32 pbr[2] = {0, 0};
    f32 colour[4] = {1, 1, 1, 1};
    std::vector<ModelOverrideSamplerSpec> samplers;
    std::vector<ModelOverrideShaderSpec> shaders;
};

struct ModelOverrideListSpec {
    u16 id = 0;
    std::vector<u16> nodes;
};

struct ModelOverrideSpec {
    bool hasFlags = false;
    u32 flagMask = 0, flagValue = 0;
    std::vector<ModelOverrideNodeSpec> nodes;
    std::vector<ModelOverrideMaterialSpec> materials;
    std::vector<ModelOverrideListSpec> lists;
    bool empty() const { return !hasFlags && nodes.empty() && materials.empty() && lists.empty(); }
};

// The "BMD" block: "mad\0", the counts and section offsets, the sections and the names.
Bytes modelOverrideBlock(const ModelOverrideSpec& spec);

struct ModelSpec {
    std::string name;
    u16 flags = 0;
    f32 bounds[4] = {0, 0, 0, 0};
    u16 matrixCount = 0; // 0: as many as the bones of all meshes
    std::vector<ModelTextureSpec> textures;
    std::vector<ModelMaterialSpec> materials;
    std::vector<ModelNodeSpec> nodes;
    std::vector<ModelMeshSpec> meshes;
    std::vector<ModelDrawSpec> draws;
    std::vector<u16> palette; // "MTXP": node per palette matrix
    ModelOverrideSpec override; // written as the "BMD" entry unless it is empty
    Bytes overrides;            // a "BMD" entry as it stands (tests), used when given
    ModelAnimSpec anim;       // written as the "BMA" entry unless it is empty
    Bytes animation;          // a "BMA" entry as it stands (tests), used when given
};

// The "BML" block: header words, then "MDL", the nodes, materials, meshes, texture references,
// the palette, "INFO" and the draw units, then the terminator.
Bytes modelBlock(const ModelSpec& spec);
// One chunk as the block frames it, for tests that build damaged blocks.
void appendModelChunk(Bytes& out, u32 tag, const Bytes& data, u16 alignment = 16, bool swapped = false);
// The "BMAR" archive: the block as "BML", the textures as a "BMT" pack of BTX "tex" entries,
// the override and animation blocks when given.
Bytes modelArchive(const ModelSpec& spec);


// Loads a texture's PNG source into its size and pixels; false with the reason.
using ModelTextureLoader = std::function<bool(ModelTextureSpec& texture, std::string& error)>;
// Reads the text description; false with "FILE:LINE: reason" in `error`.
bool parseModelText(const std::string& text, const std::string& file, const ModelTextureLoader& loader,
                    ModelSpec& out, std::string& error);

// Generated meshes (StandardVertex: position, normal, white colour, coordinates).
ModelMeshSpec boxMesh(const std::string& name, const f32 size[3], const f32 at[3]);
ModelMeshSpec cylinderMesh(const std::string& name, f32 radius, f32 height, u32 segments, const f32 at[3]);
// Cell tops (tops) or the side walls down to each lower neighbour and to 0 at the edge; heights
// are in steps of `step`, one per cell, rows from z = 0.
ModelMeshSpec terrainMesh(const std::string& name, u32 width, u32 depth, const std::vector<u8>& heights, f32 step,
                          bool tops);
// A strip of width x height standing in the XY plane, weighted to three bones from the bottom.
ModelMeshSpec clothMesh(const std::string& name, f32 width, f32 height, const u16 nodes[3], const f32 at[3]);

} // namespace kivo::tools
