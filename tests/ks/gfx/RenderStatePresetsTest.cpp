#include <GL/glcorearb.h>
#include <gtest/gtest.h>

#include "ks/gfx/RenderStatePresets.h"
#include "nvn/GlEnums.h"

namespace {

using namespace ks::gfx;
using nvn::detail::glBlendFactor;
using nvn::detail::glCompare;
using nvn::detail::glEquation;
using nvn::detail::glStencilOp;

TEST(RenderStatePresets, CompareAndStencilTablesReachTheGlValues) {
    const u32 compare[kCompareFuncCount] = {GL_NEVER, GL_ALWAYS, GL_EQUAL,   GL_NOTEQUAL,
                                            GL_LESS,  GL_LEQUAL, GL_GREATER, GL_GEQUAL};
    for (u32 i = 0; i < kCompareFuncCount; ++i)
        EXPECT_EQ(glCompare(presetCompareFunc(i)), compare[i]) << i;
    const u32 stencil[kStencilOpCount] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INVERT, GL_INCR, GL_DECR};
    for (u32 i = 0; i < kStencilOpCount; ++i)
        EXPECT_EQ(glStencilOp(presetStencilOp(i)), stencil[i]) << i;
    // Engine values as the platform numbers them.
    EXPECT_EQ(static_cast<u32>(presetCompareFunc(5)), 4u);
    EXPECT_EQ(static_cast<u32>(presetStencilOp(3)), 6u);
}

TEST(RenderStatePresets, CullAndPolygonModes) {
    EXPECT_EQ(presetCullMode(0).cullFace, nvn::Face::None);
    EXPECT_EQ(presetCullMode(1).cullFace, nvn::Face::Back);
    EXPECT_EQ(presetCullMode(2).cullFace, nvn::Face::Front);
    for (u32 i = 0; i < kCullModeCount; ++i)
        EXPECT_EQ(presetCullMode(i).frontFace, nvn::FrontFace::Clockwise);
    EXPECT_EQ(presetPolygonMode(0), nvn::PolygonMode::Fill);
    EXPECT_EQ(presetPolygonMode(1), nvn::PolygonMode::Line);
}

// Rows as the engine writes them: {colour equation, source, destination, alpha equation,
// source, destination} in platform numbers, and the GL values they must reach.
struct Row {
    u32 v[6];
};

u32 glOf(u32 column, u32 value) {
    return column == 0 || column == 3 ? glEquation(static_cast<nvn::BlendEquation>(value))
                                      : glBlendFactor(static_cast<nvn::BlendFunc>(value));
}

void expectRow(const BlendPreset& p, const Row& r, u32 mode) {
    const u32 got[6] = {static_cast<u32>(p.colorEquation), static_cast<u32>(p.colorSrc), static_cast<u32>(p.colorDst),
                        static_cast<u32>(p.alphaEquation), static_cast<u32>(p.alphaSrc), static_cast<u32>(p.alphaDst)};
    for (u32 c = 0; c < 6; ++c) {
        EXPECT_EQ(got[c], r.v[c]) << "mode " << mode << " column " << c;
        EXPECT_EQ(glOf(c, got[c]), glOf(c, r.v[c]));
    }
}

TEST(RenderStatePresets, BlendTablesAAndB) {
    const Row a[kBlendTableACount] = {
        {{1, 5, 6, 1, 8, 2}},  {{1, 2, 1, 1, 2, 1}},  {{1, 5, 2, 1, 1, 2}},  {{3, 5, 2, 1, 1, 2}},
        {{1, 9, 1, 1, 8, 2}},  {{1, 2, 5, 1, 8, 2}},  {{3, 2, 5, 1, 8, 2}},  {{1, 2, 2, 1, 8, 2}},
        {{3, 2, 2, 1, 8, 2}},  {{1, 5, 6, 1, 8, 2}},  {{1, 2, 2, 1, 2, 2}},  {{1, 10, 2, 1, 8, 2}},
        {{1, 97, 4, 1, 2, 1}}, {{1, 2, 97, 1, 2, 1}}, {{1, 5, 97, 1, 2, 1}}, {{5, 2, 1, 5, 2, 2}},
        {{1, 2, 6, 1, 8, 2}},  {{1, 2, 2, 1, 1, 2}},  {{3, 2, 2, 1, 1, 2}},  {{1, 9, 6, 1, 8, 2}},
        {{1, 2, 4, 1, 8, 2}},
    };
    for (u32 m = 0; m < kBlendTableACount; ++m)
        expectRow(presetBlend(m, false), a[m], m);
    for (u32 m = 0; m < kBlendTableBCount; ++m) {
        Row b = a[m];
        if (m == 0 || m == 4) b.v[3] = 1, b.v[4] = 1, b.v[5] = 6;
        if (m == 1) b.v[3] = 1, b.v[4] = 1, b.v[5] = 1;
        expectRow(presetBlend(m, true), b, m);
    }
    // The GL side of the ordinary alpha blend.
    const BlendPreset& alpha = presetBlend(0, false);
    EXPECT_EQ(glBlendFactor(alpha.colorSrc), static_cast<u32>(GL_SRC_ALPHA));
    EXPECT_EQ(glBlendFactor(alpha.colorDst), static_cast<u32>(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_EQ(glBlendFactor(presetBlend(12, false).colorSrc), static_cast<u32>(GL_CONSTANT_COLOR));
    EXPECT_EQ(glEquation(presetBlend(15, false).colorEquation), static_cast<u32>(GL_MAX));
    EXPECT_EQ(glEquation(presetBlend(3, false).colorEquation), static_cast<u32>(GL_FUNC_REVERSE_SUBTRACT));
}

} // namespace
