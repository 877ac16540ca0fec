// The camera commands of event scripts over the battle camera: speeds and their skip values,
// the zoom's clamp, the waits, the scroll's argument check and the camera's give-back.
#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

#include "ScriptTestSupport.h"
#include "kivo/application/battle/BattleView.h"
#include "kivo/application/data/GAME_DATE.h"
#include "kivo/application/event/EventActorTable.h"
#include "kivo/application/event/EventCamera.h"

using namespace Kivo::Application;
using namespace Kivo::Application::test;

namespace {

class EventCameraTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        g_eventActorTable.InitSlots();
        ResetCamera();
    }
    // The battle's view before the event takes it: looking down at (20, 0, 20).
    static void ResetCamera() {
        ResetEventCamera();
        Kivo::Framework::CameraRecord& r = BattleCameraRecord();
        r = Kivo::Framework::CameraRecord{};
        const f32 eye[4] = {30, 40, 30, 1}, look[4] = {20, 0, 20, 1};
        for (int i = 0; i < 4; ++i) {
            r.eye[i] = eye[i];
            r.lookAt[i] = look[i];
        }
        r.active = 1;
    }
    void TearDown() override {
        ResetEventCamera();
        BattleCameraRecord() = Kivo::Framework::CameraRecord{};
        g_eventActorTable.Shutdown();
        ScriptTest::TearDown();
    }
    // One game frame of the camera: the hand-over's step, then the camera driver's update.
    static void CameraFrame() {
        StepEventCameraHandover();
        Kivo::Framework::Update(BattleCameraRecord());
    }
    void Run(const std::string& body, bool skip = false) {
        ASSERT_TRUE(
            Load("float z 40.0\nfloat half 0.5\nthread t 0\nentry 0 go\ngo:\n" + body + "call_store 0x2001\nend\n"));
        Group().skip = skip ? 1 : 0;
        Step();
    }
};

TEST_F(EventCameraTest, SpeedsMoveBySpeedOverFifteenAndTheEventEndRestoresTheView) {
    struct Case {
        const char* speed;
        bool skip;
        f32 perFrame;
    } cases[] = {{"0", false, 10.0f / 15}, {"30", false, 2.0f}, {"30", true, 1024.0f / 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << (c.skip ? " skipping" : ""));
        ResetCamera();
        const Kivo::Framework::CameraRecord before = BattleCameraRecord();
        Run(std::string("push_imm 3\npush_imm 5\npush_imm ") + c.speed + "\ncall_store CameraToCell\n", c.skip);
        const Kivo::Framework::CameraRecord& r = BattleCameraRecord();
        EXPECT_EQ(r.motionMode, CameraAimMode);
        EXPECT_FLOAT_EQ(r.stepLength, c.perFrame);
        EXPECT_EQ(g_eventCamera.held, 1);
        // The held camera moves once a frame; giving it back puts the taken view back at once.
        CameraFrame();
        EXPECT_NE(BattleCameraRecord().eye[0], before.eye[0]);
        GiveBackEventCamera();
        EXPECT_EQ(g_eventCamera.held, 0);
        // The restored view is marked changed although the copy it came from was not.
        EXPECT_EQ(g_eventCamera.saved.changed, 0);
        EXPECT_EQ(BattleCameraRecord().changed, 1);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(BattleCameraRecord().eye[i], before.eye[i]);
            EXPECT_EQ(BattleCameraRecord().lookAt[i], before.lookAt[i]);
        }
        ScriptUnloadAllGroups();
    }
}

TEST_F(EventCameraTest, TheZoomIsClampedAndTakesItsFrames) {
    Run("push_float_const z\npush_imm 0\ncall_store CameraZoom\n");
    EXPECT_FLOAT_EQ(BattleCameraRecord().zoom, 32.0f);
    EXPECT_EQ(BattleCameraRecord().zoomMode, 0);
    // Only a zoom that runs over frames marks the camera changed.
    EXPECT_EQ(BattleCameraRecord().changed, 0);
    ScriptUnloadAllGroups();
    g_log = CommandLog{};
    Run("push_float_const half\npush_imm 10\ncall_store CameraZoom\ncall_store WaitZoom\n");
    const Kivo::Framework::CameraRecord& r = BattleCameraRecord();
    EXPECT_NE(r.zoomMode, 0);
    EXPECT_FLOAT_EQ(r.zoomTo, 1.0f);
    EXPECT_EQ(r.changed, 1);
    // The wait holds while the zoom runs.
    EXPECT_EQ(g_log.count, 0);
    for (int i = 0; i < 12; ++i)
        CameraFrame();
    EXPECT_EQ(BattleCameraRecord().zoomMode, 0);
    EXPECT_FLOAT_EQ(BattleCameraRecord().zoom, 1.0f);
    Step();
    EXPECT_EQ(g_log.count, 1);
}

TEST_F(EventCameraTest, WhileSkippingTheActorWaitEndsOnceTheCameraStops) {
    // No actor is bound: the aim goes to the origin, away from the current one.
    Run("push_imm 1\ncall_store CameraToActorWait\n", true);
    EXPECT_FLOAT_EQ(BattleCameraRecord().stepLength, 1024.0f / 15);
    EXPECT_EQ(g_log.count, 0);
    CameraFrame();
    EXPECT_EQ(BattleCameraRecord().motionMode, 0);
    Step();
    EXPECT_EQ(g_log.count, 1);
}

TEST_F(EventCameraTest, TheResetTakesTheZoomBackAndALeftZoomBlendsBackAtTheGiveBack) {
    // The battle's own zoom lies under the commands' least (1).
    BattleCameraRecord().zoom = BattleCameraRecord().zoomTarget = 0.7f;
    Run("push_float_const z\npush_imm 0\ncall_store CameraZoom\npush_imm 0\npush_imm 0\npush_imm 4\n"
        "call_store CameraReset\n");
    for (int i = 0; i < 5; ++i)
        CameraFrame();
    EXPECT_FLOAT_EQ(BattleCameraRecord().zoom, 0.7f);
    GiveBackEventCamera();
    EXPECT_EQ(g_eventCamera.state, 0);
    EXPECT_EQ(g_eventCamera.held, 0);
    ScriptUnloadAllGroups();

    // Without the reset the give-back blends the zoom back over 16 frames, holding the camera
    // until the blend ends.
    Run("push_float_const z\npush_imm 0\ncall_store CameraZoom\n");
    EXPECT_FLOAT_EQ(BattleCameraRecord().zoom, 32.0f);
    GiveBackEventCamera();
    EXPECT_EQ(g_eventCamera.state, 6);
    EXPECT_EQ(BattleCameraRecord().eye[0], 30.0f);
    for (int i = 0; i < 15; ++i)
        CameraFrame();
    EXPECT_EQ(g_eventCamera.held, 1);
    EXPECT_GT(BattleCameraRecord().zoom, 0.7f);
    CameraFrame();
    CameraFrame();
    EXPECT_EQ(g_eventCamera.state, 0);
    EXPECT_EQ(g_eventCamera.held, 0);
    EXPECT_FLOAT_EQ(BattleCameraRecord().zoom, 0.7f);
}

TEST_F(EventCameraTest, FramingTwoPointsPansOnlyWhenTheSpeechAreaDoesNotHoldThem) {
    // World points by their HUD offset from the look-at (the middle of the screen), through the
    // camera's side and screen-up vectors.
    const auto at = [](f32 dx, f32 dy) {
        const Kivo::Framework::CameraRecord& r = BattleCameraRecord();
        const f32 f[3] = {r.lookAt[0] - r.eye[0], r.lookAt[1] - r.eye[1], r.lookAt[2] - r.eye[2]};
        f32 side[3] = {f[1] * r.up[2] - f[2] * r.up[1], f[2] * r.up[0] - f[0] * r.up[2],
                       f[0] * r.up[1] - f[1] * r.up[0]};
        const f32 l = std::sqrt(side[0] * side[0] + side[1] * side[1] + side[2] * side[2]);
        for (f32& v : side)
            v /= l;
        const f32 fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
        const f32 up[3] = {(side[1] * f[2] - side[2] * f[1]) / fl, (side[2] * f[0] - side[0] * f[2]) / fl,
                           (side[0] * f[1] - side[1] * f[0]) / fl};
        const f32 k = SpritePixelScale / r.zoom;
        return Vec4{r.lookAt[0] + (side[0] * dx - up[0] * dy) * k, r.lookAt[1] + (side[1] * dx - up[1] * dy) * k,
                    r.lookAt[2] + (side[2] * dx - up[2] * dy) * k, 1.0f};
    };
    f32 x = 0, y = 0;
    ASSERT_TRUE(ProjectToHudScaled(&x, &y, at(100, 40), 1.0f));
    EXPECT_NEAR(x, 340.0f, 0.5f);
    EXPECT_NEAR(y, 175.0f, 0.5f);
    ASSERT_TRUE(ProjectToHudScaled(&x, nullptr, at(100, 40), 0.5f));
    EXPECT_NEAR(x, 290.0f, 0.5f);

    // The speech area is 320 x 150, centred across and 20 below the middle: x 80-400, y 80-230.
    struct Case {
        const char* what;
        f32 a[2], b[2];
        bool pans;
    } cases[] = {
        {"both inside", {-100, 40}, {100, 60}, false},
        {"the second outside, both fit", {0, 40}, {0, -100}, true},
        {"the first inside, the pair too far apart", {-150, 40}, {200, 40}, false},
        {"the first outside, the pair too far apart", {-200, 40}, {150, 40}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetCamera();
        EXPECT_EQ(KeepUnitsInView(at(c.a[0], c.a[1]), at(c.b[0], c.b[1]), 8.0f), c.pans);
        EXPECT_EQ(BattleCameraRecord().motionMode, c.pans ? CameraAimMode : 0);
    }
}

TEST_F(EventCameraTest, ASkipFinishesTheHeldCamerasMoveAndZoomAtItsNextStep) {
    Run("push_imm 3\npush_imm 5\npush_imm 1\ncall_store CameraToCell\npush_float_const z\npush_imm 30\n"
        "call_store CameraZoom\n");
    ASSERT_EQ(BattleCameraRecord().motionMode, CameraAimMode);
    ASSERT_NE(BattleCameraRecord().zoomMode, 0);
    CameraFrame();
    EXPECT_NE(BattleCameraRecord().motionMode, 0) << "speed 1 takes many frames";
    FinishEventCameraMove();
    CameraFrame();
    EXPECT_EQ(BattleCameraRecord().motionMode, 0);
    EXPECT_EQ(BattleCameraRecord().zoomMode, 0);
    EXPECT_FLOAT_EQ(BattleCameraRecord().zoom, 32.0f);
    EXPECT_FALSE(FinishCameraMove(BattleCameraRecord()));
}

TEST_F(EventCameraTest, AMoveOfZeroOneOrNegativeFramesTakesOneStepFromWhereTheCameraStands) {
    for (const int frames : {0, 1, -3, 5}) {
        SCOPED_TRACE(frames);
        ResetCamera();
        Kivo::Framework::CameraRecord& r = BattleCameraRecord();
        r.motionStep = 9;
        r.stepCount = 9;
        InitMoveInterpolation(r, frames, 0.25f, 7.0f);
        EXPECT_EQ(r.motionSteps, frames > 1 ? frames : 1);
        EXPECT_EQ(r.motionStep, 0);
        EXPECT_EQ(r.stepCount, 0);
        EXPECT_EQ(r.moveStart[0], 30.0f);
        EXPECT_EQ(r.lookAtStart[2], 20.0f);
        EXPECT_EQ(r.moveStart[3], 1.0f);
        EXPECT_FLOAT_EQ(r.stepLength, 0.25f);
        EXPECT_FLOAT_EQ(CameraState(r).distance, 7.0f);
    }
}

// An aim walks eye and look-at together a step a frame, lands on its eye exactly, and a skip's
// finish lands it at the next step.
TEST_F(EventCameraTest, AnAimWalksItsStepsAndASkipLandsIt) {
    for (const bool finish : {false, true}) {
        SCOPED_TRACE(finish);
        ResetCamera();
        Kivo::Framework::CameraRecord& r = BattleCameraRecord();
        const f32 offset[3] = {r.lookAt[0] - r.eye[0], r.lookAt[1] - r.eye[1], r.lookAt[2] - r.eye[2]};
        StartInterpolatedMove(r, Vec4{33, 40, 34, 1}, 5, 1.0f, -1.0f);
        ASSERT_EQ(r.motionMode, CameraAimMode);
        EXPECT_EQ(r.motionSteps, 5);
        Kivo::Framework::Update(r);
        EXPECT_NEAR(r.eye[0], 30.6f, 1e-4f);
        EXPECT_NEAR(r.eye[2], 30.8f, 1e-4f);
        if (finish) {
            EXPECT_TRUE(FinishCameraMove(r));
        }
        for (int i = 0; i < 10 && r.motionMode != 0; ++i)
            Kivo::Framework::Update(r);
        EXPECT_EQ(r.motionMode, 0);
        EXPECT_FLOAT_EQ(r.eye[0], 33.0f);
        EXPECT_FLOAT_EQ(r.eye[2], 34.0f);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(r.lookAt[i] - r.eye[i], offset[i], 1e-4f) << "the look-at goes with the eye";
    }
}

// A battle move waiting to start when the event takes the camera runs first (state 3); the view
// it reaches is the one saved, and the event's move starts after it.
TEST_F(EventCameraTest, TheTakeWaitsForTheBattlesWaitingMoveAndThenStartsTheEventsMove) {
    Kivo::Framework::CameraRecord& r = BattleCameraRecord();
    StartCameraMove(r, Vec4{34, 40, 30, 1}, 0.0f, -1.0f);
    r.stepLength = 2.0f;
    r.active = 0;
    CameraState(r).hold = 1;
    Run("push_imm 3\npush_imm 5\npush_imm 30\ncall_store CameraToCell\ncall_store WaitCamera\n");
    EXPECT_EQ(g_eventCamera.state, 3);
    EXPECT_EQ(g_eventCamera.held, 0);
    EXPECT_EQ(CameraState(r).hold, 0u);
    EXPECT_EQ(r.active, 1) << "the battle's move starts";
    EXPECT_TRUE(IsEventCameraMoving()) << "the wait holds until the event's own move has run";
    for (int i = 0; i < 4; ++i)
        CameraFrame();
    EXPECT_EQ(g_eventCamera.state, 0);
    EXPECT_EQ(g_eventCamera.held, 1);
    EXPECT_FLOAT_EQ(g_eventCamera.saved.eye[0], 34.0f) << "the view the battle's move reached";
    EXPECT_EQ(r.motionMode, CameraAimMode) << "then the kept move";

    // An event that ends while the take waits drops its kept move; the battle's runs out.
    ResetCamera();
    CameraState(r).hold = 1;
    StartCameraMove(r, Vec4{34, 40, 30, 1}, 0.0f, -1.0f);
    Run("push_imm 3\npush_imm 5\npush_imm 30\ncall_store CameraToCell\n");
    ASSERT_EQ(g_eventCamera.state, 3);
    GiveBackEventCamera();
    EXPECT_EQ(g_eventCamera.state, 4);
    EXPECT_EQ(g_eventCamera.deferred.kept, 0);
}

TEST_F(EventCameraTest, AnActorAimAlreadyOnTheActorMovesNothing) {
    Kivo::Framework::CameraRecord& r = BattleCameraRecord();
    for (int i = 0; i < 3; ++i)
        r.lookAt[i] = 0.05f;
    Run("push_imm 1\npush_imm 0\ncall_store CameraToActor\n");
    EXPECT_EQ(BattleCameraRecord().motionMode, 0);
    EXPECT_EQ(g_log.count, 1);
}

TEST_F(EventCameraTest, AScrollWithOneValueEndsTheProgram) {
    EXPECT_EXIT(
        {
            if (Load("thread t 0\nentry 0 go\ngo:\npush_imm 10\ncall_store CameraScroll\nend\n")) Step();
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "");
}

} // namespace

namespace {

// The copy takes the source's view with the record's own zoom; a source distance puts the
// look-at that far along the source's direction, none keeps the source's look-at.
TEST_F(EventCameraTest, TheCopyKeepsItsZoomAndPutsTheTargetAlongTheSourcesDirection) {
    Kivo::Framework::CameraRecord source;
    const f32 eye[4] = {1, 2, 3, 1}, look[4] = {9, 9, 9, 1}, dir[4] = {0, 0, 1, 0};
    for (int i = 0; i < 4; ++i) {
        source.eye[i] = eye[i];
        source.lookAt[i] = look[i];
        source.direction[i] = dir[i];
    }
    source.zoom = 4.0f;
    Kivo::Framework::CameraRecord r;
    r.zoom = 2.0f;
    EXPECT_FLOAT_EQ(CopyCameraKeepZoom(r, source, 10.0f), 10.0f);
    EXPECT_FLOAT_EQ(r.zoom, 2.0f);
    EXPECT_FLOAT_EQ(r.eye[1], 2.0f);
    EXPECT_FLOAT_EQ(r.lookAt[0], 1.0f);
    EXPECT_FLOAT_EQ(r.lookAt[1], 2.0f);
    EXPECT_FLOAT_EQ(r.lookAt[2], 13.0f);

    r.zoom = 3.0f;
    EXPECT_NEAR(CopyCameraKeepZoom(r, source, 0.0f), std::sqrt(64.0f + 49.0f + 36.0f), 1e-4f);
    EXPECT_FLOAT_EQ(r.zoom, 3.0f);
    EXPECT_FLOAT_EQ(r.lookAt[0], 9.0f);
}

// Focusing stands the eye 50 back along the camera's direction from the point and walks there
// over the frames given (at least one).
TEST_F(EventCameraTest, FocusingWalksTheEyeToFiftyBackFromThePoint) {
    Kivo::Framework::CameraRecord& r = BattleCameraRecord();
    const f32 dir[4] = {0, -0.6f, -0.8f, 0};
    for (int i = 0; i < 4; ++i)
        r.direction[i] = dir[i];
    for (const f32 frames : {4.0f, 0.0f}) {
        SCOPED_TRACE(frames);
        r.moveBytes[0] = r.moveBytes[1] = 7;
        r.moveModeWord = 0;
        FocusCamera(Vec4{5, 0, 5, 1}, frames);
        EXPECT_EQ(r.moveModeWord, CameraMoveModeWord);
        EXPECT_EQ(r.moveBytes[0], 0);
        EXPECT_EQ(r.moveBytes[1], 0);
        EXPECT_EQ(r.motionMode, CameraAimMode);
        EXPECT_EQ(r.motionSteps, frames > 0 ? 4 : 1);
        EXPECT_FLOAT_EQ(r.moveTarget[0], 5.0f);
        EXPECT_FLOAT_EQ(r.moveTarget[1], 30.0f);
        EXPECT_FLOAT_EQ(r.moveTarget[2], 45.0f);
        for (int i = 0; i < 8 && r.motionMode != 0; ++i)
            Kivo::Framework::Update(r);
        EXPECT_EQ(r.motionMode, 0);
        EXPECT_NEAR(r.eye[1], 30.0f, 1e-3f);
        EXPECT_NEAR(r.eye[2], 45.0f, 1e-3f);
    }
}

// The shake wait holds while either of the camera's two shake bytes is set.
TEST_F(EventCameraTest, TheShakeWaitEndsOnceBothShakeBytesAreClear) {
    const struct {
        u8 a, b;
        i32 state;
    } cases[] = {{1, 0, 7}, {0, 3, 7}, {2, 2, 7}, {0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.a) << ", " << int(c.b));
        g_eventCamera.state = 7;
        BattleCameraRecord().shake[0] = c.a;
        BattleCameraRecord().shake[1] = c.b;
        StepEventCameraHandover();
        EXPECT_EQ(g_eventCamera.state, c.state);
    }
}

} // namespace

namespace {

TEST(GradeOfRecordByteTest, ByteSixPicksTheGradeAndPastTwelveGivesNone) {
    const struct {
        u8 byte;
        u16 grade;
    } cases[] = {{0, 0}, {1, 0}, {2, 2}, {3, 2}, {4, 1}, {7, 1}, {8, 3}, {12, 3}, {13, 0}, {255, 0}};
    for (const auto& c : cases) {
        u8 record[8] = {};
        record[6] = c.byte;
        EXPECT_EQ(GradeOfRecordByte(record), c.grade) << int(c.byte);
    }
}

// The world map's status roll takes a calendar date's season from its month, the date's byte 6.
TEST(GradeOfRecordByteTest, ADatesGradeIsTheSeasonOfItsMonth) {
    const struct {
        u8 month;
        u16 season;
    } cases[] = {{0, 0}, {2, 2}, {5, 1}, {9, 3}, {12, 3}, {14, 0}};
    for (const auto& c : cases) {
        GAME_DATE date;
        date.dayCount = 0x0C0C0C0C;
        date.year = 0x0C0C;
        date.month = c.month;
        date.day = 12;
        EXPECT_EQ(GradeOfRecordByte(reinterpret_cast<const u8*>(&date)), c.season) << int(c.month);
    }
}

} // namespace
