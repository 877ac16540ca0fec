#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "UnitGraphicsSupport.h"
#include "kivo/application/battle/MapSprite.h"
#include "kivo/framework/MenuSprite.h"

using namespace unitgraphics_test;

namespace {

// One 16 x 16 part at texel (16, 0), its lower edge on the ground line.
class SpriteEntryTest : public UnitGraphicsTest {
protected:
    void SetUp() override {
        UnitGraphicsTest::SetUp();
        bytes = OneCellSprite({0, {{-8, -16, 16, 16, 16, 0}}});
        display.SetData(bytes.data(), bytes.size());
        display.SetMotion(0, 0, true);
        display.colors[0] = display.colors[1] = 0xFF808080u;
    }
    static u32 Count(const std::vector<kivo::test::Record>& records, u16 opcode) {
        return static_cast<u32>(
            std::count_if(records.begin(), records.end(), [&](const auto& r) { return r.opcode == opcode; }));
    }

    Bytes bytes;
    ObjectDisplay display;
};

struct ScreenCorner {
    u16 u, v;
    f32 x, y, z;
};

TEST_F(SpriteEntryTest, AScreenSpriteIsARectanglePerPartGrownByItsMargin) {
    kivo::test::RecordedList d;
    ASSERT_EQ(DrawSpriteScreen(display, d.list, 100, 50, 2.0f, 3.0f, 1.0f), 1u);
    const auto records = d.Records();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].opcode, 0x18);
    EXPECT_EQ(records[1].opcode, 0x2A);
    EXPECT_EQ(records[1].I32(0), Kivo::Framework::SpriteFormatTextured);
    EXPECT_EQ(records[3].opcode, 0x24);
    EXPECT_EQ(records[3].I32(0), Kivo::Framework::SpritePrimitiveRect);
    EXPECT_EQ(records[3].I32(4), 2);
    // The part (-8, -16, 16 x 16 at texel (16, 0)) grown by 8 on every side; above it the
    // sheet ends, so the window starts at its first row and so does the rectangle.
    const auto* v = reinterpret_cast<const ScreenCorner*>(records[2].U64(0));
    EXPECT_FLOAT_EQ(v[0].x, 102 - 16);
    EXPECT_FLOAT_EQ(v[0].y, 53 - 16);
    EXPECT_FLOAT_EQ(v[1].x, 102 + 16);
    EXPECT_FLOAT_EQ(v[1].y, 53 + 8);
    EXPECT_EQ(v[0].u, 8);
    EXPECT_EQ(v[0].v, 0);
    EXPECT_EQ(v[1].u, 16 + 16 + 8);
    EXPECT_EQ(v[1].v, 24);

    ObjectDisplay empty;
    kivo::test::RecordedList none;
    EXPECT_EQ(DrawSpriteScreen(empty, none.list, 0, 0, 0, 0, 1.0f), 0u);
    EXPECT_EQ(none.list.CountCommands(), 0u);
}

// Wherever the margin lies, a texel of the part shows at the part's own place: the window and
// the rectangle grow alike, mirrored or not, at any scale and sheet position.
TEST_F(SpriteEntryTest, AScreenSpritesTexelsStayUnderTheirPart) {
    struct Case {
        f32 scale;
        u16 u, v;
        bool flip;
    } cases[] = {{1.0f, 16, 8, false}, {0.5f, 16, 8, false}, {1.0f, 16, 8, true},
                 {0.5f, 40, 8, true},  {1.0f, 3, 0, false},  {2.0f, 40, 30, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " texel " << c.u << "," << c.v << " flip " << c.flip);
        Bytes sprite = OneCellSprite({0, {{-8, -16, 16, 16, c.u, c.v}}});
        ObjectDisplay d;
        d.SetData(sprite.data(), sprite.size());
        d.SetMotion(0, 0, true);
        d.orientation = c.flip ? 1 : 0;
        kivo::test::RecordedList list;
        ASSERT_EQ(DrawSpriteScreen(d, list.list, 100, 50, 0.0f, 0.0f, c.scale), 1u);
        const auto* r = reinterpret_cast<const ScreenCorner*>(list.Records()[2].U64(0));
        // Screen place of a texel along the rectangle, both ways.
        auto at = [](f32 texel, f32 t0, f32 t1, f32 p0, f32 p1) { return p0 + (texel - t0) * (p1 - p0) / (t1 - t0); };
        const f32 x = at(c.u, r[0].u, r[1].u, r[0].x, r[1].x);
        const f32 y = at(c.v, r[0].v, r[1].v, r[0].y, r[1].y);
        // The part's first texel column is its left edge, or its right edge mirrored.
        EXPECT_FLOAT_EQ(x, 100 + c.scale * (c.flip ? 8 : -8));
        EXPECT_FLOAT_EQ(y, 50 - 16 * c.scale);
        // One texel is `scale` pixels wide across the whole window.
        EXPECT_FLOAT_EQ(std::abs((r[1].x - r[0].x) / (f32(r[1].u) - f32(r[0].u))), c.scale);
        EXPECT_FLOAT_EQ((r[1].y - r[0].y) / (f32(r[1].v) - f32(r[0].v)), c.scale);
        EXPECT_LT(r[0].x, r[1].x) << "the rectangle runs left to right";
    }
}

TEST_F(SpriteEntryTest, TheOutlineFillsThenRingsTheSpriteAndPutsItsColoursBack) {
    const u32 colour[2] = {0xFF0000FFu, 0xFF0000FFu};
    display.offsetX = 1.4f;
    kivo::test::RecordedList d;
    EXPECT_EQ(DrawSpriteOutline(display, d.list, colour, 32, 16, 0, 0, true), 12u);
    std::vector<i32> presets;
    for (const auto& r : d.Records())
        if (r.opcode == 0x3B) presets.push_back(r.I32(0));
    EXPECT_EQ(presets, (std::vector<i32>{2, 3, 0, 1, 5, 6}));
    EXPECT_EQ(display.colors[0], 0xFF808080u);
    EXPECT_FLOAT_EQ(display.offsetX, 1.4f);

    kivo::test::RecordedList ring;
    EXPECT_EQ(DrawSpriteOutline(display, ring.list, colour, 32, 16, 0, 0, false), 8u);
    kivo::test::RecordedList none;
    EXPECT_EQ(DrawSpriteOutline(display, none.list, colour, 0, 16, 0, 0, true), 0u);
    EXPECT_EQ(none.list.CountCommands(), 0u);

    // The small outline: the colour first, white after, one pixel around on screen.
    kivo::test::RecordedList small;
    EXPECT_EQ(DrawSpriteOutlineSmall(display, small.list, 0xFF00FF00u, 10, 10, 1.0f), 12u);
    const auto records = small.Records();
    EXPECT_EQ(records.front().opcode, 0x19);
    EXPECT_EQ(records.back().opcode, 0x19);
}

TEST_F(SpriteEntryTest, AnEntryDrawsItsFrameAndAGhostDrawsItAgainFaintly) {
    MenuDynamicTexture texture;
    Bytes picture = Picture(3);
    ASSERT_TRUE(texture.SetData(picture.data(), picture.size(), "entry", 3));
    SpriteDrawEntry entry;
    entry.display = &display;
    entry.texture = &texture;
    kivo::test::RecordedList d;
    DrawSpriteEntry(d.list, entry);
    auto records = d.Records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(Count(records, 0x24), 2u) << "one part: an upright and a ground strip";
    EXPECT_EQ(Count(records, 0x39), 0u);
    // SetMode clears the mode bits, then sets the entry's.
    EXPECT_EQ(records[1].opcode, 0x2D);
    EXPECT_EQ(records[1].I32(0), SpriteEntryMode);

    entry.ghost = 1;
    entry.alternate = 1;
    kivo::test::RecordedList g;
    DrawSpriteEntry(g.list, entry);
    records = g.Records();
    EXPECT_EQ(records[1].I32(0), SpriteEntryAlternateMode);
    EXPECT_EQ(Count(records, 0x24), 4u);
    std::vector<f32> alphas;
    for (const auto& r : records)
        if (r.opcode == 0x39) alphas.push_back(r.At<f32>(12));
    EXPECT_EQ(alphas, (std::vector<f32>{0.3f, 1.0f}));

    // Without a texture nothing is drawn; without its order table nothing is added.
    entry.texture = nullptr;
    kivo::test::RecordedList none;
    DrawSpriteEntry(none.list, entry);
    EXPECT_EQ(none.list.CountCommands(), 0u);
    EXPECT_FALSE(AddSpriteDrawEntry(display, &texture, 99, Vec4{}, 0, false, false));
}

} // namespace
