#pragma once
// The fixed-function settings of one draw, and the copy the draw context keeps of what it last
// sent to the device.
#include "common/Types.h"

namespace ks::gfx {

struct RenderState {
    u32 flags = 13;
    f32 modifierColor[4] = {1, 1, 1, 1};
    f32 emissionColor[4] = {0, 0, 0, 1};
    f32 baseColor[3] = {1, 1, 1};
    u32 textureCount = 0;
    u32 textures[16] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                        0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                        0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    u8 depthTest = 1, depthWrite = 1, depthFunc = 5;
    u8 alphaFunc = 6, alphaRef = 0, alphaToCoverage = 1, alphaTest = 0;
    u8 stencilTest = 0, stencilFunc = 1, stencilRef = 0, stencilMask = 0xFF;
    u8 stencilOpFail = 0, stencilOpDepthFail = 0, stencilOpPass = 0;
    f32 polygonOffsetUnits = 0;
    u8 polygonMode = 0, cullMode = 0;
    u8 blendMode = 1;
    f32 blendColor[4] = {0, 0, 0, 0};
    u8 colorMasks[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Orders batches of one layer whose layer keys are equal (smaller first): a group in bits
    // 40-47 and a priority in the low 32 bits.
    u64 sortKey = 0;
    // Depth values outside the depth range are clamped rather than clipped.
    u8 depthClamp = 0;
};

// The raster group as the device takes it.
struct RasterState {
    f32 polygonOffsetUnits = 0;
    u8 polygonMode = 0;
    u8 cullMode = 0;
    u8 reserved[2] = {0, 0};
};

struct RenderStateCache {
    u8 depth[3] = {};
    u8 blendMode = 0;
    f32 blendColor[4] = {};
    u8 colorMasks[8] = {};
    u8 alpha[4] = {};
    u8 stencil[7] = {};
    u8 secondLighting = 0;
    RasterState raster;
    f32 modifierColor[4] = {};
    u32 diffuseColor = 0;
    f32 emissionColor[4] = {};
    u32 textureCount = 0;
    u32 textureIds[16] = {};
};

class RenderDev;
class Screen;
class Texture;

// The default record (the one a default-constructed RenderState holds).
void getDefaultRenderState(RenderState* out);

// Sends the groups of `state` that differ from the cache to the device and records them.
// Texture ids resolve through the graphics system's texture database; `screen` is the screen
// being drawn (unused by the groups sent here).
void applyRenderState(RenderStateCache& cache, RenderDev& device, Screen* screen, const RenderState& state);

// The texture of a texture instance id of the graphics system's database, or null.
Texture* resolveTextureInstance(u32 id);

} // namespace ks::gfx
