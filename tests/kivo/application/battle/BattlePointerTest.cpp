// The battle cursor under the pointer: the cell a hit falls on, the edge scroll's steps, the
// nearest of four cells, the grid look-ups and the pick's outcomes over scripted hit lists.
#include <gtest/gtest.h>

#include <vector>

#include "BattleTestSupport.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattlePointer.h"
#include "kivo/application/battle/BattleView.h"
#include "kivo/application/battle/UNIT.h"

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
        {3.7f, 0.0f, 1.2f, 0.5f, 0.5f, 0.0f, true, 4, 1},  // 3.7 + 0.4
        {3.7f, 0.0f, 1.2f, 0.4f, 0.5f, 0.0f, true, 3, 1},  // no lean below 0.5
        {1.2f, 0.0f, 2.7f, 0.0f, 0.5f, 0.6f, true, 1, 3},  // z leans above 0.5 only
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
