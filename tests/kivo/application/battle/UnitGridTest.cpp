#include <gtest/gtest.h>

#include "BattleTestSupport.h"
#include "kivo/application/battle/cell/UnitGrid.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;

namespace {

class UnitGridTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        battle->grid.Clear();
        battle->grid.size = 6 | 5 << 8;
        battle->objects.Clear();
    }
    UNIT& Unit(u32 slot, PackedCell cell, u8 withdrawn = 0) {
        UNIT& u = battle->units[slot];
        u.Reset(battle.get());
        u.inUse = 1;
        u.slot = static_cast<u8>(slot);
        u.cell = cell;
        u.param.withdrawn = withdrawn;
        return u;
    }
    MAP_OBJECT& Object(u32 i, PackedCell cell, u8 kind) {
        MAP_OBJECT& m = battle->mapObjects[i];
        m.Reset();
        m.inUse = 1;
        m.cell = cell;
        m.kind = kind;
        return m;
    }
    CurrentBattle battle;
};

TEST_F(UnitGridTest, RebuildLetsTheEarliestActiveUnitAndUnitsOverObjectsWin) {
    const PackedCell shared{1, 1}, mixed{2, 1}, left{3, 1}, objects{4, 1};
    UNIT& first = Unit(0, shared);
    UNIT& second = Unit(1, shared);
    MAP_OBJECT& before = Object(0, mixed, 0);
    UNIT& onObject = Unit(2, mixed);
    UNIT& withdrawn = Unit(3, left, 2);
    MAP_OBJECT& under = Object(1, left, 0);
    MAP_OBJECT& early = Object(2, objects, 0);
    MAP_OBJECT& late = Object(3, objects, 1);
    for (OBJECT* o :
         std::initializer_list<OBJECT*>{&first, &second, &before, &onObject, &withdrawn, &under, &early, &late})
        battle->objects.Add(o);
    RebuildUnitGrid(battle->grid, *battle);
    const MapGrid& g = battle->grid;
    EXPECT_EQ(GetActiveUnitAtCell(g, shared), &first);
    EXPECT_EQ(GetOccupantAtCell(g, shared), &first);
    EXPECT_EQ(GetActiveUnitAtCell(g, mixed), &onObject);
    EXPECT_EQ(GetOccupantAtCell(g, mixed), &onObject);
    EXPECT_EQ(GetActiveUnitAtCell(g, left), nullptr);
    EXPECT_EQ(GetOccupantAtCell(g, left), &under);
    EXPECT_EQ(GetOccupantAtCell(g, objects), &early);
    EXPECT_TRUE(IsCellOccupied(g, objects));
    EXPECT_FALSE(IsCellOccupied(g, PackedCell{0, 0}));
    EXPECT_EQ(FindUnitCellBySlot(g, 2), static_cast<i32>(mixed.Packed()));
    EXPECT_EQ(FindUnitCellBySlot(g, 3), -1);
    EXPECT_EQ(GetGridSize(g), 6 | 5 << 8);

    // Outside the width and depth, and negative halves, find nothing.
    for (PackedCell c : {PackedCell{6, 0}, PackedCell{0, 5}, PackedCell{0xFFFF, 1}, PackedCell{1, 0x8001}}) {
        EXPECT_EQ(GetGridCell(battle->grid, c), nullptr);
        EXPECT_EQ(GetActiveUnitAtCell(g, c), nullptr);
    }

    CellBitMap blocked;
    MarkBlockedCells(g, blocked);
    EXPECT_TRUE(TestCellBit(blocked, shared));
    EXPECT_TRUE(TestCellBit(blocked, mixed));
    EXPECT_TRUE(TestCellBit(blocked, left));
    EXPECT_TRUE(TestCellBit(blocked, objects));
    EXPECT_FALSE(TestCellBit(blocked, PackedCell{0, 0}));
    CellBitMap objectCells;
    MarkObjectCells(g, objectCells);
    EXPECT_FALSE(TestCellBit(objectCells, shared));
    EXPECT_FALSE(TestCellBit(objectCells, mixed));
    EXPECT_TRUE(TestCellBit(objectCells, left));
    EXPECT_TRUE(TestCellBit(objectCells, objects));
}

TEST_F(UnitGridTest, TerrainVCellsAndImpassableTerrain) {
    kivo::tools::GameDataWriter w;
    auto& t = w.table(28, 20);
    t.ensureRows(4);
    t.setU8(1, 13, 'V');
    t.setI8(2, 1, -1);
    t.setU8(3, 17, 1);
    LoadGameData(w);
    battle->grid.At(1, 0).attribute = 1;
    battle->grid.At(2, 0).attribute = 2;
    battle->grid.At(3, 0).attribute = 3;
    PackedCell cells[4] = {{0, 0}, {1, 0}, {2, 0}, {1, 0}};
    EXPECT_EQ(RemoveTerrainVCells(battle->grid, cells, 4), 2u);
    EXPECT_EQ(cells[0], (PackedCell{0, 0}));
    EXPECT_EQ(cells[1], (PackedCell{2, 0}));
    CellBitMap closed;
    MarkImpassableCells(battle->grid, closed);
    EXPECT_FALSE(TestCellBit(closed, PackedCell{1, 0}));
    EXPECT_TRUE(TestCellBit(closed, PackedCell{2, 0}));
    EXPECT_TRUE(TestCellBit(closed, PackedCell{3, 0}));
    EXPECT_FALSE(TestCellBit(closed, PackedCell{0, 0}));
}

} // namespace
