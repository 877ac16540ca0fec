#include <cmath>

#include <gtest/gtest.h>

#include "ks/efx/EfxMath.h"
#include "ks/efx/Trace.h"
#include "ks/efx/TraceManager.h"
#include "ks/fw/FwTestSupport.h"
#include "ks/gfx/Gfx.h"

namespace ks::efx {
namespace {

using ks::fw::test::TestPool;

class EffectEngineTest : public ::testing::Test {
protected:
    void TearDown() override { traces.clear(); }

    // Valid samples of ring 0, still ones included.
    static u32 validSamples(const Trace& t) {
        u32 n = 0;
        for (u32 i = 0; i < t.getCapacity(); ++i)
            n += t.sample(0, i).valid;
        return n;
    }

    TestPool pool{1u << 20, "efx-test"};
    TraceManager traces{pool.get(), 4, 0, nullptr};
};

TEST_F(EffectEngineTest, RemoveIgnoresNoneFreeAndStaleHandles) {
    const Handle a = traces.createTrace(TraceSettings{});
    const Handle b = traces.createTrace(TraceSettings{});
    ASSERT_EQ(a.index, 0u);
    ASSERT_EQ(b.index, 1u);
    const u32 blocks = pool->getAllocationCount();
    struct Case {
        const char* what;
        Handle handle;
        u32 countAfter;
    };
    const Case cases[] = {
        {"slot all ones", Handle{}, 2},
        {"free slot", Handle{3, a.serial}, 2},
        {"past the table", Handle{99, a.serial}, 2},
        {"stale serial", Handle{a.index, a.serial + 100}, 2},
        {"live", a, 1},
        {"the same again", a, 1},
    };
    for (const Case& c : cases) {
        traces.remove(c.handle);
        EXPECT_EQ(traces.getCount(), c.countAfter) << c.what;
    }
    EXPECT_EQ(traces.find(a), nullptr);
    EXPECT_NE(traces.find(b), nullptr);
    EXPECT_LT(pool->getAllocationCount(), blocks) << "the removed trace and its samples were freed";

    // The slot comes back with a new serial: the old handle stays dead.
    const Handle c = traces.createTrace(TraceSettings{});
    EXPECT_EQ(c.index, a.index);
    EXPECT_NE(c.serial, a.serial);
    traces.remove(a);
    EXPECT_NE(traces.find(c), nullptr);
}

TEST_F(EffectEngineTest, SettingsThatMakeNoChainTakeNoSlot) {
    TraceSettings one;
    one.pointCount = 1;
    TraceSettings tiny;
    tiny.capacity = 1;
    TraceSettings none;
    none.subdivisions = 0;
    for (const TraceSettings* s : {&one, &tiny, &none})
        EXPECT_TRUE(traces.createTrace(*s).isNone());
    TestPool small(8u << 10, "tiny");
    TraceManager full(small.get(), 2, 0, nullptr);
    TraceSettings big;
    big.pointCount = 16;
    big.subdivisions = 8;
    big.capacity = 200;
    big.interpolationSteps = 4;
    EXPECT_TRUE(full.createTrace(big).isNone()) << "no room for its samples";
    EXPECT_EQ(full.getCount(), 0u);
    EXPECT_EQ(traces.getCount(), 0u);
}

// The update's sampling, stillness, shrink and fade, on chains without nodes (every point at the
// origin): the valid samples of ring 0 and the interval count after each update.
TEST_F(EffectEngineTest, UpdatesSampleShrinkAndFadeTheirRings) {
    struct Case {
        const char* what;
        u8 interval;
        f32 stillness;
        f32 recordingTime, fadeDuration;
        u32 updates;
        u32 validAfter, intervalsAfter;
        bool recordingAfter;
    };
    const Case cases[] = {
        {"one sample: no interval", 0, 0, 0, 0, 1, 1, 0, true},
        {"every update", 0, 0, 0, 0, 5, 5, 4, true},
        {"interval 2: every third update", 2, 0, 0, 0, 7, 3, 2, true},
        {"a still chain keeps its samples but counts no interval", 0, 1.0f, 0, 0, 5, 5, 0, true},
        {"a full ring overwrites its oldest", 0, 0, 0, 0, 12, 8, 7, true},
        // Two samples in 3 s of recording; then the erase slot walks the ring from the head.
        {"recording time used up", 0, 0, 3.0f, 0, 5, 2, 1, false},
        // The fade ends after 2 s even while recording: the trace is reset.
        {"fade elapsed", 0, 0, 0, 2.0f, 4, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TraceSettings s;
        s.capacity = 8;
        s.samplingInterval = c.interval;
        s.stillness = c.stillness;
        s.recordingTime = c.recordingTime;
        s.fadeDuration = c.fadeDuration;
        const Handle h = traces.createTrace(s);
        Trace& t = *traces.find(h);
        t.update(0.0f);
        EXPECT_EQ(validSamples(t), 0u) << "a zero step does nothing";
        for (u32 i = 0; i < c.updates; ++i)
            t.update(1.0f);
        EXPECT_EQ(validSamples(t), c.validAfter);
        EXPECT_EQ(t.getIntervalCount(), c.intervalsAfter);
        EXPECT_EQ(t.isRecording() != 0, c.recordingAfter);
        EXPECT_EQ(t.buildDraw(), nullptr) << "no graphics system";
        traces.remove(h);
    }
}

// Once recording stops a trace of capacity N loses a sample an update; the sweep removes it only
// when it is finished and released.
TEST_F(EffectEngineTest, AStoppedTraceShrinksAndIsSweptOnceReleased) {
    TraceSettings s;
    s.capacity = 6;
    const Handle h = traces.createTrace(s);
    Trace& t = *traces.find(h);
    for (int i = 0; i < 10; ++i)
        t.update(1.0f);
    ASSERT_EQ(validSamples(t), 6u);
    t.stopRecording();
    u32 updates = 0;
    while (!t.isFinished() && updates < 10) {
        t.update(1.0f);
        ++updates;
        EXPECT_EQ(validSamples(t), 6u - updates);
    }
    EXPECT_LE(updates, 6u);
    EXPECT_TRUE(t.isFinished());
    EXPECT_EQ(traces.sweep(), 0u) << "not released yet";
    t.release();
    EXPECT_EQ(traces.sweep(), 1u);
    EXPECT_EQ(traces.find(h), nullptr);
}

TEST(EffectMathTest, RotationIsZTimesYTimesX) {
    // Rotating about x, then y, then z by hand must match the matrix.
    auto rotate = [](f32 v[3], int axis, f32 a) {
        const f32 c = std::cos(a), s = std::sin(a);
        const int i = (axis + 1) % 3, j = (axis + 2) % 3;
        const f32 vi = v[i], vj = v[j];
        v[i] = c * vi - s * vj;
        v[j] = s * vi + c * vj;
    };
    const f32 angles[][3] = {{0.3f, 0, 0}, {0, -1.1f, 0}, {0, 0, 2.0f}, {0.4f, 0.9f, -0.7f}};
    const f32 vectors[][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.5f, -2, 3}};
    for (const auto& a : angles) {
        const Matrix44 m = makeRotationXYZ(a[0], a[1], a[2]);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(m.m[3][k], 0.0f);
            EXPECT_EQ(m.m[k][3], 0.0f);
        }
        EXPECT_EQ(m.m[3][3], 1.0f);
        for (const auto& v0 : vectors) {
            f32 v[3] = {v0[0], v0[1], v0[2]};
            rotate(v, 0, a[0]);
            rotate(v, 1, a[1]);
            rotate(v, 2, a[2]);
            for (int r = 0; r < 3; ++r)
                EXPECT_NEAR(m.m[r][0] * v0[0] + m.m[r][1] * v0[1] + m.m[r][2] * v0[2], v[r], 1e-5f);
        }
    }
}

TEST(EffectMathTest, PointsOnTheSphereAreInside) {
    const f32 sphere[4] = {1, 2, 3, 2};
    struct Case {
        f32 p[3];
        bool inside;
    };
    const Case cases[] = {
        {{1, 2, 3}, true}, {{3, 2, 3}, true}, {{1, 2, 1}, true}, {{3.001f, 2, 3}, false}, {{2.5f, 3.5f, 3}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isInsideSphere(c.p, sphere), c.inside) << c.p[0] << "," << c.p[1] << "," << c.p[2];
}

TEST(EffectMathTest, TheViewScaleIsOneWithoutAUsableView) {
    ks::gfx::ViewRecord v;
    v.viewAngle = 1.0f;
    EXPECT_EQ(computeViewScale(nullptr, 1.0f), 1.0f);
    EXPECT_EQ(computeViewScale(&v, 1.0f), 1.0f);
    EXPECT_EQ(computeViewScale(&v, 0.0f), 1.0f) << "a base angle of 0 would divide by zero";
    EXPECT_FLOAT_EQ(computeViewScale(&v, 0.5f), std::tan(0.5f) / std::tan(0.25f));
}

} // namespace
} // namespace ks::efx
