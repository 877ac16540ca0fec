// The effect camera step over a bare camera: approach, focus watch and held offsets.
#include <cstring>

#include <gtest/gtest.h>

#include "QsTestSupport.h"
#include "qs/QsEffCamera.h"

namespace qs_test {
namespace {

class QsEffCameraTest : public QsTest {
protected:
    void SetUp() override {
        QsTest::SetUp();
        QsEffCameraReset(record);
        view.target = target;
        view.eye = eye;
        view.offsetA = offsetA;
        view.offsetB = offsetB;
        view.value = &value;
        view.distance = &distance;
        view.defaultDistance = 10.0f;
        view.maxDistance = 12.0f;
        view.release = [](QsEffCameraRecord&) { ++releases; };
        releases = 0;
    }

    QsEffCameraRecord record;
    QsEffCameraView view;
    f32 target[4] = {0, 0, 0, 1}, eye[4] = {0, 5, -5, 1};
    f32 offsetA[4] = {}, offsetB[4] = {};
    u32 value = 0;
    f32 distance = 10.0f;
    static inline int releases = 0;
};

TEST_F(QsEffCameraTest, TheTargetApproachesTheFocusPointAndSnapsOnInTheFourthStep) {
    record.focusStep = 0.5f;
    record.focusPoint[0] = 2.0f;
    const f32 xs[4] = {0.5f, 1.0f, 1.5f, 2.0f};
    for (f32 x : xs) {
        QsEffCameraStep(record, view, 1.0f);
        EXPECT_FLOAT_EQ(target[0], x);
        EXPECT_FLOAT_EQ(eye[0], x);
        EXPECT_FLOAT_EQ(eye[1], 5.0f);
        EXPECT_FLOAT_EQ(eye[2], -5.0f);
    }
    EXPECT_EQ(record.focusStep, 0.0f);
    QsEffCameraStep(record, view, 1.0f);
    EXPECT_FLOAT_EQ(target[0], 2.0f);
}

TEST_F(QsEffCameraTest, AFocusOnAnEffectThatIsGoneIsClearedAndTheCameraReleased) {
    // A magic handle that names no slot, and a handle of no kind the library knows.
    for (QsEffHandle gone : {0x10000099u, 0x30000001u}) {
        SCOPED_TRACE(gone);
        releases = 0;
        record.focusHandle = gone;
        record.gliding = 1;
        record.glideFrames = 10;
        QsEffCameraStep(record, view, 1.0f);
        EXPECT_EQ(record.focusHandle, 0u);
        EXPECT_EQ(record.gliding, 0);
        EXPECT_EQ(releases, 1);
        QsEffCameraStep(record, view, 1.0f);
        EXPECT_EQ(releases, 1);
    }
}

TEST_F(QsEffCameraTest, HeldOffsetsApplyEachStepAndAMovedDistanceIsLeftAlone) {
    record.holdCount = 1;
    record.baseDistance = 10.0f;
    record.offsetA[0] = 1.5f;
    record.offsetB[2] = -2.0f;
    record.distanceSum = 5.0f; // capped by the largest distance
    QsEffCameraStep(record, view, 1.0f);
    EXPECT_EQ(offsetA[0], 1.5f);
    EXPECT_EQ(offsetA[3], 1.0f);
    EXPECT_EQ(offsetB[2], -2.0f);
    EXPECT_EQ(distance, 12.0f);
    // The sums start again for the next step.
    EXPECT_EQ(record.offsetA[0], 0.0f);
    EXPECT_EQ(record.distanceSum, 0.0f);
    QsEffCameraStep(record, view, 1.0f);
    EXPECT_EQ(offsetA[0], 0.0f);
    // The player moved the camera away from the default distance: only the offsets follow.
    record.offsetA[0] = 0.25f;
    record.distanceSum = -1.0f;
    QsEffCameraStep(record, view, 1.0f);
    EXPECT_EQ(distance, 12.0f);
    EXPECT_EQ(offsetA[0], 0.25f);
    distance = 10.0005f; // within 0.001 of the default
    record.distanceSum = -20.0f;
    QsEffCameraStep(record, view, 1.0f);
    EXPECT_EQ(distance, 1.0f);
}

// While held: the value's 32 bits unchanged, the distance base + sum only within 0.001 of the
// default (inclusive), clamped to [1, largest].
TEST_F(QsEffCameraTest, TheHeldDistanceFollowsWithinAThousandthOfTheDefaultAndTheValueKeepsItsBits) {
    struct Case {
        f32 distance, sum, want;
    } cases[] = {
        {10.0f, 1.5f, 11.5f}, {10.0009f, 1.5f, 11.5f}, {10.0011f, 1.5f, 10.0011f}, {9.9989f, 1.5f, 9.9989f},
        {10.0f, -30.0f, 1.0f}, {10.0f, 30.0f, 12.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        QsEffCameraReset(record);
        record.holdCount = 1;
        record.baseDistance = 10.0f;
        record.distanceSum = c.sum;
        record.valueSum = -0.375f;
        distance = c.distance;
        QsEffCameraStep(record, view, 1.0f);
        EXPECT_FLOAT_EQ(distance, c.want);
        u32 bits;
        const f32 v = -0.375f;
        std::memcpy(&bits, &v, 4);
        EXPECT_EQ(value, bits);
        EXPECT_EQ(record.valueSum, 0.0f);
    }
}

} // namespace
} // namespace qs_test
