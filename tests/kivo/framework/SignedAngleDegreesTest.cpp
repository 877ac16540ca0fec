#include "kivo/framework/SignedAngleDegrees.h"

#include <gtest/gtest.h>

namespace {

using Kivo::Framework::SignedAngleDegrees;

TEST(SignedAngleDegreesTest, SignFollowsTheTurnFromAToB) {
    struct Case {
        Kivo::Framework::AngleVector a, b;
        f64 degrees;
    } cases[] = {
        {{1, 0}, {0, 1}, 90.0},   {{0, 1}, {1, 0}, -90.0}, {{1, 0}, {1, 0}, 0.0},
        {{3, 0}, {-2, 0}, 180.0}, {{1, 1}, {0, 5}, 45.0},  {{0.1f, 0.1f}, {0.3f, 0.3f}, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(SignedAngleDegrees(c.a, c.b), c.degrees, 1e-4)
            << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
}

} // namespace
