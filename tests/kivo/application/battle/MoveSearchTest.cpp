#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <queue>
#include <random>
#include <thread>
#include <vector>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/MapGrid.h"
#include "kivo/application/battle/MoveSearch.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/data/GameDataFixture.h"
#include "support/ReferenceCostMap.h"

using namespace Kivo::Application;

namespace {

// A flat map of `w` x `d` cells of terrain kind 0 costing 1, every plain step allowed.
struct SearchFixture {
    MapGrid grid;
    StepMaskMap masks{};
    TerrainCostTable costs{};
    SearchFixture(u32 w = 10, u32 d = 10) {
        grid.Clear();
        grid.size = static_cast<u16>(w | d << 8);
        for (i8& c : costs.costs)
            c = 1;
        for (u32& m : masks.layers[0])
            m = 0xF;
    }
    MoveSearchSpace Space() const { return MoveSearchSpace{&grid, &masks, &costs, false}; }
    u32& Mask(i32 x, i32 y) { return masks.layers[0][CellIndex(x, y)]; }
};

PackedCell P(i32 x, i32 y) {
    return PackedCell{static_cast<u16>(x), static_cast<u16>(y)};
}

TEST(MoveSearchTest, StepKindsAndTheirReverses) {
    EXPECT_EQ(GetStepKind(0).dx, 1);
    EXPECT_EQ(GetStepKind(3).dy, -1);
    EXPECT_EQ(GetStepKind(9).dy, 2);
    EXPECT_EQ(GetStepKind(9).extraCost, 1);
    EXPECT_EQ(GetStepKind(13).ontoUnit, 1);
    EXPECT_EQ(GetStepKind(18).special, 1);
    EXPECT_EQ(ReverseStepKind(0), 2u);
    EXPECT_EQ(ReverseStepKind(11), 9u);
    EXPECT_EQ(ReverseStepKind(17), 19u);
}

TEST(MoveSearchTest, PathCostsAndLimits) {
    struct Case {
        const char* what;
        u32 startMask; // step kinds allowed at the start
        i8 terrain;    // cost of every cell
        PackedCell goal;
        u8 limit;
        i32 bound;
        u32 steps;
    };
    const Case cases[] = {
        {"one flat step costs 1", 0xF, 1, P(3, 2), 2, 1, 1},
        {"a cost limit of 1 allows no step", 0xF, 1, P(3, 2), 1, 99, 0},
        {"costs stay below the limit", 0xF, 1, P(4, 2), 2, 99, 0},
        {"a leap costs its terrain plus 1", 1u << 8, 2, P(4, 2), 4, 3, 1},
        {"the leap's cost is over the bound", 1u << 8, 2, P(4, 2), 4, 2, 0},
        {"impassable terrain", 0xF, -1, P(3, 2), 9, 99, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SearchFixture f;
        for (i8& k : f.costs.costs)
            k = c.terrain;
        f.Mask(2, 2) = c.startMask;
        MoveStep path[8]{};
        EXPECT_EQ(FindMovePath(f.Space(), path, 8, P(2, 2), c.goal, c.limit, c.bound, nullptr), c.steps);
        if (c.steps == 1) {
            EXPECT_EQ(path[0].x, c.goal.SignedX());
            EXPECT_EQ(path[0].y, c.goal.SignedY());
        }
    }
}

TEST(MoveSearchTest, FlyingStepsOnlyFollowFlyingSteps) {
    SearchFixture f;
    f.Mask(2, 2) = 1u << 16; // fly to (3, 2)
    f.Mask(3, 2) = 1u << 0;  // only a plain step onwards
    MoveStep path[8]{};
    EXPECT_EQ(FindMovePath(f.Space(), path, 8, P(2, 2), P(4, 2), 9, 99, nullptr), 0u);
    f.Mask(3, 2) |= 1u << 16;
    ASSERT_EQ(FindMovePath(f.Space(), path, 8, P(2, 2), P(4, 2), 9, 99, nullptr), 2u);
    EXPECT_EQ(path[0].fly, 1);
    EXPECT_EQ(path[1].fly, 1);
    EXPECT_EQ(path[1].x, 4);
}

TEST(MoveSearchTest, KeepsThePathThroughTheMostMarkedCellsAndTheFirstAmongEquals) {
    SearchFixture f;
    MoveStep path[8]{};
    // From (2, 2) to (3, 3): via (3, 2) first in kind order, via (2, 3) when that is marked.
    ASSERT_EQ(FindMovePath(f.Space(), path, 8, P(2, 2), P(3, 3), 3, 2, nullptr), 2u);
    EXPECT_EQ(path[0].x, 3);
    EXPECT_EQ(path[0].y, 2);
    CellBitMap marked;
    SetCellBit(marked, P(2, 3), true);
    ASSERT_EQ(FindMovePath(f.Space(), path, 8, P(2, 2), P(3, 3), 3, 2, &marked), 2u);
    EXPECT_EQ(path[0].x, 2);
    EXPECT_EQ(path[0].y, 3);
}

TEST(MoveSearchTest, APathLongerThanTheCallersArrayIsNotKept) {
    SearchFixture f(32, 1);
    MoveStep path[40];
    std::memset(path, 0x5A, sizeof(path));
    EXPECT_EQ(FindMovePath(f.Space(), path, 3, P(0, 0), P(4, 0), 10, 99, nullptr), 0u);
    EXPECT_EQ(static_cast<u16>(path[0].x), 0x5A5A); // nothing written
    EXPECT_EQ(FindMovePath(f.Space(), path, 4, P(0, 0), P(4, 0), 10, 99, nullptr), 4u);
    EXPECT_EQ(path[3].x, 4);
    // A longer path within the array is kept whole.
    EXPECT_EQ(FindMovePath(f.Space(), path, 40, P(0, 0), P(31, 0), 99, 99, nullptr), 31u);
    EXPECT_EQ(path[30].x, 31);
}

TEST(MoveSearchTest, ReachMapMarksFreeCellsAndStopsOnRules) {
    SearchFixture f;
    for (u32 i = 64; i < 128; ++i)
        f.costs.costs[i] = 1;
    f.grid.At(4, 2).attribute = 5;
    f.costs.costs[64 + 5] = -1; // the terrain itself cannot be stood on
    f.grid.At(2, 4).height = 3; // too high to stop on
    CellBitMap zone;
    SetCellBit(zone, P(1, 2), true);
    ReachRules rules;
    rules.zone = &zone;
    rules.zoneStops = true;
    rules.stopHeight = true;
    rules.heightPair = 0x0202;
    BestCostTable best;
    CellBitMap reach;
    BuildReachMap(f.Space(), P(2, 2), 3, rules, best, reach);
    EXPECT_TRUE(TestCellBit(reach, P(3, 2)));
    EXPECT_TRUE(TestCellBit(reach, P(2, 0)));
    EXPECT_FALSE(TestCellBit(reach, P(5, 2))); // cost 3 is not below the limit
    EXPECT_FALSE(TestCellBit(reach, P(4, 2)));
    EXPECT_FALSE(TestCellBit(reach, P(2, 4)));
    EXPECT_FALSE(TestCellBit(reach, P(1, 2)));
    EXPECT_EQ(best.cost[CellIndex(3, 2)][0], 1);
    EXPECT_EQ(best.cost[CellIndex(4, 2)][0], 2);
    EXPECT_EQ(best.cost[CellIndex(2, 2)][0], 0);
}

// Zero-cost ground (kinds 54-63) and a wide field under a large limit once made the searches
// re-enter cells at their own cost without end; both must finish with the cheapest costs.
TEST(MoveSearchTest, SearchesEndOverZeroCostGroundAndWideFields) {
    struct Case {
        const char* what;
        u32 size;
        u8 terrain;
        u8 limit;
        PackedCell goal;
        u32 steps;
        bool throughMarked; // equal costs everywhere: the path keeps to the marked cells
    };
    const Case cases[] = {
        {"2 x 2 of terrain 54 under limit 4", 2, 54, 4, P(1, 1), 2, false},
        {"32 x 32 of cost-1 terrain under limit 255", 32, 0, 255, P(20, 20), 40, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SearchFixture f(c.size, c.size);
        for (u32 k = 54; k < 64; ++k)
            f.costs.costs[k] = 0; // the table's own layout
        for (u32 i = 0; i < MapCellCount; ++i)
            f.grid.cells[i].attribute = c.terrain;
        const i32 stepCost = f.costs.Cost(c.terrain);
        BestCostTable best;
        CellBitMap reach;
        BuildReachMap(f.Space(), P(0, 0), c.limit, ReachRules{}, best, reach);
        for (u32 y = 0; y < c.size; ++y)
            for (u32 x = 0; x < c.size; ++x) {
                // The walk keeps at most 49 steps, so a cost-1 field reaches x + y <= 49; the unit's
                // own cell is not in its reach.
                const bool inReach = x + y <= PathSearchDepth - 1 && x + y != 0;
                EXPECT_EQ(TestCellBit(reach, P(x, y)), inReach) << x << ", " << y;
                if (inReach) {
                    EXPECT_EQ(best.cost[CellIndex(x, y)][0], stepCost * static_cast<i32>(x + y)) << x << ", " << y;
                }
            }
        // The path through the most marked cells: up the first column, then along the goal's row.
        CellBitMap marked;
        for (i32 i = 1; i <= c.goal.SignedY(); ++i)
            SetCellBit(marked, P(0, i), true);
        for (i32 i = 1; i <= c.goal.SignedX(); ++i)
            SetCellBit(marked, P(i, c.goal.SignedY()), true);
        MoveStep path[PathSearchDepth]{};
        ASSERT_EQ(FindMovePath(f.Space(), path, PathSearchDepth, P(0, 0), c.goal, c.limit, 99, &marked), c.steps);
        for (u32 i = 0; i < c.steps && c.throughMarked; ++i)
            EXPECT_TRUE(TestCellBit(marked, P(path[i].x, path[i].y))) << "step " << i;
        EXPECT_EQ(path[c.steps - 1].x, c.goal.SignedX());
        EXPECT_EQ(path[c.steps - 1].y, c.goal.SignedY());
    }
}

TEST(MoveSearchTest, CostMapStartsAtZeroLeavesUnreachableCellsAndMatchesDijkstra) {
    SearchFixture f;
    // A wall of impassable terrain at x = 5 cuts the map in two.
    for (u32 y = 0; y < 10; ++y)
        f.grid.At(5, y).attribute = 1;
    f.costs.costs[1] = -1;
    const PackedCell start = P(1, 1);
    MoveCostSpace space{&f.grid, &f.masks, &f.costs, nullptr, nullptr, 4};
    i8 map[MapCellCount];
    BuildMoveCostMap(space, &start, 1, map);
    EXPECT_EQ(map[CellIndex(1, 1)], 0);
    EXPECT_EQ(map[CellIndex(4, 1)], 3);
    EXPECT_EQ(map[CellIndex(6, 1)], -1);
    EXPECT_EQ(map[CellIndex(20, 1)], -1); // outside the 10 x 10 map

    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        SearchFixture r(32, 32);
        for (u32 k = 0; k < 8; ++k)
            r.costs.costs[k] = static_cast<i8>(k == 7 ? -1 : 1 + rng() % 9);
        for (u32 i = 0; i < MapCellCount; ++i) {
            r.grid.cells[i].attribute = static_cast<u8>(rng() % 8);
            r.masks.layers[0][i] = rng() & 0xF0F;
        }
        PackedCell starts[3] = {P(rng() % 32, rng() % 32), P(rng() % 32, rng() % 32), P(rng() % 32, rng() % 32)};
        MoveCostSpace rs{&r.grid, &r.masks, &r.costs, nullptr, nullptr, 4};
        i8 got[MapCellCount], want[MapCellCount];
        BuildMoveCostMap(rs, starts, 3, got);
        test_support::ReferenceCostMap(r.grid, r.masks, r.costs, starts, 3, want);
        EXPECT_EQ(std::memcmp(got, want, MapCellCount), 0);
    }
}

TEST(MoveSearchTest, StepsOverOthersCountAgainstThePassLimit) {
    SearchFixture f(10, 1);
    for (u32& m : f.masks.layers[0])
        m = 0xF0; // only steps onto units
    CellBitMap hostile;
    for (u32 x : {2, 3, 5, 6, 7, 8})
        SetCellBit(hostile, P(x, 0), true);
    const PackedCell start = P(1, 0);
    MoveCostSpace space{&f.grid, &f.masks, &f.costs, nullptr, &hostile, 3};
    i8 map[MapCellCount];
    BuildMoveCostMap(space, &start, 1, map);
    const i8 want[10] = {1, 0, 1, 2, 3, 4, 5, -1, -1, -1};
    for (u32 x = 0; x < 10; ++x)
        EXPECT_EQ(map[x], want[x]) << x; // the free cell 4 resets the count; 7 is a third in a row
}

TEST(MoveSearchTest, RegionLinksListNeighboursAndStopWhenFull) {
    SearchFixture f(6, 1);
    RegionMap regions;
    const u8 ids[6] = {1, 1, 2, 2, 3, 3};
    std::memcpy(regions.regions, ids, 6);
    regions.regionCount = 3;
    CellBitMap passable;
    for (i32 x = 0; x < 6; ++x)
        SetCellBit(passable, P(x, 0), true);
    RegionLinkTable table{};
    EXPECT_TRUE(ListRegionLinks(f.grid, table, regions, f.masks, passable));
    EXPECT_EQ(table.pairCount, 3);
    EXPECT_EQ(table.poolUsed, 4);
    EXPECT_EQ(table.pairs[0][0], 0);
    EXPECT_EQ(table.pairs[0][1], 1);
    EXPECT_EQ(table.pairs[1][1], 2);
    EXPECT_EQ(table.pool[0], 2);
    EXPECT_EQ(table.pool[1], 1);
    EXPECT_EQ(table.pool[2], 3);
    EXPECT_EQ(table.pool[3], 2);
    EXPECT_EQ(FindFirstRegionCell(regions, 3), P(4, 0));
    EXPECT_EQ(FindFirstRegionCell(regions, 4).SignedX(), -1);

    // Appending behind a nearly full table stops at the end instead of wrapping over the start.
    RegionLinkTable full{};
    full.poolUsed = 254;
    full.pool[0] = 77;
    EXPECT_FALSE(ListRegionLinks(f.grid, full, regions, f.masks, passable));
    EXPECT_EQ(full.poolUsed, 255);
    EXPECT_EQ(full.pool[0], 77);
    RegionLinkTable pairsFull{};
    pairsFull.pairCount = 255;
    EXPECT_FALSE(ListRegionLinks(f.grid, pairsFull, regions, f.masks, passable));
    EXPECT_EQ(pairsFull.pairCount, 255);
}

TEST(MoveSearchTest, EachThreadHasItsOwnSharedCellMap) {
    i32* main = GetSharedCellMap();
    main[5] = 42;
    i32* other = nullptr;
    std::thread t([&] {
        other = GetSharedCellMap();
        other[5] = 7;
    });
    t.join();
    EXPECT_NE(main, other);
    EXPECT_EQ(main[5], 42);
    EXPECT_EQ(GetSharedCellMap()[5], -1);
}

class TerrainCostTest : public kivo_test::GameDataTest {};

TEST_F(TerrainCostTest, RowVariantsAndTheOverrideByte) {
    kivo::tools::GameDataWriter w;
    auto& t = w.table(28, 32);
    t.setI8(2, 1, 3);  // movement row 1 costs 3 on terrain 2
    t.setI8(2, 4, -1); // override byte 4 forbids it
    t.setU8(2, 12, 5); // variant 1 reads row 5
    t.setU8(2, 13, 6); // variant 2 reads row 6
    t.setI8(5, 1, 7);
    t.setI8(6, 1, 9);
    t.setU8(3, 15, 1); // sinking
    t.setI8(17, 1, 8); // what a unit under status 38 walks on
    LoadGameData(w);
    EXPECT_EQ(GetTerrainMoveCost(0x0000, 2, 0), 1);
    EXPECT_EQ(GetTerrainMoveCost(0x0001, 2, 0), 3);
    EXPECT_EQ(GetTerrainMoveCost(0x0401, 2, 0), -1);
    EXPECT_EQ(GetTerrainMoveCost(0x0301, 2, 0), 3); // a zero override byte falls back
    EXPECT_EQ(GetTerrainMoveCost(0x0001, 2, 1), 7);
    EXPECT_EQ(GetTerrainMoveCost(0x0001, 2, 2), 9);
    EXPECT_EQ(WeatherCostVariant(4), 1u);
    EXPECT_EQ(WeatherCostVariant(5), 2u);
    EXPECT_EQ(WeatherCostVariant(3), 0u);

    // A unit's cost: its battle's type picks the variant, status 38 (asked for) the attribute.
    auto battle = std::make_unique<Battle>();
    UNIT unit;
    unit.battle = battle.get();
    const struct {
        u8 battleType;
        bool status38, asked;
        i32 cost;
    } units[] = {
        {0, false, true, 3}, {4, false, false, 7}, {5, false, false, 9},
        {0, true, true, 8},  {0, true, false, 3},  {4, true, true, 8},
    };
    for (const auto& c : units) {
        battle->battleType = c.battleType;
        unit.param.status.bytes[38 >> 3] = c.status38 ? static_cast<u8>(1u << (38 & 7)) : 0;
        EXPECT_EQ(unit.GetTerrainCost(0x0001, 2, c.asked), c.cost)
            << "type " << int{c.battleType} << " status " << c.status38 << " asked " << c.asked;
    }
    unit.battle = nullptr;
    EXPECT_EQ(unit.GetTerrainCost(0x0001, 2, false), 3) << "no battle: variant 0";

    MapGrid grid;
    grid.Clear();
    grid.size = 3 | 1 << 8;
    grid.At(0, 0).attribute = 2;
    grid.At(1, 0).height = 40;
    grid.At(2, 0).attribute = 3;
    grid.At(2, 0).height = 4;
    i8 heights[MapCellCount];
    BuildPassableHeightMap(grid, heights, 0x0401, 0);
    EXPECT_EQ(heights[0], -128);
    EXPECT_EQ(heights[2], 4);
    EXPECT_EQ(heights[CellIndex(0, 1)], -128);
    BuildPassableHeightMap(grid, heights, 0x0001, 0);
    EXPECT_EQ(heights[1], 32);
    EXPECT_EQ(GetCellStandHeight(grid.At(2, 0), 0x0001), 3);
    EXPECT_EQ(GetCellStandHeight(grid.At(2, 0), 0x0006), 4);
    EXPECT_EQ(GetCellStandHeight(grid.At(2, 0), 0x0901), 4);
}

} // namespace
