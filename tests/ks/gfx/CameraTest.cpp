// The camera's view in both view modes, the matrices derived from it for billboards, its general
// inverse, and the frustum planes and bounds of its view volume.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ks/gfx/Camera.h"
#include "ks/gfx/GfxFixture.h"
#include "ks/math/Math.h"
#include "support/RenderDevice.h"

namespace ks::gfx {
namespace {

using kivo::test::GfxCore;

constexpr f32 kPi = 3.14159265f;

void expectMatrixNear(const f32* a, const f32* b, f32 tolerance) {
    for (u32 i = 0; i < 16; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
}

// The camera refreshed against an 800 x 600 viewport.
struct RefreshedCamera {
    explicit RefreshedCamera(Camera& c) : target(800, 600) {
        target.viewport = {0, 0, 800, 600};
        c.refresh(target);
    }
    kivo::test::TestTarget target;
};

TEST(CameraTest, LookAtGivesYawPitchAndTheBillboardMatrices) {
    {
        Camera c;
        c.updateView();
        const f32 expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -100, 1};
        expectMatrixNear(c.view, expected, 1e-5f);
        EXPECT_NEAR(c.pitch, 0.0f, 1e-6f);
        EXPECT_NEAR(c.distance, 100.0f, 1e-4f);
    }
    {
        SCOPED_TRACE("straight down");
        Camera c;
        const f32 eye[3] = {0, 10, 0}, at[3] = {0, 0, 0};
        c.setLookAt(eye, at);
        c.updateView();
        EXPECT_NEAR(c.pitch, -kPi / 2, 1e-5f);
        // Yaw 0: the view turns about X only, so the camera's x axis stays the world's.
        EXPECT_NEAR(c.viewYawOnly[0], 1.0f, 1e-6f);
        EXPECT_NEAR(c.view[0], 1.0f, 1e-6f);
    }
    {
        SCOPED_TRACE("turned, pitched and rolled");
        Camera c;
        const f32 eye[3] = {5, 20, 7}, at[3] = {-30, 0, -40};
        c.setLookAt(eye, at);
        c.roll = 0.3f;
        c.updateView();
        const f32 yaw = std::atan2(35.0f, 47.0f);
        // The upright billboard keeps the yaw alone; both billboard matrices lose the translation.
        const f32 upright[16] = {std::cos(yaw), 0, -std::sin(yaw), 0, 0, 1, 0, 0, std::sin(yaw), 0, std::cos(yaw), 0,
                                 0, 0, 0, 1};
        expectMatrixNear(c.billboardUpright, upright, 1e-5f);
        for (const f32* m : {c.billboardNoRoll, c.rotationInverseView})
            EXPECT_TRUE(m[12] == 0 && m[13] == 0 && m[14] == 0 && m[15] == 1);
        // The inverse view takes the view's origin back to the eye.
        for (u32 i = 0; i < 3; ++i)
            EXPECT_NEAR(c.inverseView[12 + i], eye[i], 1e-3f);
        // Without roll the camera's x axis stays level.
        EXPECT_NEAR(c.billboardNoRoll[1], 0.0f, 1e-6f);
        EXPECT_GT(std::fabs(c.rotationInverseView[1]), 0.1f);
    }
}

// The matrix helper for decals and shadows builds the camera's own look-at view.
TEST(CameraTest, TheLookAtHelperGivesTheCamerasView) {
    const f32 eyes[][3] = {{0, 0, 100}, {5, 20, 7}, {-40, 3, 12}};
    const f32 at[3] = {-30, 0, -40}, up[3] = {0, 1, 0};
    for (const auto& eye : eyes) {
        Camera c;
        c.setLookAt(eye, at);
        c.updateView();
        f32 m[16];
        ks::math::lookAt(m, eye, at, up);
        expectMatrixNear(m, c.view, 1e-4f);
    }
}

TEST(CameraTest, AnOrientationQuaternionLooksWhereTheSameLookAtLooks) {
    const struct {
        const char* what;
        f32 q[4];
        f32 direction[3];
    } cases[] = {
        {"a quarter turn about Y", {0, std::sin(kPi / 4), 0, std::cos(kPi / 4)}, {-1, 0, 0}},
        {"pitched up about X", {std::sin(0.2f), 0, 0, std::cos(0.2f)}, {0, std::sin(0.4f), -std::cos(0.4f)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Camera byQuaternion, byLookAt;
        const f32 eye[3] = {3, 4, 5};
        std::memcpy(byQuaternion.eye, eye, sizeof eye);
        std::memcpy(byQuaternion.orientation, c.q, sizeof c.q);
        byQuaternion.viewMode = 1;
        byQuaternion.updateView();
        const f32 at[3] = {eye[0] + c.direction[0], eye[1] + c.direction[1], eye[2] + c.direction[2]};
        byLookAt.setLookAt(eye, at);
        byLookAt.updateView();
        for (u32 i = 0; i < 3; ++i) {
            EXPECT_NEAR(byQuaternion.direction[i], c.direction[i], 1e-5f);
            EXPECT_NEAR(byQuaternion.target[i], at[i], 1e-5f);
        }
        EXPECT_NEAR(byQuaternion.roll, 0.0f, 1e-6f);
        expectMatrixNear(byQuaternion.view, byLookAt.view, 1e-5f);
        expectMatrixNear(byQuaternion.viewNoRoll, byLookAt.viewNoRoll, 1e-5f);
    }
}

TEST(CameraTest, ADegenerateSuppliedViewHasTheIdentityAsItsInverse) {
    Camera c;
    f32 flat[16] = {};
    flat[0] = flat[5] = 1e-2f;
    flat[10] = 1e-2f;
    flat[15] = 1.0f; // determinant 1e-6
    c.setViewMatrix(flat);
    c.updateView();
    const f32 identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    expectMatrixNear(c.inverseView, identity, 0.0f);
    EXPECT_EQ(c.view[0], 1e-2f) << "the supplied view stays";
}

TEST(CameraTest, TheFrustumHoldsWhatIsInFrontAndBoundsTheViewVolume) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "the target needs the render device";
    Camera c;
    RefreshedCamera refreshed(c);
    auto inside = [&](f32 x, f32 y, f32 z) {
        for (const f32* p : c.frustumPlanes)
            if (p[0] * x + p[1] * y + p[2] * z + p[3] < 0) return false;
        return true;
    };
    EXPECT_TRUE(inside(0, 0, 0));
    EXPECT_TRUE(inside(0, 0, -1800));
    EXPECT_FALSE(inside(0, 0, 150)) << "behind the eye";
    EXPECT_FALSE(inside(0, 0, 95)) << "before the near plane";
    EXPECT_FALSE(inside(0, 0, -2000)) << "past the far plane";
    EXPECT_FALSE(inside(200, 0, 0)) << "left and right of a 45-degree lens at 100";
    EXPECT_FALSE(inside(0, -100, 0));
    for (const f32* p : c.frustumPlanes)
        EXPECT_NEAR(p[0] * p[0] + p[1] * p[1] + p[2] * p[2], 1.0f, 1e-5f);
    EXPECT_NEAR(c.boundsMax[2], 90.0f, 1e-3f);
    EXPECT_NEAR(c.boundsMin[2], -1900.0f, 1e-2f);
    const f32 halfHeight = 2000.0f * std::tan(kPi / 8);
    EXPECT_NEAR(c.boundsMax[1], halfHeight, 2.0f) << "the far plane's top at the lens's half angle";
    EXPECT_NEAR(c.boundsMax[0], halfHeight * 800 / 600, 3.0f);
    // Moving the eye moves the frustum with it at the next refresh only.
    const f32 eye[3] = {0, 0, 3000}, at[3] = {0, 0, 0};
    c.setLookAt(eye, at);
    EXPECT_TRUE(inside(0, 0, 0));
    c.refresh(refreshed.target);
    EXPECT_FALSE(inside(0, 0, 0)) << "now past the far plane";
}

} // namespace
} // namespace ks::gfx
