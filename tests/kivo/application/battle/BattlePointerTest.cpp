// The battle cursor under the pointer: the cell a hit falls on, the edge scroll's steps, the
// nearest of four cells, the grid look-ups and the pick's outcomes over scripted hit lists.
#include <gtest/gtest.h>

#include <vector>

#include "BattleTestSupport.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattlePointer.h"
#include "kivo/application/battle/BattleView.h"
#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/application/battle/MapPosition.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/cell/CellBitMap.h"
#include "kivo/framework/CameraRecord.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuMouseCursor.h"
#include "ks/memory/MemoryArea.h"
#include "ov/collision/CollisionKesto.h"

namespace {

using namespace Kivo::Application;

PointerHit Hit(u32 kind, f32 x, f32 y, f32 z, f32 nx, f32 ny, f32 nz, f32 distance = 1.0f, u32 index = 0) {
    PointerHit h;
    h.kind = kind;
    h.index = index;
    h.point[0] = x;
    h.point[1] = y;
    h.point[2] = z;
    h.normal[0] = nx;
    h.normal[1] = ny;
    h.normal[2] = nz;
    h.distance = distance;
    return h;
}

class BattlePointerTest : public ::testing::Test {
protected:
    void SetUp() override {
        battle->mapSize = static_cast<u16>(8 | (6 << 8));
        battle->grid.size = battle->mapSize;
    }
    static u32 Packed(i32 dx, i32 dy) { return (static_cast<u32>(static_cast<u16>(dy)) << 16) | static_cast<u16>(dx); }
    battle_test::CurrentBattle battle;
    BattlePointerControl ctrl;
};

TEST_F(BattlePointerTest, AHitsCellLeansOnItsNormalAndAWallBelowTheTopIsNoCell) {
    struct Case {
        f32 x, y, z, nx, ny, nz;
        bool valid;
        i32 cx, cy;
    };
    battle->grid.At(3, 2).height = 2; // two height steps
    const Case cases[] = {
        {3.7f, 0.0f, 1.2f, 0.5f, 0.5f, 0.0f, true, 4, 1}, // 3.7 + 0.4
        {3.7f, 0.0f, 1.2f, 0.4f, 0.5f, 0.0f, true, 3, 1}, // no lean below 0.5
        {1.2f, 0.0f, 2.7f, 0.0f, 0.5f, 0.6f, true, 1, 3}, // z leans above 0.5 only
        {1.2f, 0.0f, 2.7f, 0.0f, 0.5f, 0.5f, true, 1, 2},
        {40.0f, 0.0f, 40.0f, 0.0f, 1.0f, 0.0f, true, 7, 5}, // clamped into the map
        {3.2f, 0.3f, 2.5f, 1.0f, 0.0f, 0.0f, false, 3, 2},  // the wall of a raised cell, below its top
        {3.2f, 0.9f, 2.5f, 0.0f, 0.0f, 0.0f, true, 3, 2},   // at its top the wall counts
    };
    for (const Case& c : cases) {
        const HitCell cell = CellFromHit(Hit(PointerHitKind::Cell, c.x, c.y, c.z, c.nx, c.ny, c.nz), *battle);
        EXPECT_EQ(cell.valid, c.valid) << c.x << "," << c.z;
        if (c.valid) {
            EXPECT_EQ(cell.x, c.cx) << c.x << "," << c.z;
            EXPECT_EQ(cell.y, c.cy) << c.x << "," << c.z;
        }
    }
}

TEST_F(BattlePointerTest, TheEdgeScrollPansByTheLimitAndKeepsTheRest) {
    Kivo::Framework::CameraRecord& camera = BattleCameraRecord();
    const Kivo::Framework::CameraRecord saved = camera;
    camera.zoom = 0.5f;
    ctrl.scrollX = 100.0f;
    ctrl.scrollY = -10.0f;
    EdgeScrollStep(ctrl);
    EXPECT_FLOAT_EQ(ctrl.scrollX, 60.0f);
    EXPECT_FLOAT_EQ(ctrl.scrollY, 0.0f);
    EXPECT_FLOAT_EQ(camera.slideX, 40.0f * 0.25f / 0.5f);
    EXPECT_FLOAT_EQ(camera.slideY, -10.0f * 0.25f / 0.5f);
    camera.slideX = 0.0f;
    ctrl.scrollX = ctrl.scrollY = 0.0f;
    EdgeScrollStep(ctrl);
    EXPECT_FLOAT_EQ(camera.slideX, 0.0f) << "nothing left to scroll starts no pan";
    camera = saved;
}

TEST_F(BattlePointerTest, TheEdgeScrollSlidesByItsOwnAmountWhereverThePanPointsProject) {
    // The pan points project off the screen's centre: a pan by their projected delta would move
    // the camera by that delta too, and the scroll would run away from the cell.
    Kivo::Framework::CameraRecord& camera = BattleCameraRecord();
    const Kivo::Framework::CameraRecord saved = camera;
    f32 matrix[16];
    std::copy(Kivo::Framework::g_cameraViewProjection[1], Kivo::Framework::g_cameraViewProjection[1] + 16, matrix);
    Kivo::Framework::g_cameraViewProjection[1][3] = 0.5f;
    camera.zoom = 1.0f;
    ctrl.scrollX = -100.0f;
    EdgeScrollStep(ctrl);
    UpdateCameras();
    EXPECT_FLOAT_EQ(camera.slideX, -40.0f * 0.25f);
    EXPECT_FLOAT_EQ(ctrl.scrollX, -60.0f);
    std::copy(matrix, matrix + 16, Kivo::Framework::g_cameraViewProjection[1]);
    camera = saved;
}

TEST_F(BattlePointerTest, TheBattlesShapeWaitsBehindAFeatureShapeAndClearsTheHold) {
    struct Case {
        const char* what;
        i32 requested, base, n, wanted;
    };
    const Case cases[] = {
        {"no request takes it", Kivo::Framework::MouseCursorShape::NoRequest, 0, 4, 4},
        {"a lower shape gives way", 2, 0, 4, 4},
        {"a higher one stays", 5, 0, 4, 5},
        {"unless the default forces it", 5, 1, 4, 4},
        {"a feature shape stays", 10, 0, 7, 10},
        {"even when forced", 9, 1, 7, 9},
    };
    Kivo::Framework::MenuMouseCursor* const saved = Kivo::Framework::g_menuMouseCursor;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Kivo::Framework::MenuMouseCursor cursor;
        Kivo::Framework::g_menuMouseCursor = &cursor;
        cursor.requestedShape = c.requested;
        cursor.defaultShape = c.base;
        cursor.shapeHold = 3;
        ApplyBattlePointerShape(c.n);
        EXPECT_EQ(cursor.requestedShape, c.wanted);
        EXPECT_EQ(cursor.shapeHold, 0);
    }
    Kivo::Framework::g_menuMouseCursor = saved;
}

TEST_F(BattlePointerTest, TheDragGluesTheDrawnPointerToTheCursorUntilTheRelease) {
    Kivo::Framework::MenuMouseCursor* const saved = Kivo::Framework::g_menuMouseCursor;
    Kivo::Framework::MenuMouseCursor cursor;
    Kivo::Framework::g_menuMouseCursor = &cursor;
    CapturePointer(ctrl);
    EXPECT_EQ(ctrl.captured, 1);
    EXPECT_EQ(cursor.requestedShape, Kivo::Framework::MouseCursorShape::Grab);
    const PackedCell cell{3, 2};
    const Vec4 centre = GridToWorld(cell.x, cell.y);
    const f32 pointer[2] = {700.0f, 420.0f};
    DragCursor(ctrl, cell, pointer, centre.x, centre.z);
    const f32 firstX = ctrl.dragX, firstY = ctrl.dragY;
    EXPECT_FLOAT_EQ(cursor.offsetX, firstX);
    EXPECT_FLOAT_EQ(cursor.offsetY, firstY);
    // Drawn where the drag put it, the pointer stays there.
    const f32 drawn[2] = {pointer[0] + ctrl.dragX, pointer[1] + ctrl.dragY};
    DragCursor(ctrl, cell, drawn, centre.x, centre.z);
    EXPECT_FLOAT_EQ(ctrl.dragX, firstX);
    EXPECT_FLOAT_EQ(ctrl.dragY, firstY);
    ReleasePointerCapture(ctrl);
    EXPECT_EQ(ctrl.captured, 0);
    EXPECT_FLOAT_EQ(ctrl.dragX, 0.0f);
    EXPECT_FLOAT_EQ(cursor.offsetX, 0.0f);
    EXPECT_FLOAT_EQ(cursor.offsetY, 0.0f);
    Kivo::Framework::g_menuMouseCursor = saved;

    // Pan mode shows in the display flags until it ends.
    EnterPanMode(ctrl, *battle);
    EXPECT_EQ(ctrl.state, 5);
    EXPECT_NE(battle->flags & 8, 0);
    ctrl.scrollX = 12.0f;
    LeavePanMode(ctrl, *battle);
    EXPECT_EQ(ctrl.state, 0);
    EXPECT_EQ(battle->flags & 8, 0);
    EXPECT_FLOAT_EQ(ctrl.scrollX, 0.0f);
}

TEST_F(BattlePointerTest, ThePointerIsOverTheActingUnitInABoxAboveItsFeet) {
    const Vec4 feet = GridToWorld(2, 2);
    f32 s[2] = {};
    GetObjectPosition4(s, feet);
    const f32 pos[4] = {feet.x, feet.y, feet.z, feet.w};
    struct Case {
        f32 dx, dy;
        i32 state;
    };
    const Case cases[] = {{0, -1, 4}, {-14, -99, 4}, {29, -1, 4}, {-15, -1, 0}, {30, -1, 0}, {0, 0, 0}, {0, -100, 0}};
    Kivo::Framework::PointerBlock& p = Kivo::Framework::g_menuInputState.pointer;
    const Kivo::Framework::PointerBlock before = p;
    for (const Case& c : cases) {
        p.x = s[0] + c.dx;
        p.y = s[1] + c.dy;
        IsOverActingUnit(ctrl, pos);
        EXPECT_EQ(ctrl.state, c.state) << c.dx << "," << c.dy;
    }
    p = before;
}

TEST_F(BattlePointerTest, TheRouteMarksWhatItCannotReachAndTheMenusKeepAClick) {
    const PackedCell cursor{2, 2};
    CellBitMap route;
    SetCellBit(route, PackedCell{1, 3}, true);
    SetCellBit(route, cursor, true);
    PointerPickOptions routed;
    routed.route = &route;
    UNIT& far = battle.Field(3, 2);
    far.cell = PackedCell{5, 4};
    UNIT& near = battle.Field(4, 2);
    near.cell = PackedCell{1, 3};
    const auto unitHit = [](u32 slot, const UNIT& u) {
        return std::vector<PointerHit>{
            Hit(PointerHitKind::Unit, u.cell.x + 0.5f, 1.0f, u.cell.y + 0.5f, 0.0f, 1.0f, 0.0f, 1.0f, slot)};
    };
    PickFromHits(ctrl, *battle, cursor, routed, unitHit(3, far), PointerButtons{});
    PickFromHits(ctrl, *battle, cursor, routed, unitHit(4, near), PointerButtons{});
    EXPECT_NE(far.markFlag & 0x20, 0) << "out of the route";
    EXPECT_EQ(near.markFlag & 0x20, 0) << "inside it";
    PickFromHits(ctrl, *battle, cursor, PointerPickOptions{}, unitHit(4, near), PointerButtons{});
    EXPECT_NE(near.markFlag & 0x20, 0) << "no route reaches nothing";

    // Over the cursor's cell the pointer is on target unless the route takes the cell.
    const std::vector<PointerHit> onCursor = {Hit(PointerHitKind::Cell, 2.5f, 0.0f, 2.5f, 0.0f, 1.0f, 0.0f)};
    PickFromHits(ctrl, *battle, cursor, PointerPickOptions{}, onCursor, PointerButtons{});
    EXPECT_EQ(ctrl.onTarget, 1);
    PickFromHits(ctrl, *battle, cursor, routed, onCursor, PointerButtons{});
    EXPECT_EQ(ctrl.onTarget, 0);

    // A click the battle's menus hold moves the cursor nowhere.
    PointerButtons held;
    held.click = held.menusHold = true;
    ctrl.state = 0;
    const std::vector<PointerHit> cell = {Hit(PointerHitKind::Cell, 1.5f, 0.0f, 3.5f, 0.0f, 1.0f, 0.0f)};
    EXPECT_EQ(PickFromHits(ctrl, *battle, cursor, PointerPickOptions{}, cell, held), 0u);
    EXPECT_EQ(ctrl.moved, 1);
    EXPECT_EQ(ctrl.state, 0);
    EXPECT_EQ(PickFromHits(ctrl, *battle, cursor, PointerPickOptions{}, unitHit(3, far), held), 0u);
}

TEST_F(BattlePointerTest, AClickOnAMapObjectsBodyPicksThatObjectAfterTheListIsRelinked) {
    Ov::Collision::Kesto::CollisionKesto collision(ks::memory::GetAreaPool(25));
    MAP_OBJECT& crate = battle->mapObjects[0];
    battle->RegisterObjects(false, true); // as a battle's reset lists them, before the units
    crate.Setup(PackedCell{5, 4}, 0, MAP_OBJECT::KindOrdinary, 0, 0, true);
    ASSERT_TRUE(crate.body);
    battle->RegisterObjects(true, true); // the units now come first
    const u32 index = static_cast<Ov::Collision::Kesto::CollisionBodyKesto*>(crate.body.get())->userValue0;
    EXPECT_EQ(index, crate.listIndex);
    PointerButtons click;
    click.click = true;
    const std::vector<PointerHit> hits = {
        Hit(PointerHitKind::MapObject, 5.5f, 0.5f, 4.5f, 0.0f, 1.0f, 0.0f, 1.0f, index)};
    EXPECT_EQ(PickFromHits(ctrl, *battle, PackedCell{2, 2}, PointerPickOptions{}, hits, click), Packed(3, 2));
    crate.Release();
}

TEST_F(BattlePointerTest, TheNearestEnabledCellWinsAndNoneGivesFour) {
    CellChoice choices[4];
    for (int i = 0; i < 4; ++i)
        choices[i].position = GridToWorld(static_cast<u32>(i), 0);
    EXPECT_EQ(NearestOfFourCells(choices, PackedCell{2, 0}), 4);
    choices[0].enabled = choices[3].enabled = 1;
    EXPECT_EQ(NearestOfFourCells(choices, PackedCell{2, 0}), 3);
    choices[1].enabled = 1;
    choices[1].position = choices[3].position;
    EXPECT_EQ(NearestOfFourCells(choices, PackedCell{2, 0}), 1) << "the first on a tie";
}

TEST_F(BattlePointerTest, TheGridLookUpsRefuseCellsOffTheGrid) {
    UNIT& u = battle.Field(0, 1);
    battle->grid.At(2, 3).occupant = &u;
    battle->grid.At(2, 3).shown = &u;
    EXPECT_EQ(GetUnitAtCell(battle->grid, PackedCell{2, 3}), &u);
    EXPECT_EQ(GetCellObject(battle->grid, PackedCell{2, 3}), &u);
    EXPECT_EQ(GetUnitAtCell(battle->grid, PackedCell::FromPacked(0x8000)), nullptr);
    EXPECT_EQ(GetUnitAtCell(battle->grid, PackedCell{8, 3}), nullptr) << "x past the width";
    EXPECT_EQ(GetCellObject(battle->grid, PackedCell{2, 6}), nullptr) << "y past the depth";
}

TEST_F(BattlePointerTest, APickMovesTheCursorToTheHitCellUnitOrObjectNearestFirst) {
    const PackedCell cursor{2, 2};
    PointerButtons click;
    click.click = true;
    // The map behind a unit: the nearer hit decides.
    UNIT& u = battle.Field(3, 2);
    u.cell = PackedCell{5, 4};
    std::vector<PointerHit> hits = {Hit(PointerHitKind::Cell, 1.5f, 0.0f, 3.5f, 0.0f, 1.0f, 0.0f, 9.0f),
                                    Hit(PointerHitKind::Unit, 5.5f, 1.0f, 4.5f, 0.0f, 1.0f, 0.0f, 4.0f, 3)};
    EXPECT_EQ(PickFromHits(ctrl, *battle, cursor, PointerPickOptions{}, hits, click), Packed(3, 2));
    hits[0].distance = 1.0f;
    EXPECT_EQ(PickFromHits(ctrl, *battle, cursor, PointerPickOptions{}, hits, click), Packed(-1, 1));
    EXPECT_EQ(ctrl.state, 1);
    EXPECT_EQ(ctrl.hoverCell[0], 1);
    EXPECT_EQ(ctrl.hoverCell[1], 3);

    // A hover without a click moves nothing and remembers the cell.
    EXPECT_EQ(PickFromHits(ctrl, *battle, cursor, PointerPickOptions{}, hits, PointerButtons{}), 0u);
    EXPECT_EQ(ctrl.hoverValid, 1);
    EXPECT_EQ(ctrl.lastHoverCell[0], 1);

    // A click on the cell under the cursor, where the acting unit stands, confirms it.
    UNIT& acting = battle.Field(0, 1);
    acting.cell = cursor;
    battle->actingUnit = &acting;
    battle->grid.At(2, 2).shown = &acting;
    const std::vector<PointerHit> onCursor = {Hit(PointerHitKind::Cell, 2.5f, 0.0f, 2.5f, 0.0f, 1.0f, 0.0f)};
    EXPECT_EQ(PickFromHits(ctrl, *battle, cursor, PointerPickOptions{}, onCursor, click), 0u);
    EXPECT_EQ(ctrl.state, 2);

    // Nothing under the pointer: a cancel is taken only where it is allowed.
    ctrl.state = 0;
    PointerButtons cancel;
    cancel.cancel = true;
    EXPECT_EQ(PickFromHits(ctrl, *battle, cursor, PointerPickOptions{}, {}, cancel), 0u);
    EXPECT_EQ(ctrl.state, 0);
    PointerPickOptions allow;
    allow.allowCancel = 1;
    EXPECT_EQ(PickFromHits(ctrl, *battle, cursor, allow, {}, cancel), 0u);
    EXPECT_EQ(ctrl.state, 8);
}

} // namespace
