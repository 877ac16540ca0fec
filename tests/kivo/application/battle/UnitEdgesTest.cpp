#include <gtest/gtest.h>

#include "BattleTestSupport.h"
#include "kivo/application/ai/AiValueMaps.h"
#include "kivo/application/battle/MapGrid.h"
#include "kivo/application/battle/MoveSearch.h"
#include "kivo/application/battle/MoveZones.h"
#include "kivo/application/battle/UnitEdges.h"
#include "kivo/application/battle/cell/CellBitMap.h"
#include "kivo/application/unit/UnitParam.h"

using namespace Kivo::Application;
using kivo::tools::GameDataWriter;

namespace {

// An 8 x 8 flat map; the unit (slot 0) stands on (3, 3) with rise and drop 1; terrain kind 5
// lets the special movement kinds step onto it.
class UnitEdgesTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        GameDataWriter w;
        auto& terrain = w.table(28, 32);
        terrain.ensureRows(8);
        terrain.setU8(5, 28, 1);
        for (u32 row = 0; row < 8; ++row)
            for (u32 kind = 1; kind <= 6; ++kind)
                terrain.setU8(row, kind, 1);
        auto& classes = w.table(16, 128);
        classes.ensureRows(1);
        classes.setU8(0, 86, 5); // the unit's own moves: an allowance of 5
        LoadGameData(w);
        battle->mapSize = 8 | (8 << 8);
        battle->grid.Clear();
        battle->grid.size = battle->mapSize;
        mover = &battle.FieldArmed(0, 1, PackedCell{3, 3});
        c.grid = &battle->grid;
        c.occupied = &occupied;
        c.unit = mover;
        c.ownCell = mover->cell;
        c.up = 1;
        c.down = 1;
        c.movePair = 1;
    }
    UNIT& Occupy(int slot, PackedCell cell) {
        UNIT& u = battle.FieldArmed(slot, 2, cell);
        SetCellBit(occupied, cell, true);
        return u;
    }
    u32 Edges(PackedCell cell, u32 layer = 0, PackedCell target = {7, 7}) {
        return ComputeUnitEdges(c, cell, layer, target);
    }

    battle_test::CurrentBattle battle;
    UNIT* mover = nullptr;
    CellBitMap occupied{};
    UnitEdgeContext c;
};

TEST_F(UnitEdgesTest, OnFlatGroundEveryWalkAndLeapOnTheMapLeaves) {
    EXPECT_EQ(Edges({3, 3}), 0x0F0Fu);
    EXPECT_EQ(Edges({0, 0}), 0x0303u) << "only +x and +y stay on the map";
    EXPECT_EQ(Edges({6, 3}), 0x0E0Fu) << "the leap +x would land off the map";
    CellBitMap none{};
    c.candidates = &none;
    EXPECT_EQ(Edges({3, 3}), 0u) << "no cell to stand on";
}

TEST_F(UnitEdgesTest, HeightsLimitWalksAndLeapsGoOnlyDownOrLevel) {
    struct Case {
        const char* what;
        u8 neighbour; // the height of (4, 3)
        u8 landing;   // the height of (5, 3)
        u32 walk, leap;
    };
    for (const Case k :
         {Case{"one up", 1, 0, 1, 0}, Case{"two up", 2, 0, 0, 0}, Case{"one down, landing level", 0, 0, 1, 1},
          Case{"landing above the cell jumped", 0, 1, 1, 0}}) {
        SCOPED_TRACE(k.what);
        battle->grid.At(4, 3).height = k.neighbour;
        battle->grid.At(5, 3).height = k.landing;
        const u32 e = Edges({3, 3});
        EXPECT_EQ(e & 1u, k.walk);
        EXPECT_EQ((e >> 8) & 1u, k.leap);
    }
}

TEST_F(UnitEdgesTest, AUnitBesideCanBeClimbedAndLeaptOver) {
    UNIT& other = Occupy(1, PackedCell{4, 3});
    c.up = static_cast<u8>(other.GetHeight()); // its top is within reach
    const u32 e = Edges({3, 3});
    EXPECT_EQ(e & 0x1111u, 0x0111u) << "walk, climb onto it and leap over it; no leap from its top down";
    EXPECT_EQ(Edges({4, 3}), 0u) << "another unit's cell on the ground";
    EXPECT_NE(Edges({4, 3}, 1), 0u) << "standing on that unit's top";
    EXPECT_NE(Edges({3, 3}), 0u) << "the unit's own cell";
    // The hopping kind passes no occupied cell but its target.
    c.movePair = 5;
    EXPECT_EQ(Edges({3, 3}) & 0x1111u, 0u);
    EXPECT_EQ(Edges({3, 3}, 0, PackedCell{4, 3}) & 0x0011u, 0x0011u);
}

TEST_F(UnitEdgesTest, TheSpecialKindsStepOntoTheTerrainThatAllowsThem) {
    battle->grid.At(3, 2).attribute = 5; // -y of (3, 3)
    battle->grid.At(2, 3).attribute = 5; // -x
    EXPECT_EQ(ComputeSpecialKindEdges(battle->grid, PackedCell{3, 3}), (1u << 18) | (1u << 19));
    c.movePair = 4;
    EXPECT_EQ(Edges({3, 3}), (1u << 2) | (1u << 3)) << "the flying kind: walks onto that terrain only";
    c.movePair = 5;
    EXPECT_EQ(Edges({3, 3}) >> 16, 0xCu) << "the hopping kind adds the special steps";
    EXPECT_EQ(Edges({3, 3}) & 0xFu, 0xFu);
}

TEST_F(UnitEdgesTest, OnlyTheSpecialStepsOfMovementKind5CrossAPoolNoOneWalksInto) {
    // Column 4 a pool (impassable, special-step ground), column 5 its shore (special-step ground).
    GameDataWriter w;
    auto& terrain = w.table(28, 32);
    terrain.ensureRows(8);
    for (u32 row = 0; row < 8; ++row)
        for (u32 kind = 1; kind <= 6; ++kind)
            terrain.setU8(row, kind, row == 6 ? 0xFF : 1);
    terrain.setU8(5, 28, 1);
    terrain.setU8(6, 28, 1);
    w.table(16, 128).ensureRows(1);
    w.table(16, 128).setU8(0, 86, 5);
    LoadGameData(w);
    for (u16 y = 0; y < 8; ++y) {
        battle->grid.At(4, y).attribute = 6;
        battle->grid.At(5, y).attribute = 5;
    }
    MoveStep path[32];
    EXPECT_EQ(FindUnitMovePath(battle->grid, path, 32, *mover, PackedCell{5, 3}, 255, nullptr, 0), 0u)
        << "a walker finds no way over the pool";
    mover->param.movementKind = 5;
    const u32 n = FindUnitMovePath(battle->grid, path, 32, *mover, PackedCell{5, 3}, 255, nullptr, 0);
    ASSERT_GT(n, 1u);
    EXPECT_TRUE(path[n - 1].x == 5 && path[n - 1].y == 3);
    // The first path found goes round by a walk; into the pool and on it takes special steps.
    for (u32 i = 0; i < n; ++i)
        EXPECT_EQ(path[i].fly != 0, path[i].x >= 4) << "step " << i << " to (" << path[i].x << ", " << path[i].y << ")";
    BestCostTable best;
    CellBitMap reach;
    BuildUnitReachArea(battle->grid, *mover, best, reach);
    EXPECT_FALSE(TestCellBit(reach, PackedCell{4, 3})) << "no one stops in the pool";
    EXPECT_TRUE(TestCellBit(reach, PackedCell{5, 3}));
}

TEST_F(UnitEdgesTest, TheUnitsOwnMovesTakeItsEdges) {
    UNIT& foe = Occupy(1, PackedCell{4, 3});
    MoveStep path[32];
    const u32 n = FindUnitMovePath(battle->grid, path, 32, *mover, PackedCell{5, 3}, 255, nullptr, 0);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(path[n - 1].x, 5);
    EXPECT_EQ(path[n - 1].y, 3);
    for (u32 i = 0; i < n; ++i)
        EXPECT_FALSE(path[i].x == 4 && path[i].y == 3 && path[i].ontoUnit == 0) << "through the other unit, step " << i;
    BestCostTable best;
    CellBitMap reach;
    BuildUnitReachArea(battle->grid, *mover, best, reach);
    EXPECT_FALSE(TestCellBit(reach, PackedCell{4, 3}));
    EXPECT_TRUE(TestCellBit(reach, PackedCell{5, 3}));
    // An ally is passed through (it steps aside); its cell is still no place to stop.
    foe.param.side = mover->param.side;
    ASSERT_EQ(FindUnitMovePath(battle->grid, path, 32, *mover, PackedCell{5, 3}, 255, nullptr, 0), 2u);
    EXPECT_EQ(path[0].x, 4);
    EXPECT_EQ(path[0].ontoUnit, 0);
    BuildUnitReachArea(battle->grid, *mover, best, reach);
    EXPECT_FALSE(TestCellBit(reach, PackedCell{4, 3}));
}

TEST_F(UnitEdgesTest, TheComputerSidesReachKeepsToTheZonesItsZoneReaches) {
    // One profile for the unit's limits: columns 0-5 zone 1, columns 6 and 7 zone 2, and no
    // zone reaches another.
    static MoveZoneAnalysis zones{};
    const u16 pair = GetUnitTypedParamPair(mover->param, -1);
    for (auto& l : zones.limits) {
        l[0] = static_cast<u8>(pair & 0xFF);
        l[1] = static_cast<u8>(pair >> 8);
    }
    RegionMap& map = zones.regions[0];
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x)
            map.regions[CellIndex(x, y)] = x < 6 ? 1 : 2;
    map.regionCount = 2;
    map.neighbours = reinterpret_cast<const u8*>(&zones.closures[0]);
    map.neighbourSize = sizeof(ZoneClosure);
    SetBattleMoveZones(&zones);
    SetAiReachRule(ZonedMoveAreaReach);
    CellBitMap one, two;
    ComputeAiReachPair(*battle, *mover, 5, one, two);
    CellBitMap plain;
    SetAiReachRule(nullptr);
    ComputeAiReach(*battle, *mover, 5, plain);
    SetBattleMoveZones(nullptr);
    EXPECT_TRUE(TestCellBit(plain, PackedCell{6, 3})) << "the move area itself reaches zone 2";
    EXPECT_FALSE(TestCellBit(one, PackedCell{6, 3}));
    EXPECT_FALSE(TestCellBit(two, PackedCell{7, 3}));
    EXPECT_TRUE(TestCellBit(one, PackedCell{5, 3}));
    EXPECT_TRUE(TestCellBit(one, PackedCell{3, 3})) << "its own cell";
}

} // namespace
