#include <gtest/gtest.h>

#include <vector>

#include "kivo/application/battle/MapSprite.h"
#include "ov/graphics/CommandContext.h"
#include "writers/SpriteAnimWriter.h"

namespace Kivo::Application {
namespace {

using kivo::tools::SpriteAnimCell;
using kivo::tools::SpriteAnimMotion;
using kivo::tools::SpriteAnimWriter;

// A camera looking straight along -z: right is +x, up +y, forward -z.
const SpriteViewBasis Straight{};

struct SpriteFixture {
    std::vector<u8> bytes;
    ObjectDisplay display;

    // Cell 0 holds `parts`; the display shows cell `cell` of set 0.
    explicit SpriteFixture(std::vector<kivo::tools::SpriteAnimPart> parts, u8 divisor = 1, u8 cell = 0) {
        SpriteAnimWriter w;
        w.setDivisor(divisor);
        w.addCell(SpriteAnimCell{0, std::move(parts)});
        w.addCell(SpriteAnimCell{0, {}});
        SpriteAnimMotion m;
        m.length = 10;
        m.commands.push_back(kivo::tools::spriteCommand(0, 0, cell));
        w.setMotion(0, 0, m);
        bytes = w.build();
        display.SetData(bytes.data(), bytes.size());
        display.SetMotion(0, 0, true);
    }
};

TEST(MapSpriteTest, APartStandsOnItsGroundLineFacingTheCamera) {
    // 16 x 16 texels at (16, 0) of a 32 x 16 sheet, its lower edge on the ground line.
    SpriteFixture f({{-8, -16, 16, 16, 16, 0}});
    MapSpriteVertex v[8];
    ASSERT_EQ(BuildSpriteQuads(f.display, v, 32, 16, 0, 0, 0.5f, Straight), 8u);
    const f32 px = SpritePixelScale;
    // Upright strip: top left, bottom left, top right, bottom right.
    EXPECT_FLOAT_EQ(v[0].x, -8 * px);
    EXPECT_FLOAT_EQ(v[0].y, 16 * px);
    EXPECT_FLOAT_EQ(v[1].y, 0.0f);
    EXPECT_FLOAT_EQ(v[2].x, 8 * px);
    EXPECT_FLOAT_EQ(v[0].u, 0.5f);
    EXPECT_FLOAT_EQ(v[2].u, 1.0f);
    EXPECT_FLOAT_EQ(v[0].v, 0.0f);
    EXPECT_FLOAT_EQ(v[1].v, 1.0f);
    // Nothing lies below the line: the ground strip has no depth.
    for (int i = 4; i < 8; ++i)
        EXPECT_FLOAT_EQ(v[i].z, 0.0f) << i;
    EXPECT_EQ(v[0].colour, 0xFF808080u);
}

TEST(MapSpriteTest, APartWhollyAboveTheGroundLineKeepsItsOwnHeight) {
    // Raised by a pixel (a step frame) and by 30 (an icon over a unit): the quad spans its own
    // rows only, not down to the line.
    const f32 px = SpritePixelScale;
    for (const i16 raise : {1, 30}) {
        SpriteFixture f({{-8, static_cast<i16>(-16 - raise), 16, 16, 0, 0}});
        MapSpriteVertex v[8];
        ASSERT_EQ(BuildSpriteQuads(f.display, v, 16, 16, 0, 0, 0.5f, Straight), 8u);
        EXPECT_FLOAT_EQ(v[0].y, (16 + raise) * px) << raise;
        EXPECT_FLOAT_EQ(v[1].y, raise * px) << raise;
        EXPECT_FLOAT_EQ(v[3].y, raise * px) << raise;
        EXPECT_FLOAT_EQ(v[0].v, 0.0f) << raise;
        EXPECT_FLOAT_EQ(v[1].v, 1.0f) << raise;
    }
}

TEST(MapSpriteTest, FlippingMirrorsThePositionsAndTheTextureRange) {
    SpriteFixture f({{-4, -16, 12, 16, 0, 0}});
    f.display.orientation = 1;
    MapSpriteVertex v[8];
    ASSERT_EQ(BuildSpriteQuads(f.display, v, 16, 16, 0, 0, 0.5f, Straight), 8u);
    EXPECT_FLOAT_EQ(v[0].x, -8 * SpritePixelScale);
    EXPECT_FLOAT_EQ(v[2].x, 4 * SpritePixelScale);
    EXPECT_FLOAT_EQ(v[0].u, 12.0f / 16.0f);
    EXPECT_FLOAT_EQ(v[2].u, 0.0f);
}

TEST(MapSpriteTest, RowsBelowTheGroundLineLieAlongTheForwardAxis) {
    struct Case {
        i16 y;
        u16 h;
        i32 depth;
        f32 uprightTop, uprightBottom, groundFar;
    };
    const f32 px = SpritePixelScale;
    const Case cases[] = {
        {-8, 16, 8, 8 * px, 0.0f, 8 * px},   // half above, half below: the far row at the full depth
        {4, 4, 6, 0.0f, 0.0f, 6 * px},       // wholly below: a flat upright quad
        {-40, 8, 8, 40 * px, 32 * px, 0.0f}, // far above: no ground quad, never a negative one
    };
    for (const Case& c : cases) {
        SpriteFixture f({{0, c.y, 8, c.h, 0, 0}});
        MapSpriteVertex v[8];
        ASSERT_EQ(BuildSpriteQuadsWithDepth(f.display, v, 8, 16, 0, 0, c.depth, Straight), 8u);
        EXPECT_FLOAT_EQ(v[0].y, c.uprightTop) << c.y;
        EXPECT_FLOAT_EQ(v[1].y, c.uprightBottom) << c.y;
        EXPECT_FLOAT_EQ(-v[5].z, c.groundFar) << c.y;
        EXPECT_GE(v[0].y, v[1].y) << c.y;
    }
}

TEST(MapSpriteTest, FramesWithoutPartsOrOutsideTheDataDrawNothing) {
    SpriteFixture empty({}, 1, 0);
    MapSpriteVertex v[8];
    EXPECT_EQ(BuildSpriteQuads(empty.display, v, 16, 16, 0, 0, 0.5f, Straight), 0u);

    SpriteFixture f({{0, -8, 8, 8, 0, 0}});
    Ov::Graphics::CommandContext context;
    EXPECT_EQ(DrawSpriteWithDepth(empty.display, context, Vec4{}, 16, 16, 0, 0, 8), 0u);
    EXPECT_EQ(context.CountCommands(), 0u);
    // A frame number past the cell table, and data cut inside the part table.
    f.display.cell = 40;
    EXPECT_EQ(SpriteFrameParts(f.display, nullptr), 0u);
    f.display.cell = 0;
    const u8* parts = nullptr;
    ASSERT_EQ(SpriteFrameParts(f.display, &parts), 1u);
    f.display.dataSize = static_cast<u64>(parts - f.display.data) + 11; // one byte short of the part

    EXPECT_EQ(SpriteFrameParts(f.display, nullptr), 0u);
}

TEST(MapSpriteTest, ShadowOffsetFollowsThePixelOffsetOrTheTransform) {
    ObjectDisplay d;
    d.offsetX = 32.0f;
    const Vec4 o = GetShadowOffset(d);
    EXPECT_FLOAT_EQ(o.x, 1.0f);
    EXPECT_FLOAT_EQ(o.y, 0.0f);
    EXPECT_FLOAT_EQ(o.z, -1.0f);
    EXPECT_FLOAT_EQ(o.w, 1.0f);
    d.transformed = 1;
    d.transform[0] = 0.25f;
    d.transform[1] = 3.0f;
    d.transform[2] = -0.5f;
    const Vec4 t = GetShadowOffset(d);
    EXPECT_FLOAT_EQ(t.x, 0.25f);
    EXPECT_FLOAT_EQ(t.y, 0.0f);
    EXPECT_FLOAT_EQ(t.z, -0.5f);
}

TEST(MapSpriteTest, TheViewBasisIsTheViewMatrixsAxes) {
    SpriteViewBasis fixed;
    SetupViewBasis(0.5235988f, 3.9269908f, fixed);
    // The view matrix of those axes (columns right, up, backwards) gives them back.
    const f32 view[16] = {fixed.right.x,
                          fixed.up.x,
                          -fixed.forward.x,
                          0,
                          fixed.right.y,
                          fixed.up.y,
                          -fixed.forward.y,
                          0,
                          fixed.right.z,
                          fixed.up.z,
                          -fixed.forward.z,
                          0,
                          0,
                          0,
                          0,
                          1};
    SpriteViewBasis read;
    SetViewBasisFromView(view, read);
    EXPECT_FLOAT_EQ(read.up.y, fixed.up.y);
    EXPECT_FLOAT_EQ(read.forward.x, fixed.forward.x);
    // Pitched down by 30 degrees: up leans back, forward looks down.
    EXPECT_NEAR(fixed.up.y, 0.8660254f, 1e-5f);
    EXPECT_NEAR(fixed.forward.y, -0.5f, 1e-5f);
    EXPECT_NEAR(fixed.right.y, 0.0f, 1e-6f);
}

} // namespace
} // namespace Kivo::Application
