#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleView.h"
#include "kivo/application/event/EventCamera.h"
#include "kivo/application/event/ProjectileFlight.h"
#include "kivo/framework/CameraRecord.h"

using namespace Kivo::Application;

namespace {

// A flight over open ground (no battle: a flat 32 x 32 map at height 0) from the middle of a
// cell, one cell above the ground.
struct OpenGround {
    ProjectileFlight flight;
    ProjectileRequest request;
    void Aim(PackedCell from, PackedCell to, u8 range, f32 speed) {
        flight = ProjectileFlight{};
        flight.start = Vec4{from.x + 0.5f, 1.0f, from.y + 0.5f, 1.0f};
        const u16 icon[2] = {1, 0};
        InitProjectileRequest(request, nullptr, to.Packed(), nullptr, flight.start, false, icon, range, speed, &flight);
    }
};

PackedCell CellAt(const Vec4& p) {
    return PackedCell{static_cast<u16>(std::floor(p.x)), static_cast<u16>(std::floor(p.z))};
}

TEST(ProjectileFlightTest, TheArcRangeShortensOffTheAxesOnly) {
    struct Case {
        u8 range;
        f32 dx, dz;
        f32 expected;
    } cases[] = {
        {4, 3.0f, 0.0f, 4.0f},
        {4, 0.0f, -2.0f, 4.0f},
        // At 45 degrees: x = 2, l = 2 sqrt 2, halfway back to the range.
        {4, 2.0f, 2.0f, 2.0f * std::sqrt(2.0f) + (4.0f - 2.0f * std::sqrt(2.0f)) / 2.0f},
        {0, 1.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(ArcRange(c.range, c.dx, c.dz), c.expected, 1e-4f) << int(c.range) << " " << c.dx << " " << c.dz;
    }
}

// The straight shot's speed is the range times the factor, the range alone for a factor of 0
// or less; without any speed the trace ends where it starts instead of stepping for ever.
TEST(ProjectileFlightTest, AStraightShotTakesItsSpeedFromTheRangeAndStopsWithoutOne) {
    OpenGround g;
    ProjectileTrace t;
    g.Aim({2, 2}, {5, 2}, 6, 0.0f);
    EXPECT_EQ(SolveStraightShot(t, g.request), TraceResult::Ground);
    const f32 speed = std::sqrt(g.flight.horizontalSpeed * g.flight.horizontalSpeed +
                                g.flight.verticalSpeed * g.flight.verticalSpeed);
    EXPECT_NEAR(speed, 6.0f, 1e-3f);
    EXPECT_NE(g.flight.traceFlags & ProjectileTraceFlag::Straight, 0);
    EXPECT_EQ(g.flight.gravity, 0.0f);
    EXPECT_TRUE(CellAt(g.flight.target) == (PackedCell{5, 2}));

    g.Aim({2, 2}, {5, 2}, 6, 2.0f);
    SolveStraightShot(t, g.request);
    EXPECT_NEAR(std::hypot(g.flight.horizontalSpeed, g.flight.verticalSpeed), 12.0f, 1e-3f);

    struct Still {
        PackedCell to;
        i32 result;
    } still[] = {{{2, 2}, TraceResult::Target}, {{5, 2}, TraceResult::Missed}};
    for (const Still& s : still) {
        g.Aim({2, 2}, s.to, 0, 0.0f);
        EXPECT_EQ(SolveStraightShot(t, g.request), s.result);
        EXPECT_EQ(g.flight.flightTime, 0.0f);
    }
}

// A path that reaches its range before it comes down is out of range; one off the map falls.
TEST(ProjectileFlightTest, APathBeyondItsRangeOrOffTheMapMisses) {
    OpenGround g;
    ProjectileTrace t;
    g.Aim({2, 2}, {8, 2}, 3, 1.0f);
    g.flight.start.y = 30.0f; // high enough to pass every cell before it lands
    g.request.start = g.flight.start;
    EXPECT_EQ(SolveStraightShot(t, g.request), TraceResult::Missed);
    EXPECT_NE(g.flight.traceFlags & ProjectileTraceFlag::OutOfRange, 0);

    g.Aim({1, 1}, {0, 1}, 255, 1.0f);
    g.flight.horizontalSpeed = 10.0f;
    g.flight.verticalSpeed = 0.0f;
    g.flight.gravity = ProjectileGravity;
    g.flight.range = 255;
    g.request.targetX = -5; // off the map's edge: no ground to come down on
    EXPECT_EQ(TraceProjectile(t, g.request), TraceResult::Missed);
    EXPECT_LT(t.position.y, -2.0f + 0.2f);
}

// An arc to a cell of the same height lands on it; the flight then runs its frames, bounces
// until the kind's last bounce frame and fades after its fade start.
TEST(ProjectileFlightTest, AnArcLandsOnItsCellAndTheFlightBouncesFadesAndEnds) {
    OpenGround g;
    ProjectileTrace t;
    g.Aim({2, 2}, {5, 2}, 4, 1.0f);
    EXPECT_EQ(SolveArcShot(t, g.request), TraceResult::Ground);
    EXPECT_TRUE(t.landed);
    EXPECT_TRUE(CellAt(g.flight.target) == (PackedCell{5, 2}));
    EXPECT_EQ(g.flight.traceFlags & ProjectileTraceFlag::Straight, 0);
    EXPECT_GT(g.flight.flightTime, 0.0f);

    PrecomputeFlight(g.flight);
    const i32 frames = g.flight.frameBudget;
    EXPECT_NEAR(frames, g.flight.flightTime * 60.0f + 1.0f, 1.5f);
    EXPECT_EQ(g.flight.frameCounter, 0);
    i32 n = 0;
    i32 state = ProjectileState::Flying;
    Vec4 last = g.flight.position;
    bool forward = true;
    while (state == ProjectileState::Flying && n < 1000) {
        state = StepProjectile(g.flight, false);
        ++n;
        if (g.flight.position.x < last.x) {
            forward = false;
        }
        last = g.flight.position;
    }
    EXPECT_TRUE(forward) << "the flight moves toward its target every frame";
    EXPECT_NEAR(last.x, g.flight.target.x, 0.05f);
    EXPECT_EQ(state, ProjectileState::Bouncing);
    EXPECT_EQ(n, frames);
    EXPECT_EQ(g.flight.alpha, 255);
    // Kind 0: the fade starts after bounce frame 15, the flight ends at bounce frame 25.
    i32 bounces = 1;
    while (state == ProjectileState::Bouncing && bounces < 100) {
        state = StepProjectile(g.flight, false);
        ++bounces;
        if (bounces == 20) {
            EXPECT_EQ(g.flight.alpha, (25 - 20) * 255 / 10);
        }
    }
    EXPECT_EQ(state, ProjectileState::Finished);
    EXPECT_EQ(bounces, 25);
    EXPECT_EQ(g.flight.flags & ProjectileFlag::Moving, 0);
}

// A flight that hits an object answers 1 on the frame eight before its frame budget (once),
// and bounces as state 3 afterwards.
TEST(ProjectileFlightTest, AFlightOntoAnObjectAnswersOneEightFramesBeforeItsEnd) {
    OpenGround g;
    ProjectileTrace t;
    g.Aim({2, 2}, {5, 2}, 4, 1.0f);
    SolveArcShot(t, g.request);
    g.flight.flags = static_cast<u16>(g.flight.flags | ProjectileFlag::HitObject);
    PrecomputeFlight(g.flight);
    const i32 budget = g.flight.frameBudget;
    ASSERT_GT(budget, 8);
    i32 ones = 0, at = -1, state = 0;
    for (i32 n = 1; n <= budget + 2; ++n) {
        state = StepProjectile(g.flight, false);
        if (state == ProjectileState::Landing) {
            ++ones;
            at = n;
        }
    }
    EXPECT_EQ(ones, 1);
    EXPECT_EQ(at, budget - 8);
    EXPECT_EQ(state, ProjectileState::BouncingAfterObject);
}

TEST(ProjectileFlightTest, ASampledCurveFollowsItsStartDirectionAndFall) {
    TrajectoryCurve c;
    c.start = Vec4{1.0f, 2.0f, 3.0f, 1.0f};
    c.direction = Vec4{2.0f, 0.0f, -1.0f, 0.0f};
    c.speed = 1.0f;
    c.gravity = 2.0f;
    c.verticalSpeed = 4.0f;
    const Vec4 p = SampleTrajectory(c, 0.5f);
    EXPECT_FLOAT_EQ(p.x, 2.0f);
    EXPECT_FLOAT_EQ(p.z, 2.5f);
    EXPECT_FLOAT_EQ(p.y, 2.0f + 0.5f * 4.0f - 1.0f * 0.25f);
}

} // namespace

namespace {

// The camera follows a flight that leaves its box by the overshoot, wherever the record's pan
// points project.
TEST(ProjectileFlightTest, TheCameraFollowsAFlightOffItsBoxByTheOvershoot) {
    Kivo::Framework::CameraRecord& camera = BattleCameraRecord();
    const Kivo::Framework::CameraRecord saved = camera;
    camera = Kivo::Framework::CameraRecord{};
    const f32 eye[4] = {12, 10, -10, 1}, at[4] = {12, 0, 2.5f, 1};
    std::copy(eye, eye + 4, camera.eye);
    std::copy(at, at + 4, camera.lookAt);
    const f32 d[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
    const f32 l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int i = 0; i < 3; ++i)
        camera.direction[i] = d[i] / l;
    f32* const panMatrix = Kivo::Framework::g_cameraViewProjection[1];
    const f32 savedShift = panMatrix[3];
    panMatrix[3] = 0.5f;

    OpenGround g;
    ProjectileTrace t;
    g.Aim({2, 2}, {5, 2}, 4, 1.0f);
    SolveArcShot(t, g.request);
    PrecomputeFlight(g.flight);
    const auto battle = std::make_unique<Battle>();
    g.flight.battle = battle.get();
    StepProjectile(g.flight, false);
    const Vec4 p{g.flight.position.x + g.flight.drawOffset.x, g.flight.position.y + g.flight.drawOffset.y,
                 g.flight.position.z + g.flight.drawOffset.z, 1.0f};
    f32 x = 0, y = 0;
    ASSERT_TRUE(ProjectToHudScaled(&x, &y, p, 1.0f));
    ASSERT_GT(x, 340.0f); // the flight is right of the box
    const f32 ey = y < 85.0f ? y - 85.0f : y > 185.0f ? y - 185.0f : 0.0f;
    Kivo::Application::UpdateCameras();
    EXPECT_NEAR(camera.slideX, x - 340.0f, 1e-3f);
    EXPECT_NEAR(camera.slideY, ey, 1e-3f);

    panMatrix[3] = savedShift;
    camera = saved;
}

} // namespace
