// A scene's light space: this frame's usable lights, the ambient sum and the enumeration of the
// lights that reach one draw; light attenuation and distance fade.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "ks/fnd/Allocator.h"
#include "ks/gfx/Camera.h"
#include "ks/gfx/DrawContext.h"
#include "ks/gfx/Light.h"
#include "ks/gfx/LightSpace.h"

namespace {

using namespace ks::gfx;

struct HeapAllocator : ks::fnd::IAllocator {
    std::vector<void*> blocks;
    ~HeapAllocator() override {
        for (void* b : blocks)
            std::free(b);
    }
    void* allocate(u64 size, u32) override { return blocks.emplace_back(std::calloc(1, size)); }
    void free(void*) override {}
};

// Lights by id in a pool of their own, and a light space over them.
class LightSpaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        pointers.assign(32, nullptr);
        pool = {pointers.data(), static_cast<u32>(pointers.size())};
        setLightPool(&pool);
        ctx.frameAllocator = &frame;
    }
    void TearDown() override { setLightPool(nullptr); }

    Light& add(i32 kind, f32 x = 0, f32 range = 1, f32 intensity = 1) {
        const u32 id = static_cast<u32>(owned.size());
        owned.push_back(std::make_unique<Light>(kind));
        Light& l = *owned.back();
        l.position[0] = x;
        l.range = range;
        l.intensity = intensity;
        pointers[id] = &l;
        space.addLight(id, kind);
        return l;
    }
    u32 idOf(const Light& l) const {
        for (u32 i = 0; i < owned.size(); ++i)
            if (owned[i].get() == &l) return i;
        return kInvalidLightId;
    }
    std::vector<u32> locals(const LightEnumerationDesc& d) {
        LightContainerSet out;
        space.enumerateLights(out, d, &frame);
        return {out.localLights.items, out.localLights.items + out.localLights.count};
    }

    std::vector<std::unique_ptr<Light>> owned;
    std::vector<Light*> pointers;
    LightPool pool;
    HeapAllocator frame;
    DrawContext ctx;
    LightSpace space;
};

TEST_F(LightSpaceTest, OnlyUsableLightsEnterTheFrameAndTheMainLightIsNamed) {
    Light& sun = add(Light::Directional);
    sun.lightFlags = 1;
    add(Light::Directional, 0, 1, 0.0f);           // intensity 0
    add(Light::Point, 0, 0.0f);                     // no range
    Light& off = add(Light::Point, 0, 5.0f);
    off.flags = 0;                                  // disabled
    Light& second = add(Light::Point, 1, 5.0f);
    second.lightFlags = 2;                          // second group
    Light& first = add(Light::Point, 2, 5.0f);
    add(Light::NoVolume);
    space.update(ctx);
    EXPECT_EQ(space.getGlobalFrameCount(), 1u);
    EXPECT_EQ(ctx.mainLightId, idOf(sun));
    EXPECT_EQ(ctx.lights.globalLights.count, 1u);
    EXPECT_EQ(space.getLocalFrameCount(), 2u);
    EXPECT_EQ(space.getLocalCountedCount(), 1u);
    EXPECT_EQ(space.getAmbientFrameCount(), 1u);

    // Second-group lights come after the first group's cut and are not limited by it.
    LightEnumerationDesc d;
    d.flags = LightEnumerationDesc::FirstGroup | LightEnumerationDesc::SecondGroup;
    d.maxLocalLights = 0;
    EXPECT_EQ(locals(d), std::vector<u32>{idOf(second)});
    d.maxLocalLights = 4;
    EXPECT_EQ(locals(d), (std::vector<u32>{idOf(first), idOf(second)}));
    EXPECT_EQ(first.bounds[3], 5.0f) << "a point light's bounds reach its range";

    space.removeLight(idOf(first), Light::Point);
    EXPECT_EQ(space.getLocalLights().size(), 3u);
    EXPECT_EQ(space.getGlobalLights().size(), 2u) << "only the light's own list changes";
}

TEST_F(LightSpaceTest, EnumerationTakesGlobalsByMaskAndLocalsBySphereAndImportance) {
    Light& sun = add(Light::Directional);
    sun.groupMask = 2;
    const f32 xs[5] = {8, 1, 4, 2, 30};
    std::vector<u32> ids;
    for (f32 x : xs)
        ids.push_back(idOf(add(Light::Point, x, 10.0f)));
    owned[ids[4]]->handleWord = 7;
    space.update(ctx);

    LightContainerSet out;
    LightEnumerationDesc d;
    d.flags = LightEnumerationDesc::Global;
    d.globalMask = 0;
    EXPECT_EQ(space.enumerateLights(out, d, &frame), 0u) << "mask 0 takes no global light";
    d.globalMask = 1;
    EXPECT_EQ(space.enumerateLights(out, d, &frame), 0u);
    d.globalMask = 3;
    EXPECT_EQ(space.enumerateLights(out, d, &frame), 1u);

    // Importance from the origin: nearer lights of equal range and intensity first; the cut keeps
    // the two most important.
    d = LightEnumerationDesc{};
    d.flags = LightEnumerationDesc::FirstGroup | LightEnumerationDesc::SortByImportance;
    d.maxLocalLights = 2;
    EXPECT_EQ(locals(d), (std::vector<u32>{ids[1], ids[3]}));
    d.maxLocalLights = 8;
    EXPECT_EQ(locals(d).back(), ids[4]) << "beyond its range a light's importance is negative";

    // Spheres that touch overlap; the light at 30 (reach 10) misses a sphere of radius 10 at 0.
    d = LightEnumerationDesc{};
    d.flags = LightEnumerationDesc::FirstGroup | LightEnumerationDesc::SphereTest;
    d.maxLocalLights = 8;
    d.sphere[3] = 10.0f;
    EXPECT_EQ(locals(d).size(), 4u);
    d.sphere[3] = 20.0f;
    EXPECT_EQ(locals(d).size(), 5u) << "distance 30 = 20 + 10 touches";
    d.flags |= LightEnumerationDesc::OnlyPlainHandles;
    EXPECT_EQ(locals(d).size(), 4u);

    EXPECT_FLOAT_EQ(lightImportance(*owned[ids[0]], d.sphere), 0.2f);
}

TEST_F(LightSpaceTest, AmbientSumsColoursAndIntensitiesOfTheMaskedLights) {
    f32 c[4];
    space.update(ctx);
    space.getAmbientColor(0xFFFFFFFFu, c);
    EXPECT_EQ(std::vector<f32>(c, c + 4), (std::vector<f32>{0, 0, 0, 0}));
    space.getAmbientColor(0, c);
    EXPECT_EQ(std::vector<f32>(c, c + 4), (std::vector<f32>{0, 0, 0, 1}));
    Light& a = add(Light::NoVolume, 0, 1, 0.5f);
    Light& b = add(Light::NoVolume, 0, 1, 0.25f);
    b.groupMask = 2;
    for (u32 i = 0; i < 3; ++i) {
        a.ambientColour[i] = 0.1f;
        b.ambientColour[i] = 0.2f;
    }
    space.update(ctx);
    space.getAmbientColor(0xFFFFFFFFu, c);
    EXPECT_NEAR(c[0], 0.3f, 1e-6);
    EXPECT_FLOAT_EQ(c[3], 0.75f);
    space.getAmbientColor(2, c);
    EXPECT_NEAR(c[0], 0.2f, 1e-6);
    EXPECT_FLOAT_EQ(c[3], 0.25f);
}

TEST(LightTest, AttenuationAndDistanceFade) {
    f32 scale = 0, bias = 0;
    computeAttenuation(3.0f, 3.0f, 1.0f, &scale, &bias);
    EXPECT_EQ(scale, -1.0f);
    EXPECT_EQ(bias, 1.0f);
    computeAttenuation(2.0f, 6.0f, 1.0f, &scale, &bias);
    EXPECT_FLOAT_EQ(bias + scale * 2.0f, 1.0f);
    EXPECT_FLOAT_EQ(bias + scale * 6.0f, 0.0f);

    Light light(Light::Point);
    light.fadeNear = 5.0f;
    light.fadeFar = 10.0f;
    Camera camera;
    struct Case {
        f32 distance;
        f32 fade;
        u32 culled;
    };
    for (const Case c : {Case{7.5f, 0.5f, 0}, Case{10.0f, 0.0f, 1}, Case{12.0f, -0.4f, 1}, Case{2.0f, 1.0f, 0}}) {
        camera.eye[0] = c.distance;
        camera.eye[1] = camera.eye[2] = 0.0f;
        light.update(&camera);
        EXPECT_FLOAT_EQ(light.fade, c.fade) << c.distance;
        EXPECT_EQ(light.culled, c.culled) << c.distance;
    }
}

// The frustum test, the size fade behind the scene's switch, the never-culled bit, and camera
// following. The camera's only real plane keeps x <= 20; it looks from (0, 0, 0) along +x.
TEST(LightUpdateTest, FrustumSizeFadeAndCameraFollowing) {
    Camera camera;
    for (f32* p : camera.frustumPlanes) {
        p[0] = p[1] = p[2] = 0.0f;
        p[3] = 1.0f;
    }
    camera.frustumPlanes[1][0] = -1.0f;
    camera.frustumPlanes[1][3] = 20.0f;
    camera.eye[0] = camera.eye[1] = camera.eye[2] = 0.0f;
    camera.target[0] = 5.0f;
    camera.target[1] = camera.target[2] = 0.0f;

    struct Case {
        const char* what;
        f32 x;          // the light's distance along the view
        f32 minSize;    // size fade from range / distance 0.5 (fadeStartSize) down to minSize; range 1.5
        bool sizeFadeOn;
        u8 flags;
        f32 fade;
        u32 culled;
    };
    const Case cases[] = {
        {"inside, no fades", 10.0f, 0.0f, true, 1, 1.0f, 0},
        {"sphere outside the far plane", 23.0f, 0.0f, true, 1, 1.0f, 1},
        {"touching the plane from outside", 22.5f, 0.0f, true, 1, 1.0f, 0},
        {"half way between the sizes", 4.0f, 0.25f, true, 1, 0.5f, 0},
        {"shrunk to the minimum size", 6.0f, 0.25f, true, 1, 0.0f, 1},
        {"size fade switched off", 6.0f, 0.25f, false, 1, 1.0f, 0},
        {"minimum size 0 is no size fade", 8.0f, 0.0f, true, 1, 1.0f, 0},
        {"never culled, even outside", 40.0f, 0.25f, true, 3, 1.0f, 0},
    };
    for (const Case& c : cases) {
        Light light(Light::Point);
        light.setAttenuation(0.0f, 1.5f, 1.0f);
        light.sourceRadius = 1.0f;
        light.position[0] = c.x;
        light.fadeStartSize = 0.5f;
        light.minSize = c.minSize;
        light.flags = c.flags;
        light.update(&camera, c.sizeFadeOn);
        EXPECT_EQ(light.culled, c.culled) << c.what;
        if (c.culled == 0) {
            EXPECT_NEAR(light.fade, c.fade, 1e-6f) << c.what;
        }
    }

    // A following light takes the eye and the unit forward vector, whatever its kind.
    for (const i32 kind : {Light::Directional, Light::Spot}) {
        Light light(kind);
        light.followCamera = 1;
        light.position[1] = 7.0f;
        light.update(&camera, false);
        EXPECT_EQ(light.position[1], 0.0f);
        EXPECT_FLOAT_EQ(light.direction[0], 1.0f);
        EXPECT_EQ(light.direction[2], 0.0f);
        if (kind == Light::Directional) {
            EXPECT_GT(light.bounds[3], 1e38f);
        }
    }
}

} // namespace
