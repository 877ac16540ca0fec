#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <vector>

#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/encyclopedia/ChartCommon.h"
#include "kivo/application/encyclopedia/HRCommon.h"
#include "kivo/application/encyclopedia/MasterControl.h"
#include "kivo/application/encyclopedia/SharedDataParse.h"
#include "kivo/application/menu/MenuPointer.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/application/texture/MenuDynamicTexture.h"
#include "kivo/application/texture/TextureTestSupport.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuInputState.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/RootParam.h"
#include "ks/lyt/ScrollPane.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"
#include "support/RegisteredPool.h"
#include "writers/BtxWriter.h"
#include "writers/EncyclopediaDataWriter.h"

namespace {

using Kivo::Application::HadrelReport::ChartCommon;
using Kivo::Application::HadrelReport::ChartMemory;
using Kivo::Application::HadrelReport::ChartNodeState;
using Kivo::Application::HadrelReport::ChartPoint;
using Kivo::Application::HadrelReport::GetChartMemory;
using Kivo::Application::HadrelReport::HRTable;
namespace Kind = Kivo::Application::HadrelReport::ChartKind;

void Put16(std::vector<u8>& b, size_t at, u16 v) {
    b[at] = static_cast<u8>(v);
    b[at + 1] = static_cast<u8>(v >> 8);
}
void Put32(std::vector<u8>& b, size_t at, u32 v) {
    std::memcpy(&b[at], &v, 4);
}
void PutF(std::vector<u8>& b, size_t at, f32 v) {
    std::memcpy(&b[at], &v, 4);
}

// A chart block and its entry table, written as the data file holds them.
struct Chart {
    std::vector<u8> block;
    std::vector<u8> entryFile;
    u32 regions = 0;

    Chart(u32 nodeCount, u32 regionCount, u32 entryCount = 32) : regions(regionCount) {
        block.assign(16 + 32 * regionCount + 64 * nodeCount, 0);
        Put16(block, 4, static_cast<u16>(nodeCount));
        Put16(block, 6, static_cast<u16>(regionCount));
        for (u32 r = 0; r < regionCount; ++r)
            Put32(block, 16 + 32 * r + 20, 0xFFFFFFFFu);
        for (u32 i = 0; i < nodeCount; ++i) {
            const size_t at = NodeAt(i);
            Put16(block, at + 4, 0xFFFF);
            Put16(block, at + 6, Kind::Junction);
            for (int k = 0; k < 8; ++k) {
                Put16(block, at + 32 + 2 * k, 0xFFFF);
                Put16(block, at + 48 + 2 * k, 0xFFFF);
            }
        }
        entryFile.assign(16 + 24 * entryCount, 0);
        Put32(entryFile, 4, entryCount);
        Put32(entryFile, 8, 16);
        Put32(entryFile, 12, 24);
    }
    size_t NodeAt(u32 i) const { return 16 + 32 * regions + 64 * i; }
    // A node; `entry` names an entry record, -1 none. `flags` are that entry's state flags.
    Chart& Node(u32 i, u16 kind, i16 region, f32 x, f32 y, int entry = -1, u8 flags = 3) {
        const size_t at = NodeAt(i);
        Put16(block, at + 6, kind);
        Put16(block, at + 8, static_cast<u16>(region));
        PutF(block, at + 12, x);
        PutF(block, at + 16, y);
        if (entry >= 0) {
            Put16(block, at + 4, static_cast<u16>(entry));
            entryFile[16 + 24 * entry + 2] = flags;
        }
        return *this;
    }
    Chart& Link(u32 i, int k, u16 word) {
        Put16(block, NodeAt(i) + 32 + 2 * k, word);
        return *this;
    }
    Chart& Direction(u32 i, int dir, u16 target) {
        Put16(block, NodeAt(i) + 48 + 2 * dir, target);
        return *this;
    }
    HRTable Entries() const { return HRTable{entryFile.data(), entryFile.size()}; }
    void SetUp(ChartCommon& c, bool travel = false) const {
        c.travelEnabled = travel ? 1 : 0;
        c.Reset(0);
        c.Setup(block.data(), block.size(), Entries());
    }
};

class ChartCommonTest : public ::testing::Test {
protected:
    void SetUp() override { GetChartMemory() = ChartMemory{}; }
};

TEST_F(ChartCommonTest, TravelPointsAreDimmedUntilTravelIsOnAndNeverTheDefaultCursorMeanwhile) {
    Chart chart(3, 1);
    chart.Node(0, Kind::Entry, 0, 0, 0, 1)
        .Node(1, Kind::TravelPoint, 0, 100, 0, 2)
        .Node(2, Kind::Entry, 0, 50, 0, 3, 1);
    ChartCommon off, on;
    chart.SetUp(off, false);
    EXPECT_EQ(off.states[1].visibility, 1);
    // Node 2's entry was available once but its condition does not hold now: not the cursor.
    EXPECT_EQ(off.states[2].visibility, 2);
    EXPECT_EQ(off.cursor, 0);
    GetChartMemory() = ChartMemory{};
    chart.SetUp(on, true);
    EXPECT_EQ(on.states[1].visibility, 2);
    EXPECT_EQ(on.cursor, 1);
}

TEST_F(ChartCommonTest, JunctionsAreRevealedInOnePassInIndexOrder) {
    // 0 (junction) <- 3 (entry): revealed. 1 (junction) -> 2 (junction): 1 is revealed by the
    // later entry 4, after 1 was passed, so 2 stays hidden.
    Chart chart(5, 1);
    chart.Node(0, Kind::Junction, 0, 0, 0).Node(1, Kind::Junction, 0, 10, 0).Node(2, Kind::Junction, 0, 20, 0);
    chart.Node(3, Kind::Entry, 0, 30, 0, 1).Node(4, Kind::Entry, 0, 40, 0, 2);
    chart.Link(3, 0, 0).Link(1, 0, 2).Link(4, 0, 1);
    ChartCommon c;
    chart.SetUp(c);
    EXPECT_EQ(c.states[0].visibility, 2);
    EXPECT_EQ(c.states[1].visibility, 2);
    EXPECT_EQ(c.states[2].visibility, 0);
    // Junctions do not widen their region's box.
    EXPECT_FLOAT_EQ(c.regions[0].minX, 30.0f);
    EXPECT_FLOAT_EQ(c.bounds[1], 40.0f);
}

TEST_F(ChartCommonTest, TheCursorTakesTheDirectionTargetThenTheLaneThenTheCone) {
    // Cursor at node 0 (0, 0). Node 1 right on the lane (y 5) at 100, node 2 right in the cone
    // (y 60) at 80, node 3 far right in the cone beyond 350 / zoom, node 4 up through a target.
    Chart chart(6, 1);
    chart.Node(0, Kind::Entry, 0, 0, 0, 1).Node(1, Kind::Entry, 0, 100, 5, 2).Node(2, Kind::Entry, 0, 80, 60, 3);
    chart.Node(3, Kind::Entry, 0, 2000, 0, 4).Node(4, Kind::Entry, 0, 0, -300, 5).Node(5, Kind::Entry, 0, -50, 0, 6);
    chart.Direction(0, 0, 4);
    ChartCommon c;
    chart.SetUp(c);
    c.zoom = 1.0f;
    auto from = [&](i32 node) {
        c.cursor = node;
        c.currentRegion = 0;
        c.cursorX = c.states[node].x;
        c.cursorY = c.states[node].y;
    };
    from(0);
    EXPECT_TRUE(c.MoveCursor(0, 0, 0, 1.0f));
    EXPECT_EQ(c.cursor, 4);
    // On screen: the lane wins over the nearer cone candidate.
    for (int i = 0; i < 6; ++i)
        c.states[i].onScreen = 1;
    from(0);
    EXPECT_FALSE(c.MoveCursor(1, 0, 0, 1.0f));
    EXPECT_EQ(c.cursor, 1);
    // Nothing drawn: the nearest in the cone within the band (node 2 at ~100 before node 1 at 100.1).
    for (int i = 0; i < 6; ++i)
        c.states[i].onScreen = 0;
    from(0);
    c.MoveCursor(1, 0, 0, 1.0f);
    EXPECT_EQ(c.cursor, 2);
    // From node 1 rightwards only node 3 is left, beyond the band's reach: the unbounded pass.
    from(1);
    c.MoveCursor(1, 100, 5, 1.0f);
    EXPECT_EQ(c.cursor, 3);
    // Leftwards from node 2 nothing lies in the cone but node 0 and 5's side: the nearest.
    from(2);
    c.MoveCursor(3, 80, 60, 1.0f);
    EXPECT_EQ(c.cursor, 0);
}

TEST_F(ChartCommonTest, EqualDistancesPickTheLowerNodeIndex) {
    Chart chart(3, 1);
    chart.Node(0, Kind::Entry, 0, 0, 0, 1).Node(1, Kind::Entry, 0, 100, 30, 2).Node(2, Kind::Entry, 0, 100, -30, 3);
    ChartCommon c;
    chart.SetUp(c);
    c.cursor = 0;
    c.currentRegion = 0;
    c.MoveCursor(1, 0, 0, 1.0f);
    EXPECT_EQ(c.cursor, 1);
}

TEST_F(ChartCommonTest, DirectionalDistanceKeepsTheConeAndTheBoxStrictly) {
    const f32 all[4] = {-FLT_MAX, FLT_MAX, -FLT_MAX, FLT_MAX};
    struct Case {
        int direction;
        f32 x, y;
        bool inCone;
    } cases[] = {
        {0, 0, -10, true}, {0, 10, -1, false}, // 84 degrees off up
        {1, 10, 4, true},  {1, -10, 0, false}, {2, 0, 10, true}, {3, -10, 4, true}, {3, 10, 0, false},
    };
    for (const Case& k : cases) {
        const f32 d = ChartCommon::DirectionalDistance(k.direction, all, 0, 0, k.x, k.y);
        EXPECT_EQ(d < FLT_MAX, k.inCone) << k.direction << " " << k.x << "," << k.y;
    }
    const f32 box[4] = {-5, 5, -20, 0};
    EXPECT_LT(ChartCommon::DirectionalDistance(0, box, 0, 0, 0, -10), FLT_MAX);
    EXPECT_EQ(ChartCommon::DirectionalDistance(0, box, 0, 0, 5, -10), FLT_MAX); // on the box edge
}

TEST_F(ChartCommonTest, RegionStepsGoToTheHeadFirstAndWrapOnlyOntoTheEnds) {
    Chart chart(7, 3);
    chart.Node(0, Kind::RegionHead, 0, 0, 0, 1).Node(1, Kind::Entry, 0, 50, 0, 2);
    chart.Node(2, Kind::RegionHead, 1, 200, 0, 3).Node(3, Kind::Entry, 1, 250, 0, 4);
    chart.Node(4, Kind::RegionHead, 2, 400, 0, 5).Node(5, Kind::Entry, 2, 450, 0, 6);
    chart.Node(6, Kind::Junction, 2, 500, 0);
    ChartCommon c;
    chart.SetUp(c);
    c.cursor = 3;
    c.currentRegion = 1;
    EXPECT_EQ(c.StepRegion(-1, false), 2); // the head of region 1 first
    EXPECT_EQ(c.StepRegion(-1, false), 0);
    EXPECT_EQ(c.StepRegion(-1, false), -1); // nothing before region 0 without the wrap
    EXPECT_EQ(c.cursor, 0);
    EXPECT_EQ(c.StepRegion(-1, true), 4); // wrapped onto the last
    EXPECT_EQ(c.StepRegion(1, true), 0);  // and past the end onto the first
    EXPECT_EQ(c.StepRegion(1, false), 2);
    EXPECT_FALSE(c.JumpToRegion(3, false));
    EXPECT_TRUE(c.JumpToRegion(-1, true));
    EXPECT_EQ(c.currentRegion, 2);
}

TEST_F(ChartCommonTest, ReopeningKeepsTheViewUntilANodeIsRevealed) {
    Chart chart(3, 1);
    chart.Node(0, Kind::Entry, 0, 0, 0, 1).Node(1, Kind::Entry, 0, 100, 0, 2).Node(2, Kind::Entry, 0, 200, 0);
    ChartCommon c;
    chart.SetUp(c);
    EXPECT_EQ(c.cursor, 1);
    ChartMemory& m = GetChartMemory();
    m.cursor = 0;
    m.zoom = 1.0f;
    m.viewX = -12.0f;
    chart.SetUp(c);
    EXPECT_EQ(c.cursor, 0);
    EXPECT_FLOAT_EQ(m.zoom, 1.0f);
    // Entry 3 becomes available: node 2 shows, and the remembered view goes.
    chart.entryFile[16 + 24 * 3 + 2] = 1;
    Put16(chart.block, chart.NodeAt(2) + 4, 3);
    chart.SetUp(c);
    EXPECT_EQ(c.cursor, 1);
    EXPECT_FLOAT_EQ(m.zoom, 0.5f);
    EXPECT_EQ(m.cursor, -1);
    EXPECT_FLOAT_EQ(m.viewX, 0.0f);
}

TEST_F(ChartCommonTest, TheCursorBoxIsStrictAndThePopTakesEightFrames) {
    Chart chart(2, 1);
    chart.Node(0, Kind::Entry, 0, 0, 0, 1).Node(1, Kind::Entry, 0, 300, 0, 2);
    ChartCommon c;
    chart.SetUp(c);
    c.zoom = 1.0f;
    for (u32 i = 0; i < c.nodeCount; ++i)
        c.states[i].scale = 1.0f;
    c.cursor = 0;
    // The box is 48 wide around the node: 24 off is on its edge, so outside.
    c.UpdateLayout(false, false, 23.9f, 0);
    EXPECT_EQ(c.cursor, 0);
    c.UpdateLayout(false, false, 24.0f, 0);
    EXPECT_EQ(c.cursor, -1);
    // Picking finds node 1 under the point.
    c.UpdateLayout(false, true, 301.0f, 2.0f);
    EXPECT_EQ(c.cursor, 1);
    EXPECT_EQ(c.currentRegion, 0);
    // At zoom 0.5 the popped cursor grows to full size over 8 frames.
    c.zoom = 0.5f;
    for (u32 i = 0; i < c.nodeCount; ++i)
        c.states[i].scale = 0.5f;
    for (int f = 0; f < 7; ++f)
        c.UpdateLayout(true, false, 300.0f, 0);
    EXPECT_LT(c.states[1].scale, 1.0f);
    c.UpdateLayout(true, false, 300.0f, 0);
    EXPECT_FLOAT_EQ(c.states[1].scale, 1.0f);
    EXPECT_FLOAT_EQ(c.states[0].scale, 0.5f);
}

TEST_F(ChartCommonTest, LinkRoutesAndTheGlide) {
    Chart chart(2, 1);
    chart.Node(0, Kind::Entry, 0, 0, 0, 1).Node(1, Kind::Entry, 0, 100, 40, 2);
    ChartCommon c;
    chart.SetUp(c);
    c.zoom = 1.0f;
    c.UpdateLayout(false, false, 0, 0);
    struct Case {
        u16 bits;
        int count;
        ChartPoint bend;
    } cases[] = {
        {0, 3, {240, 175}},      // down first
        {0x2000, 3, {340, 135}}, // horizontal first
        {0x4000, 4, {240, 155}}, // two bends at the middle height
        {0x6000, 4, {290, 135}}, // two bends at the middle x
    };
    for (const Case& k : cases) {
        ChartPoint p[4];
        ASSERT_EQ(c.GetLinkRoute(c.states[0], static_cast<u16>(k.bits | 1), p), k.count) << k.bits;
        EXPECT_FLOAT_EQ(p[1].x, k.bend.x) << k.bits;
        EXPECT_FLOAT_EQ(p[1].y, k.bend.y) << k.bits;
    }
    ChartPoint p[4];
    EXPECT_EQ(c.GetLinkRoute(c.states[0], 0xFFFF, p), 0);
    EXPECT_EQ(c.GetLinkRoute(c.states[0], 0x0123, p), 0); // beyond the nodes: none
    // Both ends off the same side draw nothing.
    ChartNodeState off = c.states[0];
    off.screenX = -40;
    c.states[1].screenX = -33;
    EXPECT_EQ(c.GetLinkRoute(off, 1, p), 0);

    // The glide follows the link owned by the new node backwards and takes 12 frames.
    chart.Link(1, 0, 0x2000);
    chart.SetUp(c);
    c.cursor = 1;
    ASSERT_TRUE(c.BuildLinkPath(0));
    EXPECT_EQ(c.glideReverse, 1);
    f32 x = 0, y = 0;
    int frames = 0;
    while (c.StepGlide(x, y, 0.2f))
        ++frames;
    EXPECT_EQ(frames, 12);
    EXPECT_NEAR(x, 100.0f, 1e-3f);
    EXPECT_NEAR(y, 40.0f, 1e-3f);
    EXPECT_FALSE(c.BuildLinkPath(1)); // no link joins a node to itself here
}

TEST_F(ChartCommonTest, OutOfBoundsChartsAreCut) {
    // A block that claims more than it holds is an empty chart.
    Chart chart(2, 1);
    chart.Node(0, Kind::Entry, 0, 0, 0, 1);
    std::vector<u8> shorter(chart.block.begin(), chart.block.end() - 1);
    ChartCommon c;
    c.Setup(shorter.data(), shorter.size(), chart.Entries());
    EXPECT_EQ(c.nodeCount, 0u);
    EXPECT_EQ(c.cursor, -1);
    // 2000 nodes read as 1920.
    Chart big(2000, 1);
    big.SetUp(c);
    EXPECT_EQ(c.nodeCount, 1920u);
    // A fifth travel point of a region is left out; entries past the table and regions outside
    // the chart are none.
    Chart travel(6, 1, 8);
    for (u32 i = 0; i < 5; ++i)
        travel.Node(i, Kind::TravelPoint, 0, 50.0f - 10.0f * static_cast<f32>(i), 0, static_cast<int>(i + 1));
    travel.Node(5, Kind::Entry, 7, 0, 0);
    Put16(travel.block, travel.NodeAt(5) + 4, 100);
    travel.SetUp(c, true);
    EXPECT_EQ(c.travelPoints[0].node, 3);
    EXPECT_EQ(c.travelPoints[3].node, 0);
    EXPECT_EQ(c.cursorTravelPosition, 3);
    EXPECT_EQ(c.EntryOf(5), ChartCommon::NoEntry);
    EXPECT_EQ(c.RegionOf(5), -1);
}

TEST_F(ChartCommonTest, TheWrittenBlockReadsBackWithItsLinksTargetsAndHeads) {
    kivo::tools::EncyclopediaChartNode head, entry, junction;
    head.entry = 1, head.kind = Kind::RegionHead, head.region = 1, head.x = -5.0f, head.y = 7.5f;
    head.links = {2};
    head.directions[1] = 1;
    entry.entry = 2, entry.kind = Kind::Entry, entry.region = 1, entry.x = 40.0f;
    junction.region = 1, junction.x = 20.0f;
    const std::vector<u8> block = kivo::tools::encyclopediaChartBlock({{1, -1}, {2, -1}}, {head, entry, junction});
    Chart entries(0, 0);
    entries.entryFile[16 + 24 * 1 + 2] = 3;
    entries.entryFile[16 + 24 * 2 + 2] = 3;
    ChartCommon c;
    c.Setup(block.data(), block.size(), entries.Entries());
    ASSERT_EQ(c.nodeCount, 3u);
    ASSERT_EQ(c.regionCount, 2u);
    EXPECT_EQ(c.EntryOf(0), 1);
    EXPECT_EQ(c.KindOf(0), Kind::RegionHead);
    EXPECT_EQ(c.RegionOf(0), 1);
    EXPECT_FLOAT_EQ(c.states[0].y, 7.5f);
    EXPECT_EQ(c.DirectionTarget(0, 1), 1);
    EXPECT_EQ(c.DirectionTarget(0, 0), -1);
    EXPECT_EQ(c.states[2].visibility, 2); // the junction the head links to
    EXPECT_EQ(c.regions[1].head, 0);
    EXPECT_EQ(c.regions[0].label, -1); // no node of region 0 shows
    EXPECT_EQ(c.cursor, 1);            // the rightmost node available now
}

// The chart's rows run their conditions over script bit 9: rows 1 and 3 name entry 1 (which so
// gets an order slot), row 2 entry 2.
class EntryRefreshTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
    }
    void SetUp() override {
        using namespace Kivo::Application;
        namespace W = kivo::tools::encyclopedia_words;
        std::memset(static_cast<void*>(&g_gameFlagWork), 0, sizeof g_gameFlagWork);
        std::memset(static_cast<void*>(&GetProgressRecord()), 0, sizeof(GAME_PROGRESS_RECORD));
        h = HadrelReport::HRCommon::Create();
        kivo::tools::EncyclopediaFileWriter main(W::MainHeaderBytes);
        main.table(W::Groups, kivo::tools::kEncyclopediaGroupStride).ensureRows(3);
        auto& chart = main.table(W::Chart, kivo::tools::kEncyclopediaEntryStride);
        chart.ensureRows(4);
        const u16 groups[3] = {1, 2, 1};
        for (u32 r = 1; r <= 3; ++r) {
            chart.setU16(r, 2, 1);
            chart.setU16(r, 8, static_cast<u16>(10 * r));
            chart.setU16(r, 10, groups[r - 1]);
        }
        main.setBlock(W::ChartConditions,
                      kivo::tools::encyclopediaConditions(
                          {"CompareScriptBit 9 == 1", "CompareScriptBit 9 == 1", "CompareScriptBit 9 == 0"}, nullptr));
        kivo_test::ParseSharedData(h, copy, main.build(), false);
    }
    void TearDown() override { Kivo::Application::HadrelReport::HRCommon::Release(); }
    static void SetBit9(bool on) {
        u8& b = Kivo::Application::GameFlagWorkStore().bytes[Kivo::Application::TriggerBitsAt + 1];
        b = static_cast<u8>(on ? b | 2 : b & ~2);
    }
    const u8* Entry(u32 e) const { return h->tables[18].Row(e, 24); }
    static i16 Order(const u8* entry) { return static_cast<i16>(entry[6] | entry[7] << 8); }
    Kivo::Application::HadrelReport::HRCommon* h = nullptr;
    std::vector<u8> copy;
};

TEST_F(EntryRefreshTest, AnEntryOnceAvailableStaysSoAndItsOrderSlotKeepsTheIndexOfItsLastTrueRow) {
    ASSERT_NE(Entry(1)[5], 0xFF); // named by two rows: an order slot
    SetBit9(true);
    h->RefreshEntryStates();
    EXPECT_EQ(Entry(2)[2], 3);
    EXPECT_EQ(Order(Entry(2)), 2);
    EXPECT_EQ(Entry(2)[8], 20); // the row's value
    // Row 3 fails; the slot keeps row 1, whose condition held.
    EXPECT_EQ(Entry(1)[2], 3);
    EXPECT_EQ(Order(Entry(1)), 1);
    SetBit9(false);
    h->RefreshEntryStates();
    EXPECT_EQ(Entry(2)[2], 1); // available once, not now
    EXPECT_EQ(Order(Entry(2)), 2);
    EXPECT_EQ(Order(Entry(1)), 3);
    SetBit9(true);
    h->RefreshEntryStates();
    EXPECT_EQ(Order(Entry(1)), 1);
    EXPECT_EQ(Entry(0)[2], 0); // never named
}

TEST_F(ChartCommonTest, TheChartPageZoomsInTwentyFiveFramesKeepingTheCursorPointOnScreen) {
    using Kivo::Application::HadrelReport::ChartMenu;
    using Kivo::Framework::MenuWindow;
    if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
    Chart chart(2, 1);
    chart.Node(0, Kind::Entry, 0, -1000, 0, 1).Node(1, Kind::Entry, 0, 1000, 0, 2);
    auto* page = Kivo::Framework::NewMenuWindow<ChartMenu>();
    ASSERT_NE(page, nullptr);
    chart.SetUp(page->model);
    page->model.cursor = -1;
    page->pointX = 100.0f;
    page->viewX = page->viewY = 0.0f;
    const auto screenX = [&] { return page->zoom * (page->pointX + page->viewX) + ChartCommon::CentreX; };
    const f32 before = screenX();
    page->ZoomIn();
    int frames = 0;
    while (page->zoom != 1.0f && frames < 100) {
        page->StepFrame();
        ++frames;
        EXPECT_NEAR(screenX(), before, 0.01f) << frames;
    }
    EXPECT_EQ(frames, 25);
    EXPECT_EQ(page->zooming, 0);
    MenuWindow::Delete(page);
}

TEST_F(ChartCommonTest, AZoomAboutAPointInTheHeaderKeepsTheRowsOnTheScreen) {
    using Kivo::Application::HadrelReport::ChartMenu;
    using Kivo::Framework::MenuWindow;
    if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
    Chart chart(2, 1);
    chart.Node(0, Kind::Entry, 0, -1000, 0, 1).Node(1, Kind::Entry, 0, 1000, 40, 2);
    auto* page = Kivo::Framework::NewMenuWindow<ChartMenu>();
    ASSERT_NE(page, nullptr);
    chart.SetUp(page->model);
    page->model.cursor = -1;
    page->pointerMode = 1;
    page->viewX = page->viewY = 0.0f;
    // The pointer on the zoom button: 22 units from the top of the screen at zoom 0.5.
    page->pointX = 0.0f;
    page->pointY = (22.0f - ChartCommon::CentreY) / page->zoom;
    page->ZoomIn();
    for (int frames = 0; page->zoom != 1.0f && frames < 100; ++frames) page->StepFrame();
    ASSERT_FLOAT_EQ(page->zoom, 1.0f);
    // The centre line stays within the rows (y 0 to 40 here): both rows between the header and
    // the footer (units of a quarter pixel: 34 and 260).
    EXPECT_GE(page->viewY, -40.0f);
    EXPECT_LE(page->viewY, 0.0f);
    for (f32 y : {0.0f, 40.0f}) {
        const f32 screenY = page->zoom * (y + page->viewY) + ChartCommon::CentreY;
        EXPECT_GT(screenY, 34.0f) << y;
        EXPECT_LT(screenY, 260.0f) << y;
    }
    MenuWindow::Delete(page);
}

// The link texture the drawing binds (holder 23), and the chart on screen at zoom 1 around the
// chart's origin.
struct DrawnChart {
    kivo::test::DeviceScope device;
    std::vector<u8> picture = kivo::tools::btxFromRgba("links", 512, 128, std::vector<u8>(512 * 128 * 4, 0xFF));
    Kivo::Application::MenuDynamicTexture links;
    ChartCommon model;

    explicit DrawnChart(const Chart& chart) {
        EXPECT_TRUE(links.SetData(picture.data(), picture.size(), nullptr, 23));
        chart.SetUp(model);
        model.textureSlots[23] = &links;
        model.zoom = 1.0f;
        model.SetView(0.0f, 0.0f);
        model.UpdateLayout(false, false, 0.0f, 0.0f);
    }
    // The vertex formats of the draws, in order (0x61 quads, 101 coloured strips).
    static std::vector<i32> Formats(const kivo::test::RecordedList& r) {
        std::vector<i32> out;
        for (const kivo::test::Record& rec : r.Records())
            if (rec.opcode == 0x2A) out.push_back(rec.I32(0));
        return out;
    }
};

TEST_F(ChartCommonTest, ALinkToAHiddenNodeFadesOutAndOneWaitingForBothEndsIsNotDrawn) {
    // 0 -> 1 (its entry never available: hidden); 0 -> 2 with bit 12, 2 a travel point dimmed
    // while travel is off.
    Chart chart(3, 1);
    chart.Node(0, Kind::Entry, 0, 0, 0, 1)
        .Node(1, Kind::Entry, 0, 100, 0, 2, 0)
        .Node(2, Kind::TravelPoint, 0, 0, 100, 3);
    chart.Link(0, 0, 1).Link(0, 1, 0x1000 | 2);
    DrawnChart d(chart);
    ASSERT_EQ(d.model.states[1].visibility, 0);
    ASSERT_EQ(d.model.states[2].visibility, 1);
    EXPECT_FALSE(d.model.LinkDrawn(0, 0x1000 | 2));
    kivo::test::RecordedList r;
    d.model.DrawLinks(r.list);
    // Only the stub: no straight quad for either link.
    EXPECT_EQ(DrawnChart::Formats(r), std::vector<i32>{101});
    const u8* v = nullptr;
    for (const kivo::test::Record& rec : r.Records())
        if (rec.opcode == 0x09) v = rec.Pointer(0);
    ASSERT_NE(v, nullptr);
    // {u, v, colour, x, y, z}: opaque 5.5 from the node, clear at the hidden target.
    u32 first = 0, last = 0;
    f32 x0 = 0, x3 = 0;
    std::memcpy(&first, v + 4, 4);
    std::memcpy(&x0, v + 8, 4);
    std::memcpy(&last, v + 60 + 4, 4);
    std::memcpy(&x3, v + 60 + 8, 4);
    EXPECT_EQ(first >> 24, 0xFFu);
    EXPECT_EQ(last >> 24, 0u);
    EXPECT_FLOAT_EQ(x0, d.model.states[0].screenX + 5.5f);
    EXPECT_FLOAT_EQ(x3, d.model.states[1].screenX);

    // Travel on: both ends shown, so the bit-12 link is drawn as one quad.
    GetChartMemory() = ChartMemory{};
    chart.SetUp(d.model, true);
    d.model.UpdateLayout(false, false, 0.0f, 0.0f);
    kivo::test::RecordedList both;
    d.model.DrawLinks(both.list);
    EXPECT_EQ(DrawnChart::Formats(both), (std::vector<i32>{101, 0x61}));
}

TEST_F(ChartCommonTest, RoutesMeetingAtABendMarkACrossAndAStraightPassThroughMarksNothing) {
    // 0 -> 1 goes down then right, 2 -> 3 right then down: both bend at (0, 100). 4 -> J -> 5
    // passes straight through the junction J.
    Chart chart(7, 1);
    chart.Node(0, Kind::Entry, 0, 0, 0, 1)
        .Node(1, Kind::Entry, 0, 100, 100, 2)
        .Node(2, Kind::Entry, 0, -100, 100, 3)
        .Node(3, Kind::Entry, 0, 0, 200, 4)
        .Node(4, Kind::Entry, 0, -200, -100, 5)
        .Node(5, Kind::Junction, 0, -150, -100)
        .Node(6, Kind::Entry, 0, -100, -100, 6);
    chart.Link(0, 0, 1).Link(2, 0, 0x2000 | 3).Link(4, 0, 5).Link(5, 0, 6);
    DrawnChart d(chart);
    ASSERT_EQ(d.model.CollectJunctions(), 2);
    d.model.MarkJunctions();
    const f32 bx = d.model.states[0].screenX, by = d.model.states[1].screenY;
    for (int j = 0; j < d.model.junctionCount; ++j) {
        const ChartCommon::Junction& p = d.model.junctions[j];
        SCOPED_TRACE(j);
        if (p.x == bx && p.y == by) {
            EXPECT_EQ(p.mask, 15u);
        } else {
            EXPECT_EQ(p.mask, 10u);
        }
    }
    kivo::test::RecordedList r;
    d.model.DrawJunctions(r.list);
    EXPECT_EQ(DrawnChart::Formats(r), std::vector<i32>{0x61});

    struct Case {
        u32 mask;
        bool marked;
        i32 orientation;
        f32 u;
    };
    const Case cases[] = {{3, true, 2, 384}, {14, true, 0, 256}, {15, true, 0, 128}, {5, false, 0, 0},
                          {10, false, 0, 0}, {1, false, 0, 0},   {0, false, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        i32 orientation = -1;
        f32 u = -1;
        EXPECT_EQ(ChartCommon::JunctionMarker(c.mask, orientation, u), c.marked);
        if (c.marked) {
            EXPECT_EQ(orientation, c.orientation);
            EXPECT_EQ(u, c.u);
        }
    }
}

TEST_F(ChartCommonTest, ANodeOneIconSizeOffTheScreenCountsAsOnItAndTwoSizesOffDoesNot) {
    using Kivo::Application::HadrelReport::ChartMenu;
    using Kivo::Framework::MenuWindow;
    if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
    Chart chart(1, 1);
    chart.Node(0, Kind::Entry, 0, 0, 0, 1);
    auto* page = Kivo::Framework::NewMenuWindow<ChartMenu>();
    ASSERT_NE(page, nullptr);
    chart.SetUp(page->model);
    ChartNodeState& s = page->model.states[0];
    s.iconSize = 20.0f;
    s.scale = 1.0f;
    struct Case {
        f32 x, y;
        bool on;
    };
    // Size 20: its square grown by 20 on every side still meets the screen one size off.
    const Case cases[] = {{480 + 30, 135, true}, {480 + 50, 135, false}, {-30, 135, true}, {-50, 135, false},
                          {240, 270 + 30, true}, {240, 270 + 50, false}, {240, -30, true}, {240, -50, false}};
    kivo::test::RecordedList r;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        s.screenX = c.x;
        s.screenY = c.y;
        (void)page->DrawNode(r.list, 0, 0.5f, false, nullptr, 1.0f);
        EXPECT_EQ(s.onScreen != 0, c.on);
    }
    MenuWindow::Delete(page);
}

TEST_F(ChartCommonTest, ADragStopsAtTheChartsEdgesAndThePadTakesThePointFromTheViewCentre) {
    using Kivo::Application::HadrelReport::ChartMenu;
    using Kivo::Framework::MenuWindow;
    if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
    // 1000 wide and 200 high at zoom 1: the view x keeps 144 from either end.
    Chart wide(2, 1);
    wide.Node(0, Kind::Entry, 0, 0, 0, 1).Node(1, Kind::Entry, 0, 1000, 200, 2);
    auto* page = Kivo::Framework::NewMenuWindow<ChartMenu>();
    ASSERT_NE(page, nullptr);
    wide.SetUp(page->model);
    page->zoom = 1.0f;
    struct Case {
        f32 dx, dy, viewX, viewY;
    };
    // Quarter pixels: 400 moves the view 100.
    const Case cases[] = {{400, 0, -400, -100}, {40000, 40000, -144, 0}, {-40000, -40000, -856, -200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        page->viewX = -500.0f;
        page->viewY = -100.0f;
        page->Drag(c.dx, c.dy);
        EXPECT_FLOAT_EQ(page->viewX, c.viewX);
        EXPECT_FLOAT_EQ(page->viewY, c.viewY);
    }
    // The pointer leads the cursor point; back on the pad it is the view's centre.
    Kivo::Framework::MenuInputState pointer, pad;
    pointer.source = Kivo::Framework::InputSourcePointer;
    pointer.pointer.x = 4.0f * (240.0f + 30.0f);
    pointer.pointer.y = 4.0f * 135.0f;
    page->viewX = -500.0f;
    page->viewY = -100.0f;
    page->TakeInput(pointer);
    EXPECT_FLOAT_EQ(page->pointX, 530.0f);
    EXPECT_FLOAT_EQ(page->pointY, 100.0f);
    page->TakeInput(pad);
    EXPECT_FLOAT_EQ(page->pointX, 500.0f);
    EXPECT_FLOAT_EQ(page->pointY, 100.0f);
    // Narrower than the kept half widths: both limits cross and the lower one, applied last, holds.
    Chart narrow(2, 1);
    narrow.Node(0, Kind::Entry, 0, 0, 0, 1).Node(1, Kind::Entry, 0, 100, 0, 2);
    narrow.SetUp(page->model);
    page->viewX = 0.0f;
    page->Drag(0, 0);
    EXPECT_FLOAT_EQ(page->viewX, -(100.0f - 144.0f));
    MenuWindow::Delete(page);
}

// A held pointer drags the chart and holds the shared capture (value 1) until it lets go; while a
// scroll bar is held the same press moves the bar, not the chart.
TEST_F(ChartCommonTest, AHeldPointerDragsWithTheCaptureUnlessAScrollBarScrolls) {
    using Kivo::Application::PointerCapture;
    using Kivo::Application::HadrelReport::ChartMenu;
    using Kivo::Framework::MenuWindow;
    if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
    kivo::test::RegisteredPool pool{1u << 20, "chart bar panes"};
    ks::lyt::RootParam* root = ks::lyt::RootParam::create(pool.get());
    root->addChild(static_cast<u32>(ks::lyt::PaneType::Scroll));
    ks::lyt::RootPane* tree = ks::lyt::RootPane::create({root, pool.get(), 0});
    tree->initializePostConstruction();
    auto* barPane = dynamic_cast<ks::lyt::ScrollPane*>(tree->getFirstChild());
    ASSERT_NE(barPane, nullptr);
    Kivo::Framework::MenuScrollDrawObject bar;
    bar.pane = barPane;

    Chart wide(2, 1);
    wide.Node(0, Kind::Entry, 0, 0, 0, 1).Node(1, Kind::Entry, 0, 1000, 200, 2);
    auto* page = Kivo::Framework::NewMenuWindow<ChartMenu>();
    ASSERT_NE(page, nullptr);
    wide.SetUp(page->model);
    page->zoom = 1.0f;
    page->scrollBars[1] = &bar;
    PointerCapture record;
    PointerCapture* const saved = Kivo::Application::g_pointerCapture;
    Kivo::Application::g_pointerCapture = &record;
    Kivo::Framework::MenuInputState in;
    in.source = Kivo::Framework::InputSourcePointer;
    const auto press = [&](f32 x, bool held) {
        in.pointer.x = x;
        in.pointer.y = 540.0f;
        in.pointer.hold = held ? Kivo::Framework::PointerButton::Left : 0;
        page->TakeInput(in);
    };
    struct Case {
        const char* what;
        u8 barDrag;
    };
    for (const Case c : {Case{"free", ks::lyt::ScrollPane::Idle}, Case{"over a held bar", ks::lyt::ScrollPane::Dragging}}) {
        SCOPED_TRACE(c.what);
        const bool drags = c.barDrag == ks::lyt::ScrollPane::Idle;
        barPane->dragState = c.barDrag;
        page->viewX = -500.0f;
        page->viewY = -100.0f;
        record = PointerCapture{};
        press(960.0f, true);
        press(1360.0f, true); // 400 quarter pixels: 100 chart units
        EXPECT_EQ(page->dragging, drags ? 1 : 0);
        EXPECT_EQ(record.active, drags ? 1 : 0);
        EXPECT_EQ(record.value, drags ? 1 : 0);
        EXPECT_FLOAT_EQ(page->viewX, drags ? -400.0f : -500.0f);
        press(1360.0f, false);
        EXPECT_EQ(page->dragging, 0);
        EXPECT_EQ(record.active, 0);
        EXPECT_EQ(record.coolDown, drags ? 3.0f : 0.0f);
    }

    Kivo::Application::g_pointerCapture = saved;
    page->scrollBars[1] = nullptr;
    MenuWindow::Delete(page);
    bar.pane = nullptr;
    tree->finalize();
    ks::lyt::RootPane::destroy(tree);
    ks::lyt::RootParam::destroy(root);
}

} // namespace

namespace {

// Which regions are visible, as bits 0-7; what the legend shows for them.
struct LegendCase {
    u32 visible;
    u8 flags[6];
    u32 variant;
};

} // namespace

TEST(ChartLegend, ThePartsFollowTheVisibleRegionsAndRegionSixPicksItsVariantFromThreeFourAndFive) {
    using Kivo::Application::HadrelReport::ChartMenu;
    using Kivo::Application::HadrelReport::ChartRegion;
    // flags: region 7, region 6, regions 3/4, region 5, regions 1/2, more than one.
    const LegendCase cases[] = {
        {0x01, {0, 0, 0, 0, 0, 0}, 0x647E170Eu},
        {0x03, {0, 0, 0, 0, 1, 1}, 0x647E170Eu},
        {0x40, {0, 1, 0, 0, 0, 0}, 0x647E170Eu},
        {0x48, {0, 1, 1, 0, 0, 1}, 0x13792798u},
        {0x50, {0, 1, 1, 0, 0, 1}, 0x8D1DB23Bu},
        {0x58, {0, 1, 1, 0, 0, 1}, 0x6313D317u},
        {0x60, {0, 1, 0, 1, 0, 1}, 0xFA1A82ADu},
        {0x78, {0, 1, 1, 1, 0, 1}, 0x647E170Eu},
        // Region 5 without region 6 keeps the first variant.
        {0x28, {0, 0, 1, 1, 0, 1}, 0x647E170Eu},
        {0x84, {1, 0, 0, 0, 1, 1}, 0x647E170Eu},
    };
    for (const LegendCase& c : cases) {
        SCOPED_TRACE(c.visible);
        ChartRegion regions[8];
        for (int i = 0; i < 8; ++i)
            regions[i].visible = (c.visible >> i & 1) != 0 ? 1 : 0;
        ChartCommon model;
        model.regions = regions;
        model.regionCount = 8;
        u8 flags[14] = {};
        ChartMenu::ComputeLegend(model, flags);
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(flags[k], c.flags[k]) << "flag " << k;
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(flags[6 + i], (c.visible >> i & 1) != 0 ? 1 : 0) << "region " << i;
        EXPECT_EQ(ChartMenu::LegendVariant(flags), c.variant);
        model.regions = nullptr;
    }
}

namespace {

using Kivo::Application::HadrelReport::ChartMenu;
using Kivo::Application::HadrelReport::InvokeTimemachineMenu;
using Kivo::Framework::MenuWindow;

// A chart page over a two-node chart (an entry and a travel point whose story point is 7), its
// travel question made without a layout.
struct TravelPage {
    ChartMenu* page = nullptr;
    Chart chart{2, 1};

    TravelPage() {
        if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
        chart.Node(0, Kind::Entry, 0, 0, 0, 1).Node(1, Kind::TravelPoint, 0, 300, 40, 2);
        chart.entryFile[16 + 24 * 2 + 6] = 7;
        page = Kivo::Framework::NewMenuWindow<ChartMenu>();
        chart.SetUp(page->model, true);
        page->confirmation = Kivo::Framework::NewMenuWindow<InvokeTimemachineMenu>();
        const Kivo::Framework::WindowMsg create{Kivo::Framework::WindowMsgId::Create, 0, 0, 0};
        page->confirmation->Procedure(create);
        page->windowAlpha = 192;
        page->iconScale = 2.0f;
    }
    ~TravelPage() {
        MenuWindow::Delete(page->confirmation);
        MenuWindow::Delete(page);
    }
};

TEST(ChartTravel, TheQuestionsButtonsFadeInAndItTakesNoAnswerForEightyFiveFrames) {
    // Counter 4 a frame: first seen at frame 71, opaque from frame 78.
    const struct {
        int frame, alpha;
    } fades[] = {{70, 0}, {71, 32}, {77, 224}, {78, 255}, {200, 255}};
    for (const auto& f : fades) EXPECT_EQ(InvokeTimemachineMenu::ButtonAlpha(4 * f.frame), f.alpha) << f.frame;

    TravelPage t;
    InvokeTimemachineMenu& q = *t.page->confirmation;
    q.SetMessage("Travel?");
    Kivo::Framework::MenuInputState& in = Kivo::Framework::g_menuInputState;
    const Kivo::Framework::MenuInputState saved = in;
    const Kivo::Framework::WindowMsg update{Kivo::Framework::WindowMsgId::Update, 0, 0, 0},
        input{Kivo::Framework::WindowMsgId::Input, 0, 0, 0};
    in.trigger = Kivo::Framework::MenuButton::Decide;
    for (int frame = 1; frame <= 85; ++frame) {
        q.Procedure(update);
        q.Procedure(input);
    }
    EXPECT_EQ(q.done, 0) << "decide in the first 85 frames";
    q.Procedure(update);
    q.Procedure(input);
    EXPECT_EQ(q.done, 1);
    EXPECT_EQ(q.yes, 1);
    // A new question starts over; cancel answers no.
    q.SetMessage("Again?");
    EXPECT_EQ(q.done, 0);
    in.trigger = Kivo::Framework::MenuButton::Cancel;
    for (int frame = 0; frame < 86; ++frame) {
        q.Procedure(update);
        q.Procedure(input);
    }
    EXPECT_EQ(q.done, 1);
    EXPECT_EQ(q.yes, 0);
    in = saved;
}

TEST(ChartTravel, ABlockingUnitRefusesThePointAndOtherwiseTheZoomEndsOnItAtEitherZoom) {
    TravelPage t;
    ChartMenu& p = *t.page;
    p.viewX = -100.0f;
    p.viewY = -20.0f;
    p.DecideTravel(1, 2);
    EXPECT_EQ(p.travelState, ChartMenu::NoTravel);
    EXPECT_EQ(p.travelTarget, 7);
    for (f32 zoom : {0.5f, 1.0f}) {
        SCOPED_TRACE(zoom);
        p.zoom = p.model.zoom = zoom;
        p.viewX = -100.0f;
        p.viewY = -20.0f;
        p.DecideTravel(1, 0);
        EXPECT_EQ(p.travelState, ChartMenu::TravelZoom);
        p.TravelZoomStep(0);
        EXPECT_FLOAT_EQ(p.viewX, -100.0f);
        EXPECT_EQ(p.fadeValue, 0);
        p.TravelZoomStep(ChartMenu::TravelZoomFrames);
        const ChartNodeState& n = p.model.states[1];
        EXPECT_NEAR(zoom * (n.x + p.viewX) + ChartCommon::CentreX, 240.0f, 0.01f);
        EXPECT_NEAR(zoom * (n.y + p.viewY) + ChartCommon::CentreY, 103.0f, 0.01f);
        EXPECT_EQ(p.fadeValue, 192);
        EXPECT_FLOAT_EQ(p.travelIconScale, 2.0f);
    }
}

TEST(ChartTravel, YesAsksAgainOnlyWithChangesAndNoZoomsBackOverThirtyTwoFrames) {
    struct Case {
        i32 question;
        bool yes, changed;
        i32 next;
    };
    const Case cases[] = {{ChartMenu::FirstQuestion, true, false, ChartMenu::TravelEffect},
                          {ChartMenu::FirstQuestion, true, true, ChartMenu::SecondQuestion},
                          {ChartMenu::SecondQuestion, true, true, ChartMenu::TravelEffect},
                          {ChartMenu::FirstQuestion, false, true, ChartMenu::TravelBack},
                          {ChartMenu::SecondQuestion, false, false, ChartMenu::TravelBack}};
    for (const Case& c : cases)
        EXPECT_EQ(ChartMenu::AfterAnswer(c.question, c.yes, c.changed), c.next)
            << c.question << " " << c.yes << " " << c.changed;
    // An answered no in the sequence: 32 frames back to the saved view, then no travel.
    TravelPage t;
    ChartMenu& p = *t.page;
    p.viewX = -50.0f;
    p.viewY = -10.0f;
    p.DecideTravel(1, 0);
    p.travelState = ChartMenu::SecondQuestion;
    p.confirmation->done = 1;
    p.confirmation->yes = 0;
    p.TravelUpdate();
    ASSERT_EQ(p.travelState, ChartMenu::TravelBack);
    int frames = 0;
    while (p.travelState == ChartMenu::TravelBack && frames < 100) {
        p.TravelUpdate();
        ++frames;
    }
    EXPECT_EQ(frames, 33);
    EXPECT_EQ(p.travelState, ChartMenu::NoTravel);
    EXPECT_EQ(p.fadeValue, 0);
    EXPECT_FLOAT_EQ(p.viewX, -50.0f);
    EXPECT_FLOAT_EQ(p.viewY, -10.0f);
}

TEST(ChartPanes, ARegionButtonGlidesTheCursorToItsHeadAndTheTitleFadesOutWithoutARegion) {
    TravelPage t;
    ChartMenu& p = *t.page;
    // Two regions: node 0 heads region 0, node 2 (an entry) heads region 1.
    Chart two(3, 2);
    two.Node(0, Kind::RegionHead, 0, 0, 0, 1).Node(1, Kind::Entry, 0, 100, 0, 2).Node(2, Kind::RegionHead, 1, 400, 0, 3);
    two.SetUp(p.model);
    p.zoom = p.model.zoom = 1.0f;
    p.model.cursor = 1;
    p.JumpToRegionButton(1);
    EXPECT_EQ(p.model.cursor, 2);
    EXPECT_EQ(p.gliding, 1);
    EXPECT_FLOAT_EQ(p.pointX, 400.0f);
    // No region: the alpha falls by 8 a frame and the id goes once it is down to 8.
    p.model.currentRegion = -1;
    p.titleId = 905;
    p.titleAlpha = 255;
    int frames = 0;
    while (p.titleId != 0 && frames < 100) {
        p.UpdateRegionTitle();
        ++frames;
    }
    EXPECT_EQ(frames, 31);
    EXPECT_EQ(p.titleAlpha, 0);
    // A region names its own title: a new id starts from alpha 0.
    p.titleAlpha = 200;
    p.model.currentRegion = 1;
    p.UpdateRegionTitle();
    EXPECT_EQ(p.titleId, Kivo::Application::GetLanguage() + 896 + 8);
    EXPECT_EQ(p.titleAlpha, 0);
}

// The zoom button zooms toward the other end, also when pressed again mid-zoom; the back button
// answers a travel question no once the question takes input, and is ignored before that.
TEST(ChartPanes, TheZoomButtonTogglesTheTargetAndTheBackButtonAnswersATravelQuestionNo) {
    TravelPage t;
    ChartMenu& p = *t.page;
    p.zoom = p.targetZoom = 0.5f;
    p.DecideZoomButton();
    EXPECT_FLOAT_EQ(p.targetZoom, 1.0f);
    EXPECT_EQ(p.zooming, 1);
    p.StepFrame();
    EXPECT_GT(p.zoom, 0.5f);
    p.DecideZoomButton();
    EXPECT_FLOAT_EQ(p.targetZoom, 0.5f);
    EXPECT_FLOAT_EQ(GetChartMemory().zoom, 0.5f);

    p.DecideTravel(1, 0);
    p.travelState = ChartMenu::FirstQuestion;
    InvokeTimemachineMenu& q = *p.confirmation;
    q.SetMessage("Travel?");
    q.flags &= ~Kivo::Framework::MenuWindowFlags::AcceptsInput;
    p.DecideBackButton();
    EXPECT_EQ(q.done, 0) << "before the question takes input";
    q.flags |= Kivo::Framework::MenuWindowFlags::AcceptsInput;
    p.DecideBackButton();
    EXPECT_EQ(q.done, 1);
    EXPECT_EQ(q.yes, 0);
    EXPECT_EQ(p.travelState, ChartMenu::FirstQuestion) << "the sequence itself reads the answer";
}

TEST(EntryListMarks, ALegendsRowShowsSevenOnceReadWhileItsFlagIsClear) {
    using Kivo::Application::HadrelReport::PublicListMenu;
    const struct {
        bool read;
        u16 flag;
        bool set;
        int mark;
    } cases[] = {{false, 3, false, 4}, {false, 3, true, 4}, {true, 3, false, 7}, {true, 3, true, 0},
                 {false, 0x8000, false, 4}, {true, 0x8000, false, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(PublicListMenu::KindOneMark(c.read, c.flag, c.set), c.mark) << c.read << " " << c.flag << " " << c.set;
}

} // namespace
