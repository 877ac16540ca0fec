// Camera records: timed zooms and their eases, the exponential approach, moves, slides, blends
// and the camera driver's choice of the current record.
#include "kivo/framework/CameraRecord.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

using namespace Kivo::Framework;

namespace {

CameraRecord Active() {
    CameraRecord r;
    r.active = 1;
    return r;
}

TEST(CameraRecordTest, TimedZoomsEndExactlyOnTheirValueForEveryEase) {
    for (u8 ease : {u8{0}, u8{1}, u8{2}}) {
        SCOPED_TRACE(int(ease));
        CameraRecord r = Active();
        r.zoom = 1.0f;
        r.StartZoomLerp(16, 1.7f);
        r.zoomEase = ease;
        r.zoomMode = 4;
        std::vector<f32> seen;
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(r.zoomMode, 4) << "frame " << i;
            Update(r);
            seen.push_back(r.zoom);
        }
        EXPECT_EQ(r.zoom, 1.7f);
        EXPECT_EQ(r.zoomMode, 0);
        for (size_t i = 1; i < seen.size(); ++i)
            EXPECT_GE(seen[i], seen[i - 1]);
        // Ease-in starts slowly, ease-out fast, linear in between.
        const f32 first = seen[0] - 1.0f;
        if (ease == 0) {
            EXPECT_NEAR(first, 0.7f / 16, 1e-5f);
        } else if (ease == 1) {
            EXPECT_LT(first, 0.7f / 16);
        } else {
            EXPECT_GT(first, 0.7f / 16);
        }
    }
    CameraRecord once = Active();
    once.StartZoomLerp(0, 3.0f);
    once.zoomMode = 4;
    Update(once);
    EXPECT_EQ(once.zoom, 3.0f) << "no frames count as one";
    EXPECT_EQ(once.zoomMode, 0);
}

TEST(CameraRecordTest, TheZoomApproachSnapsWithinAHundredth) {
    CameraRecord r = Active();
    r.zoom = 1.0f;
    r.zoomTarget = 2.0f;
    r.zoomMode = 2;
    Update(r);
    EXPECT_FLOAT_EQ(r.zoom, 1.1f);
    Update(r);
    EXPECT_FLOAT_EQ(r.zoom, 1.19f);
    int frames = 2;
    while (r.zoomMode != 0 && frames < 200) {
        Update(r);
        ++frames;
    }
    EXPECT_EQ(r.zoom, 2.0f);
    EXPECT_LT(frames, 60);
}

TEST(CameraRecordTest, AnInactiveRecordIsUnchanged) {
    CameraRecord r;
    r.zoom = 1.0f;
    r.zoomTarget = 2.0f;
    r.zoomMode = 2;
    r.motionMode = 2;
    r.stepLength = 1;
    r.moveTarget[0] = 10;
    Update(r);
    EXPECT_EQ(r.zoom, 1.0f);
    EXPECT_EQ(r.eye[0], 0.0f);
    EXPECT_EQ(r.zoomMode, 2);
    EXPECT_EQ(r.motionMode, 2);
    EXPECT_EQ(r.zoomStep, 0);
}

TEST(CameraRecordTest, MovesStepAndCarryTheLookAt) {
    CameraRecord r = Active();
    r.lookAt[2] = 5;
    const f32 target[3] = {3, 0, 0};
    r.SetMoveTarget(target, 7);
    r.stepLength = 1;
    r.motionMode = 2;
    Update(r);
    EXPECT_FLOAT_EQ(r.eye[0], 1);
    EXPECT_FLOAT_EQ(r.lookAt[0], 1) << "the look-at moves with the eye";
    EXPECT_FLOAT_EQ(r.lookAt[2], 5);
    Update(r);
    Update(r);
    EXPECT_EQ(r.motionMode, 0) << "within one step it snaps";
    EXPECT_FLOAT_EQ(r.eye[0], 3);
    EXPECT_FLOAT_EQ(r.lookAt[0], 3);
    EXPECT_TRUE(!r.IsMovingOrZooming());

    // Constant speed from the start: stepLength x frames.
    CameraRecord c = Active();
    const f32 far[3] = {0, 0, 10};
    c.SetMoveTarget(far, 0);
    c.stepLength = 2;
    c.motionMode = 6;
    Update(c);
    Update(c);
    EXPECT_FLOAT_EQ(c.eye[2], 4);
    for (int i = 0; i < 5; ++i)
        Update(c);
    EXPECT_EQ(c.motionMode, 0);
    EXPECT_FLOAT_EQ(c.eye[2], 10);
}

TEST(CameraRecordTest, SlidesAndBlendsEndOnTheirLastStep) {
    CameraRecord r = Active();
    r.direction[2] = 1;
    r.up[1] = 1;
    const f32 here[3] = {0, 0, 0};
    r.SetMoveTarget(here, 0);
    r.slideX = 10;
    r.motionSteps = 4;
    r.motionMode = 7;
    for (int i = 0; i < 4; ++i)
        Update(r);
    EXPECT_EQ(r.motionMode, 0);
    EXPECT_EQ(r.motionDone, 1);
    f32 side[4];
    CameraSideVector(side, r);
    EXPECT_FLOAT_EQ(r.eye[0], side[0] * 10 * g_cameraScale);

    CameraRecord a = Active(), b;
    b.eye[0] = 8;
    b.zoom = 3;
    a.zoom = 1;
    CameraRecord blend;
    blend.StartBlend(a, &b, 4);
    Update(blend);
    Update(blend);
    EXPECT_FLOAT_EQ(blend.eye[0], 4);
    EXPECT_FLOAT_EQ(blend.zoom, 2);
    Update(blend);
    Update(blend);
    EXPECT_FLOAT_EQ(blend.eye[0], 8);
    EXPECT_EQ(blend.zoom, 3);
    EXPECT_FALSE(blend.IsMovingOrZooming());
    // Done, the blend no longer overrides the records below it; a finished slide stays active.
    EXPECT_EQ(blend.active, 0);
    EXPECT_EQ(r.active, 1);
}

TEST(CameraRecordTest, TheDriverMakesTheLastActiveRecordCurrent) {
    for (CameraRecord& r : g_cameraRecords)
        r = CameraRecord{};
    g_currentCamera = nullptr;
    g_cameraRecords[1].active = 1;
    g_cameraRecords[3].active = 1;
    g_cameraRecords[3].zoom = 1.5f;
    g_cameraRecords[4].zoom = 9.0f; // inactive
    Kivo::Application::UpdateCameras();
    EXPECT_EQ(g_currentCamera, &g_cameraRecords[3]);
    EXPECT_EQ(g_cameraZoom, 1.5f);
    // A record marked changed is the view for the next update even while inactive, once.
    g_cameraRecords[3].active = 0;
    g_cameraRecords[4].changed = 1;
    Kivo::Application::UpdateCameras();
    EXPECT_EQ(g_currentCamera, &g_cameraRecords[4]);
    EXPECT_EQ(g_cameraZoom, 9.0f);
    EXPECT_EQ(g_cameraRecords[4].changed, 0);
    g_currentCamera = nullptr;
    Kivo::Application::UpdateCameras();
    EXPECT_EQ(g_currentCamera, &g_cameraRecords[1]);
    for (CameraRecord& r : g_cameraRecords)
        r = CameraRecord{};
    g_currentCamera = nullptr;
    g_cameraZoom = 1.0f;
}

TEST(CameraRecordTest, OrthoAndBoxProjection) {
    f32 m[16];
    MakeOrtho(m, -240, 240, -135, 135, -1, 1);
    f32 t[16];
    Transpose4x4(t, m);
    EXPECT_EQ(t[12], m[3]);
    std::memcpy(g_cameraViewProjection[1], m, sizeof m);
    const f32 p[4] = {-240, 135, 0, 1}, q[4] = {240, -135, 0, 1};
    f32 box[4];
    ProjectBoxToScreen(box, p, q, true);
    EXPECT_FLOAT_EQ(box[0], 0);
    EXPECT_FLOAT_EQ(box[1], 480);
    EXPECT_FLOAT_EQ(box[2], 270);
    EXPECT_FLOAT_EQ(box[3], 0);
    const f32 identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(g_cameraViewProjection[1], identity, sizeof identity);
}

} // namespace
