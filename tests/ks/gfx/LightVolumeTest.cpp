// Light volumes: their transforms, the global lights' reach, and the light volume pass over a
// real frame of screen 0 (pre-pass by distance and the occlusion byte, a hidden query, a
// disabled light, effects).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ks/gfx/Camera.h"
#include "ks/gfx/DrawingBatch.h"
#include "ks/gfx/GeometryRenderer.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/Light.h"
#include "ks/gfx/LightVolume.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/RenderState.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/ScreenPassManagers.h"
#include "ks/gfx/TextureDb.h"
#include "support/RenderDevice.h"

namespace ks::gfx {
namespace {

using kivo::test::GfxCore;

TEST(LightVolumeTest, PointVolumesScaleByTheirReachUnlessItIsExactlyOneAndSpotsTurnOntoTheirDirection) {
    // A reach whose x 1.2 is exactly 1 in single precision.
    f32 unit = 1.0f / 1.2f;
    while (unit * 1.2f != 1.0f)
        unit = std::nextafter(unit, 1.0f);
    struct Case {
        f32 range, radius, scale;
    };
    const Case cases[] = {{1.0f, 0.0f, 1.2f}, {4.0f, 1.0f, 6.0f}, {unit, 0.0f, 1.0f}};
    for (const Case& c : cases) {
        Light light(Light::Point);
        ASSERT_TRUE(light.volume);
        light.range = c.range;
        light.sourceRadius = c.radius;
        const f32 at[3] = {3, -2, 7};
        std::memcpy(light.position, at, sizeof at);
        light.volume->updateTransform();
        const f32* m = light.volume->transform;
        for (u32 r = 0; r < 3; ++r)
            for (u32 k = 0; k < 3; ++k)
                EXPECT_FLOAT_EQ(m[4 * r + k], r == k ? c.scale : 0.0f) << c.range;
        for (u32 k = 0; k < 3; ++k)
            EXPECT_EQ(m[12 + k], at[k]) << "the position row is not scaled";
    }

    // Rows of the spot's matrix: local x and y scaled by the cone's radius, local z by the reach.
    struct Spot {
        f32 direction[3];
        f32 zRow[3];
        f32 xRow0;
    };
    const Spot spots[] = {
        {{0, 0, 1}, {0, 0, 1}, 1.0f},  // along +Z: no turn
        {{0, 0, -1}, {0, 0, -1}, -1.0f}, // a half turn about Y
        {{1, 0, 0}, {1, 0, 0}, 0.0f},  // a quarter turn
    };
    for (const Spot& s : spots) {
        Light light(Light::Spot);
        ASSERT_TRUE(light.volume);
        light.range = 5.0f;
        light.sourceRadius = 1.0f;
        light.halfAngle = 0.5f;
        std::memcpy(light.direction, s.direction, sizeof s.direction);
        light.volume->updateTransform();
        const f32* m = light.volume->transform;
        const f32 radius = 1.0f + 5.0f * std::tan(0.5f) * 1.2f;
        for (u32 k = 0; k < 3; ++k)
            EXPECT_NEAR(m[8 + k], s.zRow[k] * 6.0f, 1e-4f) << s.direction[2];
        EXPECT_NEAR(m[0], s.xRow0 * radius, 1e-4f) << s.direction[2];
    }
}

TEST(LightVolumeTest, TheGlobalPassReachesAsFarAsTheLensOfEachKind) {
    struct Case {
        u32 kind;
        f32 reach;
    };
    Camera c;
    c.nearClip = 2.0f;
    c.farClip = 10.0f;
    c.fovY = 1.0f;
    c.aspect = 2.0f;
    const f32 ortho[8] = {3, -4, -5, 2, 0, 1, 0, 0};
    std::memcpy(c.ortho, ortho, sizeof ortho);
    const f32 offCenter[6] = {1, -1, -3, 2, 1, 5};
    std::memcpy(c.offCenter, offCenter, sizeof offCenter);
    const Case cases[] = {
        {Camera::Perspective, 6.0f * std::tan(0.5f) * 2.0f}, // the middle of the lens, across the view
        {Camera::Orthographic, 5.0f},                         // the largest of |bottom|, |left|, |right|
        {Camera::OffCenter, 4.0f / 1.0f * 3.0f},              // its own near and far, the wider side
        {7, 1.0f},
    };
    for (const Case& k : cases) {
        c.projectionKind = k.kind;
        EXPECT_NEAR(globalLightPassReach(c), k.reach, 1e-5f) << k.kind;
    }
}

// What the pass filed for one light this frame.
struct Filed {
    u32 prePasses = 0, shading = 0, effects = 0;
};

Filed filedFor(Screen& screen, const Light& light) {
    Filed f;
    const auto* point = static_cast<const PointLightVolume*>(light.volume.get());
    for (const u32 l : {3u, 6u, 9u}) {
        const Layer& layer = screen.getLayer(l);
        for (u32 i = 0; i < layer.count; ++i) {
            const auto* r = dynamic_cast<const GeometryRenderer*>(layer.passes[i]->batch);
            if (r == nullptr) continue;
            if (l == 3 && r->beginMarker == &light.volume->countMarker) ++f.prePasses;
            if (l == 6 && r->shaderInstance == &light.volume->shader) ++f.shading;
            if (l == 9 && r->shaderInstance == &point->flare) ++f.effects;
        }
    }
    return f;
}

TEST(LightVolumeTest, ThePassDrawsEnabledVolumesWithPrePassesOnlyFromAfarAndStopsAtAHiddenQuery) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "no OpenGL 4.5 context";
    GfxCore core;
    Screen* screen = core->getScreenManager()->getScreen(makeScreenId(0));
    ASSERT_NE(screen, nullptr);
    Scene* scene = screen->getScene();
    ASSERT_NE(scene, nullptr);
    // The default camera looks from z = 100 towards the origin, near clip 10.
    struct Case {
        const char* name;
        f32 z;
        u8 enabled;
        bool hidden; // its query answered 0
        Filed occlusionOn, occlusionOff;
    };
    const Case cases[] = {
        {"far", 0.0f, 1, false, {1, 1, 1}, {0, 1, 1}},
        {"near", 95.0f, 1, false, {0, 1, 1}, {0, 1, 1}}, // 5 away: within 10 + 1.2 x 1
        {"disabled", 0.0f, 0, false, {0, 0, 0}, {0, 0, 0}},
        {"hidden", 0.0f, 1, true, {1, 0, 0}, {0, 1, 1}},
    };
    u32 ids[4];
    for (u32 i = 0; i < 4; ++i) {
        ids[i] = scene->createLight(Light::Point);
        Light* l = getLight(ids[i]);
        ASSERT_NE(l, nullptr);
        ASSERT_TRUE(l->volume);
        l->position[2] = cases[i].z;
        l->flags = cases[i].enabled;
        l->volume->effectsEnabled = 1;
        ASSERT_NE(l->volume->occlusionQuery, -1);
    }
    screen->passManagers.lighting.enabled = 1;
    for (const bool occlusion : {true, false}) {
        screen->occlusionCulling = occlusion ? 1 : 0;
        for (u32 i = 0; i < 4; ++i)
            if (cases[i].hidden)
                core->getOcclusionQueryPool()->find(getLight(ids[i])->volume->occlusionQuery)->result = 0;
        core.frame([&] {});
        for (u32 i = 0; i < 4; ++i) {
            const Filed want = occlusion ? cases[i].occlusionOn : cases[i].occlusionOff;
            const Filed got = filedFor(*screen, *getLight(ids[i]));
            EXPECT_EQ(got.prePasses, want.prePasses) << cases[i].name << (occlusion ? " with" : " without");
            EXPECT_EQ(got.shading, want.shading) << cases[i].name << (occlusion ? " with" : " without");
            EXPECT_EQ(got.effects, want.effects) << cases[i].name << (occlusion ? " with" : " without");
        }
    }
    screen->passManagers.lighting.enabled = 0;
    screen->occlusionCulling = 0;
    for (u32 id : ids)
        scene->removeLight(id);
}

// The global lights' program reads only built-in symbols, so its instance holds no textures:
// the pass puts the geometry buffer's normals on the device unit that program samples.
TEST(LightVolumeTest, TheGlobalPassPutsTheNormalsOnTheirDeviceUnit) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "no OpenGL 4.5 context";
    GfxCore core;
    Screen* screen = core->getScreenManager()->getScreen(makeScreenId(0));
    ASSERT_NE(screen, nullptr);
    RenderTextureDesc d;
    d.width = d.height = 8;
    d.name = "normals";
    d.flags = 0x100;
    const RenderTextureResult normals = createRenderTexture(d, core.pool.get());
    ASSERT_TRUE(normals.ok);
    GlobalLightRenderer global(core.pool.get());
    LightingPassState& lighting = screen->passManagers.lighting;
    lighting.globalLightRenderer = &global;
    lighting.enabled = 1;
    screen->passManagers.gbuffer.lightVolumeTextureId = static_cast<i32>(normals.id);
    core.frame([&] {});
    EXPECT_EQ(RenderDev::getInstance().getStateBlock().textureSlots[SlotGBufferNormalMap],
              resolveTextureInstance(normals.id));
    lighting.globalLightRenderer = nullptr;
    lighting.enabled = 0;
    screen->passManagers.gbuffer.lightVolumeTextureId = -1;
    i32 id = static_cast<i32>(normals.id);
    releaseTextureInstanceAndReset(id, 0);
}

} // namespace
} // namespace ks::gfx
