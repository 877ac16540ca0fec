#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "AreaPool.h"
#include "kivo/framework/MenuChipTexture.h"
#include "kivo/framework/MenuSprite.h"
#include "ks/util/LittleEndian.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/Texture.h"

using namespace Kivo::Framework;

namespace {

// What a sprite operation left in the list: the formats it selected, the vertex block and the
// draw.
struct SpriteDraw {
    std::vector<i32> formats;
    const u8* vertices = nullptr;
    i32 primitive = -1;
    i32 count = 0;
    int draws = 0;
    bool texturing = false; // the last state flag 8 write
};

SpriteDraw Walk(const Ov::Graphics::CommandContext& ctx) {
    SpriteDraw d;
    for (const u8* c = ctx.GetFirst(); c != nullptr; c = Ov::Graphics::NextCommand(c)) {
        const u8* p = Ov::Graphics::CommandPayload(c);
        switch (Ov::Graphics::ReadCommandOpcode(c)) {
        case 0x2A:
            d.formats.push_back(static_cast<i32>(ks::util::loadLE32(p)));
            break;
        case 0x09:
            d.vertices = reinterpret_cast<const u8*>(static_cast<uintptr_t>(ks::util::loadLE64(p)));
            break;
        case 0x24:
            d.primitive = static_cast<i32>(ks::util::loadLE32(p));
            d.count = static_cast<i32>(ks::util::loadLE32(p + 4));
            ++d.draws;
            break;
        case 0x2D:
            if ((ks::util::loadLE32(p) & 8) != 0) d.texturing = ks::util::loadLE32(p + 4) != 0;
            break;
        default:
            break;
        }
    }
    return d;
}

f32 F(const u8* p, int at) {
    return ks::util::loadLEF32(p + at);
}

class MenuSpriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        context.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(8, 1u << 16));
        chip.texture = std::make_shared<Ov::Graphics::Texture>();
        chip.flags = ChipTexture::Loaded;
        chip.width = 64;
        chip.height = 32;
    }
    void TearDown() override { context.Init(); }

public:
    framework_test::AreaPool area{8, 1u << 20, "sprite test"};
    Ov::Graphics::CommandContext context;
    ChipTexture chip;
    MenuSpriteContext sprite;
    const SpriteColors colors{{0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u}};
};

TEST_F(MenuSpriteTest, EachOperationWritesItsLayoutFormatAndPrimitive) {
    const SpriteTextureBinding binding{&chip, -1};
    const SpriteUv uv{8, 4, 24, 20};
    const f32 corners[4][3] = {{1, 2, 0}, {1, 9, 0}, {7, 2, 0}, {7, 9, 0}};
    struct Case {
        const char* name;
        void (*draw)(MenuSpriteTest&, const SpriteTextureBinding&, const SpriteUv&, const f32 (*)[3]);
        std::vector<i32> formats;
        i32 primitive, count;
        bool texturing;
    } cases[] = {
        {"textured rect",
         [](MenuSpriteTest& t, const SpriteTextureBinding& b, const SpriteUv& uv, const f32(*)[3]) {
             DrawTexturedRect(t.sprite, t.context, &b, uv, 10, 20, 30, 40, t.colors);
         },
         {85, 102}, 6, 2, true},
        {"textured rect, no bind",
         [](MenuSpriteTest& t, const SpriteTextureBinding& b, const SpriteUv& uv, const f32(*)[3]) {
             DrawTexturedRectNoBind(t.sprite, t.context, &b, uv, 10, 20, 30, 40, t.colors);
         },
         {102}, 6, 2, false},
        {"colour rect",
         [](MenuSpriteTest& t, const SpriteTextureBinding&, const SpriteUv&, const f32(*)[3]) {
             DrawColorRect(t.sprite, t.context, SpriteBox{10, 20, 20, 20}, t.colors);
         },
         {100}, 6, 2, false},
        {"textured quad",
         [](MenuSpriteTest& t, const SpriteTextureBinding& b, const SpriteUv& uv, const f32(*)[3]) {
             DrawTexturedQuad(t.sprite, t.context, &b, uv, 10, 20, 30, 40, t.colors);
         },
         {85, 102}, 4, 4, true},
        {"quad vertices, texture and colours",
         [](MenuSpriteTest& t, const SpriteTextureBinding& b, const SpriteUv& uv, const f32 (*c)[3]) {
             DrawQuadVertices(t.sprite, t.context, &b, uv, c, &t.colors);
         },
         {102}, 4, 4, true},
        {"quad vertices, texture only",
         [](MenuSpriteTest& t, const SpriteTextureBinding& b, const SpriteUv& uv, const f32 (*c)[3]) {
             DrawQuadVertices(t.sprite, t.context, &b, uv, c, nullptr);
         },
         {97}, 4, 4, true},
        {"quad vertices, colours only",
         [](MenuSpriteTest& t, const SpriteTextureBinding&, const SpriteUv& uv, const f32 (*c)[3]) {
             DrawQuadVertices(t.sprite, t.context, nullptr, uv, c, &t.colors);
         },
         {100}, 4, 4, false},
        {"quad vertices, plain",
         [](MenuSpriteTest& t, const SpriteTextureBinding&, const SpriteUv& uv, const f32 (*c)[3]) {
             DrawQuadVertices(t.sprite, t.context, nullptr, uv, c, nullptr);
         },
         {96}, 4, 4, false},
    };
    for (const Case& c : cases) {
        context.Clear();
        c.draw(*this, binding, uv, corners);
        const SpriteDraw d = Walk(context);
        EXPECT_EQ(d.formats, c.formats) << c.name;
        EXPECT_EQ(d.primitive, c.primitive) << c.name;
        EXPECT_EQ(d.count, c.count) << c.name;
        EXPECT_EQ(d.texturing, c.texturing) << c.name;
        EXPECT_NE(d.vertices, nullptr) << c.name;
    }

    // The binding alone: minus 1 without a texture, minus 4 without colours; without colours
    // the default colour becomes the constant colour.
    const std::pair<bool, bool> binds[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    const i32 expect[] = {85, 84, 81, 80};
    for (int i = 0; i < 4; ++i) {
        context.Clear();
        BindSpriteTexture(sprite, context, binds[i].first ? &binding : nullptr, binds[i].second ? &colors : nullptr);
        EXPECT_EQ(Walk(context).formats, std::vector<i32>{expect[i]}) << i;
    }
}

TEST_F(MenuSpriteTest, VerticesFollowTheirCornersTexelsAndColours) {
    const SpriteTextureBinding binding{&chip, -1};
    const SpriteUv uv{8, 4, 24, 20};

    // Two corners: (uL, vT, colour 0) at (x0, y0), (uR, vB, colour 3) at (x1, y1); this host
    // samples in 0..1, so the texels are divided by the chip's size.
    DrawTexturedRect(sprite, context, &binding, uv, 10, 20, 30, 40, colors);
    SpriteDraw d = Walk(context);
    ASSERT_NE(d.vertices, nullptr);
    EXPECT_FLOAT_EQ(F(d.vertices, 0), 8.0f / 64);
    EXPECT_FLOAT_EQ(F(d.vertices, 4), 4.0f / 32);
    EXPECT_EQ(ks::util::loadLE32(d.vertices + 8), colors.c[0]);
    EXPECT_EQ(F(d.vertices, 12), 10.0f);
    EXPECT_EQ(F(d.vertices, 16), 20.0f);
    EXPECT_FLOAT_EQ(F(d.vertices, 24), 24.0f / 64);
    EXPECT_FLOAT_EQ(F(d.vertices, 28), 20.0f / 32);
    EXPECT_EQ(ks::util::loadLE32(d.vertices + 32), colors.c[3]);
    EXPECT_EQ(F(d.vertices, 36), 30.0f);
    EXPECT_EQ(F(d.vertices, 40), 40.0f);

    // The quad maps (uL, vB) to (x0, y0), then (x0, y1), (x1, y0), (x1, y1) with colours 1, 0,
    // 3, 2.
    context.Clear();
    DrawTexturedQuad(sprite, context, &binding, uv, 10, 20, 30, 40, colors);
    d = Walk(context);
    ASSERT_NE(d.vertices, nullptr);
    const f32 expect[4][4] = {{8, 20, 10, 20}, {8, 4, 10, 40}, {24, 20, 30, 20}, {24, 4, 30, 40}};
    const u32 colorOf[4] = {colors.c[1], colors.c[0], colors.c[3], colors.c[2]};
    for (int i = 0; i < 4; ++i) {
        const u8* v = d.vertices + 24 * i;
        EXPECT_FLOAT_EQ(F(v, 0), expect[i][0] / 64) << i;
        EXPECT_FLOAT_EQ(F(v, 4), expect[i][1] / 32) << i;
        EXPECT_EQ(ks::util::loadLE32(v + 8), colorOf[i]) << i;
        EXPECT_EQ(F(v, 12), expect[i][2]) << i;
        EXPECT_EQ(F(v, 16), expect[i][3]) << i;
    }

    // A slot of resource kind 2 keeps its rectangles in quarter texels.
    chip.kind = 2;
    context.Clear();
    DrawTexturedRect(sprite, context, &binding, SpriteUv{2, 1, 6, 5}, 0, 0, 4, 4, colors);
    d = Walk(context);
    EXPECT_FLOAT_EQ(F(d.vertices, 0), 8.0f / 64);
    EXPECT_FLOAT_EQ(F(d.vertices, 4), 4.0f / 32);
    EXPECT_FLOAT_EQ(F(d.vertices, 24), 24.0f / 64);

    // The pre-transformed corners go p1, p0, p3, p2, untouched by the matrix; the 16-bit layout
    // keeps texels.
    chip.kind = 0;
    sprite.matrix[12] = 100.0f;
    const f32 corners[4][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    context.Clear();
    DrawQuadVertices(sprite, context, &binding, uv, corners, nullptr);
    d = Walk(context);
    ASSERT_NE(d.vertices, nullptr);
    const int order[4] = {1, 0, 3, 2};
    const u16 texel[4][2] = {{8, 20}, {8, 4}, {24, 20}, {24, 4}};
    for (int i = 0; i < 4; ++i) {
        const u8* v = d.vertices + 16 * i;
        EXPECT_EQ(ks::util::loadLE16(v), texel[i][0]) << i;
        EXPECT_EQ(ks::util::loadLE16(v + 2), texel[i][1]) << i;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(F(v, 4 + 4 * k), corners[order[i]][k]) << i;
    }
}

TEST_F(MenuSpriteTest, CornersGoThroughTheMatrixWithItsDivide) {
    // Column-major: x' = 2x + 5, y' = 3y - 1, and w = 1 + x / 10 divides both.
    f32 m[16] = {2, 0, 0, 0.1f, 0, 3, 0, 0, 0, 0, 1, 0, 5, -1, 0, 1};
    std::copy(m, m + 16, sprite.matrix);
    DrawColorRect(sprite, context, 10, 2, 0, 4, colors);
    const SpriteDraw d = Walk(context);
    ASSERT_NE(d.vertices, nullptr);
    EXPECT_FLOAT_EQ(F(d.vertices, 4), 25.0f / 2.0f);
    EXPECT_FLOAT_EQ(F(d.vertices, 8), 5.0f / 2.0f);
    EXPECT_FLOAT_EQ(F(d.vertices, 20), 5.0f);
    EXPECT_FLOAT_EQ(F(d.vertices, 24), 11.0f);
}

TEST_F(MenuSpriteTest, AnExhaustedFrameDrawsNothing) {
    context.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(8, 160));
    const SpriteTextureBinding binding{&chip, -1};
    // Fill the buffer: nothing fits any more, and the operations must not write through null.
    while (context.AllocateRaw(16) != nullptr) {
    }
    const f32 corners[4][3] = {};
    DrawTexturedRect(sprite, context, &binding, SpriteUv{}, 0, 0, 1, 1, colors);
    DrawColorRect(sprite, context, 0, 0, 1, 1, colors);
    DrawTexturedQuad(sprite, context, &binding, SpriteUv{}, 0, 0, 1, 1, colors);
    EXPECT_FALSE(DrawQuadVertices(sprite, context, &binding, SpriteUv{}, corners, &colors));
    EXPECT_EQ(Walk(context).draws, 0);
}

TEST_F(MenuSpriteTest, TheResetTurnsTexturingOnAndSelectsTheTexturedLayout) {
    ResetSpriteState(sprite, context);
    const SpriteDraw d = Walk(context);
    EXPECT_TRUE(d.texturing);
    EXPECT_EQ(d.formats, std::vector<i32>{SpriteFormatTexturedColored});
    SetSpriteStateMode(sprite, context);
    std::vector<i32> filters;
    for (const u8* c = context.GetFirst(); c != nullptr; c = Ov::Graphics::NextCommand(c))
        if (Ov::Graphics::ReadCommandOpcode(c) == 0x1F)
            filters.push_back(static_cast<i32>(ks::util::loadLE32(Ov::Graphics::CommandPayload(c))));
    EXPECT_EQ(filters, (std::vector<i32>{2, 1}));
}

} // namespace
