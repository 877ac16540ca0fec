#include <gtest/gtest.h>

#include <cmath>

#include "BattleTestSupport.h"
#include "kivo/application/battle/BattleView.h"
#include "kivo/application/battle/MapPosition.h"
#include "kivo/framework/CameraRecord.h"

namespace {

using namespace Kivo::Application;
using Kivo::Framework::CameraRecord;
using Kivo::Framework::g_cameraRecords;

class BattleViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        battle->mapSize = 12 | (10 << 8);
        battle->grid.size = battle->mapSize;
        for (CameraRecord& r : g_cameraRecords)
            r = CameraRecord{};
        saved = view;
        view = BattleView{};
        view.marginX = view.marginY = 0.1f;
        view.lookMarginX = view.lookMarginY = 0.1f;
        ResetCameraRecord(camera());
        camera().zoom = 1.0f;
        const Vec4 t = GridToWorld(6, 5);
        PlaceCameraLookAt(camera(), ViewEye(t, 0), t, true);
        Store();
    }
    void TearDown() override {
        view = saved;
        g_battleManager.ResetCamera();
        for (CameraRecord& r : g_cameraRecords)
            r = CameraRecord{};
    }
    CameraRecord& camera() { return BattleCameraRecord(); }
    // The battle manager's view-projection from the camera as it stands.
    void Store() { BuildCameraViewProjection(camera(), g_battleManager.camera.viewProjection); }
    void RunFrames(int n) {
        for (int i = 0; i < n; ++i) {
            Kivo::Framework::Update(camera());
            Store();
        }
    }

    battle_test::CurrentBattle battle;
    BattleView& view = g_battleManager.view;
    BattleView saved;
};

TEST_F(BattleViewTest, TheTargetProjectsToTheHudCentreAndTheViewIsOrthographicByZoom) {
    f32 hud[2] = {};
    ASSERT_TRUE(ProjectToHud(hud, GridToWorld(6, 5)));
    EXPECT_NEAR(hud[0], 240.0f, 0.01f);
    EXPECT_NEAR(hud[1], 135.0f, 0.01f);
    // The HUD distance of two neighbouring cells grows with the zoom.
    const Vec4 a = GridToWorld(6, 5), b = GridToWorld(7, 5);
    f32 ha[2], hb[2];
    ProjectToHud(ha, a);
    ProjectToHud(hb, b);
    const f32 near = std::hypot(hb[0] - ha[0], hb[1] - ha[1]);
    camera().zoom = 2.0f;
    Store();
    ProjectToHud(ha, a);
    ProjectToHud(hb, b);
    EXPECT_NEAR(std::hypot(hb[0] - ha[0], hb[1] - ha[1]), near * 2.0f, 0.01f);
    // The up vector of each view is the one of its table row.
    for (u32 v = 0; v < 3; ++v) {
        CameraRecord r;
        const Vec4 t{3, 0, 3, 1};
        SetCameraLookAt(r, ViewEye(t, v), t);
        EXPECT_NEAR(r.up[0], ViewUp[v].x, 1e-5f) << v;
        EXPECT_NEAR(r.up[1], ViewUp[v].y, 1e-5f) << v;
        EXPECT_NEAR(r.up[2], ViewUp[v].z, 1e-5f) << v;
        const Vec4 eye = ViewEye(t, v);
        const Vec4& d = ViewDirection[v];
        EXPECT_NEAR(d.x * eye.x + d.y * eye.y + d.z * eye.z, -50.0f, 1e-3f);
    }
}

TEST_F(BattleViewTest, ASwitchStepsThroughItsProgressAndEndsOnTheNewView) {
    SwitchView(view, 1, -1, true);
    ASSERT_EQ(camera().motionMode, 1);
    EXPECT_EQ(view.settleCountdown, ViewSettleFrames);
    EXPECT_EQ(g_viewSwitchRecord.switchActive, 1);
    const f32 expected[] = {0.05f, 0.10f, 0.15f, 0.20f, 0.30f, 0.40f, 0.50f,
                            0.60f, 0.70f, 0.80f, 0.85f, 0.90f, 0.95f, 1.0f};
    int frames = 0;
    for (f32 e : expected) {
        RunFrames(1);
        ++frames;
        EXPECT_NEAR(g_viewSwitchState.progress, e, 1e-5f) << frames;
        EXPECT_EQ(view.currentView, 1u);
        if (frames < 14) {
            EXPECT_EQ(camera().motionMode, 1) << frames;
        }
    }
    EXPECT_EQ(camera().motionMode, 0);
    EXPECT_FLOAT_EQ(CameraState(camera()).viewBlend, 1.0f);
    EXPECT_EQ(g_viewSwitchRecord.switchActive, 0);
    EXPECT_EQ(g_viewSwitchRecord.switchView, 1);
    EXPECT_NEAR(camera().direction[1], ViewDirection[1].y, 1e-6f);
    // The target stays where it was and still projects to the centre.
    f32 hud[2];
    ProjectToHud(hud, GridToWorld(6, 5));
    EXPECT_NEAR(hud[0], 240.0f, 0.01f);
    EXPECT_NEAR(hud[1], 135.0f, 0.01f);
    EXPECT_TRUE(IsBattleViewSettled(view));
}

TEST_F(BattleViewTest, ASwitchKeepsTheCursorOnScreen) {
    battle->cursorCell = PackedCell{9, 2};
    const Vec4 cursor = GridToWorld(9, 2);
    f32 before[2];
    ASSERT_TRUE(ProjectToHud(before, cursor));
    SwitchView(view, 1, -1, false);
    ASSERT_EQ(g_viewSwitchState.keepCursor, 1);
    RunFrames(14);
    f32 after[2];
    ASSERT_TRUE(ProjectToHud(after, cursor));
    EXPECT_GE(after[0], 48.0f - 0.5f);
    EXPECT_LE(after[0], 432.0f + 0.5f);
    EXPECT_GE(after[1], 27.0f - 0.5f);
    EXPECT_LE(after[1], 243.0f + 0.5f);
}

TEST_F(BattleViewTest, RequestsResolveByPriority) {
    view.actionView = 2;
    view.baseView = 0;
    view.currentView = 2;
    SetBaseView(view, 1);
    EXPECT_EQ(view.currentView, 2u); // the action view still wins
    EXPECT_EQ(camera().motionMode, 0);
    view = BattleView{};
    EXPECT_FALSE(ClearOverrideView(view)); // base 0 is shown
    view.overrideView = 1;
    SetBaseView(view, 0);
    EXPECT_EQ(view.currentView, 1u);
    EXPECT_TRUE(ClearOverrideView(view));
    // A switch is refused while the view is disabled, and a view id past the table is ignored.
    view = BattleView{};
    camera().motionMode = 0;
    view.enabled = 0;
    SwitchView(view, 1, -1, true);
    EXPECT_EQ(camera().motionMode, 0);
    view.enabled = 1;
    SwitchView(view, 4, -1, true);
    EXPECT_EQ(camera().motionMode, 0);
}

TEST_F(BattleViewTest, LookAtsMoveTheCameraOnlyWhereTheyMust) {
    camera().zoom = 2.0f;
    Store();
    // Inside the margins with margins kept: no move.
    EXPECT_EQ(LookAtCell(view, PackedCell{7, 5}, true), 0);
    EXPECT_EQ(camera().motionMode, 0);
    EXPECT_TRUE(LookAtCellIfOffscreen(view, PackedCell{7, 5}, true));
    EXPECT_EQ(camera().motionMode, 0);
    // Outside: the camera glides until the cell is in the middle.
    const PackedCell far{11, 0};
    EXPECT_FALSE(LookAtCellIfOffscreen(view, far, false));
    ASSERT_EQ(camera().motionMode, 2);
    EXPECT_EQ(view.settleCountdown, ViewSettleFrames);
    view.settleCountdown = 1;
    EXPECT_FALSE(IsBattleViewSettled(view));
    RunFrames(200);
    EXPECT_EQ(camera().motionMode, 0);
    EXPECT_TRUE(IsBattleViewSettled(view));
    f32 hud[2];
    ProjectToHud(hud, GridToWorld(far.x, far.y));
    EXPECT_NEAR(hud[0], 240.0f, 0.05f);
    EXPECT_NEAR(hud[1], 135.0f, 0.05f);
    // A look-at is refused during a switch.
    SwitchView(view, 2, -1, true);
    const f32 eye = camera().eye[0];
    LookAtCell(view, PackedCell{0, 0}, false);
    EXPECT_EQ(camera().motionMode, 1);
    EXPECT_EQ(camera().eye[0], eye);
}

TEST_F(BattleViewTest, CameraRecordOperations) {
    // The highest active record of 4 to 1, else record 0.
    EXPECT_EQ(GetActiveCameraRecord(), &g_cameraRecords[0]);
    g_cameraRecords[0].active = 0;
    EXPECT_EQ(GetActiveCameraRecord(), &g_cameraRecords[0]);
    g_cameraRecords[2].active = 1;
    g_cameraRecords[4].active = 1;
    EXPECT_EQ(GetActiveCameraRecord(), &g_cameraRecords[4]);
    EXPECT_FALSE(IsBattleViewSettled(view));
    g_cameraRecords[2].active = g_cameraRecords[4].active = 0;
    g_cameraRecords[0].active = 1;
    // Zooms: none to the current value, one frame for 0 frames, ease-out over 16.
    CameraRecord& c = camera();
    c.zoom = 1.0f;
    EXPECT_FALSE(StartCameraZoomIfChanged(c, 5, true, 1.0f));
    EXPECT_EQ(c.zoomMode, 0);
    StartCameraZoom(c, 0, 1.2f);
    RunFrames(1);
    EXPECT_FLOAT_EQ(c.zoom, 1.2f);
    EXPECT_EQ(c.zoomMode, 0);
    EXPECT_TRUE(StartCameraZoomIfChanged(c, 5, false, 1.4f));
    EXPECT_EQ(c.zoomEase, 2);
    RunFrames(15);
    EXPECT_GT(c.zoom, 1.2f);
    EXPECT_LT(c.zoom, 1.4f);
    RunFrames(1);
    EXPECT_FLOAT_EQ(c.zoom, 1.4f);
    // The zoom fraction maps onto the range.
    view.zoomNear = 0.7f;
    view.zoomFar = 1.4f;
    SetZoomFraction(view, 0.0f);
    RunFrames(16);
    EXPECT_FLOAT_EQ(c.zoom, 0.7f);
    // A reset clears the hold and activates.
    CameraState(c).hold = 1;
    c.active = 0;
    ResetCameraRecord(c);
    EXPECT_EQ(CameraState(c).hold, 0u);
    EXPECT_EQ(c.active, 1);
}

} // namespace
