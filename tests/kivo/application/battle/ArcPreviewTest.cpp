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
