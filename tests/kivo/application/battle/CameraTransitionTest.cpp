#include <gtest/gtest.h>

#include "kivo/application/battle/BattleCamera.h"

using namespace Kivo::Application;
using Kivo::Framework::CameraRecord;
using Kivo::Framework::g_cameraRecords;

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

    CameraRecord& record = g_cameraRecords[0];
    EXPECT_TRUE(ScrollCamera(record, left | down, 5.0f));
    EXPECT_EQ(record.slideX, -5.0f);
    EXPECT_EQ(record.slideY, 5.0f);
    EXPECT_FALSE(ScrollCamera(record, right, 5.0f)); // still moving
    EXPECT_EQ(record.slideX, -5.0f);
}

} // namespace
