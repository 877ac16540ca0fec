#include <gtest/gtest.h>

#include <memory>

#include "BattleTestSupport.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;

namespace {

class MapGridTest : public battle_test::BattleTest {};

TEST_F(MapGridTest, TheTerrainCopyFillsEveryCellWhateverTheMapSize) {
    auto grid = std::make_unique<MapGrid>();
    auto terrain = std::make_unique<MapTerrainTables>();
    for (u32 i = 0; i < MapCellCount; ++i) {
        terrain->heights[i] = static_cast<i16>(0x100 + (i & 0x7F));
        terrain->attributes[i] = static_cast<i16>(i >> 2);
    }
    terrain->heights[CellIndex(31, 31)] = -1;
    grid->CopyTerrain(0x0E14, *terrain);
    EXPECT_EQ(grid->Width(), 20u);
    EXPECT_EQ(grid->Depth(), 14u);
    EXPECT_EQ(grid->At(0, 0).height, 0);
    EXPECT_EQ(grid->At(5, 0).height, 5);
    EXPECT_EQ(grid->At(31, 31).height, 0xFF); // -1 keeps its low byte
    EXPECT_EQ(grid->At(30, 31).attribute, CellIndex(30, 31) >> 2 & 0xFF);
    EXPECT_EQ(grid->At(31, 0).attribute, 7);

    grid->At(3, 3).occupant = reinterpret_cast<OBJECT*>(grid.get());
    grid->Clear();
    EXPECT_EQ(grid->size, 0);
    EXPECT_EQ(grid->At(3, 3).occupant, nullptr);
    EXPECT_EQ(grid->At(5, 0).height, 0);
}

TEST_F(MapGridTest, TheRebuildLetsTheEarliestUnitBlockAndShowsTheEarliestOtherObject) {
    CurrentBattle battle;
    Battle& b = *battle;
    b.grid.size = 8 | (8 << 8);
    ObjectList& list = b.objects;
    list.Clear();
    auto place = [](OBJECT& o, u16 x, u16 y) {
        o.inUse = 1;
        o.cell = PackedCell{x, y};
    };
    UNIT& early = b.units[0];
    UNIT& late = b.units[1];
    UNIT& withdrawn = b.units[2];
    MAP_OBJECT& chest = b.mapObjects[0];
    DROP_ITEM& first = b.dropItems[0];
    DROP_ITEM& second = b.dropItems[1];
    MAP_OBJECT& outside = b.mapObjects[1];
    place(early, 2, 3);
    place(late, 2, 3);
    place(withdrawn, 4, 4);
    withdrawn.param.withdrawn = 2;
    place(chest, 2, 3);
    place(first, 5, 5);
    place(second, 5, 5);
    place(outside, 9, 1);                    // outside the 8 x 8 map
    b.mapObjects[2].cell = PackedCell{6, 6}; // not in use
    for (OBJECT* o :
         std::initializer_list<OBJECT*>{&early, &late, &withdrawn, &chest, &first, &second, &outside, &b.mapObjects[2]})
        list.Add(o);
    // Stale entries inside the map are cleared; outside it they are left alone.
    b.grid.At(7, 7).shown = &chest;
    b.grid.At(9, 1).shown = &chest;

    b.grid.Rebuild(list);
    EXPECT_EQ(b.grid.At(2, 3).occupant, &early);
    EXPECT_EQ(b.grid.At(2, 3).shown, &early);
    EXPECT_EQ(b.grid.At(4, 4).occupant, nullptr);
    EXPECT_EQ(b.grid.At(4, 4).shown, nullptr);
    EXPECT_EQ(b.grid.At(5, 5).occupant, nullptr);
    EXPECT_EQ(b.grid.At(5, 5).shown, &first);
    EXPECT_EQ(b.grid.At(6, 6).shown, nullptr);
    EXPECT_EQ(b.grid.At(7, 7).shown, nullptr);
    EXPECT_EQ(b.grid.At(9, 1).shown, &chest);
    // A unit or a dropped item shown is no map object, and an empty cell has none.
    EXPECT_FALSE(b.grid.At(2, 3).HasMapObject());
    EXPECT_FALSE(b.grid.At(5, 5).HasMapObject());
    EXPECT_FALSE(b.grid.At(6, 6).HasMapObject());

    // The units leave: the chest shows on its cell.
    early.inUse = 0;
    late.inUse = 0;
    b.grid.Rebuild(list);
    EXPECT_EQ(b.grid.At(2, 3).occupant, nullptr);
    EXPECT_EQ(b.grid.At(2, 3).shown, &chest);
    EXPECT_TRUE(b.grid.At(2, 3).HasMapObject());
}

TEST_F(MapGridTest, OutlinesDrawBlackEdgesForTheirBitsAndGreyForTheRest) {
    PanelRender::Initialize();
    struct Case {
        u32 edges;
        u32 colors[4]; // edges x = -0.5, x = 0.5, z = -0.5, z = 0.5
    };
    constexpr u32 K = PanelRender::EdgeColor;
    constexpr u32 G = PanelRender::PlainColor;
    const Case cases[] = {{0, {G, G, G, G}}, {15, {K, K, K, K}}, {5, {K, G, K, G}}};
    for (const Case& c : cases) {
        const PanelOutline* o = PanelRender::Outline(c.edges);
        ASSERT_NE(o, nullptr);
        for (int e = 0; e < 4; ++e) {
            EXPECT_EQ(o->vertices[2 * e].color, c.colors[e]) << c.edges << " " << e;
            EXPECT_EQ(o->vertices[2 * e + 1].color, c.colors[e]);
        }
        // Edge 0 runs along x = -0.5, edge 3 along z = 0.5, all flat.
        EXPECT_EQ(o->vertices[0].x, -0.5f);
        EXPECT_EQ(o->vertices[1].x, -0.5f);
        EXPECT_EQ(o->vertices[1].z, 0.5f);
        EXPECT_EQ(o->vertices[6].z, 0.5f);
        EXPECT_EQ(o->vertices[7].z, 0.5f);
        EXPECT_EQ(o->vertices[7].y, 0.0f);
        // Two state flags, the vertex format, the vertex block and one line draw.
        const u8* first = o->commands->GetFirst();
        std::vector<u16> ops;
        for (const u8* r = first; r != nullptr; r = Ov::Graphics::NextCommand(r))
            ops.push_back(Ov::Graphics::ReadCommandOpcode(r));
        EXPECT_EQ(ops, (std::vector<u16>{0x2D, 0x2D, 0x2A, 0x09, 0x24}));
    }
    EXPECT_EQ(PanelRender::Outline(16), nullptr);
    PanelRender::Release();
    EXPECT_EQ(PanelRender::Outline(5), nullptr);
}

TEST_F(MapGridTest, PanelCountersCycleAndTheScrollWraps) {
    PanelRender::counters = PanelAnimCounters{};
    struct Step {
        int calls; // total since the reset
        u8 frameA, stepA, frameB, stepB;
    };
    // The six-row counter runs 0-10, the five-row one 0-7 (its rows there and back).
    const Step steps[] = {{1, 1, 0, 1, 0},  {4, 4, 0, 0, 1},   {6, 0, 1, 2, 1},
                          {20, 2, 3, 0, 5}, {60, 0, 10, 0, 7}, {66, 0, 0, 2, 0}};
    int done = 0;
    for (const Step& s : steps) {
        for (; done < s.calls; ++done)
            PanelRender::StepCounters();
        const PanelAnimCounters& c = PanelRender::counters;
        EXPECT_EQ(c.frameA, s.frameA) << s.calls;
        EXPECT_EQ(c.stepA, s.stepA) << s.calls;
        EXPECT_EQ(c.frameB, s.frameB) << s.calls;
        EXPECT_EQ(c.stepB, s.stepB) << s.calls;
    }
    PanelRender::counters = PanelAnimCounters{};
    for (int i = 0; i < 100; ++i)
        PanelRender::StepCounters();
    EXPECT_GT(PanelRender::counters.scroll, 0.9f); // not yet past 1.0
    PanelRender::StepCounters();
    EXPECT_NEAR(PanelRender::counters.scroll, 0.01f, 1e-4f);
}

} // namespace
