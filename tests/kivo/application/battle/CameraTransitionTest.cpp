#include <gtest/gtest.h>

#include "BattleTestSupport.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleCamera.h"
#include "kivo/application/battle/MovePerformances.h"
#include "kivo/framework/MenuInputState.h"

using namespace Kivo::Application;
using Kivo::Framework::CameraRecord;
using Kivo::Framework::g_cameraRecords;
using battle_test::CurrentBattle;

namespace {

class CameraTransitionTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (CameraRecord& r : g_cameraRecords)
            r = CameraRecord{};
    }
    void TearDown() override { SetUp(); }
};

TEST_F(CameraTransitionTest, TheActiveOverrideAndTheBlendBetweenRecords) {
    EXPECT_EQ(GetActiveCameraRecordIndexExcept(-1), 0);
    g_cameraRecords[1].active = 1;
    g_cameraRecords[2].active = 1;
    EXPECT_EQ(GetActiveCameraRecordIndexExcept(-1), 2);
    EXPECT_EQ(GetActiveCameraRecordIndexExcept(2), 1);

    StartCameraTransition(-1, -1, 30, true);
    EXPECT_EQ(g_cameraRecords[4].active, 0);

    g_cameraRecords[1].eye[0] = 7.0f;
    g_cameraRecords[1].zoom = 2.0f;
    StartCameraTransition(-1, 1, 0, true); // from the active record but 1: record 2
    const CameraRecord& blend = g_cameraRecords[4];
    EXPECT_EQ(blend.active, 1);
    EXPECT_EQ(blend.blendSource, &g_cameraRecords[2]);
    EXPECT_EQ(blend.eye[0], 7.0f);
    EXPECT_EQ(blend.blendEye[0], 7.0f);
    EXPECT_EQ(blend.zoomTarget, 2.0f);
    EXPECT_EQ(blend.motionSteps, 1); // at least one frame
}

TEST_F(CameraTransitionTest, ScrollBitsTheirPrecedenceAndAMovingCamera) {
    struct Case {
        u32 pad;
        f32 x, y;
        bool scrolls;
    };
    const u32 left = 1u << 24, right = 1u << 23, up = 1u << 21, down = 1u << 22;
    const Case cases[] = {{0, 0, 0, false},          {left, -5, 0, true},         {right, 5, 0, true},
                          {up, 0, -5, true},         {down, 0, 5, true},          {left | right, -5, 0, true},
                          {up | down, 0, -5, true},  {right | down, 5, 5, true},  {1u << 20, 0, 0, false}};
    for (const Case& c : cases) {
        f32 x = 1, y = 1;
        EXPECT_EQ(GetCameraScrollStep(c.pad, 5.0f, x, y), c.scrolls) << c.pad;
        EXPECT_EQ(x, c.x) << c.pad;
        EXPECT_EQ(y, c.y) << c.pad;
    }
    f32 x = 0, y = 0;
    GetCameraScrollStep(left, 0.25f, x, y);
    EXPECT_EQ(x, -1.0f); // the step is at least 1

    CurrentBattle current;
    Battle& battle = *current;
    CameraRecord& record = g_cameraRecords[0];
    battle.cameraLock = 1;
    EXPECT_FALSE(ScrollCamera(battle, record, left, 5.0f));
    battle.cameraLock = 0;
    battle.cameraScrollState = CameraScrolling;
    EXPECT_FALSE(ScrollCamera(battle, record, 0, 5.0f));
    EXPECT_EQ(battle.cameraScrollState, 0); // nothing held: the scroll mark is cleared
    // The record's pan points project off the screen's centre: the scroll keeps its own step
    // through the record's update.
    f32* const panMatrix = Kivo::Framework::g_cameraViewProjection[1];
    const f32 savedShift = panMatrix[3];
    panMatrix[3] = 0.5f;
    EXPECT_TRUE(ScrollCamera(battle, record, left | down, 5.0f));
    EXPECT_EQ(battle.cameraScrollState, CameraScrolling);
    EXPECT_EQ(battle.cameraFlags & CameraFlagScrolled, CameraFlagScrolled);
    EXPECT_FALSE(ScrollCamera(battle, record, right, 5.0f)); // still moving
    Kivo::Framework::Update(record);
    panMatrix[3] = savedShift;
    EXPECT_EQ(record.slideX, -5.0f);
    EXPECT_EQ(record.slideY, 5.0f);
}

TEST_F(CameraTransitionTest, ThePadScrollsTheActiveRecordUnlessAnEventOrTheInputHoldsIt) {
    CurrentBattle current;
    Battle& battle = *current;
    const u32 savedHold = Kivo::Framework::g_menuInputState.hold;
    Kivo::Framework::g_menuInputState.hold = 1u << 23; // the stick right
    g_cameraRecords[2].active = 1;

    g_eventScriptBusy = 1;
    EXPECT_FALSE(ScrollCameraByPad(battle));
    g_eventScriptBusy = 0;
    battle.inputLock = 1;
    EXPECT_FALSE(ScrollCameraByPad(battle));
    battle.inputLock = 0;
    EXPECT_TRUE(ScrollCameraByPad(battle));
    EXPECT_EQ(g_cameraRecords[2].slideX, 5.0f);
    EXPECT_EQ(g_cameraRecords[0].slideX, 0.0f);
    Kivo::Framework::g_menuInputState.hold = savedHold;
}

TEST_F(CameraTransitionTest, ASnapHoldsTheActiveViewAndAFollowKeepsItsFirstEffect) {
    CameraRecord& base = g_cameraRecords[0];
    base.eye[0] = 3.0f;
    base.lookAt[2] = -4.0f;
    base.zoom = 1.5f;
    base.motionMode = 4; // moving when the snap comes

    SnapCamera();
    const CameraRecord& blend = g_cameraRecords[4];
    const CameraRecord& snap = g_cameraRecords[3];
    EXPECT_EQ(blend.active, 1);
    EXPECT_EQ(blend.blendSource, &snap);
    EXPECT_EQ(blend.motionSteps, 1);
    EXPECT_EQ(snap.active, 0); // no longer an override the camera choice would take
    EXPECT_EQ(GetActiveCameraRecordIndexExcept(-1), 0);
    EXPECT_EQ(snap.eye[0], 3.0f);
    EXPECT_EQ(snap.zoom, 1.5f);
    Kivo::Framework::Update(g_cameraRecords[4]);
    EXPECT_FLOAT_EQ(blend.eye[0], 3.0f); // the blend lands on the captured view
    EXPECT_FLOAT_EQ(blend.lookAt[2], -4.0f);

    CameraFollowRecord follow;
    FollowEffectWithCamera(follow, 0x1234);
    EXPECT_EQ(follow.effect, 0x1234u);
    EXPECT_EQ(follow.position[0], 3.0f);
    EXPECT_EQ(follow.lookAt[2], -4.0f);
    EXPECT_EQ(follow.zoom, 1.5f);
    base.eye[0] = 9.0f;
    FollowEffectWithCamera(follow, 0x5678); // already following: nothing changes
    EXPECT_EQ(follow.effect, 0x1234u);
    EXPECT_EQ(follow.position[0], 3.0f);
}

} // namespace
