// The shadow caster's light camera helpers, the record refresh and the empty shadow layer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ks/gfx/Camera.h"
#include "ks/gfx/DrawContext.h"
#include "ks/gfx/DrawingBatch.h"
#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/Light.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/ShadowCaster.h"
#include "ks/gfx/StateBatches.h"
#include "ks/gfx/TextureDb.h"
#include "support/RenderDevice.h"

namespace ks::gfx {
namespace {

using kivo::test::GfxCore;

bool finite(const f32 m[16]) {
    for (u32 i = 0; i < 16; ++i)
        if (!std::isfinite(m[i])) return false;
    return true;
}

TEST(ShadowCasterTest, ALightStraightAboveItsTargetStillLooksAtIt) {
    const f32 eye[3] = {2, 10, -3}, below[3] = {2, 0, -3};
    f32 m[16];
    lookAtLight(m, eye, below);
    ASSERT_TRUE(finite(m));
    // The view's x axis (first column of the rotation) keeps unit length.
    EXPECT_NEAR(m[0] * m[0] + m[4] * m[4] + m[8] * m[8], 1.0f, 1e-4f);
    // The target lies (almost) straight ahead, down the view's -z.
    const f32 z = below[0] * m[2] + below[1] * m[6] + below[2] * m[10] + m[14];
    EXPECT_NEAR(z, -10.0f, 1e-3f);
}

TEST(ShadowCasterTest, FitsAndSlices) {
    ShadowCaster caster(nullptr);
    // An empty box (all corners at one point): a zero-size window.
    const f32 point[6] = {1, 2, 3, 1, 2, 3};
    std::memcpy(caster.sceneBounds, point, sizeof point);
    const f32 target[3] = {1, 2, 3};
    std::memcpy(caster.target, target, sizeof target);
    caster.farDistance = 40.0f;
    OrthographicFit fit;
    const f32 light[3] = {6, 12, 3};
    caster.fitOrthographic(fit, light);
    EXPECT_FLOAT_EQ(fit.top - fit.bottom, 0.0f);
    EXPECT_FLOAT_EQ(fit.right - fit.left, 0.0f);
    EXPECT_FLOAT_EQ(fit.near, 0.5f);
    EXPECT_FLOAT_EQ(fit.far, 40.0f);

    // A box of 4 x 2 x 2 seen from straight above: the nudge turns the view 45 degrees about
    // the vertical, so both extents are (4 + 2) / sqrt(2).
    const f32 box[6] = {-2, -1, -1, 2, 1, 1};
    std::memcpy(caster.sceneBounds, box, sizeof box);
    const f32 origin[3] = {0, 0, 0};
    std::memcpy(caster.target, origin, sizeof origin);
    const f32 above[3] = {0, 20, 0};
    caster.fitOrthographic(fit, above);
    const f32 w = fit.right - fit.left, h = fit.top - fit.bottom;
    EXPECT_NEAR(w, 6.0f / std::sqrt(2.0f), 1e-2f);
    EXPECT_NEAR(h, 6.0f / std::sqrt(2.0f), 1e-2f);

    // A camera at (0, 0, 10) looking down -z.
    Camera camera;
    const f32 world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1};
    std::memcpy(camera.inverseView, world, sizeof world);
    camera.aspect = 1.5f;
    FrustumSlice s;
    computeFrustumSlice(s, camera, 1.0f, 3.0f);
    const f32 t = std::tan(camera.fovY * 0.5f);
    EXPECT_NEAR(s.bounds[2], 7.0f, 1e-4f) << "the far plane at z 10 - 3";
    EXPECT_NEAR(s.bounds[5], 9.0f, 1e-4f);
    EXPECT_NEAR(s.bounds[4], 3.0f * t, 1e-4f);
    EXPECT_NEAR(s.bounds[3], 3.0f * t * camera.aspect, 1e-4f);
    f32 c[3];
    getBoxCenter(c, s.bounds);
    EXPECT_NEAR(c[2], 8.0f, 1e-4f);
}

class ShadowRecordTest : public ::testing::Test {
protected:
    // Counts its clears.
    struct Map : RenderTexture {
        Map(const RenderTextureDesc& d, ks::memory::MemoryPool* p, TextureDb* db) : RenderTexture(d, p, db) {}
        void activate() override {
            ++clears;
            RenderTexture::activate();
        }
        u32 clears = 0;
    };
    void SetUp() override {
        KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "no OpenGL 4.5 context";
        screen = core->getScreenManager()->getScreen(makeScreenId(0));
        ASSERT_NE(screen, nullptr);
    }
    void TearDown() override {
        for (auto& [id, t] : made) {
            core->getTextureDb()->unrefInstance(id);
            t->releaseReference();
        }
        if (screen != nullptr) screen->shadowCaster = nullptr;
    }
    Map* map(const char* name, u16 w, u16 h, u32* id) {
        RenderTextureDesc d;
        d.width = w;
        d.height = h;
        d.name = name;
        d.flags = RenderTexture::FlagNoDepthStencil;
        auto* t = new (core->getPool(), 16u) Map(d, core->getPool(), core->getTextureDb());
        t->addReference();
        const i32 size[2] = {w, h};
        *id = core->getTextureDb()->addInstance(t, name, size);
        made.push_back({*id, t});
        return t;
    }

    GfxCore core;
    Screen* screen = nullptr;
    std::vector<std::pair<u32, Texture*>> made;
};

TEST_F(ShadowRecordTest, TheRefreshFitsDirectionalLightsAndKeepsTheOthers) {
    u32 mapId = 0, depthId = 0;
    map("shadow map", 1024, 512, &mapId);
    map("shadow depth", 16, 16, &depthId);
    Scene& scene = *screen->getScene();
    const u32 sun = scene.createLight(Light::Directional);
    const u32 lamp = scene.createLight(Light::Point);
    ASSERT_NE(getLight(sun), nullptr);
    const f32 down[3] = {0, -1, 0};
    std::memcpy(getLight(sun)->direction, down, sizeof down);
    ShadowCaster caster(core->getPool());
    ShadowRecord& r = caster.getRecord(0);
    r.shadowTextureId = mapId;
    r.secondTextureId = depthId;
    r.mode = ShadowRecord::ModeFitToBounds;
    const f32 mn[3] = {-1, -1, -1}, mx[3] = {1, 1, 1};
    std::memcpy(r.boundsMin, mn, sizeof mn);
    std::memcpy(r.boundsMax, mx, sizeof mx);
    DrawContext ctx;
    ctx.device = &RenderDev::getInstance();
    ctx.gfx = core.gfx;

    // A point light's record keeps its matrices; the bias follows the map's size.
    r.lightId = lamp;
    const f32 marked[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
    std::memcpy(r.view, marked, sizeof marked);
    std::memcpy(r.projection, marked, sizeof marked);
    caster.refreshRecord(0, *screen, ctx, true);
    EXPECT_EQ(std::memcmp(r.view, marked, sizeof marked), 0);
    EXPECT_EQ(std::memcmp(r.projection, marked, sizeof marked), 0);
    EXPECT_FLOAT_EQ(r.textureBias[12], 0.5f + 0.5f / 1024.0f);
    EXPECT_FLOAT_EQ(r.textureBias[13], 0.5f + 0.5f / 512.0f);
    EXPECT_FLOAT_EQ(r.textureBias[0], 0.5f);
    EXPECT_FLOAT_EQ(r.textureBias[5], -0.5f);
    EXPECT_FLOAT_EQ(r.textureBias[10], 0.0f);

    // The sun, fitted to the 2 x 2 x 2 box from above (the view turned 45 degrees by the nudge):
    // a window of 2 sqrt(2) square from 0.5 to the box's diagonal.
    r.lightId = sun;
    caster.refreshRecord(0, *screen, ctx, true);
    const f32 diagonal = std::sqrt(12.0f);
    EXPECT_FLOAT_EQ(r.distance, diagonal);
    EXPECT_NEAR(r.projection[0], 1.0f / std::sqrt(2.0f), 2e-3f) << "2 / width";
    EXPECT_NEAR(r.projection[5], 1.0f / std::sqrt(2.0f), 2e-3f) << "2 / height";
    EXPECT_NEAR(r.projection[10], 1.0f / (0.5f - diagonal), 1e-5f);
    EXPECT_NEAR(r.projection[14], 0.5f / (0.5f - diagonal), 1e-5f);
    // The box centre lies half the diagonal ahead of the light's eye.
    EXPECT_NEAR(r.view[14], -diagonal * 0.5f, 1e-3f);

    // Without the switch the bias is the 1 x 1 one.
    caster.refreshRecord(0, *screen, ctx, false);
    EXPECT_FLOAT_EQ(r.textureBias[12], 1.0f);
    scene.removeLight(sun);
    scene.removeLight(lamp);
}

TEST_F(ShadowRecordTest, AnEmptyShadowLayerClearsEveryShadowMapOncePerFrame) {
    u32 a = 0, b = 0;
    Map* first = map("map a", 16, 16, &a);
    Map* second = map("map b", 16, 16, &b);
    ShadowCaster caster(core->getPool());
    caster.getRecord(0).shadowTextureId = a;
    caster.getRecord(5).shadowTextureId = b;
    screen->shadowCaster = &caster;
    core.frame();
    EXPECT_EQ(first->clears, 1u);
    EXPECT_EQ(second->clears, 1u);
    EXPECT_EQ(caster.hasPasses, 0);
    EXPECT_EQ(caster.savedGroup.count, 0u) << "the screen's group came back";

    DrawingBatch caster2D;
    core.frame([&] { submitDrawingBatch(&caster2D, LayerPosition{2, 0}, makeScreenId(0)); });
    EXPECT_EQ(first->clears, 1u) << "a layer with passes clears nothing";
    EXPECT_EQ(caster.hasPasses, 1);
}

// A refresh batch at the front of layer 2 makes its record's map the target of the casters after
// it (cleared once) with the light camera on the device; the screen's group comes back after.
TEST_F(ShadowRecordTest, AShadowMapBatchPutsTheCastersAfterItIntoItsRecordsMap) {
    u32 id = 0;
    Map* target = map("cast map", 64, 32, &id);
    Scene& scene = *screen->getScene();
    const u32 sun = scene.createLight(Light::Directional);
    ASSERT_NE(getLight(sun), nullptr);
    const f32 slanted[3] = {-0.4f, -0.8f, -0.45f};
    std::memcpy(getLight(sun)->direction, slanted, sizeof slanted);
    ShadowCaster caster(core->getPool());
    ShadowRecord& r = caster.getRecord(0);
    r.shadowTextureId = id;
    r.lightId = sun;
    r.mode = ShadowRecord::ModeFitToBounds;
    const f32 mn[3] = {-4, -1, -2}, mx[3] = {4, 1, 2};
    std::memcpy(r.boundsMin, mn, sizeof mn);
    std::memcpy(r.boundsMax, mx, sizeof mx);
    screen->shadowCaster = &caster;
    // What a caster sees when it draws.
    struct Caster : DrawingBatch {
        void execute(DrawContext& ctx) override {
            Screen* s = getCurrentScreen(ctx);
            target = s != nullptr && s->lastAppliedGroup.count != 0 ? s->lastAppliedGroup.colors[0] : nullptr;
            std::memcpy(light, ctx.device->getStateBlock().v.matrices[11], sizeof light);
        }
        Surface* target = nullptr;
        f32 light[16] = {};
    } cast;
    core.frame([&] {
        submitDrawingBatch(ShadowMapBatch::create(&caster, 0), LayerPosition{2, 0}, makeScreenId(0));
        submitDrawingBatch(&cast, LayerPosition{2, 1}, makeScreenId(0));
    });
    EXPECT_EQ(cast.target, static_cast<Surface*>(target));
    EXPECT_EQ(target->clears, 1u);
    // The light camera (row vectors) puts the box's centre in the middle of the map and every
    // corner inside it.
    auto clip = [&](f32 x, f32 y, f32 z, u32 axis) {
        const f32* m = cast.light;
        const f32 w = x * m[3] + y * m[7] + z * m[11] + m[15];
        return (x * m[axis] + y * m[4 + axis] + z * m[8 + axis] + m[12 + axis]) / w;
    };
    EXPECT_NEAR(clip(0, 0, 0, 0), 0.0f, 1e-4f);
    EXPECT_NEAR(clip(0, 0, 0, 1), 0.0f, 1e-4f);
    for (u32 k = 0; k < 8; ++k) {
        const f32 x = (k & 1) != 0 ? 4.0f : -4.0f, y = (k & 2) != 0 ? 1.0f : -1.0f, z = (k & 4) != 0 ? 2.0f : -2.0f;
        for (u32 a = 0; a < 2; ++a) {
            EXPECT_LE(std::fabs(clip(x, y, z, a)), 1.0001f) << k;
        }
    }
    EXPECT_NE(screen->lastAppliedGroup.colors[0], static_cast<Surface*>(target)) << "the screen's group is back";
    EXPECT_EQ(ShadowMapBatch::create(nullptr, 0), nullptr);
    scene.removeLight(sun);
}

// The view fit: three slices of the camera's view, kept to the record's box when it has one,
// seen through one orthographic light camera that reaches the device.
TEST_F(ShadowRecordTest, TheViewFitCoversWhatTheCameraSeesWithinTheRecordsBox) {
    u32 id = 0;
    map("fit map", 64, 64, &id);
    Scene& scene = *screen->getScene();
    const u32 sun = scene.createLight(Light::Directional);
    ASSERT_NE(getLight(sun), nullptr);
    const f32 slanted[3] = {-0.4f, -0.8f, -0.45f};
    std::memcpy(getLight(sun)->direction, slanted, sizeof slanted);
    Camera* camera = screen->getCurrentCamera();
    ASSERT_NE(camera, nullptr);
    const f32 eye[3] = {0, 0, 20}, at[3] = {0, 0, 0};
    camera->setLookAt(eye, at);
    camera->nearClip = 1.0f;
    camera->farClip = 30.0f;
    camera->projectionDirty = 1;
    ShadowCaster caster(core->getPool());
    ShadowRecord& r = caster.getRecord(0);
    r.shadowTextureId = id;
    r.lightId = sun;
    r.mode = 7; // a fixed record: only the fit moves its camera
    screen->shadowCaster = &caster;
    struct Case {
        const char* what;
        f32 boundsMin[3], boundsMax[3]; // the record's box, empty when min > max
        f32 inside[3];                  // a point that must be in the light's window
        f32 centre[3];                  // the fitted target
    };
    const Case cases[] = {
        {"a box in view", {-4, -1, -2}, {4, 1, 2}, {4, 1, 2}, {0, 0, 0}},
        {"a box reaching past the far plane", {-1, -1, -40}, {1, 1, 0}, {0, 0, -10}, {0, 0, -5}},
        {"no box: the whole view, 1 to 30 ahead of the eye", {1, 1, 1}, {-1, -1, -1}, {0, 0, -10}, {0, 0, 4.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::memcpy(r.boundsMin, c.boundsMin, sizeof c.boundsMin);
        std::memcpy(r.boundsMax, c.boundsMax, sizeof c.boundsMax);
        f32 light[16] = {};
        struct Probe : DrawingBatch {
            void execute(DrawContext& ctx) override {
                std::memcpy(out, ctx.device->getStateBlock().v.matrices[11], 16 * sizeof(f32));
            }
            f32* out = nullptr;
        } probe;
        probe.out = light;
        core.frame([&] {
            ShadowMapBatch* fit = ShadowMapBatch::create(&caster, 0);
            ASSERT_NE(fit, nullptr);
            fit->fitView = 1;
            submitDrawingBatch(fit, LayerPosition{2, 0}, makeScreenId(0));
            submitDrawingBatch(&probe, LayerPosition{2, 1}, makeScreenId(0));
        });
        for (u32 a = 0; a < 3; ++a) {
            EXPECT_NEAR(caster.target[a], c.centre[a], 1e-3f) << a;
        }
        auto clip = [&](const f32 p[3], u32 axis) {
            const f32 w = p[0] * light[3] + p[1] * light[7] + p[2] * light[11] + light[15];
            return (p[0] * light[axis] + p[1] * light[4 + axis] + p[2] * light[8 + axis] + light[12 + axis]) / w;
        };
        EXPECT_NEAR(clip(c.centre, 0), 0.0f, 1e-4f);
        EXPECT_NEAR(clip(c.centre, 1), 0.0f, 1e-4f);
        for (u32 a = 0; a < 2; ++a) {
            EXPECT_LE(std::fabs(clip(c.inside, a)), 1.0001f) << a;
        }
    }
    scene.removeLight(sun);
}

} // namespace
} // namespace ks::gfx
