#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "BattleTestSupport.h"
#include "kivo/application/battle/BattleOverlayParts.h"
#include "kivo/application/battle/MapOverlays.h"
#include "kivo/application/battle/MovePerformances.h"
#include "kivo/application/battle/cell/CellBitMap.h"
#include "kivo/application/battle/job/BattleControlMode.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/graphics/OrderTable.h"
#include "kivo/application/draw/DirectionMarker.h"

using namespace Kivo::Application;
using battle_test::DrawList;

namespace {

struct Drawn {
    std::vector<i32> draws; // primitive, count pairs
    std::vector<const u8*> vertices;
};

Drawn Read(const DrawList& out) {
    Drawn d;
    for (const battle_test::Command& c : out.Commands()) {
        if (c.opcode == 0x24) {
            i32 v[2];
            std::memcpy(v, c.payload, sizeof v);
            d.draws.insert(d.draws.end(), v, v + 2);
        }
        if (c.opcode == 0x09) {
            u64 p;
            std::memcpy(&p, c.payload, sizeof p);
            d.vertices.push_back(reinterpret_cast<const u8*>(static_cast<uintptr_t>(p)));
        }
    }
    return d;
}

class BattleOverlayPartsTest : public battle_test::BattleTest {};

TEST_F(BattleOverlayPartsTest, MarkedCellsComeInRowOrderUpToTheCapacity) {
    CellBitMap map;
    const PackedCell set[3] = {{4, 9}, {31, 0}, {0, 31}};
    for (const PackedCell& c : set)
        SetCellBit(map, c, true);
    PackedCell out[4] = {};
    ASSERT_EQ(CollectMarkedCells(map, out, 4), 3);
    EXPECT_EQ(out[0], (PackedCell{31, 0}));
    EXPECT_EQ(out[1], (PackedCell{4, 9}));
    EXPECT_EQ(out[2], (PackedCell{0, 31}));
    EXPECT_EQ(CollectMarkedCells(map, out, 2), 2);
    EXPECT_EQ(CollectMarkedCells(CellBitMap{}, out, 4), 0);
}

// The outline draws only the sides whose neighbour is outside the set: two cells side by side
// share one side, so six sides show; a lone cell shows four.
TEST_F(BattleOverlayPartsTest, TheOutlineLeavesOutTheSidesTheSetShares) {
    struct Case {
        std::vector<PackedCell> cells;
        i32 lineVertices;
    };
    const Case cases[] = {
        {{{3, 3}}, 8},
        {{{3, 3}, {4, 3}}, 12},
        {{{3, 3}, {4, 3}, {3, 4}, {4, 4}}, 16},
        {{{0, 0}}, 8}, // the map's edge is outside the set
    };
    for (const Case& c : cases) {
        DrawList out;
        DrawCellOutline(out.list, c.cells.data(), static_cast<i32>(c.cells.size()), 0xFFFFFFFFu, 0.0f);
        const Drawn d = Read(out);
        EXPECT_EQ(d.draws, (std::vector<i32>{1, c.lineVertices})) << c.cells.size();
    }
    DrawList none;
    DrawCellOutline(none.list, nullptr, 0, 0xFFFFFFFFu, 0.0f);
    EXPECT_TRUE(none.Commands().empty());
}

TEST_F(BattleOverlayPartsTest, TheMoveRangeIsPanelsWithTheirOutline) {
    const PackedCell cells[2] = {{3, 3}, {4, 3}};
    DrawList out;
    DrawMoveRange(out.list, cells, 2, 0xB0FF9040u);
    EXPECT_EQ(Read(out).draws, (std::vector<i32>{PanelTrianglePrimitive, 12, 1, 12}));
    DrawList empty;
    DrawMoveRange(empty.list, cells, 0, 0xB0FF9040u);
    EXPECT_TRUE(empty.Commands().empty());
}

// The map pass's area draws show the battle's own cells: the attack area is the range's cells as
// the move range draws them; the range marker is the cells next to the unit; no list, nothing.
TEST_F(BattleOverlayPartsTest, TheAreasAndMarkersOfTheMapPassDrawTheBattlesCells) {
    battle_test::CurrentBattle battle;
    battle->mapSize = 8 | 8 << 8;
    battle->grid.size = battle->mapSize;
    SetCellBit(battle->player.range, PackedCell{3, 3}, true);
    SetCellBit(battle->player.range, PackedCell{4, 3}, true);
    BattleOverlayParts parts;
    parts.DrawArea(AttackArea); // no list bound: nothing
    DrawList out;
    parts.BindList(out.list);
    parts.DrawArea(AttackArea);
    EXPECT_EQ(Read(out).draws, (std::vector<i32>{PanelTrianglePrimitive, 12, 1, 12}));
    DrawList none;
    parts.BindList(none.list);
    parts.DrawArea(MoveArea); // nothing selectable
    EXPECT_TRUE(none.Commands().empty());
    UNIT& u = battle.Field(0, 1);
    u.cell = PackedCell{3, 3};
    DrawList around;
    parts.BindList(around.list);
    parts.DrawRangeMarker(&u);
    EXPECT_FALSE(Read(around).draws.empty());
    DrawList marker;
    parts.BindList(marker.list);
    parts.DrawCellHighlight(PackedCell{2, 2});
    parts.DrawUnitMarker(&u, 0);
    EXPECT_FALSE(marker.Commands().empty());
}

// Four quadrants of one cell about the centre, turning from frame to frame; the highlight
// draws them a second time.
TEST_F(BattleOverlayPartsTest, TheCursorPanelTurnsItsFourQuadrantsAboutTheCell) {
    const Vec4 at{5.5f, 1.0f, 7.5f, 1.0f};
    auto corners = [&](u32 turn, bool highlight, std::vector<i32>* draws) {
        DrawList out;
        DrawCursorQuads(out.list, at, 0xFF60F0FFu, highlight, turn);
        const Drawn d = Read(out);
        if (draws != nullptr) *draws = d.draws;
        std::vector<PanelVertex> v(16);
        if (!d.vertices.empty()) std::memcpy(v.data(), d.vertices[0], 16 * sizeof(PanelVertex));
        return v;
    };
    std::vector<i32> draws;
    const std::vector<PanelVertex> first = corners(0, true, &draws);
    EXPECT_EQ(draws, (std::vector<i32>{34, 16, 34, 16}));
    f32 farthest = 0;
    for (const PanelVertex& p : first) {
        EXPECT_FLOAT_EQ(p.y, 1.0f);
        farthest = std::max(farthest, std::hypot(p.x - at.x, p.z - at.z));
        EXPECT_GE(p.u, 0.0f);
        EXPECT_LE(p.u, 1.0f);
    }
    EXPECT_NEAR(farthest, std::sqrt(0.5f), 1e-4f) << "the quadrants reach the cell's corners";
    corners(0, false, &draws);
    EXPECT_EQ(draws, (std::vector<i32>{34, 16}));
    const std::vector<PanelVertex> later = corners(10, false, nullptr);
    EXPECT_GT(std::fabs(later[2].x - first[2].x) + std::fabs(later[2].z - first[2].z), 0.01f);
}

} // namespace

TEST_F(BattleOverlayPartsTest, OverlayColoursComeFromTheGameDataRows) {
    // Without the tables the overlays draw white rather than vanish.
    EXPECT_EQ(GetOverlayColour(CursorColourRow), 0xFFFFFFFFu);
    kivo::tools::GameDataWriter w;
    auto& colours = w.table(90, 4);
    colours.ensureRows(15);
    for (u32 row = 0; row < 15; ++row)
        colours.setU32(row, 0, 0xFF000000u | row);
    LoadGameData(w);
    EXPECT_EQ(GetOverlayColour(CursorColourRow), 0xFF000009u);
    EXPECT_EQ(GetOverlayColour(14), 0xFF00000Eu);
    // A row past the table reads its first row, as every game-data table does.
    EXPECT_EQ(GetOverlayColour(40), 0xFF000000u);
}

// The cursor panel stands under the cursor only while the cursor state marks its cell, and not
// in a computer turn; its order-table callback writes depth value 0, takes mode 154 when
// highlighted (152 otherwise) and draws the quadrants in the payload's colour.
TEST_F(BattleOverlayPartsTest, TheCursorPanelShowsOnlyWhileTheCursorMarksItsCell) {
    kivo::tools::GameDataWriter w;
    auto& colours = w.table(90, 4);
    colours.ensureRows(15);
    colours.setU32(CursorColourRow, 0, 0xFF112233u);
    LoadGameData(w);
    battle_test::CurrentBattle battle;
    battle->cursorCell = PackedCell{3, 2};
    struct Case {
        u8 cursorFlags;
        u8 computer;
        bool shown;
    };
    for (const Case c : {Case{2, 0, true}, Case{3, 0, true}, Case{1, 0, false}, Case{0, 0, false}, Case{2, 1, false}}) {
        SCOPED_TRACE(testing::Message() << int{c.cursorFlags} << " " << int{c.computer});
        battle->cursorFlags = c.cursorFlags;
        battle->computerControlled = c.computer;
        Vec4 at{};
        EXPECT_EQ(CellCursorPlace(*battle, at), c.shown);
    }
    EXPECT_EQ(GetOverlayColour(CursorColourRow), 0xFF112233u);

    const CellCursor cursor{};
    for (const u8 highlight : {u8{1}, u8{0}}) {
        SCOPED_TRACE(int{highlight});
        CellCursorPayload p{&cursor, Vec4{1, 0, 2, 1}, 0xFF112233u, highlight};
        DrawList out;
        DrawCellCursor(out.list, &p);
        std::vector<i32> modeBits;
        bool depthZero = false;
        for (const battle_test::Command& cmd : out.Commands()) {
            i32 v[2] = {};
            if (cmd.opcode == 0x22) {
                f32 depth = -1;
                std::memcpy(&depth, cmd.payload, sizeof depth);
                depthZero = depth == 0.0f;
            }
            if (cmd.opcode == 0x2D && modeBits.size() < 2) {
                std::memcpy(v, cmd.payload, sizeof v);
                if (v[1] != 0) modeBits.push_back(v[0]);
                if (v[1] == 0) modeBits.push_back(-v[0]);
            }
        }
        EXPECT_TRUE(depthZero);
        EXPECT_EQ(modeBits, (std::vector<i32>{-0x1FE, highlight != 0 ? 154 : 152}));
        EXPECT_EQ(Read(out).draws.size(), highlight != 0 ? 4u : 2u);
        EXPECT_EQ(out.Colors().front(), 0xFF112233u);
    }
}

namespace {

// Order table 7 over a frame list, as the scene draw resets it, for the markers to land in.
class CursorIndicatorTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        // The frame's list takes its buffer from the graphics area, which the set-up above makes:
        // a list made with the fixture has none in the first test of a process.
        frame = std::make_unique<DrawList>();
        Kivo::Graphics::CreateOrderTables();
        Kivo::Graphics::ResetOrderTables(frame->list);
        kivo::tools::GameDataWriter w;
        auto& colours = w.table(90, 4);
        colours.ensureRows(15);
        colours.setU32(CursorColourRow, 0, 0xFF000009u);
        colours.setU32(13, 0, 0xFF00000Du);
        colours.setU32(14, 0, 0xFF00000Eu);
        LoadGameData(w);
    }
    void TearDown() override {
        MenuBlockFlags[13] = 0;
        Kivo::Graphics::DestroyOrderTables();
        battle_test::BattleTest::TearDown();
    }
    // The colours the queued markers draw in, in table order.
    std::vector<u32> DrawnColours() {
        DrawList out;
        Kivo::Graphics::GetOrderTable(MarkerOrderTable)->Draw(out.list);
        std::vector<u32> colours;
        for (u32 c : out.Colors())
            if (c != 0xFFFFFFFFu) colours.push_back(c); // the white that restores the state
        return colours;
    }
    std::unique_ptr<DrawList> frame;
};

} // namespace

// The running step's indicator kind chooses the markers: the cell marker under the pointer
// where the cursor may go (its preview row in the command panel), the unit marker over a cell a
// move cannot reach, the pointer over the unit choosing its facing; nothing in a computer turn
// or while the cursor's group is blocked.
TEST_F(CursorIndicatorTest, TheMarkersFollowTheRunningStepsIndicatorKind) {
    battle_test::CurrentBattle battle;
    UNIT& unit = battle.FieldArmed(2, 1, PackedCell{4, 5});
    battle->actingUnit = &unit;
    SetCellBit(battle->player.selectable, PackedCell{5, 5}, true);
    struct Case {
        const char* what;
        u8 row;
        PackedCell cursor;
        u8 computer;
        u32 blocked;
        bool drawn;
        bool target;
        i32 style;
        std::vector<u32> colours;
    };
    const Case cases[] = {
        {"free mode", 4, {2, 3}, 0, 0, true, false, -1, {0xFF000009u, 0xFF00000Du}},
        {"command panel", 5, {4, 5}, 0, 0, true, false, -1, {0xFF000009u, 0xFF00000Eu}},
        {"a move onto a reachable cell", 6, {5, 5}, 0, 0, true, false, -1, {0xFF000009u, 0xFF00000Du}},
        {"a move onto its own cell", 6, {4, 5}, 0, 0, true, false, 0, {0xFF000009u, UnitMarkerColour}},
        {"facing", 16, {2, 3}, 0, 0, true, true, -1, {0xFF000009u}},
        {"computer turn", 4, {2, 3}, 1, 0, false, false, -1, {}},
        {"blocked", 4, {2, 3}, 0, 1, false, false, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Kivo::Graphics::ResetOrderTables(frame->list);
        battle->rowByte = c.row;
        battle->cursorCell = c.cursor;
        battle->computerControlled = c.computer;
        MenuBlockFlags[13] = c.blocked;
        // The cursor state the frame step sets from the row's cursor word.
        battle->cursorFlags = GetBattleControlMode(c.row)->w4 != 0 ? 2 : 0;
        const CursorIndicatorResult r = DrawCursorIndicator(*battle);
        EXPECT_EQ(r.drawn, c.drawn);
        EXPECT_EQ(r.target, c.target);
        if (c.drawn && !c.target) {
            EXPECT_EQ(r.style, c.style);
        }
        EXPECT_EQ(DrawnColours(), c.colours);
    }
}

// Markers stand where markers stand on a cell: three height steps over the ground, or over an
// object taller than that.
TEST_F(CursorIndicatorTest, TheCellMarkerStandsOverTheCellsTop) {
    battle_test::CurrentBattle battle;
    battle->rowByte = 4;
    battle->cursorFlags = 2;
    battle->cursorCell = PackedCell{2, 3};
    ASSERT_TRUE(DrawCursorIndicator(*battle).drawn);
    DrawList out;
    Kivo::Graphics::GetOrderTable(MarkerOrderTable)->Draw(out.list);
    const Drawn d = Read(out);
    ASSERT_EQ(d.vertices.size(), 2u);
    EXPECT_EQ(d.draws, (std::vector<i32>{34, 4, 34, 4}));
    PanelVertex v[4];
    std::memcpy(v, d.vertices[1], sizeof v);
    const Vec4 top = GetCellTopPosition(battle.get(), PackedCell{2, 3});
    EXPECT_NEAR((v[0].y + v[2].y) / 2, top.y, 1e-4f);
    EXPECT_NEAR(top.y - GetCellTerrainHeight(2, 3), 3 * MapHeightStep, 1e-4f);
}

// The filtered outline counts a side as shared only when the neighbour is in the set and in the
// filter: a filter without the right cell opens the side between the two.
TEST_F(BattleOverlayPartsTest, TheFilteredOutlineSharesOnlyTheFiltersSides) {
    const PackedCell cells[2] = {{3, 3}, {4, 3}};
    struct Case {
        std::vector<PackedCell> filter;
        i32 lineVertices;
    };
    const Case cases[] = {{{{3, 3}, {4, 3}}, 12}, {{{3, 3}}, 14}, {{}, 16}};
    for (const Case& c : cases) {
        CellBitMap filter;
        for (const PackedCell& f : c.filter)
            SetCellBit(filter, f, true);
        DrawList out;
        DrawCellOutlineFiltered(out.list, cells, 2, 0xFFFFFFFFu, 0.0f, filter);
        EXPECT_EQ(Read(out).draws, (std::vector<i32>{1, c.lineVertices})) << c.filter.size();
    }
}

// The unit's surroundings, the marked cells and a panel set draw one panel per cell they hold
// and nothing for a zero shape or area, no marked cell or a hidden set.
TEST_F(BattleOverlayPartsTest, SinglePanelOverlaysDrawOnePanelPerCellTheyHold) {
    battle_test::CurrentBattle battle;
    battle->grid.size = 10 | 10 << 8;
    UNIT& unit = battle.FieldArmed(2, 1, PackedCell{4, 4});
    unit.facing = 1;
    auto quadDraws = [](const DrawList& out) {
        i32 n = 0;
        const Drawn d = Read(out);
        for (std::size_t i = 0; i + 1 < d.draws.size(); i += 2)
            n += d.draws[i] == 34 ? 1 : 0;
        return n;
    };
    struct Case {
        const char* what;
        i32 value;
        bool reach;
        i32 panels;
    };
    for (const Case c : {Case{"shape 0", 0, false, 0}, Case{"shape 1", 1, false, 4}, Case{"shape 2", 2, false, 12},
                         Case{"area 0", 0, true, 0}}) {
        SCOPED_TRACE(c.what);
        DrawList out;
        if (c.reach)
            DrawUnitReach(out.list, *battle, unit, c.value, 0xFFFFFFFFu);
        else
            DrawUnitArea(out.list, *battle, unit, c.value);
        EXPECT_EQ(quadDraws(out), c.panels);
    }
    DrawList reach;
    DrawUnitReach(reach.list, *battle, unit, 1, 0xFFFFFFFFu);
    EXPECT_GT(quadDraws(reach), 0);

    // Marked cells: only the marked ones get their outline, each at its own cell.
    const PackedCell listed[3] = {{1, 1}, {2, 1}, {6, 2}};
    CellBitMap marks;
    SetCellBit(marks, PackedCell{2, 1}, true);
    SetCellBit(marks, PackedCell{6, 2}, true);
    DrawList marked;
    DrawMarkedCells(marked.list, listed, 3, marks);
    i32 translations = 0;
    for (const battle_test::Command& c : marked.Commands())
        translations += c.opcode == 0x16 ? 1 : 0;
    EXPECT_EQ(translations, 3) << "two cells, then the identity back";
    DrawList unmarked;
    DrawMarkedCells(unmarked.list, listed, 3, CellBitMap{});
    EXPECT_TRUE(unmarked.Commands().empty());

    PanelSet set;
    SetCellBit(set.cells, PackedCell{3, 3}, true);
    SetCellBit(set.cells, PackedCell{4, 3}, true);
    DrawList hidden;
    DrawPanelSet(hidden.list, set);
    EXPECT_TRUE(hidden.Commands().empty());
    set.visible = 1;
    DrawList shown;
    DrawPanelSet(shown.list, set);
    EXPECT_EQ(Read(shown).draws, (std::vector<i32>{PanelTrianglePrimitive, 12, 1, 12}));
}
