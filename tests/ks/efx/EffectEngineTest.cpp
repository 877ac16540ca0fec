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
    void SetUp() override { ASSERT_TRUE(sys.setup(16, 8, 512, pool.get())); }
    void TearDown() override {
        traces.destroyAll();
        sys.releaseShared();
    }

    // Steps the trace once with every strand's origin at (x, row, 0).
    static void stepAt(Trace& t, f32 x) {
        for (u32 row = 0; row < t.getRows(); ++row) {
            const f32 p[3] = {x, static_cast<f32>(row), 0.0f};
            t.setOrigin(row, 0, p);
        }
        t.step(1.0f);
    }

    // The x of every vertex pair of the renderer's first strip, checking each pair spans the rows.
    static std::vector<f32> pairXs(const GeometryRenderer& r) {
        std::vector<f32> xs;
        if (r.getStripCount() == 0) return xs;
        const GeometryRenderer::Strip& s = r.getStrip(0);
        EXPECT_EQ(s.count % 2, 0u);
        for (u32 i = 0; i + 1 < s.count; i += 2) {
            EXPECT_EQ(s.vertices[i].position[1], 0.0f);
            EXPECT_EQ(s.vertices[i + 1].position[1], 1.0f);
            EXPECT_EQ(s.vertices[i].position[0], s.vertices[i + 1].position[0]);
            xs.push_back(s.vertices[i].position[0]);
        }
        return xs;
    }

    TestPool pool{1u << 20, "efx-test"};
    TraceGeometry sys;
    TraceManager traces{pool.get(), 4, 0, nullptr};
};

TEST_F(EffectEngineTest, RemoveTraceIgnoresNoneFreeAndStaleHandles) {
    const Handle a = traces.createTrace(TraceDesc{});
    const Handle b = traces.createTrace(TraceDesc{});
    ASSERT_EQ(a.index, 0u);
    ASSERT_EQ(b.index, 1u);
    const u32 blocks = pool->getAllocationCount();
    struct Case {
        const char* what;
        Handle handle;
        u32 countAfter;
    };
    const Case cases[] = {
        {"slot -1", Handle{}, 2},
        {"free slot", Handle{3, a.serial}, 2},
        {"past the table", Handle{99, a.serial}, 2},
        {"stale serial", Handle{a.index, a.serial + 100}, 2},
        {"live", a, 1},
        {"the same again", a, 1},
    };
    for (const Case& c : cases) {
        traces.removeTrace(c.handle);
        EXPECT_EQ(traces.getCount(), c.countAfter) << c.what;
    }
    EXPECT_EQ(traces.find(a), nullptr);
    EXPECT_NE(traces.find(b), nullptr);
    EXPECT_LT(pool->getAllocationCount(), blocks) << "the removed trace was freed";
    EXPECT_EQ(sys.getRenderersInUse(), 1u) << "and gave its renderer back";

    // The slot comes back with a new serial: the old handle stays dead.
    const Handle c = traces.createTrace(TraceDesc{});
    EXPECT_EQ(c.index, a.index);
    EXPECT_NE(c.serial, a.serial);
    traces.removeTrace(a);
    EXPECT_NE(traces.find(c), nullptr);
}

// A trace goes only once it is idle (neither activity byte set) and its points have expired.
TEST_F(EffectEngineTest, OnlyIdleTracesWithoutPointsAreRemoved) {
    TraceDesc d;
    d.pointsPerStrand = 4;
    d.pointLifetime = 2.0f;
    const Handle h = traces.createTrace(d);
    Trace* t = traces.find(h);
    ASSERT_NE(t, nullptr);
    t->step(1.0f);
    EXPECT_FALSE(TraceManager::isTraceIdle(*t)) << "still emitting";
    t->stop();
    EXPECT_TRUE(TraceManager::isTraceIdle(*t));
    t->markStepping();
    EXPECT_FALSE(TraceManager::isTraceIdle(*t)) << "a step is queued";
    traces.removeFinished();
    EXPECT_EQ(traces.getCount(), 1u);
    t->setTime(5.0f);
    t->run(); // expires the point and ends the step
    EXPECT_TRUE(TraceManager::isTraceIdle(*t));
    traces.removeFinished();
    EXPECT_EQ(traces.getCount(), 0u);
}

TEST_F(EffectEngineTest, ATraceThatCannotBeMadeTakesNoSlot) {
    TraceDesc huge;
    huge.pointsPerStrand = 1000000; // beyond what a trace may have
    EXPECT_TRUE(traces.createTrace(huge).isNone());
    TestPool tiny(8u << 10, "tiny");
    TraceManager small(tiny.get(), 2, 0, nullptr);
    TraceDesc big;
    big.pointsPerStrand = 4000;
    EXPECT_TRUE(small.createTrace(big).isNone());
    EXPECT_EQ(small.getCount(), 0u);
    EXPECT_EQ(sys.getRenderersInUse(), 0u);
}

TEST_F(EffectEngineTest, RibbonsWalkEachStrandNewestFirstAndSkipDeadPoints) {
    struct Case {
        const char* what;
        u32 points, subdivision, steps;
        int skipSlot; // -1: none
        std::vector<f32> expected;
    };
    const Case cases[] = {
        {"newest first", 4, 1, 3, -1, {2, 1, 0}},
        {"skipped point", 4, 1, 3, 1, {2, 0}},
        {"wrapping ring", 4, 1, 6, -1, {5, 4, 3, 2}},
        {"subdivided", 4, 3, 2, -1, {3, 2, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TraceDesc d;
        d.pointsPerStrand = c.points;
        d.subdivision = c.subdivision;
        d.pointLifetime = 100.0f;
        const Handle h = traces.createTrace(d);
        Trace& t = *traces.find(h);
        for (u32 s = 0; s < c.steps; ++s)
            stepAt(t, c.subdivision == 1 ? static_cast<f32>(s) : static_cast<f32>(s) * 3.0f);
        if (c.skipSlot >= 0) t.getPoints(0, 0)[c.skipSlot].skip = 1;
        sys.beginFrame();
        t.submitRibbon();
        const GeometryRenderer& r = *t.getRenderer();
        ASSERT_EQ(r.getStripCount(), 1u);
        EXPECT_EQ(pairXs(r), c.expected);
        EXPECT_LE(r.getStrip(0).count, t.getStripVertexCount());
        EXPECT_EQ(t.getStripVertexCount(),
                  2 * c.points + 2 + (c.subdivision >= 2 ? 2 * c.points * (c.subdivision - 1) : 0));
        EXPECT_EQ(sys.getBatchCount(), 1u);
        traces.removeTrace(h);
    }
}

TEST_F(EffectEngineTest, ARibbonCarriesItsResourceModeAndLayer) {
    TraceResource* res = new (pool.get(), 16u) TraceResource(42);
    res->addReference();
    TraceDesc d;
    d.rows = 3;
    d.resource = res;
    d.resourceIndex = 3;
    d.resourceParameter = 7;
    d.mode = 5;
    d.values[2] = 9;
    d.layer = 0x1234;
    Trace& t = *traces.find(traces.createTrace(d));
    EXPECT_EQ(res->getReferenceCount(), 2);
    stepAt(t, 1.0f);
    sys.beginFrame();
    t.submitRibbon();
    const GeometryRenderer& r = *t.getRenderer();
    EXPECT_EQ(r.getStripCount(), 2u) << "one strip per row but the last";
    EXPECT_EQ(r.getBoundResourceId(), 42u);
    EXPECT_EQ(res->getReferenceCount(), 2) << "only held during the bind";
    EXPECT_EQ(r.getMode(), 5u);
    EXPECT_EQ(r.getValues()[2], 9u);
    EXPECT_EQ(r.getResourceIndex(), 3);
    EXPECT_TRUE(r.isResourceChanged());
    EXPECT_EQ(r.getWorldMatrix().m[3][3], 1.0f);
    EXPECT_EQ(sys.getBatch(0).layer, 0x1234);
    sys.beginFrame();
    t.submitRibbon();
    EXPECT_FALSE(r.isResourceChanged()) << "the same parameter again is no change";

    traces.destroyAll();
    EXPECT_EQ(res->getReferenceCount(), 1);
    res->releaseReference();
}

TEST_F(EffectEngineTest, NothingIsDrawnWithoutPointsOrRenderer) {
    TraceDesc none;
    none.pointsPerStrand = 0;
    traces.find(traces.createTrace(none))->submitRibbon();
    EXPECT_EQ(sys.getBatchCount(), 0u);
    // With every renderer taken the next trace has none and draws nothing.
    TraceManager many(pool.get(), 16, 0, nullptr);
    Handle last;
    for (int i = 0; i < 9; ++i)
        last = many.createTrace(TraceDesc{});
    Trace* bare = many.find(last);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->getRenderer(), nullptr);
    stepAt(*bare, 1.0f);
    bare->submitRibbon();
    EXPECT_EQ(sys.getBatchCount(), 0u);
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
