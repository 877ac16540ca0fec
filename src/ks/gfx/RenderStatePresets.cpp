#include "ks/gfx/RenderStatePresets.h"

namespace ks::gfx {

namespace {

using nvn::BlendEquation;
using nvn::BlendFunc;

constexpr BlendEquation ADD = BlendEquation::Add;
constexpr BlendEquation RSUB = BlendEquation::ReverseSubtract;
constexpr BlendEquation MAX = BlendEquation::Max;
constexpr BlendFunc ZERO = BlendFunc::Zero;
constexpr BlendFunc ONE = BlendFunc::One;
constexpr BlendFunc INV_SRC = BlendFunc::OneMinusSrcColor;
constexpr BlendFunc SRC_A = BlendFunc::SrcAlpha;
constexpr BlendFunc INV_SRC_A = BlendFunc::OneMinusSrcAlpha;
constexpr BlendFunc INV_DST_A = BlendFunc::OneMinusDstAlpha;
constexpr BlendFunc DST = BlendFunc::DstColor;
constexpr BlendFunc INV_DST = BlendFunc::OneMinusDstColor;
constexpr BlendFunc CONST_C = BlendFunc::ConstantColor;

constexpr BlendPreset kTableA[kBlendTableACount] = {
    {ADD, SRC_A, INV_SRC_A, ADD, INV_DST_A, ONE}, // 0
    {ADD, ONE, ZERO, ADD, ONE, ZERO},             // 1: opaque
    {ADD, SRC_A, ONE, ADD, ZERO, ONE},            // 2
    {RSUB, SRC_A, ONE, ADD, ZERO, ONE},           // 3
    {ADD, DST, ZERO, ADD, INV_DST_A, ONE},        // 4
    {ADD, ONE, SRC_A, ADD, INV_DST_A, ONE},       // 5
    {RSUB, ONE, SRC_A, ADD, INV_DST_A, ONE},      // 6
    {ADD, ONE, ONE, ADD, INV_DST_A, ONE},         // 7
    {RSUB, ONE, ONE, ADD, INV_DST_A, ONE},        // 8
    {ADD, SRC_A, INV_SRC_A, ADD, INV_DST_A, ONE}, // 9
    {ADD, ONE, ONE, ADD, ONE, ONE},               // 10
    {ADD, INV_DST, ONE, ADD, INV_DST_A, ONE},     // 11
    {ADD, CONST_C, INV_SRC, ADD, ONE, ZERO},      // 12
    {ADD, ONE, CONST_C, ADD, ONE, ZERO},          // 13
    {ADD, SRC_A, CONST_C, ADD, ONE, ZERO},        // 14
    {MAX, ONE, ZERO, MAX, ONE, ONE},              // 15
    {ADD, ONE, INV_SRC_A, ADD, INV_DST_A, ONE},   // 16
    {ADD, ONE, ONE, ADD, ZERO, ONE},              // 17
    {RSUB, ONE, ONE, ADD, ZERO, ONE},             // 18
    {ADD, DST, INV_SRC_A, ADD, INV_DST_A, ONE},   // 19
    {ADD, ONE, INV_SRC, ADD, INV_DST_A, ONE},     // 20
};

// Table B differs from the first 12 rows of A only in the alpha factors of modes 0, 1 and 4.
constexpr BlendPreset kTableB[kBlendTableBCount] = {
    {ADD, SRC_A, INV_SRC_A, ADD, ZERO, INV_SRC_A}, // 0
    {ADD, ONE, ZERO, ADD, ZERO, ZERO},             // 1
    kTableA[2],
    kTableA[3],
    {ADD, DST, ZERO, ADD, ZERO, INV_SRC_A}, // 4
    kTableA[5],
    kTableA[6],
    kTableA[7],
    kTableA[8],
    kTableA[9],
    kTableA[10],
    kTableA[11],
};

constexpr nvn::CompareFunc kCompare[kCompareFuncCount] = {
    nvn::CompareFunc::Never, nvn::CompareFunc::Always,    nvn::CompareFunc::Equal,   nvn::CompareFunc::NotEqual,
    nvn::CompareFunc::Less,  nvn::CompareFunc::LessEqual, nvn::CompareFunc::Greater, nvn::CompareFunc::GreaterEqual,
};

constexpr nvn::StencilOp kStencil[kStencilOpCount] = {
    nvn::StencilOp::Keep,   nvn::StencilOp::Zero,      nvn::StencilOp::Replace,
    nvn::StencilOp::Invert, nvn::StencilOp::Increment, nvn::StencilOp::Decrement,
};

constexpr CullPreset kCull[kCullModeCount] = {
    {nvn::FrontFace::Clockwise, nvn::Face::None},
    {nvn::FrontFace::Clockwise, nvn::Face::Back},
    {nvn::FrontFace::Clockwise, nvn::Face::Front},
};

constexpr u32 kSamplerFilterWords[kSamplerFilterWordCount] = {0x000, 0x105, 0x000};

} // namespace

u32 presetSamplerFilterWord(u32 mode) {
    return kSamplerFilterWords[mode < kSamplerFilterWordCount ? mode : 1];
}

nvn::CompareFunc presetCompareFunc(u32 engine) {
    return kCompare[engine < kCompareFuncCount ? engine : kCompareFuncCount - 1];
}

nvn::StencilOp presetStencilOp(u32 engine) {
    return kStencil[engine < kStencilOpCount ? engine : kStencilOpCount - 1];
}

CullPreset presetCullMode(u32 engine) {
    return kCull[engine < kCullModeCount ? engine : kCullModeCount - 1];
}

nvn::PolygonMode presetPolygonMode(u32 engine) {
    return engine == 1 ? nvn::PolygonMode::Line : nvn::PolygonMode::Fill;
}

const BlendPreset& presetBlend(u32 mode, bool alternativeTable) {
    if (alternativeTable) return kTableB[mode < kBlendTableBCount ? mode : kBlendModeOpaque];
    return kTableA[mode < kBlendTableACount ? mode : kBlendModeOpaque];
}

} // namespace ks::gfx
