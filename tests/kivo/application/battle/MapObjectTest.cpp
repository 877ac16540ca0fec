#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "BattleTestSupport.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/application/battle/MapRegion.h"
#include "writers/SpriteAnimWriter.h"

using namespace Kivo::Application;
using kivo::tools::GameDataWriter;

namespace {

class MapObjectTest : public battle_test::BattleTest {};

TEST_F(MapObjectTest, AFreeRecordIsRefusedOnceTenSpecialObjectsAreInUse) {
    auto objects = std::make_unique<MAP_OBJECT[]>(MapObjectCount);
    auto special = [&](int i) {
        objects[i].inUse = 1;
        objects[i].kind = MAP_OBJECT::KindSpecial;
    };
    for (int i = 0; i < 9; ++i)
        special(i * 2); // records 0, 2, ..., 16
    objects[1].inUse = 1;
    EXPECT_EQ(FindFreeMapObject(objects.get()), &objects[3]);

    special(20);
    EXPECT_EQ(FindFreeMapObject(objects.get()), nullptr);

    // A special object that is not in use does not count.
    objects[20].inUse = 0;
    EXPECT_EQ(FindFreeMapObject(objects.get()), &objects[3]);

    for (int i = 0; i < MapObjectCount; ++i)
        objects[i].inUse = 1;
    objects[20].kind = MAP_OBJECT::KindOrdinary;
    EXPECT_EQ(FindFreeMapObject(objects.get()), nullptr);
}

// The game data's limits by kind (rule constants 350 + kind) replace the ten special objects
// and limit the other kinds too.
TEST_F(MapObjectTest, EachKindIsHeldToItsLimitFromTheGameData) {
    GameDataWriter w;
    w.table(54, 4).ensureRows(352);
    w.table(54).setI32(350, 0, 3);
    w.table(54).setI32(351, 0, 2);
    LoadGameData(w);
    auto objects = std::make_unique<MAP_OBJECT[]>(MapObjectCount);
    struct Case {
        u8 kind;
        int inUse; // of that kind, in records 0, 1, ...
        bool refused;
    };
    for (const Case& c : {Case{1, 1, false}, Case{1, 2, true}, Case{0, 2, false}, Case{0, 3, true}}) {
        for (int i = 0; i < MapObjectCount; ++i) {
            objects[i].inUse = i < c.inUse ? 1 : 0;
            objects[i].kind = c.kind;
        }
        MAP_OBJECT* free = SpawnObjectSlot(objects.get(), c.kind);
        EXPECT_EQ(free, c.refused ? nullptr : &objects[c.inUse]) << "kind " << int{c.kind} << ", " << c.inUse;
    }
}

TEST_F(MapObjectTest, AddedObjectsTakeTheFirstFreeSlotAndStartInStepAlongADiagonal) {
    // Row 1: 10 hit points, animation entry 22 (set 0, one 60-tick motion per facing).
    kivo::tools::SpriteAnimWriter anim;
    anim.addCell(kivo::tools::SpriteAnimCell{0, {{-8, -16, 16, 16, 0, 0}}});
    for (u32 facing = 0; facing < 4; ++facing)
        anim.setMotion(0, facing, kivo::tools::SpriteAnimMotion{60, false, {kivo::tools::spriteCommand(0, 0)}});
    GameDataWriter w;
    std::vector<kivo::tools::Bytes> entries(23, kivo::tools::Bytes(16, 0));
    entries[22] = anim.build();
    w.setBlock(2, kivo::tools::offsetBlock(entries));
    auto& rows = w.table(40, 32);
    rows.ensureRows(2);
    rows.setU8(1, 1, 10);
    rows.setU8(1, 6, 1);
    rows.setU8(1, 28, 22);
    LoadGameData(w);

    auto objects = std::make_unique<MAP_OBJECT[]>(MapObjectCount);
    objects[0].inUse = 1;
    MAP_OBJECT* a = AddMapObject(objects.get(), PackedCell{2, 3}, MAP_OBJECT::KindOrdinary, 0, 1, 0, false);
    MAP_OBJECT* b = AddMapObject(objects.get(), PackedCell{3, 2}, MAP_OBJECT::KindOrdinary, 0, 1, 0, false);
    MAP_OBJECT* c = AddMapObject(objects.get(), PackedCell{2, 4}, MAP_OBJECT::KindOrdinary, 0, 1, 0, false);
    ASSERT_EQ(a, &objects[1]);
    ASSERT_EQ(b, &objects[2]);
    ASSERT_EQ(c, &objects[3]);
    EXPECT_EQ(a->tableRow, 1);
    EXPECT_EQ(a->hitPoints, 10);
    EXPECT_EQ(a->flags, 2);
    EXPECT_EQ(a->cell, (PackedCell{2, 3}));
    // (x + y) x 1103515245 + 12345, its signed 65536th, modulo the 60 ticks: 55 for x + y = 5.
    EXPECT_EQ(a->display.tick, 55);
    EXPECT_EQ(b->display.tick, a->display.tick);
    EXPECT_EQ(c->display.tick, 35); // x + y = 6: a negative seed, divided toward zero

    // Group 1 keeps to the special objects' limit; a full list refuses every group.
    for (int i = 10; i < 20; ++i) {
        objects[i].inUse = 1;
        objects[i].kind = MAP_OBJECT::KindSpecial;
    }
    EXPECT_EQ(AddMapObject(objects.get(), PackedCell{1, 1}, MAP_OBJECT::KindSpecial, 1, 0, 4, false), nullptr);
    EXPECT_EQ(AddMapObject(objects.get(), PackedCell{1, 1}, MAP_OBJECT::KindOrdinary, 0, 1, 0, false), &objects[4]);
    for (int i = 0; i < MapObjectCount; ++i)
        objects[i].inUse = 1;
    EXPECT_EQ(AddMapObject(objects.get(), PackedCell{1, 1}, MAP_OBJECT::KindOrdinary, 0, 1, 0, false), nullptr);
}

TEST_F(MapObjectTest, DropRollsUseOneRandomNumberPerLiveCandidate) {
    // From state 1 the rolls mod 100 are 41, 67, 34, 0, 69.
    struct Case {
        const char* what;
        DropTable table;
        std::vector<u16> expected;
        int rollsUsed;
    };
    const Case cases[] = {
        {"all taken", {{1, 2, 3, 4}, {100, 100, 100, 100}, {1, 1, 1, 1}}, {}, 0},
        {"all zero ids", {{0, 0, 0, 0}, {100, 100, 100, 100}, {0, 0, 0, 0}}, {}, 0},
        {"chance 100 always, chance 0 never", {{5, 6, 7, 8}, {100, 0, 100, 0}, {0, 0, 0, 0}}, {5, 7}, 4},
        {"below the chance hits", {{5, 6, 7, 8}, {42, 67, 35, 1}, {0, 0, 0, 0}}, {5, 7, 8}, 4},
        {"at the chance misses", {{5, 6, 7, 8}, {41, 67, 34, 0}, {0, 0, 0, 0}}, {}, 4},
        {"skipped candidates keep the sequence", {{0, 6, 7, 8}, {100, 42, 1, 68}, {0, 0, 1, 0}}, {6, 8}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        u32 state = 1;
        u16 out[4] = {};
        const int n = RollDropTable(c.table, out, &state);
        EXPECT_EQ(std::vector<u16>(out, out + n), c.expected);
        u32 reference = 1;
        for (int i = 0; i < c.rollsUsed; ++i)
            BattleRandom(&reference);
        EXPECT_EQ(state, reference);
    }
}

TEST_F(MapObjectTest, TheGeneratorFollowsItsRecurrence) {
    u32 state = 1;
    const u32 rolls[] = {41, 18467, 6334, 26500, 19169};
    for (u32 r : rolls)
        EXPECT_EQ(BattleRandom(&state), r);
    EXPECT_EQ(state, 3403800452u);
}

TEST_F(MapObjectTest, ADropTableIsReadFromItsStoredBytes) {
    const u8 bytes[16] = {0x34, 0x12, 2, 0, 0, 0, 0xFF, 0xFF, 10, 20, 30, 40, 0, 1, 0, 1};
    const DropTable t = ReadDropTable(bytes);
    EXPECT_EQ(t.ids[0], 0x1234);
    EXPECT_EQ(t.ids[1], 2);
    EXPECT_EQ(t.ids[3], 0xFFFF);
    EXPECT_EQ(t.chances[2], 30);
    EXPECT_EQ(t.taken[1], 1);
    EXPECT_EQ(t.taken[2], 0);
}

TEST_F(MapObjectTest, SortValuesComeFromTheKindOrTheSortTable) {
    GameDataWriter w;
    w.table(40, 4).setU8(3, 0, 7);
    w.table(40, 4).setU8(0, 0, 9);
    LoadGameData(w);
    struct Case {
        u8 kind;
        u8 row;
        int expected;
    };
    const Case cases[] = {{1, 3, 2}, {2, 3, 0}, {255, 3, 0}, {0, 3, 7}, {0, 0, 9}, {0, 200, 0}};
    MAP_OBJECT o;
    for (const Case& c : cases) {
        o.kind = c.kind;
        o.tableRow = c.row;
        EXPECT_EQ(o.GetHeight(), c.expected) << int(c.kind) << " " << int(c.row);
        EXPECT_EQ(o.GetTopHeight(), c.expected);
    }
}

TEST_F(MapObjectTest, QueriesAndDefaultsByClass) {
    OBJECT base;
    MAP_OBJECT map;
    DROP_ITEM drop;
    const OBJECT* objects[] = {&base, &map, &drop};
    const int expected[3][3] = {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(objects[i]->IsUnit(), expected[i][0]) << i;
        EXPECT_EQ(objects[i]->IsMapObject(), expected[i][1]) << i;
        EXPECT_EQ(objects[i]->IsDropItem(), expected[i][2]) << i;
    }
    EXPECT_EQ(base.GetHeight(), 1);
    EXPECT_EQ(drop.GetHeight(), 1);
    EXPECT_EQ(drop.GetTopHeight(), 1);

    base.world = {1.0f, 2.0f, 3.0f, 1.0f};
    const Vec4 p = base.GetDisplayPosition();
    EXPECT_FLOAT_EQ(p.y, 2.0f + 2.0f * MapHeightStep);
    EXPECT_FLOAT_EQ(p.x, 1.0f);
    base.SetDirection(5);
    EXPECT_EQ(base.facing, 5);
    EXPECT_EQ(base.display.direction, 5);
    base.SetGridPosition(PackedCell::FromPacked(0x00070003));
    EXPECT_EQ(base.cell.x, 3);
    EXPECT_EQ(base.cell.y, 7);
    EXPECT_EQ(base.cell.Packed(), 0x00070003u);
}

TEST_F(MapObjectTest, DeletingAnObjectReleasesItsOwnerAndFreesItsBlock) {
    auto owner = std::make_shared<int>(4);
    MAP_OBJECT* m = new MAP_OBJECT;
    ASSERT_NE(m, nullptr);
    m->owner = owner;
    DROP_ITEM* d = new DROP_ITEM;
    ASSERT_NE(d, nullptr);
    d->owner = owner;
    EXPECT_EQ(owner.use_count(), 3);
    OBJECT* asBase = m;
    delete asBase;
    EXPECT_EQ(owner.use_count(), 2);
    asBase = d;
    delete asBase;
    EXPECT_EQ(owner.use_count(), 1);

    OBJECT* e = new EventObject;
    ASSERT_NE(e, nullptr);
    delete e;

    auto display = std::make_shared<int>(1);
    EventUnit* u = new EventUnit;
    ASSERT_NE(u, nullptr);
    u->displayRef = display;
    asBase = u;
    delete asBase;
    EXPECT_EQ(display.use_count(), 1);
}

TEST_F(MapObjectTest, IdSetsKeepTheirFirstFlagAndIgnoreInsertsWhenFull) {
    IdFlagSet s;
    InitIdFlagSet(s);
    InsertIdFlag(s, 40, true);
    InsertIdFlag(s, 41, false);
    InsertIdFlag(s, 40, false);
    EXPECT_EQ(s.ids[0], 40);
    EXPECT_EQ(s.flags[0], 1);
    EXPECT_EQ(s.ids[1], 41);
    EXPECT_EQ(s.flags[1], 0);
    EXPECT_EQ(s.ids[2], -1);

    // A slot emptied in the middle is filled first.
    s.ids[0] = -1;
    InsertIdFlag(s, 50, false);
    EXPECT_EQ(s.ids[0], 50);
    for (int i = 0; i < 10; ++i)
        InsertIdFlag(s, 100 + i, true);
    EXPECT_EQ(s.ids[7], 105);
    for (i32 id : s.ids)
        EXPECT_NE(id, 106);
}

TEST_F(MapObjectTest, RecordsInStateTwoAreCountedOnlyWhenInUse) {
    std::vector<u8> records(30 * StateRecordSize, 0);
    auto set = [&](int i, u8 inUse, u8 state) {
        records[i * StateRecordSize + StateRecordInUse] = inUse;
        records[i * StateRecordSize + StateRecordState] = state;
    };
    set(0, 1, 2);
    set(5, 1, 2);
    set(6, 0, 2);
    set(7, 1, 3);
    set(29, 9, 2);
    EXPECT_EQ(CountRecordsInState2(records.data()), 3);
}

TEST_F(MapObjectTest, SetBitCountsFromTheLowBitOfTheFirstByte) {
    u8 bytes[4] = {};
    SetBit(bytes, 0);
    SetBit(bytes, 9);
    SetBit(bytes, 31);
    SetBit(bytes, 9);
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[1], 0x02);
    EXPECT_EQ(bytes[2], 0x00);
    EXPECT_EQ(bytes[3], 0x80);
}

// Region map fixture: a neighbour block with the lists of each region after the index.
class RegionMapTest : public ::testing::Test {
protected:
    void Link(const std::vector<std::vector<u8>>& lists) {
        block.assign(1024 + 4 * lists.size() + 4, 0);
        for (u32 r = 1; r <= lists.size(); ++r) {
            const u32 offset = static_cast<u32>(block.size());
            block.insert(block.end(), lists[r - 1].begin(), lists[r - 1].end());
            storeLE16(block.data() + 1020 + 4 * r, static_cast<u16>(offset));
            storeLE16(block.data() + 1022 + 4 * r, static_cast<u16>(lists[r - 1].size()));
        }
        map.neighbours = block.data();
        map.neighbourSize = static_cast<u32>(block.size());
        map.regionCount = static_cast<u8>(lists.size());
    }
    void Paint(u32 x0, u32 y0, u32 x1, u32 y1, u8 region) {
        for (u32 y = y0; y <= y1; ++y)
            for (u32 x = x0; x <= x1; ++x)
                map.regions[CellIndex(x, y)] = region;
    }
    static std::vector<u32> Regions(const RegionSet& s) {
        std::vector<u32> out;
        for (u32 r = 0; r < 256; ++r)
            if (s.Test(r)) out.push_back(r);
        return out;
    }

    std::vector<u8> block;
    RegionMap map;
};

TEST_F(RegionMapTest, AFloodFollowsNeighbourListsAndStopsAtUnlinkedRegions) {
    // 1 - 2 - 3, 4 alone, 5 borders 3 one way only.
    Link({{2}, {1, 3}, {2}, {}, {3}});
    const u8 one = 1;
    EXPECT_EQ(Regions(FloodRegions(map, &one, 1)), (std::vector<u32>{1, 2, 3}));
    const u8 five = 5;
    EXPECT_EQ(Regions(FloodRegions(map, &five, 1)), (std::vector<u32>{1, 2, 3, 5}));
    const u8 starts[] = {4, 4, 4};
    EXPECT_EQ(Regions(FloodRegions(map, starts, 3)), (std::vector<u32>{4}));
    EXPECT_TRUE(Regions(FloodRegions(map, nullptr, 0)).empty());
}

TEST_F(RegionMapTest, StartRegionsThatFindTheQueueFullAreDropped) {
    Link({{}, {}, {}});
    std::vector<u8> starts(256, 1);
    starts.push_back(2);
    EXPECT_EQ(Regions(FloodRegions(map, starts.data(), static_cast<u32>(starts.size()))), (std::vector<u32>{1}));
    starts[255] = 3;
    EXPECT_EQ(Regions(FloodRegions(map, starts.data(), static_cast<u32>(starts.size()))), (std::vector<u32>{1, 3}));
}

TEST_F(RegionMapTest, NeighboursThatFindTheQueueFullAreDropped) {
    // Every pop of region 1 refills the queue with region 2 and leaves no room for region 3.
    Link({{2, 3}, {}, {}});
    const std::vector<u8> starts(256, 1);
    EXPECT_EQ(Regions(FloodRegions(map, starts.data(), 256)), (std::vector<u32>{1, 2}));
    // With room to spare both neighbours are reached.
    EXPECT_EQ(Regions(FloodRegions(map, starts.data(), 254)), (std::vector<u32>{1, 2, 3}));
}

TEST_F(RegionMapTest, NeighbourEntriesOutsideTheBlockAreIgnored) {
    Link({{2}, {1}});
    // Region 2's list points past the block's end.
    storeLE16(block.data() + 1020 + 8, static_cast<u16>(block.size() - 1));
    storeLE16(block.data() + 1022 + 8, 5);
    EXPECT_EQ(GetRegionNeighbours(map, 2).count, 0u);
    EXPECT_EQ(GetRegionNeighbours(map, 200).count, 0u);
    const u8 two = 2;
    EXPECT_EQ(Regions(FloodRegions(map, &two, 1)), (std::vector<u32>{2}));
}

TEST_F(RegionMapTest, PruningClearsCellsOfRegionsTheListedCellsCannotReach) {
    Link({{2}, {1}, {}});
    Paint(0, 0, 3, 0, 1);
    Paint(4, 0, 7, 0, 2);
    Paint(8, 0, 11, 0, 3);
    CellMask all;
    for (u32 i = 0; i < MapCellCount; ++i)
        all.Set(i);

    struct Case {
        const char* what;
        std::vector<PackedCell> cells;
        std::vector<u32> clearedRegions;
    };
    const Case cases[] = {
        {"from region 1", {{1, 0}}, {3}},
        {"from regions 3 and 1", {{9, 0}, {2, 0}, {9, 0}}, {}},
        {"only region 0 cells", {{20, 20}, {0, 5}}, {1, 2, 3}},
        {"no cells", {}, {1, 2, 3}},
        {"cells outside the grid", {{40, 0}}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CellMask mask = all;
        PruneCellMask(map, mask, c.cells.data(), static_cast<u32>(c.cells.size()));
        for (u32 i = 0; i < MapCellCount; ++i) {
            const u8 r = map.regions[i];
            bool cleared = false;
            for (u32 x : c.clearedRegions)
                cleared |= r == x;
            ASSERT_EQ(mask.Test(i), !cleared) << "cell " << i << " region " << int(r);
        }
    }

    // Without a neighbour block nothing changes.
    map.neighbours = nullptr;
    CellMask mask = all;
    PruneCellMask(map, mask, nullptr, 0);
    EXPECT_EQ(mask.Count(), MapCellCount);
}

TEST_F(RegionMapTest, ReachableCellsStayInsideTheMapAndTheMask) {
    Link({{2}, {1}, {}});
    Paint(0, 0, 9, 9, 1);
    Paint(10, 0, 19, 9, 2);
    Paint(0, 10, 9, 19, 3);
    CellMask mask;
    for (u32 i = 0; i < MapCellCount; ++i)
        mask.Set(i);
    mask.Clear(CellIndex(12, 3));

    const CellMask out = ReachableCells(map, mask, {2, 2}, 16, 12);
    // Regions 1 and 2 inside 16 x 12: rows 0-9, columns 0-15, less the masked-out cell.
    EXPECT_EQ(out.Count(), 10u * 16u - 1u);
    EXPECT_TRUE(out.Test(CellIndex(15, 9)));
    EXPECT_FALSE(out.Test(CellIndex(16, 0)));
    EXPECT_FALSE(out.Test(CellIndex(12, 3)));
    EXPECT_FALSE(out.Test(CellIndex(0, 10)));

    EXPECT_EQ(ReachableCells(map, mask, {25, 25}, 32, 32).Count(), 0u); // region 0
    EXPECT_EQ(ReachableCells(map, mask, {40, 2}, 32, 32).Count(), 0u);  // outside the grid
    EXPECT_EQ(ReachableCells(map, mask, {2, 12}, 32, 32).Count(), 100u);

    // The short form takes the current battle's map size.
    battle_test::CurrentBattle battle;
    battle->mapSize = static_cast<u16>(5 | (4 << 8));
    EXPECT_EQ(ReachableCells(map, mask, {2, 2}).Count(), 20u);
}

} // namespace
