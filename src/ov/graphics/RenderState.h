#pragma once
// The graphics manager's current render state: what the draw commands last set. The primitive
// draw reads it; every setter that changes a value the draw depends on clears `stateApplied`
// so the next draw starts a new batch instead of joining the previous one.
#include "common/Types.h"

namespace Ov::Graphics {

class Texture;

constexpr int TextureSlotCount = 256;
constexpr int PaletteEntryCount = 256;
constexpr int UserParamCount = 4;
constexpr u32 UnitEffectColorsSize = 96;
constexpr u32 BgParamsSize = 96;
constexpr u32 EffectParameterSize = 160;
constexpr int BgMaterialParamCount = 44;
constexpr int Bg2ParamCount = 8;
// Words a-c, UV set 0, flow words 0-2, UV set 1, words g-h and nine four-float colours.
constexpr int BgMaterialRecordSize = 52;
// The background record shader types 4-6 read, its extension block (size, the two "bg_2"
// parameters, the 32 x 32 panel states column by column) and the background material table:
// words a-c (0-2), UV sets 0 and 1 (4-7, 12-15, copies in 56-59 and 60-63), flow words (8-10),
// words g and h (16-17), nine colours (20-55) and their copy carrying the attribute alpha
// (64-99), word 100 and the two "bg_2" parameters (101-104, 105-108).
constexpr u32 BgRecordSize = 272;
constexpr u32 BgColorAdjustOffset = 256;
constexpr u32 BgExtensionSize = 4144;
constexpr u32 BgPanelStateOffset = 48;
constexpr int BgMaterialTableSize = 109;

struct StencilRecord {
    i32 function = 1;
    i32 operation1 = 0;
    i32 operation2 = 0;
    i32 operation3 = 0;
    u8 reference = 0;
    u8 mask = 0;
};

struct RenderState {
    RenderState();

    u32 stateFlags = 0;
    i32 shaderType = 0;

    i32 blendMode = 4;
    f32 blendColorA[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    f32 blendColorB[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    f32 constantColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    f32 secondaryColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};

    f32 alphaReference = 0.0f;
    i32 alphaFunction = 1;
    u8 depthTest = 0;
    u8 depthWrite = 0;
    StencilRecord stencil;
    u8 colorWriteMask = 0x0F;
    i32 textureFilter = 1;
    u32 userParams[UserParamCount] = {};

    i32 textureMapMode[2] = {0, 0};
    f32 texCoordScale[2] = {1.0f, 1.0f};
    f32 texCoordOffset[2] = {0.0f, 0.0f};
    // {min, max} and {scale, bias} of the depth mapping.
    f32 depthRange[2] = {0.0f, 1.0f};
    f32 depthScaleBias[2] = {0.0f, 0.0f};
    f32 viewport[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    // Projection and view live in the manager itself (other services read them there).
    f32 modelMatrix[16];
    f32 textureMatrix[16];
    f32 viewCopy[16];
    f32 viewInverse[16];

    f32 clearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    f32 clearDepth = 0.0f;
    i32 clearStencil = 0;

    Texture* renderTarget = nullptr;
    Texture* textureSlots[TextureSlotCount] = {};
    i32 activeTextureSlot = 0;
    i32 vertexFormat = 0;
    const void* vertexData = nullptr;
    const void* indexData = nullptr;

    f32 palette[PaletteEntryCount][4] = {};
    u8 unitEffectColors[UnitEffectColorsSize] = {};
    u8 bgRecord[BgRecordSize] = {};
    u8 bgExtension[BgExtensionSize] = {};
    f32 bgMaterialTable[BgMaterialTableSize] = {};
    // The attribute alpha the colour copy carries.
    f32 attributeAlpha = 0.0f;
    u8 effectParameter[EffectParameterSize] = {};
    f32 rippleColor[4] = {};
    f32 rippleBlendRatio[4] = {};
    i32 reservedWord = 0;
    // The extra texture of shader types 4 and 5 (0) and the pair of type 5 (1, 2); the manager
    // holds them.
    Texture* extraTextures[3] = {};
    f32 focus[2] = {};

    // Colour adjustment of the background (0-2) and the layout colour-offset pair (3-4) that
    // `ApplyLayoutColorOffset` hands to the layout system.
    f32 colorAdjust[5] = {};

    // The display rectangle of the last letterboxed present {left, top, right, bottom}, and
    // how many presents there were.
    f32 presentRect[4] = {};
    u32 presentCount = 0;

    u8 stateApplied = 0;
    u8 distortionActive = 0;
    u8 renderTargetCopied = 0;
    u8 captureRequested = 0;
};

} // namespace Ov::Graphics
