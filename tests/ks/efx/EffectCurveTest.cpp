// Parameter curves: look-up by id and slot, the time modes and evaluation of keyed and baked
// curves.
#include <vector>

#include <gtest/gtest.h>

#include "ks/efx/Curve.h"

namespace ks::efx {
namespace {

struct CurveFixture {
    std::vector<CurveKey> keys;
    std::vector<f32> samples;
    Curve curve;

    CurveFixture(std::vector<CurveKey> k, std::vector<f32> s = {}) : keys(std::move(k)), samples(std::move(s)) {
        curve.keysBegin = keys.data();
        curve.keysEnd = keys.data() + keys.size();
        if (!samples.empty()) {
            curve.bakedCount = static_cast<i32>(samples.size()) - 1;
            curve.baked = samples.data();
        }
    }
};

TEST(EffectCurve, EvaluatesKeysBakedSamplesAndOutOfRangeTimes) {
    CurveFixture peak({{0, 0.0f, 0.0f, 0}, {0, 0.5f, 10.0f, 0}, {0, 1.0f, 4.0f, 0}});
    CurveFixture baked({{0, 0.0f, 0.0f, 0}, {0, 1.0f, 4.0f, 0}}, {0, 1, 2, 3, 4});
    CurveFixture single({{0, 0.3f, 7.0f, 0}});
    CurveFixture four({{0, 0.0f, 0.0f, 0}, {0, 0.25f, 1.0f, 0}, {0, 0.5f, 2.0f, 0}, {0, 0.75f, 3.0f, 0}});
    struct Case {
        const Curve* curve;
        f32 x;
        f32 want;
    } cases[] = {
        {&peak.curve, 0.25f, 5.0f},  {&peak.curve, 0.75f, 7.0f}, {&peak.curve, -0.1f, 0.0f},
        {&peak.curve, 2.0f, 4.0f},   {&peak.curve, 1.0f, 4.0f},  {&baked.curve, 0.625f, 2.5f},
        {&baked.curve, 0.999f, 3.996f}, {&single.curve, 0.0f, 7.0f}, {&single.curve, 0.5f, 7.0f},
        {&single.curve, 2.0f, 7.0f}, {&four.curve, 0.6f, 2.4f},  {&four.curve, 0.9f, 3.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(evaluate(*c.curve, c.x), c.want, 1e-4f) << "x " << c.x;
}

TEST(EffectCurve, EasingShapesTheSegmentEndingAtAKey) {
    // Easing 25 is a step at the end: the segment holds its start value until it ends.
    CurveFixture step({{0, 0.0f, 1.0f, 0}, {0, 1.0f, 3.0f, 25}});
    EXPECT_FLOAT_EQ(evaluate(step.curve, 0.5f), 1.0f);
    // Keys that run backwards in time ease the other way round.
    CurveFixture back({{0, 0.8f, 0.0f, 0}, {0, 0.2f, 6.0f, 0}});
    EXPECT_NEAR(evaluate(back.curve, 0.5f), 6.0f * (1.0f - (0.5f - 0.8f) / (0.2f - 0.8f)), 1e-5f);
    CurveFixture same({{0, 0.5f, 2.0f, 0}, {0, 0.5f, 9.0f, 0}});
    EXPECT_FLOAT_EQ(evaluate(same.curve, 0.5f), 9.0f);
}

TEST(EffectCurve, TimeModes) {
    Curve c;
    struct Case {
        u32 mode;
        f32 period, elapsed, life, want;
    } cases[] = {
        {0, 0, 15, 30, 0.5f}, {0, 0, 15, 0, 0.0f},  {1, 60, 15, 0, 0.25f}, {1, 0, 15, 30, 0.0f},
        {2, 30, 45, 0, 0.5f}, {2, -1, 45, 0, 0.0f}, {7, 30, 45, 30, 0.0f},
    };
    for (const Case& k : cases) {
        c.timeMode = k.mode;
        c.period = k.period;
        EXPECT_FLOAT_EQ(curveTime(c, k.elapsed, k.life), k.want) << "mode " << k.mode;
    }
}

TEST(EffectCurve, FoundOnlyByIdAndSlotInItsGroup) {
    Curve a, b, c;
    a.id = 520;
    a.slot = 1;
    b.id = 520;
    b.slot = 3;
    c.id = 257;
    CurveTable table;
    table.add(a);
    table.add(b);
    table.add(c);
    EXPECT_EQ(findCurve(table, 520, 3), &b);
    EXPECT_EQ(findCurve(table, 520, 1), &a);
    EXPECT_EQ(findCurve(table, 257, 0), &c);
    EXPECT_EQ(findCurve(table, 520, 2), nullptr);
    EXPECT_EQ(findCurve(table, 521, 1), nullptr);
    // Same low byte, other group: another bucket.
    EXPECT_EQ(findCurve(table, 776, 1), nullptr);
    EXPECT_TRUE(hasCurve(table.groupMasks, 520));
    EXPECT_FALSE(hasCurve(table.groupMasks, 776));
    EXPECT_TRUE(hasCurve(table.singleMask, 776)); // one mask cannot tell groups apart
    EXPECT_FALSE(hasCurve(table.groupMasks, 258));
}

TEST(EffectCurve, GpuParameterActivity) {
    CurveActivity r;
    EXPECT_TRUE(isCurveParameterActive(r, 768, 0));
    EXPECT_TRUE(isCurveParameterActive(r, 773, 0));
    EXPECT_FALSE(isCurveParameterActive(r, 283, 0));
    r.animated[5] = true;
    EXPECT_TRUE(isCurveParameterActive(r, 282, 0));
    EXPECT_TRUE(isCurveParameterActive(r, 283, 0));
    EXPECT_FALSE(isCurveParameterActive(r, 289, 0));
    r.velocityInheritMode = 2;
    EXPECT_TRUE(isCurveParameterActive(r, 289, 0));
    r.enabledTextureSlots = 1u << 13;
    EXPECT_TRUE(isCurveParameterActive(r, 520, 13));
    EXPECT_FALSE(isCurveParameterActive(r, 520, 1));
    r.particleModeA = 1;
    EXPECT_TRUE(isCurveParameterActive(r, 769, 0));
    EXPECT_FALSE(isCurveParameterActive(r, 775, 0));
    EXPECT_FALSE(isCurveParameterActive(r, 1280, 0));
    EXPECT_EQ(GpuCurveOrder[GpuCurveSecondGroup].id, 769);
    EXPECT_EQ(GpuCurveOrder[GpuCurveCount - 1].slot, 4);
}

} // namespace
} // namespace ks::efx
