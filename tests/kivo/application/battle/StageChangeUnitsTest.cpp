#include <gtest/gtest.h>

#include <memory>

#include "BattleTestSupport.h"
#include "kivo/application/battle/BattleSupport.h"
#include "kivo/application/battle/StageChangeUnits.h"
#include "kivo/application/unit/UnitFromRow.h"
#include "kivo/application/unit/UnitGeneration.h"
#include "kivo/platform/BgResourceProxy.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;

namespace {

class StageChangeUnitsTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        kivo::tools::GameDataWriter w;
        w.table(16, 200).ensureRows(8);
        w.table(25, 84).ensureRows(8);
        auto& constants = w.table(54, 4); // the level caps
        constants.ensureRows(261);
        constants.setU32(259, 0, 50);
        constants.setU32(260, 0, 99);
        LoadGameData(w);
        battle->mapSize = 8 | (6 << 8);
        battle->Reset(0);
    }
    // An entry record of unit 4, class 2, side 2, level 3 at `cell` facing 1.
    static void Entry(u8* e, PackedCell cell) {
        e[EntryRecordColumn::group] = StageChangeEntryGroup;
        e[EntryRecordColumn::unitId] = 4;
        e[UnitTemplateColumn::classId] = 2;
        e[UnitTemplateColumn::level] = 3;
        e[UnitTemplateColumn::side] = 2;
        e[EntryRecordColumn::facing] = 1;
        e[EntryRecordColumn::x] = static_cast<u8>(cell.x);
        e[EntryRecordColumn::y] = static_cast<u8>(cell.y);
    }
    CurrentBattle battle;
};

TEST_F(StageChangeUnitsTest, TheJoiningUnitStandsOnItsRecordsCellWithTheNextNumberAndAFullMapRefusesIt) {
    u8 e[EntryRecordBytes] = {};
    Entry(e, PackedCell{5, 3});
    battle->unitCounter = 4;
    UNIT* u = AddEntryUnit(e, *battle, 0, nullptr);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->cell, (PackedCell{5, 3}));
    EXPECT_EQ(u->facing, 1);
    EXPECT_EQ(u->param.unitId, 4);
    EXPECT_EQ(u->param.side, 2);
    EXPECT_EQ(u->param.level, 3);
    EXPECT_EQ(u->entryNumber, 5);
    EXPECT_EQ(battle->unitCounter, 5u);

    // The number stops at 255.
    battle->unitCounter = 300;
    Entry(e, PackedCell{6, 3});
    u = AddEntryUnit(e, *battle, 0, nullptr);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->entryNumber, 255);

    // No record, a cell off the map, or no free slot: no unit and nothing counted.
    EXPECT_EQ(AddEntryUnit(nullptr, *battle, 0, nullptr), nullptr);
    Entry(e, PackedCell{9, 3});
    EXPECT_EQ(AddEntryUnit(e, *battle, 0, nullptr), nullptr);
    Entry(e, PackedCell{1, 1});
    for (UNIT& v : battle->units)
        v.inUse = 1;
    EXPECT_EQ(AddEntryUnit(e, *battle, 0, nullptr), nullptr);
    EXPECT_EQ(battle->unitCounter, 301u);
}

TEST_F(StageChangeUnitsTest, FormationPositionsMoveOnlyTheirOwnSideOneUnitsOntoTheFormationCells) {
    UNIT& hero = battle.Field(0, 1);
    hero.param.rosterIndex = 7;
    hero.SetGridPosition(PackedCell{0, 0});
    UNIT& friendOfHero = battle.Field(1, 1);
    friendOfHero.param.rosterIndex = 2;
    friendOfHero.SetGridPosition(PackedCell{0, 1});
    // An enemy with a roster index that a position names stays where it is.
    UNIT& imp = battle.Field(2, 2);
    imp.param.rosterIndex = 3;
    imp.SetGridPosition(PackedCell{7, 5});
    // A unit not in use is not moved either.
    UNIT& gone = battle.Field(3, 1);
    gone.param.rosterIndex = 4;
    gone.inUse = 0;

    int formation[12] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    formation[0] = 7;
    formation[5] = 2;
    formation[6] = 3;
    formation[7] = 4;
    formation[11] = 9; // nobody with that index
    const PackedCell origin{4, 2};
    u32 moved = 99;
    EXPECT_EQ(PlaceFormationUnits(*battle, formation, origin, 0, &moved), 5u);
    EXPECT_EQ(moved, 2u);
    EXPECT_EQ(hero.cell, FormationCell(origin, 0, 0));
    EXPECT_EQ(friendOfHero.cell, FormationCell(origin, 0, 5));
    EXPECT_EQ(imp.cell, (PackedCell{7, 5}));

    EXPECT_EQ(hero.cell, (PackedCell{4, 2}));
    EXPECT_EQ(friendOfHero.cell, (PackedCell{3, 1}));

    // From the map's corner position 5 lies one step off both edges: its unit stays in place.
    hero.SetGridPosition(PackedCell{3, 3});
    int one[12] = {-1, -1, -1, -1, -1, 7, -1, -1, -1, -1, -1, -1};
    EXPECT_EQ(PlaceFormationUnits(*battle, one, PackedCell{0, 0}, 0, &moved), 1u);
    EXPECT_EQ(moved, 0u);
    EXPECT_EQ(hero.cell, (PackedCell{3, 3}));
}

TEST_F(StageChangeUnitsTest, EveryCellWithAnItemCountGetsAHiddenDropItemOfItsId) {
    auto map = std::make_unique<Kivo::Platform::BgResourceProxy>();
    map->loaded = true;
    map->width = 8;
    map->depth = 6;
    map->cellItemCount[2][3] = 2; // cell (3, 2)
    map->cellItemId[2][3] = 17;
    map->cellItemCount[5][7] = 1; // cell (7, 5)
    map->cellItemId[5][7] = 4;
    map->cellItemCount[1][1] = -1; // not above 0
    map->cellItemId[1][1] = 9;
    Kivo::Platform::BgResourceProxy* saved = Kivo::Platform::CurrentMap;
    Kivo::Platform::CurrentMap = map.get();
    EXPECT_EQ(PlaceMapCellItems(*battle), 2u);
    Kivo::Platform::CurrentMap = saved;

    int found = 0;
    for (const DROP_ITEM& d : battle->dropItems) {
        if (d.inUse == 0) continue;
        ++found;
        if (d.cell == (PackedCell{3, 2})) {
            EXPECT_EQ(d.itemId, 17);
            EXPECT_EQ(d.content, 2);
        } else {
            EXPECT_EQ(d.cell, (PackedCell{7, 5}));
            EXPECT_EQ(d.itemId, 4);
        }
    }
    EXPECT_EQ(found, 2);
    // Off the map the tables answer nothing.
    EXPECT_EQ(map->GetCellItemCount(8, 2), 0);
    EXPECT_EQ(map->GetCellItemId(-1, 0), 0);
}

} // namespace
