#include <gtest/gtest.h>

#include <cstring>

#include "BattleTestSupport.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/CursorInfo.h"
#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/framework/CameraRecord.h"

using namespace Kivo::Application;
using battle_test::DrawList;

namespace {

class CursorInfoTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        battle->mapSize = 8 | (8 << 8);
        battle->grid.Clear();
        battle->grid.size = battle->mapSize;
        battle->cameraSkip = 1;
        battle->noCamera = 1;
    }
    UNIT& Stand(int slot, int side, PackedCell cell) {
        UNIT& u = battle.FieldArmed(slot, side, cell);
        return u;
    }
    battle_test::CurrentBattle battle;
};

// The pick answers what the cursor left, moves it onto the unit and names the unit in help.
TEST_F(CursorInfoTest, APickedUnitTakesTheCursorAndSaysWhatItLeft) {
    UNIT& acting = Stand(0, 1, PackedCell{1, 1});
    UNIT& other = Stand(1, 2, PackedCell{5, 5});
    battle->actingUnit = &acting;
    struct Case {
        PackedCell from;
        CursorLeft left;
    };
    for (const Case c :
         {Case{{1, 1}, CursorLeftActingUnit}, Case{{5, 5}, CursorLeftUnit}, Case{{3, 3}, CursorLeftOther}}) {
        SCOPED_TRACE(c.from.x);
        battle->cursorCell = c.from;
        battle->helpKind = 0;
        EXPECT_EQ(SelectUnitAtCursor(*battle, &other, 0, false), c.left);
        EXPECT_EQ(battle->cursorCell, other.cell);
        EXPECT_EQ(battle->previousCursorCell, c.from);
        EXPECT_EQ(battle->helpKind, 5);
    }
    // No unit: the cursor stays.
    battle->cursorCell = PackedCell{3, 3};
    EXPECT_EQ(SelectUnitAtCursor(*battle, nullptr, 0, false), CursorLeftOther);
    EXPECT_EQ(battle->cursorCell, (PackedCell{3, 3}));
}

TEST_F(CursorInfoTest, TheCursorsCellNamesItsUnitOrItsObject) {
    UNIT& unit = Stand(0, 1, PackedCell{1, 1});
    i32 out[2] = {0, 0};
    battle->cursorCell = PackedCell{4, 4};
    EXPECT_EQ(ShowCursorObjectInfo(*battle, out), nullptr) << "an empty cell";
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[1], 1);
    battle->cursorCell = unit.cell;
    battle->helpKind = 0;
    EXPECT_EQ(ShowCursorObjectInfo(*battle, out), unit.GetDisplayName());
    EXPECT_EQ(battle->helpKind, 5);
    // A chest is named by its fixed text (a name, even without the text table).
    DROP_ITEM chest;
    chest.displayKind = 1;
    battle->grid.At(6, 6).shown = &chest;
    battle->cursorCell = PackedCell{6, 6};
    battle->helpKind = 0;
    EXPECT_NE(ShowCursorObjectInfo(*battle, out), nullptr);
    EXPECT_EQ(battle->helpKind, 0);
    battle->grid.At(6, 6).shown = nullptr;
}

TEST_F(CursorInfoTest, TheCameraFollowsAPointOnlyOutsideTheBox) {
    struct Case {
        f32 hud[2];
        f32 excess[2];
    };
    for (const Case c : {Case{{240, 135}, {0, 0}}, Case{{128, 80}, {0, 0}}, Case{{352, 190}, {0, 0}},
                         Case{{100, 135}, {-28, 0}}, Case{{400, 60}, {48, -20}}, Case{{200, 250}, {0, 60}}}) {
        SCOPED_TRACE(c.hud[0]);
        f32 e[2];
        FollowBoxExcess(c.hud, e);
        EXPECT_FLOAT_EQ(e[0], c.excess[0]);
        EXPECT_FLOAT_EQ(e[1], c.excess[1]);
    }
    // Through an identity view-projection: x 0.9 is HUD x 456, 104 past the box.
    f32* vp = g_battleManager.camera.viewProjection;
    f32 saved[16];
    std::memcpy(saved, vp, sizeof saved);
    for (int i = 0; i < 16; ++i)
        vp[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    Kivo::Framework::CameraRecord camera;
    EXPECT_FALSE(FollowCamera(camera, Vec4{0.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(camera.active, 0);
    // The record's pan points project off the screen's centre: the follow keeps its excess
    // through the record's update.
    f32* const panMatrix = Kivo::Framework::g_cameraViewProjection[1];
    const f32 savedShift = panMatrix[3];
    panMatrix[3] = 0.5f;
    EXPECT_TRUE(FollowCamera(camera, Vec4{0.9f, 0.0f, 0.0f, 1.0f}));
    Kivo::Framework::Update(camera);
    panMatrix[3] = savedShift;
    EXPECT_NEAR(camera.slideX, 104.0f, 1e-3f);
    EXPECT_FLOAT_EQ(camera.slideY, 0.0f);
    EXPECT_EQ(camera.active, 1);
    std::memcpy(vp, saved, sizeof saved);
}

TEST_F(CursorInfoTest, AFlagIsClearByItsOwnKind) {
    const FlagStore store = GameFlagWorkStore();
    ASSERT_NE(store.bytes, nullptr);
    const VariableDescriptor bit = (40u << 4) | VariableKindBit;
    const VariableDescriptor byte = (3u << 4) | VariableKindByte;
    WriteVariableAt(store, bit, 0);
    WriteVariableAt(store, byte, 0);
    EXPECT_TRUE(IsFlagClear(bit));
    WriteVariableAt(store, byte, 7);
    EXPECT_TRUE(IsFlagClear(bit)) << "another flag";
    EXPECT_FALSE(IsFlagClear(byte));
    WriteVariableAt(store, bit, 1);
    EXPECT_FALSE(IsFlagClear(bit));
    EXPECT_TRUE(IsFlagClear(0)) << "a record without a flag kind reads 0";
    WriteVariableAt(store, bit, 0);
    WriteVariableAt(store, byte, 0);
}

// Twelve cells, four wide (facing 0: rows run towards -y, columns towards -x) from the origin;
// those off the map are left out.
TEST_F(CursorInfoTest, TheDeploymentCellsAreTheFormationsCellsOnTheMap) {
    DrawList inside;
    EXPECT_EQ(DrawDeploymentCells(inside.list, *battle, PackedCell{7, 7}, 0, 0xFF00FF00u), 12u);
    EXPECT_FALSE(inside.Commands().empty());
    DrawList edge;
    EXPECT_EQ(DrawDeploymentCells(edge.list, *battle, PackedCell{1, 1}, 0, 0xFF00FF00u), 4u);
    DrawList none;
    EXPECT_EQ(DrawDeploymentCells(none.list, *battle, PackedCell{20, 20}, 0, 0xFF00FF00u), 0u);
    EXPECT_TRUE(none.Commands().empty());
}

} // namespace
