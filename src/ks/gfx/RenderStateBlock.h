#pragma once
// The shader-visible render state: every value the shaders' built-in symbols read. The values
// part is laid out in 16-byte rows so that the device uploads it as one uniform block (the GLSL
// declaration below matches it); the pointers the symbols follow stay on the CPU.
#include <cstddef>

#include "common/Types.h"

namespace ks::gfx {

class TextureCoreBase;
struct VertexLayout;

constexpr u32 kMatrixCount = 22;
constexpr u32 kTexCoordUnits = 16;
constexpr u32 kMaterialTextureCount = 16;
constexpr u32 kMorphTextureCount = 6;
constexpr u32 kTextureSlotCount = 92;
constexpr u32 kLightRecords = 4;
constexpr u32 kPointLightWords = 20;
constexpr u32 kMaxBoneMatrices = 256;

// Named matrix indices.
enum MatrixIndex : u32 {
    MatrixWorld = 0,
    MatrixProjection = 1,
    MatrixProjectionInverse = 2,
    MatrixView = 3,
    MatrixViewProjection = 4,
    MatrixViewInverse = 5,
    MatrixPreviousWorld = 16, // the source of "mPrevWVP"
};

// Named texture slots.
enum TextureSlot : u32 {
    SlotShadowMap = 55,
    SlotSsaoMap = 56,
    SlotRefractMap = 57,
    SlotRefractMapPrev = 58,
    SlotGrab = 59,
    SlotGBufferNormalMap = 68,
    SlotGBufferDepthMap = 69,
    SlotGBufferDepthMapDs = 70,
    SlotGBufferVelocityMap = 71,
    SlotLightPrepassBuf = 72,
    SlotMipmapTest = 74,
    SlotDecalMap = 75,
    SlotEnvironmentCubeMap = 76,
    SlotGBufferLitParameterMap = 80,
    SlotGBufferBaseColorMap = 81,
    SlotGBufferEmissiveMap = 83,
    SlotColLut = 85,
    SlotFob = 90,
    SlotGBufferCustom = 91,
};

struct RenderStateValues {
    f32 matrices[kMatrixCount][16];
    f32 vCameraPos[4];
    f32 vModifierColor[4];
    f32 vDiffuseColor[4];
    f32 vEmissionColor[4];
    f32 vAmbientColor[4];
    f32 vTimeCount[4];
    u32 renderTargetCount;
    u8 renderTargetMasks[8];
    u8 textureCountFlags[3];
    u8 lighting;
    f32 vTexCoordOfs[kTexCoordUnits][2];
    f32 vTexCoordScl[kTexCoordUnits][2];
    u32 sLightCount;
    u32 pointLightCount;
    u32 boneMatrixCount;
    u8 nRefPallet;
    u8 alphaTestEnable;
    u8 blendingOn;
    u8 blendMode;
    f32 vDirLights[kLightRecords][8];
    u32 dirLightSerials[kLightRecords];
    f32 vPointLights[kLightRecords][kPointLightWords];
    u32 pointLightSerials[kLightRecords];
    u32 vAtest[2];
    u8 alternativeBlendTable;
    u8 secondLightingFlag;
    u8 resetByte; // cleared by resetState
    u8 reserved0;
    u32 reserved1;
    f32 blendColor[4];
    f32 vFogParam[16];
    f32 vViewOfs[4];
    f32 vDitherParam[4];
    f32 vLitParam[4];
    f32 vShadowParam[4];
    f32 vJitter[4];
    f32 vResolutionInfo[4];
    f32 vResolutionInfo2[4];
    f32 vDisplayGamma[4]; // two used
    f32 vMorphWeights[4];
    f32 vViewportAdjustRatio[4];
    f32 vViewportAdjustRatioPrev[4];
    f32 vClipAdjustRatio[4];
    f32 vColorCorrectParam[8]; // six used: the correction and its two factors
};
static_assert(offsetof(RenderStateValues, vCameraPos) % 16 == 0);
static_assert(offsetof(RenderStateValues, renderTargetCount) % 16 == 0);
static_assert(offsetof(RenderStateValues, sLightCount) % 16 == 0);
static_assert(offsetof(RenderStateValues, pointLightCount) == offsetof(RenderStateValues, sLightCount) + 4);
static_assert(offsetof(RenderStateValues, vDirLights) % 16 == 0);
static_assert(offsetof(RenderStateValues, vPointLights) % 16 == 0);
static_assert(offsetof(RenderStateValues, vAtest) % 16 == 0);
static_assert(offsetof(RenderStateValues, blendColor) % 16 == 0);
static_assert(offsetof(RenderStateValues, vFogParam) % 16 == 0);
static_assert(sizeof(RenderStateValues) % 16 == 0);

struct RenderStateBlock {
    RenderStateValues v;
    // One per matrix, counted up by every write; the shaders never read them.
    u32 matrixCounters[kMatrixCount];
    const TextureCoreBase* materialTextures[kMaterialTextureCount];
    const TextureCoreBase* morphTextures[kMorphTextureCount];
    const TextureCoreBase* textureSlots[kTextureSlotCount];
    const f32* mPallet;
    const f32* mPrevPallet;
    const VertexLayout* vertexLayout;

    // Every field to its default; `defaultLayout` becomes the vertex layout.
    void reset(const VertexLayout* defaultLayout);
};

// Uniform binding of the block, and the GLSL that declares it (std140, the C++ layout above).
constexpr u32 kRenderStateBlockBinding = 12;
extern const char* const kRenderStateBlockGlsl;

} // namespace ks::gfx
