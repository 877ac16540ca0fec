#include <gtest/gtest.h>

#include "BattleTestSupport.h"
#include "kivo/application/battle/CommandHandlers.h"
#include "kivo/application/battle/MapCursorInput.h"
#include "kivo/application/battle/cell/CellBitMap.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;

namespace {

DirectionalInput Pad(char d) {
    DirectionalInput in;
    in.up = d == 'u';
    in.down = d == 'd';
    in.left = d == 'l';
    in.right = d == 'r';
    return in;
}

TEST(MapCursorStep, PacksDyOverDxAndSwapsTheAxesInViewTwo) {
    struct Case {
        char pad;
        u8 view;
        bool reverse;
        i32 dx, dy;
    };
    const Case cases[] = {
        {'u', 0, false, 0, -1}, {'d', 0, false, 0, 1},  {'l', 0, false, -1, 0}, {'r', 1, false, 1, 0},
        {'u', 2, false, -1, 0}, {'r', 2, false, 0, -1}, {'d', 2, false, 1, 0},  {'l', 2, false, 0, 1},
        {'u', 0, true, -1, 0},  {'r', 0, true, 0, -1},  {'u', 1, true, 0, -1},  {'n', 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pad << " view " << int(c.view) << " reverse " << c.reverse);
        const u32 step = GetCursorStep(Pad(c.pad), c.view, c.reverse, false, 5, 5, 10, 10);
        EXPECT_EQ(step, PackCursorStep(c.dx, c.dy));
        EXPECT_EQ(CursorStepDx(step), c.dx);
        EXPECT_EQ(CursorStepDy(step), c.dy);
    }
    EXPECT_EQ(PackCursorStep(-1, 0), 0x0000FFFFu);
    EXPECT_EQ(PackCursorStep(0, -1), 0xFFFF0000u);
    EXPECT_EQ(PackCursorStep(1, 1), 0x00010001u);
    EXPECT_EQ(PackCursorStep(0, 0), 0u) << "no step";
}

TEST(MapCursorStep, ASteppingOffTheMapIsDroppedOnThatAxisAndHeldInputGivesNothing) {
    EXPECT_EQ(GetCursorStep(Pad('l'), 0, false, false, 0, 4, 10, 10), 0u);
    EXPECT_EQ(GetCursorStep(Pad('d'), 0, false, false, 4, 9, 10, 10), 0u);
    EXPECT_EQ(GetCursorStep(Pad('u'), 2, false, false, 0, 4, 10, 10), 0u) << "view 2: up is -x";
    EXPECT_EQ(GetCursorStep(Pad('u'), 0, false, false, 0, 4, 10, 10), PackCursorStep(0, -1));
    DirectionalInput held = Pad('u');
    held.repeatHold = 1;
    EXPECT_EQ(GetCursorStep(held, 0, false, false, 4, 4, 10, 10), 0u);
    EXPECT_EQ(GetCursorStep(Pad('u'), 0, false, true, 4, 4, 10, 10), 0u) << "a menu owns the input";
}

TEST(MapView, TurnsAndTheToggleAlternatesTheSideViews) {
    MapViewControl v;
    EXPECT_TRUE(v.Toggle());
    EXPECT_EQ(v.view, 2) << "the first toggle goes to view 2";
    EXPECT_TRUE(v.Toggle());
    EXPECT_EQ(v.view, 0);
    EXPECT_TRUE(v.Toggle());
    EXPECT_EQ(v.view, 1) << "then to the other side view";
    v.Toggle();
    v.Toggle();
    EXPECT_EQ(v.view, 2);

    struct Case {
        u8 from;
        u8 first;
        u8 second;
    };
    for (const Case c : {Case{0, 2, 1}, Case{1, 0, 1}, Case{2, 2, 0}}) {
        MapViewControl a{c.from};
        MapViewControl b{c.from};
        EXPECT_EQ(a.TurnFirst(), c.first != c.from);
        EXPECT_EQ(a.view, c.first);
        b.TurnSecond();
        EXPECT_EQ(b.view, c.second);
    }
    ViewTurnInput input;
    input.turnFirst = 1;
    input.toggle = 1;
    MapViewControl c;
    EXPECT_TRUE(ApplyViewTurnInput(c, input));
    EXPECT_EQ(c.view, 2) << "the turn input comes before the toggle";
}

TEST(CommandMenu, OpensAtTheDefaultPlaceAndKeepsThePointerMenuOnScreen) {
    CommandMenuPlacement p;
    f32 at[2];
    GetCommandMenuPosition(p, at);
    EXPECT_FLOAT_EQ(at[0], 1040.0f);
    EXPECT_FLOAT_EQ(at[1], 480.0f);

    p.menuKind = 3;
    p.hasMapPoint = true;
    p.mapPoint[0] = 100.0f;
    p.mapPoint[1] = 50.0f;
    GetCommandMenuPosition(p, at);
    EXPECT_FLOAT_EQ(at[0], 480.0f);
    EXPECT_FLOAT_EQ(at[1], 200.0f);

    p.pointerInput = true;
    p.menuSize[0] = 300.0f;
    p.menuSize[1] = 200.0f;
    struct Case {
        f32 x, y, ex, ey;
    };
    for (const Case c : {Case{10, 10, 96, 54}, Case{1700, 900, 1524, 826}, Case{600, 826, 600, 826},
                         Case{600, 827, 600, 826}, Case{1524, 500, 1524, 500}}) {
        p.pointer[0] = c.x;
        p.pointer[1] = c.y;
        GetCommandMenuPosition(p, at);
        EXPECT_FLOAT_EQ(at[0], c.ex) << c.x;
        EXPECT_FLOAT_EQ(at[1], c.ey) << c.y;
    }
    p.controlFlags = ControlFlag::PointerPlaced;
    GetCommandMenuPosition(p, at);
    EXPECT_FLOAT_EQ(at[0], 480.0f) << "bit 11 keeps the pointer out of it";
}

TEST(CommandMenu, CommandIdsSelectTheirActionKinds) {
    struct Case {
        i32 id;
        u8 kind;
    };
    for (const Case c : {Case{5, 4}, Case{6, 3}, Case{9, 3}, Case{19, 3}, Case{26, 3}, Case{27, 3}, Case{10, 2},
                         Case{11, 2}, Case{21, 2}, Case{23, 2}, Case{12, 5}, Case{20, 5}, Case{1, 0}, Case{24, 0}})
        EXPECT_EQ(CommandActionKind(c.id), c.kind) << c.id;
    EXPECT_TRUE(IsFacingStep(0x7));
    EXPECT_TRUE(IsFacingStep(0xB));
    EXPECT_FALSE(IsFacingStep(0x3));
    EXPECT_FALSE(IsFacingStep(0x5));
}

TEST(Facing, FromThePadTurnsWithTheView) {
    struct Case {
        char pad;
        u8 view;
        bool reverse;
        u8 facing;
    };
    const Case cases[] = {{'u', 0, false, 3}, {'d', 0, false, 1}, {'l', 0, false, 2}, {'r', 0, false, 0},
                          {'u', 2, false, 2}, {'d', 2, false, 0}, {'l', 2, false, 1}, {'r', 2, false, 3},
                          {'u', 0, true, 2},  {'u', 1, true, 3},  {'n', 0, false, 9}};
    for (const Case& c : cases)
        EXPECT_EQ(FacingFromPad(Pad(c.pad), c.view, c.reverse, 9), c.facing) << c.pad << int(c.view);
}

TEST(Facing, FromThePointerByQuadrantOrWedge) {
    const f32 head[2] = {200.0f, 100.0f};
    struct Case {
        f32 bx, by; // pointer on the 1920 x 1080 screen
        u8 view;
        i32 heightOffset;
        i32 facing;
    };
    const Case cases[] = {
        // View 0: the quadrants round the head (the height offset lowers the line).
        {1000, 200, 0, 0, 3},
        {600, 200, 0, 0, 2},
        {1000, 600, 0, 0, 0},
        {600, 600, 0, 0, 1},
        {1000, 440, 0, 1, 0}, // offset 1 counts as none: 110 is below the head
        {1000, 440, 0, 5, 3}, // offset 5 moves the line to 120
        // View 1: the left and right wedges, then above and below.
        {100, 400, 1, 0, 2},
        {1500, 400, 1, 0, 0},
        {760, 40, 1, 0, 3},
        {760, 760, 1, 0, 1},
        // View 2.
        {100, 400, 2, 0, 1},
        {1500, 400, 2, 0, 3},
        {760, 40, 2, 0, 2},
        {760, 760, 2, 0, 0},
    };
    for (const Case& c : cases) {
        const f32 pointer[2] = {c.bx, c.by};
        EXPECT_EQ(FacingFromPointer(head, pointer, c.view, c.heightOffset), c.facing)
            << c.bx << "," << c.by << " view " << int(c.view);
    }
    const f32 zero[2] = {0.0f, 100.0f};
    const f32 pointer[2] = {10.0f, 10.0f};
    EXPECT_EQ(FacingFromPointer(zero, pointer, 1, 0), -1) << "a head on the screen edge keeps the facing";
}

class TeleportAreaTest : public battle_test::BattleTest {};

TEST_F(TeleportAreaTest, NeighboursOfTheTargetInsideTheMapAndFree) {
    kivo::tools::GameDataWriter w;
    w.table(25, 84).ensureRows(4);
    LoadGameData(w);
    CurrentBattle battle;
    battle->mapSize = 4 | (4 << 8);
    UNIT& mover = battle.Field(0, 0);
    mover.SetGridPosition(PackedCell{3, 3});
    UNIT& target = battle.Field(1, 2);
    target.SetGridPosition(PackedCell{0, 1});
    UNIT& other = battle.Field(2, 2);
    other.SetGridPosition(PackedCell{1, 1});
    battle->Cell(1, 1).occupant = &other;
    CellBitMap area;
    BuildNeighbourTeleportArea(*battle, mover, target, area);
    EXPECT_TRUE(TestCellBit(area, PackedCell{0, 0}));
    EXPECT_TRUE(TestCellBit(area, PackedCell{0, 2}));
    EXPECT_FALSE(TestCellBit(area, PackedCell{1, 1})) << "a unit stands there";
    EXPECT_FALSE(TestCellBit(area, PackedCell{0xFFFF, 1})) << "off the map";
    EXPECT_FALSE(TestCellBit(area, PackedCell{0, 1})) << "the target's own cell";
}

} // namespace
