#include <gtest/gtest.h>

#include "BattleTestSupport.h"
#include "kivo/application/battle/ArcPreview.h"

using namespace Kivo::Application;

namespace {

class ArcPreviewTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        battle->mapSize = 10 | (10 << 8);
        battle->grid.Clear();
        battle->grid.size = battle->mapSize;
    }
    UNIT& Stand(int slot, int side, PackedCell cell) {
        UNIT& u = battle.FieldArmed(slot, side, cell);
        u.world = GridToWorld(cell.x, cell.y);
        return u;
    }
    battle_test::CurrentBattle battle;
};

// Item attacks preview the path when their item's category flies to its target; other actions
// when their row has its path byte, and the item-use actions always.
TEST_F(ArcPreviewTest, WhichActionsShowTheirPath) {
    kivo::tools::GameDataWriter w;
    auto& items = w.table(13, 152);
    items.ensureRows(3);
    items.setU8(1, 2, 1);
    items.setU8(2, 2, 11);
    auto& categories = w.table(43, 8);
    categories.ensureRows(12);
    categories.setU8(11, 1, 1);
    auto& actions = w.table(18, 180);
    actions.ensureRows(6);
    actions.setU8(5, 33, 1);
    LoadGameData(w);
    struct Case {
        u8 kind;
        u16 id;
        bool shown;
    } cases[] = {{2, 1, false}, {2, 2, true}, {3, 5, true}, {3, 4, false}, {3, 878, true}, {4, 0, false}};
    for (const Case& c : cases) {
        ACTION_REF a{};
        a.Set(c.kind, c.id, 0);
        EXPECT_EQ(HasArcPreview(a), c.shown) << int(c.kind) << ":" << c.id;
    }
}

// The preview flies a flight of its own from the unit to the target and samples it at eight
// points along the way; on the unit's own cell every point is where the flight starts.
TEST_F(ArcPreviewTest, TheRecordHoldsEightPointsOfTheFlightToItsTarget) {
    UNIT& shooter = Stand(0, 2, PackedCell{2, 2});
    Stand(1, 1, PackedCell{5, 2});
    ACTION_REF knife{};
    knife.Set(2, 1, 0);
    ArcPreviewRecord record;
    InitArcPreview(record, PackedCell{5, 2});
    EXPECT_FALSE(BuildArcPreview(record, battle.get(), nullptr, knife));
    EXPECT_EQ(record.built, 0);

    ASSERT_TRUE(BuildArcPreview(record, battle.get(), &shooter, knife));
    EXPECT_EQ(record.built, 1);
    EXPECT_EQ(record.target.x, 5);
    EXPECT_GT(record.flightTime, 0.0f);
    for (u32 i = 1; i < ArcPreviewPoints; ++i) {
        EXPECT_GT(record.points[i].x, record.points[i - 1].x) << "toward the target, point " << i;
    }
    EXPECT_GT(record.points[0].x, shooter.world.x);

    InitArcPreview(record, shooter.cell);
    ASSERT_TRUE(BuildArcPreview(record, battle.get(), &shooter, knife));
    for (const Vec4& p : record.points) {
        EXPECT_NEAR(p.x, record.points[0].x, 1e-4f);
        EXPECT_NEAR(p.y, record.points[0].y, 1e-4f);
    }

    ClearArcPreview(record);
    EXPECT_EQ(record.built, 0);
}

} // namespace

#include "kivo/graphics/OrderTable.h"
#include "ov/graphics/CommandContext.h"

namespace {

// The drawn arc: 129 points of the flight and 128 segments, fading in over the first ten; a
// curve that fades at its end falls to 0 past length / 1.2.
TEST_F(ArcPreviewTest, TheArcIsDrawnAs128SegmentsOfItsFlight) {
    TrajectoryCurve c;
    c.start = Vec4{1.0f, 0.5f, 2.0f, 1.0f};
    c.direction = Vec4{2.0f, 0.0f, 0.0f, 0.0f};
    c.speed = 1.0f;
    c.verticalSpeed = 4.0f;
    c.gravity = 9.80665f;
    ArcCurveParams params;
    ArcCurve arc;
    BuildArcCurve(arc, c, 0.8f, params);
    for (u32 i : {0u, 64u, 128u}) {
        const Vec4 want = SampleTrajectory(c, 0.8f * static_cast<f32>(i) / 128.0f);
        EXPECT_FLOAT_EQ(arc.points[i].x, want.x) << i;
        EXPECT_FLOAT_EQ(arc.points[i].y, want.y) << i;
    }
    EXPECT_EQ(arc.alphaFrom[0], 0);
    EXPECT_EQ(arc.alphaTo[0], 25);
    EXPECT_EQ(arc.alphaFrom[5], 127);
    EXPECT_EQ(arc.alphaFrom[10], 255);
    EXPECT_EQ(arc.alphaTo[127], 255);
    params.fadesAtEnd = 1;
    BuildArcCurve(arc, c, 0.8f, params);
    EXPECT_EQ(arc.alphaFrom[100], 255) << "before length / 1.2 (segment 106.7)";
    EXPECT_LT(arc.alphaFrom[120], 255);
    EXPECT_GT(arc.alphaFrom[120], arc.alphaTo[120]);
    EXPECT_EQ(arc.alphaTo[127], 0);

    // Drawn: one entry of order table 5 for each segment; none for a record not built.
    Kivo::Graphics::CreateOrderTables();
    Ov::Graphics::CommandContext frame;
    frame.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, 256 * 1024));
    Kivo::Graphics::ResetOrderTables(frame);
    ArcPreviewRecord record;
    record.curve = c;
    record.flightTime = 0.8f;
    EXPECT_EQ(DrawArcPreview(record), 0u);
    record.built = 1;
    EXPECT_EQ(DrawArcPreview(record), 128u);
    EXPECT_EQ(Kivo::Graphics::GetOrderTable(5)->GetCount(), 128u);
    Kivo::Graphics::DestroyOrderTables();

    // An item's arc (an item attack's) ends in its marker; a plain action's curve does not.
    ACTION_REF knife{};
    knife.Set(2, 1, 0);
    SetArcFromAction(params, battle->units[0], knife);
    EXPECT_EQ(params.kind, 1);
    EXPECT_EQ(params.value, 1);
    ACTION_REF spell{};
    spell.Set(3, 5, 0);
    SetArcFromAction(params, battle->units[0], spell);
    EXPECT_EQ(params.kind, 0);
}

} // namespace
