#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "kivo/application/battle/MapGrid.h"
#include "kivo/application/battle/MoveZones.h"
#include "kivo/application/data/GameDataFixture.h"

using namespace Kivo::Application;

namespace {

PackedCell ZoneCell(i32 x, i32 y) {
    return PackedCell{static_cast<u16>(x), static_cast<u16>(y)};
}

// Terrain 0 costs 1 and terrain 1 is impassable for every movement kind and crossing override;
// terrain 2 costs 3; terrain 3 lets the special kinds step on. Movement rows give the groups
// first limits 5, 4, 7, 2, 3, 4 and second limits 3, 1, 2, 1, 1, 1.
class MoveZonesTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        GameDataTest::SetUp();
        kivo::tools::GameDataWriter w;
        auto& t = w.table(28, 32);
        for (u32 col : {1u, 2u, 3u, 5u, 6u, 7u, 10u}) {
            t.setI8(0, col, 1);
            t.setI8(1, col, -1);
            t.setI8(2, col, 3);
            t.setI8(3, col, 1);
        }
        t.setI8(0, 7, 0); // a zero override byte falls back to the movement column
        t.setI8(0, 10, 0);
        t.setU8(3, 28, 1);
        auto& m = w.table(35, 6);
        const u8 rows[7][2] = {{0, 0}, {4, 1}, {2, 1}, {5, 3}, {0, 0}, {0, 0}, {7, 2}};
        for (u32 r = 0; r < 7; ++r) {
            m.setU8(r, 0, rows[r][0]);
            m.setU8(r, 1, rows[r][1]);
        }
        LoadGameData(w);
        grid.Clear();
        grid.size = 32 | 32 << 8;
    }
    CellBitMap Candidates(u16 pair) const {
        CellBitMap c;
        for (u32 i = 0; i < MapCellCount; ++i)
            if (GetTerrainMoveCost(pair, grid.cells[i].attribute, 0) >= 0) SetBit(c.bytes, i, true);
        return c;
    }
    // The reach of a walking profile (kind 1) from `start`, every edge from the profile.
    void Reach(PackedCell start, i8 costMap[MapCellCount], u16 flags = WalkSteps, u8 limit = 1) {
        const CellBitMap c = Candidates(1);
        ProfileEdgeContext e{&grid, &c, nullptr, limit, limit, 1, flags, 0};
        for (u32 i = 0; i < MapCellCount; ++i)
            edges.layers[0][i] = ComputeProfileEdges(e, CellIndexToPos(i));
        BuildProfileCostTable(1, 0, costs);
        search->grid = &grid;
        search->edges = &edges;
        search->costs = &costs;
        search->head = search->tail = 0;
        std::memset(costMap, -1, MapCellCount);
        search->Push(start, 0, costMap);
        search->Run(255, nullptr, costMap);
    }
    MapGrid grid;
    StepMaskMap edges{};
    TerrainCostTable costs{};
    std::unique_ptr<ReachSearch> search = std::make_unique<ReachSearch>();
};

TEST_F(MoveZonesTest, ReachCostsFollowTerrainAndCostsPast127AreUnreachable) {
    i8 map[MapCellCount];
    Reach(ZoneCell(0, 0), map);
    for (u32 y = 0; y < 32; ++y)
        for (u32 x = 0; x < 32; ++x)
            ASSERT_EQ(map[CellIndex(x, y)], static_cast<i8>(x + y)) << x << "," << y;
    // At 3 a cell the far corner lies at 186: past what a signed byte holds, so unreached;
    // everything nearer keeps its plain breadth-first cost.
    for (BattleGridCell& c : grid.cells)
        c.attribute = 2;
    Reach(ZoneCell(0, 0), map);
    for (u32 y = 0; y < 32; ++y)
        for (u32 x = 0; x < 32; ++x) {
            const i32 want = 3 * static_cast<i32>(x + y);
            ASSERT_EQ(map[CellIndex(x, y)], want > 127 ? -1 : want) << x << "," << y;
        }
}

TEST_F(MoveZonesTest, ProfileEdgesHonourLimitsAndLeapRules) {
    grid.size = 5 | 1 << 8;
    const CellBitMap c = Candidates(1);
    struct Case {
        const char* name;
        u8 heights[5];
        u16 flags;
        u8 leapAlso;
        u32 want; // edge word of (1, 0)
    };
    const Case cases[] = {
        {"walks both ways within the limits", {0, 0, 1, 0, 0}, WalkSteps, 0, 0x1 | 0x4},
        {"a neighbour one above the up limit", {0, 0, 2, 0, 0}, WalkSteps, 0, 0x4},
        {"a leap over a lower cell", {0, 1, 0, 1, 0}, LeapSteps, 0, 1u << 8},
        {"no leap over a cell higher than the start", {0, 1, 2, 1, 0}, LeapSteps, 0, 0},
        {"no leap onto a cell higher than the start", {0, 1, 0, 2, 0}, LeapSteps, 0, 0},
        {"a walkable direction leaps only when asked", {0, 1, 1, 1, 0}, WalkSteps | LeapSteps, 0, 0x1 | 0x4},
        {"and leaps too when asked", {0, 1, 1, 1, 0}, WalkSteps | LeapSteps, 1, 0x1 | 0x4 | 1u << 8},
    };
    for (const Case& k : cases) {
        for (u32 x = 0; x < 5; ++x)
            grid.At(x, 0).height = k.heights[x];
        ProfileEdgeContext e{&grid, &c, nullptr, 1, 1, 1, k.flags, k.leapAlso};
        EXPECT_EQ(ComputeProfileEdges(e, ZoneCell(1, 0)), k.want) << k.name;
    }
    // Movement kind 5 reads only the neighbours' special-step terrain.
    grid.At(2, 0).attribute = 3;
    ProfileEdgeContext e{&grid, &c, nullptr, 1, 1, 5, WalkSteps, 0};
    EXPECT_EQ(ComputeProfileEdges(e, ZoneCell(1, 0)), 1u << 16);
}

TEST_F(MoveZonesTest, SpecialStepLimitAndTheOppositeBit) {
    grid.size = 4 | 1 << 8;
    grid.At(1, 0).attribute = 1; // impassable
    BuildProfileCostTable(1, 0, costs);
    struct Case {
        const char* name;
        u32 limit;
        bool stripOpposite;
        i8 want[4];
    };
    const Case cases[] = {
        {"limit 255 crosses the impassable cell", 255, false, {0, 1, 2, 3}},
        {"limit 1 takes no special step onto it", 1, false, {0, -1, -1, -1}},
        {"a cell without the opposite bit is not entered", 255, true, {0, -1, -1, -1}},
    };
    for (const Case& k : cases) {
        std::memset(&edges, 0, sizeof(edges));
        for (u32 x = 0; x < 4; ++x)
            edges.layers[0][x] = 1u << 16 | 1u << 18;
        if (k.stripOpposite) edges.layers[0][1] = 1u << 16;
        search->grid = &grid;
        search->edges = &edges;
        search->costs = &costs;
        search->head = search->tail = 0;
        i8 map[MapCellCount];
        std::memset(map, -1, sizeof(map));
        search->Push(ZoneCell(0, 0), 0, map);
        search->Run(k.limit, nullptr, map);
        for (u32 x = 0; x < 4; ++x)
            EXPECT_EQ(map[x], k.want[x]) << k.name << " x=" << x;
    }
}

TEST_F(MoveZonesTest, ZoneAnalysisLabelsLinksAndClosures) {
    auto zones = std::make_unique<MoveZoneAnalysis>();
    grid.size = 6 | 3 << 8;
    zones->Build(grid, nullptr, 0, 0);
    for (u32 i = 0; i < MoveZoneAnalysis::ProfileCount; ++i) {
        EXPECT_EQ(zones->regions[i].regionCount, 1u) << i;
        EXPECT_EQ(GetRegionNeighbours(zones->regions[i], 1).count, 0u) << i;
    }
    // An impassable column at x = 2: walks never cross it, a leap does.
    for (u32 y = 0; y < 3; ++y)
        grid.At(2, y).attribute = 1;
    zones->Build(grid, nullptr, 0, 0);
    const RegionMap& r = zones->regions[9];
    ASSERT_EQ(r.regionCount, 2u);
    EXPECT_EQ(r.regions[CellIndex(0, 0)], 1);
    EXPECT_EQ(r.regions[CellIndex(3, 2)], 2);
    EXPECT_EQ(r.regions[CellIndex(2, 1)], 0);
    for (u32 z = 1; z <= 2; ++z) {
        const RegionNeighbours n = GetRegionNeighbours(r, z);
        ASSERT_EQ(n.count, 1u) << z;
        EXPECT_EQ(n.list[0], 3 - z);
    }
    // The map object's cells leave the candidates: excluding all of column 3 leaves the leap
    // nowhere to land, so the right part has no link.
    const PackedCell column[] = {ZoneCell(3, 0), ZoneCell(3, 1), ZoneCell(3, 2)};
    zones->Build(grid, column, 3, 0);
    EXPECT_EQ(zones->regions[9].regionCount, 2u);
    EXPECT_EQ(zones->regions[9].regions[CellIndex(3, 1)], 0);
    EXPECT_EQ(GetRegionNeighbours(zones->regions[9], 1).count, 0u);
}

TEST_F(MoveZonesTest, LabellingStopsAt255Regions) {
    auto zones = std::make_unique<MoveZoneAnalysis>();
    for (u32 y = 0; y < 32; ++y)
        for (u32 x = 0; x < 32; ++x)
            grid.At(x, y).attribute = (x + y) % 2 == 0 ? 0 : 1; // 512 single passable cells
    zones->Build(grid, nullptr, 0, 0);
    for (u32 i = 0; i < MoveZoneAnalysis::ProfileCount; ++i)
        EXPECT_EQ(zones->regions[i].regionCount, 255u) << i;
    EXPECT_EQ(zones->regions[0].regions[CellIndex(30, 31)], 0); // past the 255th
}

TEST_F(MoveZonesTest, ProfileSelectionFollowsTheMovementTable) {
    auto zones = std::make_unique<MoveZoneAnalysis>();
    zones->Build(grid, nullptr, 0, 0);
    EXPECT_EQ(zones->limits[4][0], 3);
    EXPECT_EQ(zones->limits[5][0], 4);
    struct Case {
        const char* name;
        u16 limitPair, movePair;
        i32 want;
    };
    const Case cases[] = {
        {"the exact first limit", 3 | 1 << 8, 1, 12},
        {"the nearest, the lower group on a tie", 9 | 1 << 8, 1, 3},
        {"between groups", 1 | 1 << 8, 1, 9},
        {"crossing kind 8", 3 | 1 << 8, 1 | 8 << 8, 13},
        {"crossing kind 10", 3 | 1 << 8, 1 | 10 << 8, 14},
        {"a second limit no group has", 3 | 9 << 8, 1, -1},
        {"movement kind 4", 3 | 1 << 8, 4, -1},
        {"movement kind 5", 3 | 1 << 8, 5, -1},
    };
    for (const Case& k : cases)
        EXPECT_EQ(zones->SelectProfile(k.limitPair, k.movePair), k.want) << k.name;
    EXPECT_EQ(zones->GetZoneData(3 | 9 << 8, 1).neighbours, nullptr);
    EXPECT_EQ(zones->GetZoneData(3 | 1 << 8, 1).neighbours, reinterpret_cast<const u8*>(&zones->closures[12]));
}

TEST(MoveZoneClosureTest, BreadthFirstWithoutRepeatsOrItself) {
    // 1 - 2 - 3 and 4 alone; lists repeat and name the zone back.
    RegionLinkTable g{};
    const u8 lists[] = {2, 2, 1, 3, 1, 2};
    std::memcpy(g.pool, lists, sizeof(lists));
    const u8 pairs[4][2] = {{0, 2}, {2, 3}, {5, 1}, {6, 0}};
    std::memcpy(g.pairs, pairs, sizeof(pairs));
    auto c = std::make_unique<ZoneClosure>();
    ASSERT_TRUE(MoveZoneAnalysis::BuildClosure(g, 4, *c));
    RegionMap r;
    r.regionCount = 4;
    r.neighbours = reinterpret_cast<const u8*>(c.get());
    r.neighbourSize = sizeof(ZoneClosure);
    const std::vector<std::vector<u8>> want = {{2, 3}, {1, 3}, {2, 1}, {}};
    for (u32 z = 1; z <= 4; ++z) {
        const RegionNeighbours n = GetRegionNeighbours(r, z);
        EXPECT_EQ(std::vector<u8>(n.list, n.list + n.count), want[z - 1]) << z;
    }
}

TEST(MoveZoneClosureTest, ALinkedAreaKeepsTheCellsOfZonesThatListEachOther) {
    // A 5 x 1 map of zones 1 1 2 3 4: 1 and 2 list each other, 1 lists 3 but 3 does not list 1,
    // 4 lists 1 but 1 does not list 4.
    auto c = std::make_unique<ZoneClosure>();
    const u8 lists[] = {2, 3, 1, 1};
    std::memcpy(c->list, lists, sizeof lists);
    const u16 pairs[4][2] = {{0, 2}, {2, 1}, {0, 0}, {3, 1}};
    for (u32 z = 0; z < 4; ++z) {
        c->pairs[z][0] = static_cast<u8>(pairs[z][0]);
        c->pairs[z][2] = static_cast<u8>(pairs[z][1]);
    }
    RegionMap r;
    const u8 zones[] = {1, 1, 2, 3, 4};
    std::memcpy(r.regions, zones, sizeof zones);
    r.regionCount = 4;
    r.neighbours = reinterpret_cast<const u8*>(c.get());
    r.neighbourSize = sizeof(ZoneClosure);
    EXPECT_TRUE(ZoneList::Of(r, 1).Contains(3));
    EXPECT_FALSE(ZoneList::Of(r, 3).Contains(1));
    const u16 mapSize = 5 | 1 << 8;
    CellBitMap out;
    out.bytes[5] = 0xFF; // cleared first
    EXPECT_EQ(MarkLinkedArea(r, out, PackedCell{0, 0}, 5, mapSize), 3u);
    for (u16 x = 0; x < 5; ++x)
        EXPECT_EQ(TestCellBit(out, PackedCell{x, 0}), x <= 2) << x;
    EXPECT_EQ(out.bytes[5], 0);
    // The area's size still bounds it, and without labels the whole area counts.
    EXPECT_EQ(MarkLinkedArea(r, out, PackedCell{0, 0}, 2, mapSize), 2u);
    r.regionCount = 0;
    EXPECT_EQ(MarkLinkedArea(r, out, PackedCell{0, 0}, 5, mapSize), 5u);
    EXPECT_TRUE(TestCellBit(out, PackedCell{4, 0}));
}

} // namespace
