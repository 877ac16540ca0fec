#include <gtest/gtest.h>

#include "ks/math/Ease.h"

namespace ks::math {
namespace {

TEST(Ease, EndsAreZeroAndOneForEveryType) {
    for (int type = -2; type <= 30; ++type) {
        SCOPED_TRACE(type);
        for (f32 t : {-5.0f, -0.001f, 0.0f})
            EXPECT_EQ(ease(type, t), 0.0f) << t;
        for (f32 t : {1.0f, 1.001f, 7.0f})
            EXPECT_EQ(ease(type, t), 1.0f) << t;
    }
    EXPECT_EQ(ease(99, 0.0f), 0.0f);
    EXPECT_EQ(ease(99, 1.0f), 1.0f);
}

TEST(Ease, StepAtTheEndAndLinearFallback) {
    EXPECT_EQ(ease(25, 0.999f), 0.0f);
    EXPECT_EQ(ease(25, 0.5f), 0.0f);
    for (int type : {0, -1, 26, 99, 1000}) {
        EXPECT_EQ(ease(type, 0.3f), 0.3f) << type;
        EXPECT_EQ(ease(type, 0.77f), 0.77f) << type;
    }
}

TEST(Ease, EveryCurveAtInnerPoints) {
    // Reference values from the curve definitions evaluated in double precision.
    struct Case {
        int type;
        double at03;
        double at07;
    };
    const Case cases[] = {
        {1, 0.10899348, 0.54600950},
        {2, 0.45399050, 0.89100652},
        {3, 0.20610737, 0.79389263},
        {4, 0.09, 0.49},
        {5, 0.51, 0.91},
        {6, 0.18, 0.82},
        {7, 0.027, 0.343},
        {8, 0.657, 0.973},
        {9, 0.108, 0.892},
        {10, 0.0078125, 0.125},
        {11, 0.875, 0.9921875},
        {12, 0.03125, 0.96875},
        {13, 0.069375, 0.319375},
        {14, 0.680625, 0.930625},
        {15, 0.045, 0.955},
        {16, 0.04606080, 0.28585716},
        {17, 0.71414284, 0.95393920},
        {18, 0.1, 0.9},
        {19, -0.00390625, 0.125},
        {20, 0.875, 1.00390625},
        {21, -0.015625, 1.015625},
        {22, -0.08019954, 0.09286774},
        {23, 0.90713226, 1.08019954},
        {24, -0.01451376, 1.01451376},
        {25, 0.0, 0.0},
    };
    static_assert(sizeof(cases) / sizeof(cases[0]) == kEaseCurveCount);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_NEAR(ease(c.type, 0.3f), c.at03, 2e-4);
        EXPECT_NEAR(ease(c.type, 0.7f), c.at07, 2e-4);
    }
}

TEST(Ease, OutCurvesMirrorInCurves) {
    const int pairs[][2] = {{1, 2}, {4, 5}, {7, 8}, {10, 11}, {13, 14}, {16, 17}, {19, 20}, {22, 23}};
    for (const auto& p : pairs) {
        for (f32 t : {0.05f, 0.2f, 0.45f, 0.6f, 0.9f}) {
            SCOPED_TRACE(::testing::Message() << p[0] << "/" << p[1] << " at " << t);
            EXPECT_NEAR(ease(p[1], t), 1.0f - ease(p[0], 1.0f - t), 2e-4);
        }
    }
}

TEST(Ease, InOutCurvesMeetAtTheMiddle) {
    for (int type : {3, 6, 9, 12, 15, 18, 21, 24}) {
        SCOPED_TRACE(type);
        EXPECT_NEAR(ease(type, 0.5f), 0.5f, 1e-4);
        // Both halves join: just below the middle is close to the middle (the circular curve is
        // steepest there, hence the point so near it).
        EXPECT_NEAR(ease(type, 0.49999f), 0.5f, 5e-3);
    }
}

TEST(Ease, BounceBranches) {
    EXPECT_FLOAT_EQ(ease(14, 0.5f), 7.5625f * (0.5f - 0.54545456f) * (0.5f - 0.54545456f) + 0.75f);
    // One point in each of the four arcs.
    EXPECT_FLOAT_EQ(ease(14, 0.2f), 7.5625f * 0.2f * 0.2f);
    EXPECT_NEAR(ease(14, 0.8f), 7.5625 * (0.8 - 2.25 / 2.75) * (0.8 - 2.25 / 2.75) + 0.9375, 1e-6);
    EXPECT_NEAR(ease(14, 0.95f), 7.5625 * (0.95 - 2.625 / 2.75) * (0.95 - 2.625 / 2.75) + 0.984375, 1e-6);
}

} // namespace
} // namespace ks::math
