#include <gtest/gtest.h>

#include <vector>

#include "kivo/application/battle/MapGrid.h"
#include "kivo/application/battle/cell/CellBitMap.h"

using namespace Kivo::Application;

namespace {

PackedCell C(int x, int y) {
    return PackedCell{static_cast<u16>(x), static_cast<u16>(y)};
}

std::vector<PackedCell> List(const PackedCell* cells, u32 n) {
    return std::vector<PackedCell>(cells, cells + n);
}

TEST(CellBitMapTest, BitsAndIndicesFollowTheFixedThirtyTwoWideLayout) {
    CellBitMap map;
    SetCellBit(map, C(3, 1), true); // index 35: byte 4, bit 3
    EXPECT_EQ(map.bytes[4], 0x08);
    EXPECT_TRUE(TestCellBit(map, C(3, 1)));
    EXPECT_FALSE(TestCellBit(map, C(-1, 0)));
    SetCellBit(map, C(40, 0), true); // outside the square: nothing written
    SetCellBit(map, C(3, 1), false);
    for (u8 b : map.bytes)
        EXPECT_EQ(b, 0);
    EXPECT_EQ(CellIndexToPos(1023), C(31, 31));
    EXPECT_EQ(CellIndexToPos(32), C(0, 1));
    EXPECT_EQ(CellIndexToPos(32).Packed(), 0x10000u);
}

TEST(CellBitMapTest, AreaWalkGoesColumnByColumnInsideTheMap) {
    std::vector<PackedCell> walked;
    for (AreaCellIterator it(C(5, 5), 2, 10, 10); !it.Done(); it.Next())
        walked.push_back(it.Cell());
    EXPECT_EQ(walked, (std::vector<PackedCell>{C(4, 5), C(5, 4), C(5, 5), C(5, 6), C(6, 5)}));

    CellBitMap map;
    EXPECT_EQ(MarkAreaCells(map, C(0, 0), 2, 10 | 10 << 8), 3u);
    EXPECT_TRUE(TestCellBit(map, C(0, 0)));
    EXPECT_TRUE(TestCellBit(map, C(1, 0)));
    EXPECT_TRUE(TestCellBit(map, C(0, 1)));
    EXPECT_EQ(MarkAreaCells(map, C(0, 0), 2, 10 | 10 << 8), 3u); // set again, counted again
    EXPECT_EQ(MarkAreaCells(map, C(4, 4), 1, 10 | 10 << 8), 1u);
    EXPECT_EQ(MarkAreaCells(map, C(4, 4), 0, 10 | 10 << 8), 0u);
    EXPECT_EQ(MarkAreaCells(map, C(4, 4), 3, 10 | 10 << 8), 13u);
}

class ShapeTest : public ::testing::Test {
protected:
    void SetUp() override {
        grid.Clear();
        grid.size = 10 | 10 << 8;
    }
    MapGrid grid;
    PackedCell out[32];
};

TEST_F(ShapeTest, DirectedShapesRotateAndKeepTheirOrder) {
    EXPECT_EQ(List(out, CollectDirectedAreaCells(out, grid, C(5, 5), 3, 1)),
              (std::vector<PackedCell>{C(4, 5), C(6, 5), C(5, 4), C(5, 6)}));
    EXPECT_EQ(List(out, CollectDirectedAreaCells(out, grid, C(5, 5), 0, 2)),
              (std::vector<PackedCell>{C(5, 6), C(5, 7), C(5, 4), C(5, 3), C(6, 5), C(4, 5)}));
    EXPECT_EQ(List(out, CollectDirectedAreaCells(out, grid, C(5, 5), 2, 3)).back(),
              C(4, 6)); // (-1, 1) becomes (-dy, -dx)
    const u32 counts[6] = {0, 4, 6, 10, 14, 30};
    for (int s = 0; s <= 5; ++s) {
        const DirectedShape* shape = GetDirectedShape(s);
        EXPECT_EQ(shape ? shape->count : 0u, counts[s]);
    }
    EXPECT_EQ(GetDirectedShape(4)->offsets, GetDirectedShape(5)->offsets);
    EXPECT_EQ(CollectDirectedAreaCells(out, grid, C(5, 5), 1, 6), 0u);
}

TEST_F(ShapeTest, ShapesDropCellsOffTheMapOrTooFarInHeight) {
    grid.At(6, 5).height = 4; // the limit of size 1 is 3
    grid.At(4, 5).height = 3;
    EXPECT_EQ(List(out, CollectDirectedAreaCells(out, grid, C(5, 5), 1, 1)),
              (std::vector<PackedCell>{C(4, 5), C(5, 6), C(5, 4)}));
    EXPECT_EQ(CollectDirectedAreaCells(out, grid, C(5, 5), 1, 3), 10u); // limit 4 keeps it

    EXPECT_EQ(List(out, CollectAdjacentCells(out, grid, C(0, 0), 2)),
              (std::vector<PackedCell>{C(1, 0), C(0, 1), C(2, 0), C(0, 2), C(1, 1)}));
    grid.At(1, 0).height = 5;
    EXPECT_EQ(CollectAdjacentCells(out, grid, C(0, 0), 1), 1u);
    EXPECT_EQ(CollectAdjacentCells(out, grid, C(0, 0), 0), 0u);
}

} // namespace
