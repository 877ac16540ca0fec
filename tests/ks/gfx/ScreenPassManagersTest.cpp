// The screen's pass managers around layers 4, 6 and 8 and their frame steps, over real frames of
// the graphics system.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ks/gfx/DrawContext.h"
#include "ks/gfx/DrawingBatch.h"
#include "ks/gfx/FilterRenderer.h"
#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/ScreenPassManagers.h"
#include "ks/gfx/StateBatches.h"
#include "ks/gfx/TextureDb.h"
#include "support/RenderDevice.h"

namespace ks::gfx {
namespace {

using kivo::test::GfxCore;

// What a layer's batch saw when it drew: the layer, the first bound colour target and the
// geometry-buffer flag.
struct Seen {
    i32 layer;
    Surface* target;
    bool gbufferFlag;
};

struct Probe : DrawingBatch {
    explicit Probe(std::vector<Seen>& s) : seen(&s) {}
    void execute(DrawContext& ctx) override {
        Screen* screen = getCurrentScreen(ctx);
        seen->push_back({ctx.layerIndex, screen != nullptr ? screen->lastAppliedGroup.colors[0] : nullptr,
                         (ctx.device->getDrawStateFlags() & GBufferManager::GBufferFlag) != 0});
    }
    std::vector<Seen>* seen;
};

class ScreenPassManagersTest : public ::testing::Test {
protected:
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
    }
    // A render texture in the graphics system's database; its id.
    i32 target(const char* name, u16 w, u16 h) {
        RenderTextureDesc d;
        d.width = w;
        d.height = h;
        d.name = name;
        d.flags = RenderTexture::FlagNoDepthStencil;
        auto* t = new (core->getPool(), 16u) RenderTexture(d, core->getPool(), core->getTextureDb());
        t->addReference();
        const i32 size[2] = {w, h};
        const u32 id = core->getTextureDb()->addInstance(t, name, size);
        made.push_back({id, t});
        return static_cast<i32>(id);
    }
    Texture* texture(i32 id) { return lookUpTexture(id); }
    // One frame with a probe in each of `layers`; what they saw.
    std::vector<Seen> drawLayers(std::initializer_list<u8> layers) {
        std::vector<Seen> seen;
        std::vector<std::unique_ptr<Probe>> probes;
        core.frame([&] {
            for (u8 l : layers) {
                probes.push_back(std::make_unique<Probe>(seen));
                submitDrawingBatch(probes.back().get(), LayerPosition{l, 1}, makeScreenId(0));
            }
        });
        return seen;
    }
    const Seen* find(const std::vector<Seen>& seen, i32 layer) {
        for (const Seen& s : seen)
            if (s.layer == layer) return &s;
        return nullptr;
    }

    GfxCore core;
    Screen* screen = nullptr;
    std::vector<std::pair<u32, Texture*>> made;
};

TEST_F(ScreenPassManagersTest, WithTheDefaultsLayers6And8AreNotDrawnAndNothingIsBound) {
    const std::vector<Seen> seen = drawLayers({4, 5, 6, 8});
    const Seen* l4 = find(seen, 4);
    ASSERT_NE(l4, nullptr) << "layer 4 is always drawn";
    EXPECT_EQ(l4->target, screen->currentGroup.colors[0]) << "into the screen's group";
    EXPECT_FALSE(l4->gbufferFlag);
    EXPECT_NE(find(seen, 5), nullptr);
    EXPECT_EQ(find(seen, 6), nullptr) << "lighting pass disabled";
    EXPECT_EQ(find(seen, 8), nullptr) << "translucent reduction disabled";
    EXPECT_EQ(screen->passManagers.gbuffer.savedGroup.count, 0u);
    EXPECT_EQ(screen->passManagers.gbuffer.gbufferGroup.colors[0], screen->currentGroup.colors[0]);
    // Only the probes: no composite, no reduction batches.
    for (u32 l : {4u, 7u, 8u})
        EXPECT_EQ(screen->getLayer(l).count, l == 7 ? 0u : 1u) << "layer " << l;
}

TEST_F(ScreenPassManagersTest, TheGeometryBufferAndTheLightingPassBindTheirTargetsAroundTheirLayers) {
    GBufferManager& g = screen->passManagers.gbuffer;
    const i32 albedo = target("albedo", 16, 16), normal = target("normal", 16, 16);
    const i32 lit = target("lit", 16, 16), depth = target("depth", 16, 16);
    g.setTarget(0, albedo);
    g.setTarget(1, normal);
    g.enabled = 1;
    g.lightingTargetId = lit;
    g.depthTextureId = depth;
    LightingPassState& lighting = screen->passManagers.lighting;
    lighting.enabled = 1;
    u32 depthFlagsInLayer6 = 0;
    struct DepthProbe : DrawingBatch {
        void execute(DrawContext&) override { *out = t->getFlags(); }
        Texture* t = nullptr;
        u32* out = nullptr;
    } depthProbe;
    depthProbe.t = texture(depth);
    depthProbe.out = &depthFlagsInLayer6;
    std::vector<Seen> seen;
    Probe p4(seen), p5(seen), p6(seen), p7(seen);
    core.frame([&] {
        submitDrawingBatch(&p4, {4, 1}, makeScreenId(0));
        submitDrawingBatch(&p5, {5, 1}, makeScreenId(0));
        submitDrawingBatch(&p6, {6, 1}, makeScreenId(0));
        submitDrawingBatch(&depthProbe, {6, 2}, makeScreenId(0));
        submitDrawingBatch(&p7, {7, 1}, makeScreenId(0));
    });
    Surface* screenTarget = screen->currentGroup.colors[0];
    const Seen* l4 = find(seen, 4);
    ASSERT_NE(l4, nullptr);
    EXPECT_EQ(l4->target, dynamic_cast<Surface*>(texture(albedo))) << "the geometry buffer's first target";
    EXPECT_TRUE(l4->gbufferFlag);
    EXPECT_EQ(g.gbufferGroup.count, 2u);
    ASSERT_NE(find(seen, 5), nullptr);
    EXPECT_EQ(find(seen, 5)->target, dynamic_cast<Surface*>(texture(albedo))) << "decals into the geometry buffer";
    EXPECT_TRUE(find(seen, 5)->gbufferFlag);
    ASSERT_NE(find(seen, 6), nullptr);
    EXPECT_EQ(find(seen, 6)->target, dynamic_cast<Surface*>(texture(lit)));
    EXPECT_EQ(depthFlagsInLayer6 & LightingPassState::DepthReadFlag, LightingPassState::DepthReadFlag);
    EXPECT_EQ(texture(depth)->getFlags() & LightingPassState::DepthReadFlag, 0u) << "cleared after the pass";
    EXPECT_EQ(find(seen, 7)->target, screenTarget);
    EXPECT_FALSE(find(seen, 7)->gbufferFlag) << "the screen's group again after layer 5";

    // Disabled again: layer 6 is neither drawn nor restored.
    lighting.enabled = 0;
    EXPECT_EQ(find(drawLayers({6}), 6), nullptr);
    EXPECT_EQ(lighting.savedGroup.count, 0u);
}

TEST_F(ScreenPassManagersTest, TheReductionCompositesAtLayers7And8AndScalesTheViewport) {
    TranslucentReduction& t = screen->passManagers.translucent;
    const i32 full = target("full", 1280, 720), reduced = target("reduced", 640, 360);
    t.fullTargetId = full;
    t.reduced.id = reduced;
    t.enabled = 1;
    struct Case {
        u32 mode;
        Surface::Rect viewport;
        Surface::Rect scaled;
        u32 layer7, layer8; // batches submitted there
    } cases[] = {
        {0, {0, 0, 1280, 720}, {0, 0, 640, 360}, 1, 1},
        {1, {0, 0, 1280, 720}, {0, 0, 640, 360}, 1, 1},
        {0, {101, 50, 640, 720}, {50, 25, 320, 360}, 2, 2},
        {2, {0, 0, 1280, 720}, {0, 0, 640, 360}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        t.mode = c.mode;
        dynamic_cast<Surface*>(texture(full))->viewport = c.viewport;
        // Layer 8 is empty: it is not drawn, but the composites are still submitted.
        EXPECT_EQ(find(drawLayers({}), 8), nullptr);
        const Surface::Rect v = dynamic_cast<Surface*>(texture(reduced))->viewport;
        EXPECT_EQ((std::vector<i32>{v.x, v.y, v.w, v.h}),
                  (std::vector<i32>{c.scaled.x, c.scaled.y, c.scaled.w, c.scaled.h}));
        EXPECT_EQ(screen->getLayer(7).count, c.layer7);
        EXPECT_EQ(screen->getLayer(8).count, c.layer8);
    }
}

TEST_F(ScreenPassManagersTest, ThePingPongPassAlternatesItsTargetsAndTheCompositeNeedsItsSwitch) {
    RefractManager& r = screen->passManagers.refract;
    const i32 a = target("refract a", 16, 16), b = target("refract b", 16, 16);
    r.setTargets(a, b);
    FilterDrawable copy("copy", core->getPool());
    r.drawable = &copy;
    std::vector<i32> current;
    for (u32 i = 0; i < 3; ++i) {
        core.frame();
        current.push_back(r.currentTargetId);
        EXPECT_EQ(copy.ownTargets.colors[0], dynamic_cast<Surface*>(texture(r.currentTargetId)));
        EXPECT_EQ(screen->getLayer(8).count, 1u) << "the filter at layer 8";
    }
    EXPECT_EQ(current, (std::vector<i32>{a, b, a}));

    GBufferManager& g = screen->passManagers.gbuffer;
    g.enabled = 1;
    g.depthTextureId = target("depth", 16, 16);
    g.setCompositeDrawables(&copy, nullptr);
    core.frame();
    EXPECT_EQ(screen->getLayer(4).count, 0u) << "no composite without the unit-70 switch";
    g.alternativeUnit70 = 1;
    core.frame();
    EXPECT_EQ(screen->getLayer(4).count, 1u);
    r.drawable = nullptr;
}

} // namespace
} // namespace ks::gfx
