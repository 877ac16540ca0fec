#pragma once
// The engine's fixed-function enumerants and the platform values the device sets for them.
#include "common/Types.h"
#include "nvn/Types.h"

namespace ks::gfx {

struct BlendPreset {
    nvn::BlendEquation colorEquation;
    nvn::BlendFunc colorSrc;
    nvn::BlendFunc colorDst;
    nvn::BlendEquation alphaEquation;
    nvn::BlendFunc alphaSrc;
    nvn::BlendFunc alphaDst;
};

struct CullPreset {
    nvn::FrontFace frontFace;
    nvn::Face cullFace;
};

constexpr u32 kCompareFuncCount = 8;
constexpr u32 kStencilOpCount = 6;
constexpr u32 kCullModeCount = 3;
constexpr u32 kPolygonModeCount = 2;
constexpr u32 kBlendTableACount = 21;
constexpr u32 kBlendTableBCount = 12;
// The mode that switches blending off.
constexpr u8 kBlendModeOpaque = 1;

// Engine compare functions 0-7: never, always, equal, not equal, less, less or equal, greater,
// greater or equal. Out-of-range values answer the last entry of each table.
nvn::CompareFunc presetCompareFunc(u32 engine);
// Engine stencil operations 0-5: keep, zero, replace, invert, increment, decrement.
nvn::StencilOp presetStencilOp(u32 engine);
CullPreset presetCullMode(u32 engine);
nvn::PolygonMode presetPolygonMode(u32 engine);
// The first sampler word (minification filter in the low byte, magnification in the next) of
// the game's texture filter modes: 0 nearest, 1 linear (the engine's default word 0x105), 2
// nearest for index textures, whose texels are palette indices. Other modes answer entry 1.
constexpr u32 kSamplerFilterWordCount = 3;
u32 presetSamplerFilterWord(u32 mode);
// Table A (21 modes), or table B (12 modes) while the alternative table is selected.
const BlendPreset& presetBlend(u32 mode, bool alternativeTable);

} // namespace ks::gfx
