#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BattleTestSupport.h"
#include "kivo/application/battle/ActionCells.h"
#include "kivo/application/battle/cell/CellBitMap.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;
using battle_test::GiveStatus;
using kivo::tools::GameDataWriter;

namespace {

// A 7 x 7 flat map whose every cell lets lines pass; the user stands at (3, 3). Action row r
// has range type r - 1 (bytes 0-2: type, maximum, minimum).
class ActionCellsTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        auto& a = w.table(18, 180);
        a.ensureRows(20);
        w.table(28, 32).ensureRows(2);
        w.table(28).setU8(0, 28, 1);
        LoadGameData(w);
        battle->mapSize = 7 | (7 << 8);
        battle->grid.Clear();
        battle->grid.size = battle->mapSize;
        for (int i = 0; i < 4; ++i)
            battle.Field(i, i == 0 ? 1 : 2);
        user = &battle->units[0];
        user->cell = PackedCell{3, 3};
        battle->units[1].cell = PackedCell{0, 0};
        battle->units[2].cell = PackedCell{6, 1};
        battle->units[3].cell = PackedCell{5, 5};
        battle->units[3].param.side = 1;
    }
    ACTION_REF Action(u8 type, u8 max, u8 min, u8 rangeByte = 0) {
        auto& a = w.table(18);
        a.setU8(type + 1, 0, type);
        a.setU8(type + 1, 1, max);
        a.setU8(type + 1, 2, min);
        a.setU8(type + 1, 16, rangeByte);
        LoadGameData(w);
        ACTION_REF r{};
        r.kind = 3;
        r.id = r.derived = static_cast<u16>(type + 1);
        return r;
    }
    // The cells drawn as seven rows of '#' (listed) and '.'.
    static std::vector<std::string> Picture(const PackedCell* cells, i32 n) {
        std::vector<std::string> rows(7, std::string(7, '.'));
        for (i32 i = 0; i < n; ++i)
            rows[cells[i].y][cells[i].x] = '#';
        return rows;
    }

    GameDataWriter w;
    CurrentBattle battle;
    UNIT* user = nullptr;
};

TEST_F(ActionCellsTest, DiamondOrderSizesAndMinimum) {
    PackedCell cells[32];
    ASSERT_EQ(CollectDiamondCells(battle->mapSize, cells, 32, PackedCell{3, 3}, 2, 0), 5u);
    const PackedCell order[5] = {{2, 3}, {3, 2}, {3, 3}, {3, 4}, {4, 3}}; // columns, each from its top
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(cells[i], order[i]) << i;
    EXPECT_EQ(CollectDiamondCells(battle->mapSize, cells, 32, PackedCell{3, 3}, 1, 0), 1u);
    EXPECT_EQ(CollectDiamondCells(battle->mapSize, cells, 32, PackedCell{3, 3}, 0, 0), 0u);
    EXPECT_EQ(CollectDiamondCells(battle->mapSize, cells, 32, PackedCell{3, 3}, 3, 2), 8u); // ring of distance 2
    EXPECT_EQ(CollectDiamondCells(battle->mapSize, cells, 32, PackedCell{0, 0}, 3, 0), 6u); // the map's corner
}

TEST_F(ActionCellsTest, RangeByRangeType) {
    struct Case {
        u8 type, max, min, rangeByte;
        std::vector<std::string> picture;
    };
    const std::vector<std::string> none(7, ".......");
    const std::vector<std::string> own = {".......", ".......", ".......", "...#...", ".......", ".......", "......."};
    const Case cases[] = {
        {0, 3, 1, 0, none},
        {1, 3, 1, 0, {".......", "...#...", "..###..", ".##.##.", "..###..", "...#...", "......."}},
        {2, 3, 1, 0, {".......", "...#...", "...#...", ".##.##.", "...#...", "...#...", "......."}},
        {3, 0, 0, 0, std::vector<std::string>(7, "#######")},
        {6, 3, 0, 0, own},
        {7, 3, 0, 0, own},
        {9, 3, 0, 0, none},
        {10, 0, 0, 2, {".......", ".......", "...#...", "..###..", "...#...", ".......", "......."}},
        {11, 3, 0, 0, none},
        {14, 0, 0, 0, std::vector<std::string>(7, "#######")},
        {17, 3, 1, 0, none},
    };
    for (const Case& c : cases) {
        TargetCellList list;
        CollectActionRangeCells(list, *battle, Action(c.type, c.max, c.min, c.rangeByte), user->cell, *user);
        EXPECT_EQ(Picture(list.cells, list.count), c.picture) << "range type " << int(c.type);
    }
    // The bit map of the shown range holds the same cells.
    TargetCellList list;
    CellBitMap bits;
    ShowActionRange(list, bits, *battle, Action(1, 3, 1), *user);
    EXPECT_EQ(list.count, 12);
    EXPECT_TRUE(TestCellBit(bits, PackedCell{3, 1}));
    EXPECT_FALSE(TestCellBit(bits, PackedCell{3, 3}));
}

TEST_F(ActionCellsTest, AreaShapes) {
    struct Case {
        u8 type;
        PackedCell aim;
        std::vector<std::string> picture;
    };
    const Case cases[] = {
        {1, {5, 3}, {".......", ".......", ".......", ".....#.", ".......", ".......", "......."}},
        {4, {1, 2}, {".......", ".......", ".#.....", ".......", ".......", ".......", "......."}},
        {6, {1, 2}, {".......", ".......", ".......", "...#...", ".......", ".......", "......."}},
        {7, {3, 3}, {"#.....#", "...#...", ".......", ".#...#.", ".......", "...#...", "#.....#"}},
        {14, {0, 6}, {"#......", "......#", ".......", ".......", ".......", ".......", "......."}},
    };
    for (const Case& c : cases) {
        PackedCell cells[TargetCellCapacity];
        const u32 n =
            CollectActionAreaCells(*battle, cells, TargetCellCapacity, Action(c.type, 3, 1), user->cell, *user, c.aim);
        EXPECT_EQ(Picture(cells, static_cast<i32>(n)), c.picture) << "area of type " << int(c.type);
    }
    // The cone toward +x from the map's left edge: the user's cell first, rows widening.
    user->cell = PackedCell{0, 3};
    PackedCell cells[TargetCellCapacity];
    const u32 n = CollectActionAreaCells(*battle, cells, TargetCellCapacity, Action(11, 3, 1), user->cell, *user,
                                         PackedCell{4, 3});
    EXPECT_EQ(cells[0], (PackedCell{0, 3}));
    EXPECT_EQ(Picture(cells, static_cast<i32>(n)),
              (std::vector<std::string>{"...####", "..#####", ".######", "#######", ".######", "..#####", "...####"}));
    // The user's cell, then every downed unit.
    user->cell = PackedCell{3, 3};
    GiveStatus(battle->units[2], 0);
    const u32 m = CollectActionAreaCells(*battle, cells, TargetCellCapacity, Action(8, 3, 1), user->cell, *user,
                                         PackedCell{3, 3});
    ASSERT_EQ(m, 2u);
    EXPECT_EQ(cells[1], (PackedCell{6, 1}));
}

TEST_F(ActionCellsTest, SweepTakesFiveNeighboursWithinThreeSteps) {
    user->param.traits[0] = 14;
    PackedCell cells[8];
    u32 n = CollectActionAreaCells(*battle, cells, 8, Action(1, 3, 1), user->cell, *user, PackedCell{5, 3});
    EXPECT_EQ(Picture(cells, static_cast<i32>(n)),
              (std::vector<std::string>{".......", ".......", "...##..", "....#..", "...##..", ".......", "......."}));
    EXPECT_TRUE(IsAreaShown(*user, Action(1, 3, 1)));
    user->cell = PackedCell{6, 3}; // at the map's edge toward -x: fewer cells beyond it
    n = CollectActionAreaCells(*battle, cells, 8, Action(1, 3, 1), user->cell, *user, PackedCell{6, 6});
    EXPECT_EQ(n, 3u);
    user->param.traits[0] = 0;
    EXPECT_FALSE(IsAreaShown(*user, Action(1, 3, 1)));
    EXPECT_TRUE(IsAreaShown(*user, Action(14, 3, 1)));
}

} // namespace
