// The battle map drawn from the battle grid, and the battle lens brought into the device's
// depth range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "kivo/application/battle/MapGrid.h"
#include "kivo/application/draw/BattleMapScene.h"

namespace Kivo::Application {
namespace {

struct CellVertex {
    u32 color;
    f32 x, y, z;
};

std::vector<CellVertex> Build(const MapGrid& grid, u32 capacity) {
    std::vector<u8> bytes(capacity * MapCellVertexStride);
    const u32 n = BuildMapCellVertices(grid, BattleMapMetrics{}, bytes.data(), capacity);
    std::vector<CellVertex> out(n);
    for (u32 i = 0; i < n; ++i)
        std::memcpy(&out[i], &bytes[i * MapCellVertexStride], sizeof(CellVertex));
    return out;
}

// 3 x 2 cells: (1, 0) two classes high, (2, 1) one; the rest on the ground. A stray height
// outside the size is not drawn.
MapGrid SmallGrid() {
    MapGrid grid;
    grid.size = 3 | 2 << 8;
    grid.At(1, 0).height = 2;
    grid.At(2, 1).height = 1;
    grid.At(5, 5).height = 9;
    return grid;
}

TEST(BattleMapCells, TopsForEveryCellAndWallsWhereTheNeighbourIsLower) {
    const MapGrid grid = SmallGrid();
    // Six tops; the two raised cells have four walls each (the map's edge counts as ground).
    ASSERT_EQ(BuildMapCellVertices(grid, BattleMapMetrics{}, nullptr, 0), (6u + 8u) * 6u);
    const std::vector<CellVertex> v = Build(grid, 84);
    ASSERT_EQ(v.size(), 84u);

    f32 maxX = 0, maxY = 0, maxZ = 0;
    u32 raisedTop = 0, walls = 0;
    for (const CellVertex& p : v) {
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
        maxZ = std::max(maxZ, p.z);
        if (p.color == MapCellTopColor(1, 0, 2)) {
            ++raisedTop;
            EXPECT_FLOAT_EQ(p.y, 2 * MapHeightStep);
            EXPECT_TRUE(p.x >= 1 && p.x <= 2 && p.z >= 0 && p.z <= 1);
        }
        if (p.color == MapCellWallColor(1, 0, 2) || p.color == MapCellWallColor(2, 1, 1)) ++walls;
    }
    EXPECT_EQ(raisedTop, 6u);
    EXPECT_EQ(walls, 48u);
    EXPECT_FLOAT_EQ(maxX, 3.0f) << "nothing past the grid's size";
    EXPECT_FLOAT_EQ(maxZ, 2.0f);
    EXPECT_FLOAT_EQ(maxY, 2 * MapHeightStep);
    EXPECT_NE(MapCellTopColor(0, 0, 0), MapCellTopColor(1, 0, 0)) << "a checker";
    EXPECT_NE(MapCellTopColor(0, 0, 0), MapCellTopColor(0, 0, 3)) << "lighter with height";
}

TEST(BattleMapCells, TooLittleRoomOrAnEmptyGridGivesNothing) {
    const MapGrid grid = SmallGrid();
    std::vector<u8> bytes(83 * MapCellVertexStride);
    EXPECT_EQ(BuildMapCellVertices(grid, BattleMapMetrics{}, bytes.data(), 83), 0u);
    MapGrid empty;
    EXPECT_EQ(BuildMapCellVertices(empty, BattleMapMetrics{}, nullptr, 0), 0u);
}

TEST(BattleMapCells, TheLensDepthLandsInTheDeviceRange) {
    // An orthographic lens from 1 to 200 in front of the eye, depth -1 .. 1.
    const f32 n = 1.0f, f = 200.0f;
    f32 p[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2 / (f - n), 0, 0, 0, -(f + n) / (f - n), 1};
    KeepDepthInDeviceRange(p);
    auto depth = [&](f32 viewZ) { return (p[10] * viewZ + p[14]) / (p[11] * viewZ + p[15]); };
    EXPECT_NEAR(depth(-n), 0.0f, 1e-6f);
    EXPECT_NEAR(depth(-f), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(p[0], 1.0f) << "x and y untouched";

    // A perspective lens keeps its w row, so the mapping holds after the divide too.
    f32 q[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -(f + n) / (f - n), -1, 0, 0, -2 * f * n / (f - n), 0};
    KeepDepthInDeviceRange(q);
    auto pdepth = [&](f32 viewZ) { return (q[10] * viewZ + q[14]) / (q[11] * viewZ + q[15]); };
    EXPECT_NEAR(pdepth(-n), 0.0f, 1e-5f);
    EXPECT_NEAR(pdepth(-f), 1.0f, 1e-5f);
}

} // namespace
} // namespace Kivo::Application
