#include <gtest/gtest.h>

#include <vector>

#include "BattleTestSupport.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/battle/cell/CellZones.h"
#include "kivo/application/battle/cell/UnitGrid.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;

namespace {

constexpr u16 ZoneAbility = 188, ThreatAbility = 80, IgnoreThreatAbility = 194;

std::vector<u32> SetCells(const CellBitMap& map) {
    std::vector<u32> cells;
    for (u32 i = 0; i < 1024; ++i)
        if (TestCellBit(map, CellIndexToPos(i))) cells.push_back(CellIndexToPos(i).Packed());
    return cells;
}

u32 P(u16 x, u16 y) {
    return PackedCell{x, y}.Packed();
}

class CellZonesTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        kivo::tools::GameDataWriter w;
        auto& abilities = w.table(27, 104);
        abilities.ensureRows(200);
        w.table(54, 4).ensureRows(30);
        LoadGameData(w);
        battle->grid.Clear();
        battle->grid.size = 8 | 8 << 8;
        battle->objects.Clear();
    }
    UNIT& Unit(u32 slot, PackedCell cell, u8 side, u8 withdrawn = 0) {
        UNIT& u = battle->units[slot];
        u.Reset(battle.get());
        u.inUse = 1;
        u.slot = static_cast<u8>(slot);
        u.cell = cell;
        u.param.side = side;
        u.param.withdrawn = withdrawn;
        return u;
    }
    static void GiveAbility(UNIT& u, u16 ability) { u.param.abilities.slots[0].id = ability; }
    MAP_OBJECT& Object(u32 i, PackedCell cell, u8 owner, u8 trigger, u8 facing) {
        MAP_OBJECT& m = battle->mapObjects[i];
        m.Reset();
        m.inUse = 1;
        m.cell = cell;
        m.kind = MAP_OBJECT::KindSpecial;
        m.ownerUnit = owner;
        m.mark = trigger;
        m.facing = facing;
        return m;
    }
    CurrentBattle battle;
};

TEST_F(CellZonesTest, ZonesOfOtherActiveUnitsAndTheirTriggerObjects) {
    UNIT& self = Unit(0, {2, 2}, 1);
    GiveAbility(self, ZoneAbility);
    GiveAbility(Unit(1, {5, 5}, 2), ZoneAbility);
    GiveAbility(Unit(2, {6, 1}, 2, 2), ZoneAbility); // withdrawn
    Unit(3, {1, 6}, 2);                              // no zone
    Object(0, {0, 0}, 1, 1, 0);
    Object(1, {7, 7}, 1, 0, 0); // trigger 0: no zone
    CellBitMap map;
    SetCellBit(map, {3, 3}, true); // cleared first
    MarkUnitZones(battle->grid, map, *battle, self);
    EXPECT_EQ(SetCells(map), (std::vector<u32>{P(1, 0), P(0, 1), P(5, 4), P(4, 5), P(6, 5), P(5, 6)}));
}

TEST_F(CellZonesTest, ThreatsOfHostileUnitsInTheirFacing) {
    UNIT& self = Unit(0, {2, 2}, 1);
    UNIT& hostile = Unit(1, {4, 4}, 2);
    hostile.facing = 3;
    GiveAbility(hostile, ThreatAbility);
    GiveAbility(Unit(2, {6, 6}, 1), ThreatAbility); // an ally
    Object(0, {1, 5}, 1, 0, 1);
    Object(1, {6, 1}, 2, 0, 1); // owned by the ally
    Object(2, {0, 7}, 1, 1, 1); // trigger 1
    CellBitMap map;
    MarkThreatCells(battle->grid, map, *battle, self);
    // Facing 3 turns (dx, dy) into (-dx, -dy); the object faces 1.
    EXPECT_EQ(SetCells(map),
              (std::vector<u32>{P(4, 3), P(1, 4), P(3, 4), P(5, 4), P(0, 5), P(2, 5), P(4, 5), P(1, 6)}));

    GiveAbility(self, IgnoreThreatAbility);
    MarkThreatCells(battle->grid, map, *battle, self);
    EXPECT_TRUE(SetCells(map).empty());
    // A unit the computer side thinks for does not ignore threats through the ability.
    Simulate(self, *battle);
    MarkThreatCells(battle->grid, map, *battle, self);
    EXPECT_EQ(SetCells(map).size(), 8u);
    self.param.abilities.slots[0].id = 0;
    battle_test::GiveStatus(self, 38);
    MarkThreatCells(battle->grid, map, *battle, self);
    EXPECT_TRUE(SetCells(map).empty());
}

TEST_F(CellZonesTest, ZoneAndThreatLevelsTakeTheirStatusAndTraitAdjustments) {
    UNIT& self = Unit(0, {1, 1}, 1);
    UNIT& other = Unit(1, {4, 4}, 2);
    other.facing = 0;
    struct Case {
        const char* what;
        u16 ability;
        int status; // -1 none
        u8 trait;
        u32 zoneCells, threatCells;
    };
    const Case cases[] = {
        {"zone ability", ZoneAbility, -1, 0, 4, 0},          {"zone ability, status 0", ZoneAbility, 0, 0, 0, 0},
        {"zone ability, status 2", ZoneAbility, 2, 0, 0, 0}, {"no ability, status 37", 0, 37, 0, 4, 0},
        {"threat ability", ThreatAbility, -1, 0, 0, 0},      {"threat ability, status 2", ThreatAbility, 2, 0, 0, 0},
    };
    CellBitMap map;
    GiveAbility(other, ThreatAbility);
    MarkThreatCells(battle->grid, map, *battle, self);
    const size_t level1 = SetCells(map).size();
    ASSERT_GT(level1, 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        other.param.status = UNIT_STATUS_RECORD{};
        other.param.traits[0] = c.trait;
        GiveAbility(other, c.ability);
        if (c.status >= 0) battle_test::GiveStatus(other, c.status);
        MarkUnitZones(battle->grid, map, *battle, self);
        EXPECT_EQ(SetCells(map).size(), c.zoneCells);
        MarkThreatCells(battle->grid, map, *battle, self);
        EXPECT_EQ(SetCells(map).size(), c.ability == ThreatAbility && c.status < 0 ? level1 : 0u);
    }
    // The trait that raises the threat level widens the area.
    other.param.status = UNIT_STATUS_RECORD{};
    GiveAbility(other, ThreatAbility);
    other.param.traits[0] = 47;
    MarkThreatCells(battle->grid, map, *battle, self);
    EXPECT_GT(SetCells(map).size(), level1);
}

TEST_F(CellZonesTest, UnitsWithoutADefinedRelationThreatenToo) {
    UNIT& self = Unit(0, {2, 2}, 1);
    UNIT& other = Unit(1, {6, 6}, 1);
    GiveAbility(other, ThreatAbility);
    CellBitMap map;
    MarkThreatCells(battle->grid, map, *battle, self);
    EXPECT_TRUE(SetCells(map).empty()); // same side
    SetUnitRelationRule([](const UNIT&, const UNIT&) { return -1; });
    MarkThreatCells(battle->grid, map, *battle, self);
    SetUnitRelationRule(nullptr);
    EXPECT_EQ(SetCells(map), (std::vector<u32>{P(6, 5), P(5, 6), P(7, 6), P(6, 7)}));
}

TEST_F(CellZonesTest, OutsideCellsAndPlacedObjects) {
    MAP_OBJECT& inside = Object(0, {7, 7}, 0, 0, 0);
    Object(1, {2, 6}, 0, 0, 0);
    CellBitMap map;
    MarkOutsideCells(map, *battle, 6 | 5 << 8);
    EXPECT_TRUE(TestCellBit(map, {6, 0}));
    EXPECT_TRUE(TestCellBit(map, {0, 5}));
    EXPECT_TRUE(TestCellBit(map, {31, 31}));
    EXPECT_FALSE(TestCellBit(map, {5, 4}));
    EXPECT_FALSE(TestCellBit(map, {7, 7})); // a map object's cell
    EXPECT_FALSE(TestCellBit(map, {2, 6}));

    UNIT& u = Unit(0, {1, 1}, 1);
    battle->objects.Add(&u);
    RebuildUnitGrid(battle->grid, *battle);
    battle->mapObjects[1].inUse = 0;
    MapObjectPlacement table[MapObjectPlacements] = {};
    table[0] = {1, 7 * 32 + 7};
    table[1] = {1, 6 * 32 + 2}; // its object is not in use
    table[2] = {0, 3};
    PlaceMapObjects(battle->grid, *battle, table);
    EXPECT_EQ(GetOccupantAtCell(battle->grid, {7, 7}), &inside);
    EXPECT_EQ(GetActiveUnitAtCell(battle->grid, {7, 7}), nullptr);
    EXPECT_EQ(GetOccupantAtCell(battle->grid, {1, 1}), nullptr);
    EXPECT_EQ(GetOccupantAtCell(battle->grid, {2, 6}), nullptr);
}

TEST_F(CellZonesTest, FreeAndOutlineCellsOfAnArea) {
    UNIT& u = Unit(0, {1, 0}, 1);
    battle->objects.Add(&u);
    RebuildUnitGrid(battle->grid, *battle);
    PackedCell out[64];
    ASSERT_EQ(ListFreeAreaCells(battle->grid, out, {0, 0}, 2), 1u);
    EXPECT_EQ(out[0].Packed(), P(0, 1));
    const u32 n = ListFreeAreaCells(battle->grid, out, {4, 4}, 3);
    EXPECT_EQ(n, 12u); // the 13 cells of the diamond less the centre

    // The rim of size 3 around (4, 4), column by column.
    ASSERT_EQ(ListAreaOutlineCells({4, 4}, 3, 10 | 10 << 8, out), 8u);
    const u32 rim[] = {P(2, 4), P(3, 3), P(3, 5), P(4, 2), P(4, 6), P(5, 3), P(5, 5), P(6, 4)};
    for (u32 i = 0; i < 8; ++i)
        EXPECT_EQ(out[i].Packed(), rim[i]) << i;
    // Next to the map's border every cell on it counts as well.
    ASSERT_EQ(ListAreaOutlineCells({1, 1}, 3, 10 | 10 << 8, out), 8u);
    EXPECT_EQ(out[0].Packed(), P(0, 0));
    EXPECT_EQ(out[1].Packed(), P(0, 1));
}

} // namespace
