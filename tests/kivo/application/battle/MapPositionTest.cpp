#include <gtest/gtest.h>

#include <cstring>

#include "BattleTestSupport.h"
#include "kivo/application/battle/MapPosition.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;

namespace {

class MapPositionTest : public battle_test::BattleTest {
protected:
    void TearDown() override {
        g_battleManager.ResetCamera();
        battle_test::BattleTest::TearDown();
    }
};

// Identity except that w = 1 - z: points at z > 1 are behind the camera.
constexpr f32 FacingMinusZ[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -1, 0, 0, 0, 1};

TEST_F(MapPositionTest, ProjectionFailsBehindTheCameraAndWithoutAnOutput) {
    f32 out[2] = {-7.0f, -7.0f};
    EXPECT_FALSE(ProjectToHud(nullptr, Vec4{0, 0, 0, 1}));
    // Identity: the NDC origin is the HUD centre, (1, 1) the top right corner.
    EXPECT_TRUE(ProjectToHud(out, Vec4{0, 0, 0, 1}));
    EXPECT_FLOAT_EQ(out[0], 240.0f);
    EXPECT_FLOAT_EQ(out[1], 135.0f);
    EXPECT_TRUE(ProjectToHud(out, Vec4{1, 1, 0, 1}));
    EXPECT_FLOAT_EQ(out[0], 480.0f);
    EXPECT_FLOAT_EQ(out[1], 0.0f);

    std::memcpy(g_battleManager.camera.viewProjection, FacingMinusZ, sizeof FacingMinusZ);
    out[0] = out[1] = -7.0f;
    EXPECT_FALSE(ProjectToHud(out, Vec4{0, 0, 2, 1}));
    EXPECT_EQ(out[0], -7.0f);                             // left as it was
    EXPECT_TRUE(ProjectToHud(out, Vec4{0, 0, 1, 1}));     // w = 0 is on the camera plane, not behind
    EXPECT_TRUE(ProjectToHud(out, Vec4{0.5f, 0, -1, 1})); // w = 2
    EXPECT_FLOAT_EQ(out[0], 300.0f);
}

TEST_F(MapPositionTest, TheScreenEdgeOffsetMeasuresOutsideTheMargins) {
    CurrentBattle battle;
    // A camera that maps world x and z straight to HUD pixels: x_hud = world x, y_hud = world z.
    const f32 toHud[16] = {2.0f / 480, 0, 0, 0, 0, 0, 0, 0, 0, -2.0f / 270, 0, 0, -1, 1, 0, 1};
    std::memcpy(g_battleManager.camera.viewProjection, toHud, sizeof toHud);
    // Cells of 20 units put cell centres at 10 + 20 n pixels.
    g_battleMapMetrics.cellWidth = 20.0f;
    g_battleMapMetrics.cellDepth = 20.0f;
    struct Case {
        u16 x, y;
        i16 expected[2]; // margins 0.1: d = 48, f = 27
    };
    const Case cases[] = {{1, 6, {-18, 0}}, // x 30 < 48
                          {22, 6, {18, 0}}, // x 450 > 432
                          {6, 0, {0, 17}},  // y 10 < 27
                          {6, 12, {0, -7}}, // y 250 > 243
                          {6, 6, {0, 0}}};
    for (const Case& c : cases) {
        i16 out[2] = {99, 99};
        ASSERT_TRUE(ScreenEdgeOffset(0.1f, 0.1f, out, PackedCell{c.x, c.y}));
        EXPECT_EQ(out[0], c.expected[0]) << c.x << "," << c.y;
        EXPECT_EQ(out[1], c.expected[1]) << c.x << "," << c.y;
    }
    std::memcpy(g_battleManager.camera.viewProjection, FacingMinusZ, sizeof FacingMinusZ);
    i16 out[2];
    EXPECT_FALSE(ScreenEdgeOffset(0.1f, 0.1f, out, PackedCell{6, 6})); // behind the camera
    g_battleMapMetrics = BattleMapMetrics{};
}

TEST_F(MapPositionTest, CheckedCellsAndRenderPointsByKind) {
    CurrentBattle battle;
    battle->mapSize = 4 | (3 << 8);
    battle->grid.At(2, 1).height = 2;
    u8 valid = 9;
    const Vec4 p = CellToWorldChecked(PackedCell{2, 1}, &valid);
    EXPECT_EQ(valid, 1);
    EXPECT_FLOAT_EQ(p.x, 2.5f);
    EXPECT_FLOAT_EQ(p.y, 2 * MapHeightStep);
    const Vec4 off = CellToWorldChecked(PackedCell{0xFFFF, 1}, &valid);
    EXPECT_EQ(valid, 0);
    EXPECT_EQ(off.x, 0.0f);
    EXPECT_EQ(off.w, 0.0f);
    EXPECT_EQ(GetMapWidth(), 4);
    EXPECT_EQ(GetMapHeight(), 3);

    MAP_OBJECT o;
    o.world = {2.7f, 5.0f, 1.2f, 1.0f};
    o.kind = MAP_OBJECT::KindSpecial; // height 2
    const f32 s = MapHeightStep;
    struct Case {
        int kind;
        f32 y;
    };
    const Case cases[] = {{0, 2 * s},        {1, 5.0f},         {7, 5.0f},    {2, 5.0f + s},
                          {3, 5.0f + 3 * s}, {4, 5.0f + 2 * s}, {5, 5.0f + s}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(GetObjectRenderPosition(o, c.kind).y, c.y) << c.kind;
    OBJECT low; // height 1
    low.world = {0, 1.0f, 0, 1};
    EXPECT_FLOAT_EQ(GetObjectRenderPosition(low, 5).y, 1.0f + s / 2);
    low.display.px = 64;
    low.display.py = 10;
    const Vec4 sprite = GetObjectRenderPosition(low, 6);
    EXPECT_FLOAT_EQ(sprite.x, 2.0f);
    EXPECT_FLOAT_EQ(sprite.z, -2.0f);
    EXPECT_FLOAT_EQ(sprite.y, 1.0f - 10 * SpritePixelScale);
}

TEST_F(MapPositionTest, MapBoundsSlackAndUnprojection) {
    const f32 identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    f32 rect[4];
    ProjectMapBounds(rect, Vec4{-0.5f, -1.0f, 0, 1}, Vec4{0.5f, 1.0f, 0, 1}, identity);
    EXPECT_FLOAT_EQ(rect[0], 120.0f);
    EXPECT_FLOAT_EQ(rect[1], 360.0f);
    EXPECT_FLOAT_EQ(rect[2], 0.0f);
    EXPECT_FLOAT_EQ(rect[3], 270.0f); // the bottom takes a.y

    const f32 wide[4] = {100.0f, 400.0f, 50.0f, 150.0f};
    f32 sx = 0, sy = 0;
    MapViewSlack(&sx, &sy, wide);
    EXPECT_FLOAT_EQ(sx, 28.0f);
    EXPECT_FLOAT_EQ(sy, 135.0f - 50.0f - ((192.0f - 100.0f) * -0.5f + 104.0f));
    MapViewSlack(nullptr, &sy, wide);

    // A camera looking down -y: NDC (x, y, z) = world (x, z, -y) / 10.
    const f32 down[16] = {0.1f, 0, 0, 0, 0, 0, -0.1f, 0, 0, 0.1f, 0, 0, 0, 0, 0, 1};
    Vec4 out[1] = {{9, 9, 9, 9}};
    const Vec4 ndc[1] = {{0.2f, 0.3f, 0, 1}};
    UnprojectToHeight(out, ndc, down, 1.0f, 2.0f);
    EXPECT_NEAR(out[0].x, 2.0f, 1e-5f);
    EXPECT_NEAR(out[0].y, 2.0f, 1e-5f);
    EXPECT_NEAR(out[0].z, 3.0f, 1e-5f);
    // A level line of sight leaves the output alone.
    Vec4 level[1] = {{9, 9, 9, 9}};
    UnprojectToHeight(level, ndc, identity, 1.0f, 2.0f);
    EXPECT_EQ(level[0].x, 9.0f);
}

} // namespace
