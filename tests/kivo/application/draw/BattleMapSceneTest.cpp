// The battle lens brought into the device's depth range.
#include <gtest/gtest.h>

#include "kivo/application/draw/BattleMapScene.h"

namespace Kivo::Application {
namespace {

TEST(BattleMapLens, TheLensDepthLandsInTheDeviceRange) {
    // An orthographic lens from 1 to 200 in front of the eye, depth -1 .. 1.
    const f32 n = 1.0f, f = 200.0f;
    f32 p[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2 / (f - n), 0, 0, 0, -(f + n) / (f - n), 1};
    KeepDepthInDeviceRange(p);
    auto depth = [&](f32 viewZ) { return (p[10] * viewZ + p[14]) / (p[11] * viewZ + p[15]); };
    EXPECT_NEAR(depth(-n), 0.0f, 1e-6f);
    EXPECT_NEAR(depth(-f), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(p[0], 1.0f) << "x and y untouched";

    // A perspective lens keeps its w row, so the mapping holds after the divide too.
    f32 q[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -(f + n) / (f - n), -1, 0, 0, -2 * f * n / (f - n), 0};
    KeepDepthInDeviceRange(q);
    auto pdepth = [&](f32 viewZ) { return (q[10] * viewZ + q[14]) / (q[11] * viewZ + q[15]); };
    EXPECT_NEAR(pdepth(-n), 0.0f, 1e-5f);
    EXPECT_NEAR(pdepth(-f), 1.0f, 1e-5f);
}

} // namespace
} // namespace Kivo::Application
