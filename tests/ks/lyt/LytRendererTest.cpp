// The layout renderers: vertices, indices, colours, colour correction and world matrices they
// hand the graphics core.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/RenderDev.h"
#include "ks/lyt/LytRenderer.h"

namespace {

using namespace ks::lyt;
using kivo::test::GfxCore;

class LytRendererTest : public ::testing::Test {
protected:
    void SetUp() override { core->beginFrame(); }
    void TearDown() override {
        core->preDraw();
        core->endFrame();
    }
    GfxCore core;
};

TEST(LytVertexTest, ColoursClampAndRoundToNearest) {
    struct Case {
        f32 value;
        u32 expected;
    } cases[] = {{0.5f, 128}, {0.25f, 64}, {1.5f, 255}, {-1.0f, 0}, {1.0f, 255}, {0.0f, 0}, {NAN, 0}};
    for (const Case& c : cases) {
        const f32 rgba[4] = {c.value, 0.0f, 1.0f, c.value};
        EXPECT_EQ(packLytColor(rgba), c.expected | 0xFF0000u | c.expected << 24) << c.value;
    }
    const f32 mixed[4] = {1.0f, 0.5f, 0.25f, 0.0f};
    EXPECT_EQ(packLytColor(mixed), 0x004080FFu) << "red in the low byte";
}

TEST(LytVertexTest, QuadsRunCornerColoursAndTextureTurnsInTheirOrder) {
    LytSprite s;
    s.size[0] = 40.0f;
    s.size[1] = 20.0f;
    s.pivot[0] = 20.0f;
    s.pivot[1] = 10.0f;
    s.texRect[0] = 0.1f, s.texRect[1] = 0.2f, s.texRect[2] = 0.3f, s.texRect[3] = 0.4f;
    const f32 colours[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0}};
    std::memcpy(s.cornerColors, colours, sizeof colours);
    LytVertex v[4];
    ASSERT_EQ(buildSpriteQuad(s, v), 4u);
    // (x0, y1), (x0, y0), (x1, y1), (x1, y0) about the pivot.
    const f32 positions[4][2] = {{-20, 10}, {-20, -10}, {20, 10}, {20, -10}};
    const u32 expectedColours[4] = {0xFFFF0000u, 0xFF0000FFu, 0x00FFFFFFu, 0xFF00FF00u};
    const f32 uv[4][2] = {{0.1f, 0.4f}, {0.1f, 0.2f}, {0.3f, 0.4f}, {0.3f, 0.2f}};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].position[0], positions[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].position[1], positions[i][1]) << i;
        EXPECT_EQ(v[i].color, expectedColours[i]) << i;
        EXPECT_FLOAT_EQ(v[i].texCoord[0], uv[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].texCoord[1], uv[i][1]) << i;
    }
    EXPECT_FLOAT_EQ(v[2].localPosition[0], 40.0f);
    EXPECT_FLOAT_EQ(v[2].localPosition[1], 20.0f);

    s.flags = LytDrawable::FlagQuarterTurn | LytDrawable::FlagMirrorU;
    buildSpriteQuad(s, v);
    const f32 turned[4][2] = {{0.3f, 0.2f}, {0.1f, 0.2f}, {0.3f, 0.4f}, {0.1f, 0.4f}};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].texCoord[0], turned[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].texCoord[1], turned[i][1]) << i;
    }
}

// A 32-texel frame cut at a quarter and three quarters: corners and edges 8 texels thick.
void cutFrame(LytNineSliceSprite& s, f32 w, f32 h) {
    s.textureSize[0] = s.textureSize[1] = 32.0f;
    s.size[0] = w;
    s.size[1] = h;
    const f32 cuts[4] = {0.0f, 0.25f, 0.75f, 1.0f};
    for (u32 k = 0; k < 9; ++k) {
        const f32 r[4] = {cuts[k % 3], cuts[k / 3], cuts[k % 3 + 1], cuts[k / 3 + 1]};
        std::memcpy(s.sliceUvRects[k], r, sizeof r);
    }
}

TEST(LytVertexTest, SlicesKeepTheirCornersAndShareWhatIsLeft) {
    struct Case {
        const char* what;
        f32 w, h;
        f32 sizes[9][2];
    };
    const Case cases[] = {
        {"roomy", 100, 50, {{8, 8}, {84, 8}, {8, 8}, {8, 34}, {84, 34}, {8, 34}, {8, 8}, {84, 8}, {8, 8}}},
        {"narrower than two corners", 10, 50, {{5, 8}, {0, 8}, {5, 8}, {5, 34}, {0, 34}, {5, 34}, {5, 8}, {0, 8}, {5, 8}}},
        {"lower than two corners", 100, 6, {{8, 3}, {84, 3}, {8, 3}, {8, 0}, {84, 0}, {8, 0}, {8, 3}, {84, 3}, {8, 3}}},
        {"no width", 0, 50, {{0, 8}, {0, 8}, {0, 8}, {0, 34}, {0, 34}, {0, 34}, {0, 8}, {0, 8}, {0, 8}}},
    };
    for (const Case& c : cases) {
        LytNineSliceSprite s;
        cutFrame(s, c.w, c.h);
        for (u32 k = 0; k < 9; ++k) {
            f32 wh[2];
            s.sliceSize(k, wh);
            EXPECT_FLOAT_EQ(wh[0], c.sizes[k][0]) << c.what << ", slice " << k;
            EXPECT_FLOAT_EQ(wh[1], c.sizes[k][1]) << c.what << ", slice " << k;
        }
    }
}

TEST(LytVertexTest, SliceVerticesPlaceMirrorAndColourTheirCorners) {
    LytNineSliceSprite s;
    cutFrame(s, 100, 50);
    s.pivot[0] = 50.0f; // the centre
    s.offset[0] = 200.0f;
    const f32 sets[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0}};
    std::memcpy(s.cornerColors, sets, sizeof sets);
    LytVertex v[4];
    EXPECT_EQ(buildNineSliceQuad(s, v, 9), 0u);
    ASSERT_EQ(buildNineSliceQuad(s, v, 5), 4u); // the right edge
    // Bottom-left, top-left, bottom-right, top-right.
    const f32 at[4][2] = {{192, 42}, {192, 8}, {200, 42}, {200, 8}};
    const f32 local[4][2] = {{92, 42}, {92, 8}, {100, 42}, {100, 8}};
    const f32 uv[4][2] = {{0.75f, 0.75f}, {0.75f, 0.25f}, {1, 0.75f}, {1, 0.25f}};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].position[0], at[i][0] + 50.0f) << i;
        EXPECT_FLOAT_EQ(v[i].position[1], at[i][1]) << i;
        EXPECT_FLOAT_EQ(v[i].localPosition[0], local[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].localPosition[1], local[i][1]) << i;
        EXPECT_FLOAT_EQ(v[i].texCoord[0], uv[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].texCoord[1], uv[i][1]) << i;
    }
    // Sets by corner: top-left 0, top-right 1, bottom-left 2, bottom-right 3.
    const u32 byCorner[4] = {0xFFFF0000u, 0xFF0000FFu, 0x00FFFFFFu, 0xFF00FF00u};
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(v[i].color, byCorner[i]) << i;
    s.flags = LytDrawable::FlagQuarterTurn | LytDrawable::FlagMirrorU;
    ASSERT_EQ(buildNineSliceQuad(s, v, 5), 4u);
    const u32 written[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0x00FFFFFFu};
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(v[i].color, written[i]) << "in the written order, " << i;
    EXPECT_FLOAT_EQ(v[0].texCoord[0], 1.0f) << "mirrored: the slice's u swapped in place";
    EXPECT_FLOAT_EQ(v[2].texCoord[0], 0.75f);
    EXPECT_FLOAT_EQ(v[0].position[0], 242.0f) << "the slice stays on the right";
}

TEST_F(LytRendererTest, NineSliceSpritesShareOneIndexedList) {
    LytNineSliceSprite a, hidden, b;
    for (LytNineSliceSprite* s : {&a, &hidden, &b})
        cutFrame(*s, 30.0f, 30.0f);
    hidden.flags = LytDrawable::FlagHidden;
    b.offset[0] = 100.0f;
    b.rebuildCache();
    LytNineSliceSpriteRenderer* r = LytNineSliceSpriteRenderer::create();
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->name, "LytNineSliceSprite");
    LytGeometryBlock empty;
    ASSERT_TRUE(r->buildGeometry(empty));
    EXPECT_EQ(empty.vertexCount, 0u);
    ks::gfx::DrawContext ctx;
    EXPECT_FALSE(r->draw(ctx)) << "nothing attached";

    r->attach(&a);
    r->attach(&hidden);
    r->attach(&b);
    LytGeometryBlock g;
    ASSERT_TRUE(r->buildGeometry(g));
    ASSERT_EQ(g.vertexCount, 72u);
    ASSERT_EQ(g.indexCount, 108u);
    for (u32 sprite = 0; sprite < 2; ++sprite) {
        u16 lo = 0xFFFF, hi = 0;
        for (u32 i = 54 * sprite; i < 54 * (sprite + 1); ++i) {
            lo = std::min(lo, g.indices[i]);
            hi = std::max(hi, g.indices[i]);
        }
        EXPECT_EQ(lo, 36 * sprite);
        EXPECT_EQ(hi, 36 * sprite + 35);
    }
    EXPECT_EQ(g.indices[54], 36u);
    // Slice 1 of the second sprite: k, k+1, k+2, k+2, k+1, k+3 from vertex 40.
    const u16 quad[6] = {40, 41, 42, 42, 41, 43};
    EXPECT_EQ(std::memcmp(g.indices + 60, quad, sizeof quad), 0);
    // The cached copy is what the slices build.
    EXPECT_EQ(std::memcmp(g.vertices + 36, b.cachedVertices, sizeof b.cachedVertices), 0);
    EXPECT_FLOAT_EQ(g.vertices[36 + 1].position[0], 100.0f);
}

TEST_F(LytRendererTest, SpritesDrawAsAStripAloneAndAsAListTogether) {
    LytSprite a, b, clear;
    for (LytSprite* s : {&a, &b, &clear}) {
        s->size[0] = 8.0f;
        s->size[1] = 8.0f;
    }
    for (auto& c : clear.cornerColors)
        c[3] = 0.0f;
    LytSpriteRenderer* one = LytSpriteRenderer::create();
    ASSERT_NE(one, nullptr);
    one->attach(&a);
    LytGeometryBlock g;
    ASSERT_TRUE(one->buildGeometry(g));
    ASSERT_EQ(g.indexCount, 4u);
    const u16 strip[4] = {0, 1, 2, 3};
    EXPECT_EQ(std::memcmp(g.indices, strip, sizeof strip), 0);

    struct Case {
        u32 clearFlags;
        u32 vertices;
    } cases[] = {{0, 8}, {LytDrawable::FlagDrawTransparent, 12}};
    for (const Case& c : cases) {
        clear.flags = c.clearFlags;
        LytSpriteRenderer* r = LytSpriteRenderer::create();
        ASSERT_NE(r, nullptr);
        r->attach(&a);
        r->attach(&clear);
        r->attach(&b);
        ASSERT_TRUE(r->buildGeometry(g));
        EXPECT_EQ(g.vertexCount, c.vertices) << c.clearFlags;
        ASSERT_EQ(g.indexCount, c.vertices / 4 * 6);
        const u16 list[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
        EXPECT_EQ(std::memcmp(g.indices, list, sizeof list), 0);
    }
}

TEST(LytRendererLimitTest, OneRendererDrawsNoMoreQuadsThanItsIndicesReach) {
    ks::gfx::GfxInitParam param = GfxCore::smallParam();
    param.primitiveMemorySize = 4u << 20;
    GfxCore core(param);
    core->beginFrame();
    // Hidden sprites take no room; past 16,384 quads a 16-bit index would wrap.
    const u32 count = kMaxLytQuads + 3;
    auto sprites = std::make_unique<LytSprite[]>(count);
    sprites[0].flags = LytDrawable::FlagHidden;
    LytSpriteRenderer* r = LytSpriteRenderer::create();
    ASSERT_NE(r, nullptr);
    for (u32 i = 0; i < count; ++i)
        r->attach(&sprites[i]);
    LytGeometryBlock g;
    ASSERT_TRUE(r->buildGeometry(g));
    ASSERT_EQ(g.vertexCount, 4 * kMaxLytQuads);
    ASSERT_EQ(g.indexCount, 6 * kMaxLytQuads);
    EXPECT_EQ(g.indices[g.indexCount - 1], 65535);
    core->preDraw();
    core->endFrame();
}

TEST(LytRendererMathTest, ColourCorrectionClampsTheFactors) {
    const f32 correction[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    struct Case {
        f32 factors[2];
        f32 global[2];
        f32 expected[2];
    } cases[] = {{{0.5f, -2.0f}, {0, 0}, {1.5f, 0.0f}},
                 {{3.0f, 0.0f}, {0, 0}, {2.0f, 1.0f}},
                 {{0.0f, 0.0f}, {0.25f, -0.5f}, {1.25f, 0.5f}}};
    for (const Case& c : cases) {
        f32 out[6];
        LytRenderer::colorCorrectionValues(correction, c.factors, c.global, out);
        EXPECT_EQ(std::memcmp(out, correction, sizeof correction), 0);
        EXPECT_FLOAT_EQ(out[4], c.expected[0]);
        EXPECT_FLOAT_EQ(out[5], c.expected[1]);
    }
    // The device's uniform takes them.
    LytRenderer r;
    std::memcpy(r.colorCorrection, correction, sizeof correction);
    r.colorCorrectionFactors[0] = 0.5f;
    r.colorCorrectionFactors[1] = -2.0f;
    ks::gfx::RenderDev& dev = kivo::test::GfxDevice::get();
    r.writeColorCorrection(dev);
    const f32 expected[6] = {0.1f, 0.2f, 0.3f, 0.4f, 1.5f, 0.0f};
    EXPECT_EQ(std::memcmp(dev.getStateBlock().v.vColorCorrectParam, expected, sizeof expected), 0);
}

TEST(LytRendererMathTest, WorldMatricesMirrorScaleRotateAndTranslate) {
    LytRenderer r;
    r.scale[0] = 2.0f;
    r.scale[1] = 3.0f;
    r.translation[0] = 10.0f;
    r.translation[1] = 20.0f;
    r.updateWorldMatrix(true);
    const f32 mirrored[16] = {2, 0, 0, 0, 0, -3, 0, 0, 0, 0, 1, 0, 10, -20, 0, 1};
    for (u32 i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(r.world[i], mirrored[i]) << i;

    EXPECT_EQ(lytDrawRotation(0.000009f), 0.0f);
    EXPECT_EQ(lytDrawRotation(90.0f), 90.0f * 0.017453294f);
    EXPECT_FLOAT_EQ(lytDrawRotation(90.0f), 1.5707965f);
    r.scale[0] = r.scale[1] = 1.0f;
    r.rotation = lytDrawRotation(90.0f);
    r.updateWorldMatrix(false);
    // (1, 0) turns to (0, 1) with row vectors.
    EXPECT_NEAR(r.world[0], 0.0f, 1e-6f);
    EXPECT_NEAR(r.world[1], 1.0f, 1e-6f);
    EXPECT_NEAR(r.world[4], -1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(r.world[13], 20.0f);
}

} // namespace
