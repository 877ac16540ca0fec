#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ks/gfx/Camera.h"
#include "ks/gfx/DrawContext.h"
#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/Light.h"
#include "ks/gfx/LightSpace.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/RenderStateBlock.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/model/Model.h"
#include "ks/gfx/model/ModelCustomRenderer.h"
#include "ks/gfx/model/ModelDb.h"
#include "ks/gfx/model/ModelInstance.h"
#include "ks/gfx/model/ModelRenderer.h"
#include "support/ContentShaderGroups.h"
#include "writers/ModelWriter.h"
#include "support/RenderDevice.h"

namespace {

using namespace ks::gfx;
using kivo::test::GfxCore;
using kivo::tools::Bytes;
using kivo::tools::ModelSpec;

// Three boxes on one node, each with a material of its own: drawing kinds 0, 4 and 3 put them
// in lists 1, 2 and 3.
ModelSpec threeListSpec() {
    ModelSpec s;
    s.name = "lists";
    s.bounds[3] = 2.0f;
    kivo::tools::ModelNodeSpec root;
    root.name = "root";
    s.nodes.push_back(root);
    for (const char* name : {"opaque", "glass", "glow"}) {
        kivo::tools::ModelMaterialSpec m;
        m.name = name;
        s.materials.push_back(m);
    }
    const f32 size[3] = {1, 1, 1}, at[3] = {0, 0, 0};
    s.meshes.push_back(kivo::tools::boxMesh("box", size, at));
    s.draws = {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}};
    return s;
}

// A cloth skinned to a root and an arm node, drawn by one unit.
ModelSpec skinSpec(const char* name) {
    ModelSpec s;
    s.name = name;
    for (const char* node : {"root", "arm"}) {
        kivo::tools::ModelNodeSpec n;
        n.name = node;
        n.parent = static_cast<i32>(s.nodes.size()) - 1;
        s.nodes.push_back(n);
    }
    kivo::tools::ModelMaterialSpec mat;
    mat.name = "cloth";
    s.materials.push_back(mat);
    const u16 bones[3] = {0, 1, 1};
    const f32 at[3] = {0, 0, 0};
    s.meshes.push_back(kivo::tools::clothMesh("cloth", 1, 1, bones, at));
    s.draws = {{0, 0, 0}};
    return s;
}

class ModelRendererTest : public ::testing::Test {
protected:
    std::deque<Bytes> held;
    GfxCore core;

    Model* make(const ModelSpec& spec, u32 flags = 0) {
        held.push_back(kivo::tools::modelArchive(spec));
        ModelCreateDesc d;
        d.resource = held.back().data();
        d.resourceSize = held.back().size();
        d.name = spec.name.c_str();
        d.pool = core.pool.get();
        d.flags = flags;
        return Model::createAndSetup(d, -1);
    }
    Model* makeThreeLists(u32 flags = 0) {
        Model* m = make(threeListSpec(), flags);
        if (m == nullptr) return nullptr;
        m->getMaterial(1)->drawingKind = 4;
        m->getMaterial(2)->drawingKind = 3;
        m->flags |= ModelRebuildLists;
        DrawContext ctx;
        m->prepareDraw(ctx);
        return m;
    }
    // "occlusion" and "silhouette" programs that pass positions through as clip coordinates.
    void registerQueryPrograms() {
        kivo::tools::ShaderArchiveSpec spec;
        spec.groupName = "occlusion";
        spec.programs.push_back({"occlusion_vs", kivo::tools::compileShaderSource(
                                                     "#version 450\nlayout(location = 0) in vec3 in_POSITION0;\n"
                                                     "out gl_PerVertex { vec4 gl_Position; };\n"
                                                     "void main() { gl_Position = vec4(in_POSITION0, 1.0); }\n",
                                                     0, "occlusion.vert")});
        spec.programs.push_back({"occlusion_fs", kivo::tools::compileShaderSource(
                                                     "#version 450\nlayout(location = 0) out vec4 outColor;\n"
                                                     "void main() { outColor = vec4(1.0); }\n",
                                                     2, "occlusion.frag")});
        // The database reads the archives where they are: they stay with the fixture.
        queryArchives.push_back(kivo::test::StageArchives(spec));
        ASSERT_TRUE(kivo::test::RegisterShaderArchives(*core->getShaderDb(), queryArchives.back()));
        spec.groupName = "silhouette";
        queryArchives.push_back(kivo::test::StageArchives(spec));
        ASSERT_TRUE(kivo::test::RegisterShaderArchives(*core->getShaderDb(), queryArchives.back()));
    }
    std::deque<std::vector<kivo::tools::Bytes>> queryArchives;
    // The units a draw with `mask` (or a renderer pass of `passKind`) puts on the device.
    u32 drawn(Model& m, u32 mask) {
        u32 units = 0;
        core.frame([&] {
            DrawContext ctx;
            ctx.device = &RenderDev::getInstance();
            m.draw(ctx, mask);
            units = m.unitsDrawn;
        });
        return units;
    }
};

TEST_F(ModelRendererTest, ListMasksDrawTheirListsAndAHiddenModelNothing) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "no render device";
    Model* m = makeThreeLists();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->getDrawListCount(0), 1u);
    ASSERT_EQ(m->getDrawListCount(1), 1u);
    ASSERT_EQ(m->getDrawListCount(2), 1u);
    EXPECT_EQ(m->getDrawList(1)[0], 1u); // drawing kind 4: the second list only
    struct Case {
        u32 mask;
        u32 units;
    } const cases[] = {{0, 0}, {1, 1}, {2, 1}, {4, 1}, {7, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(drawn(*m, c.mask), c.units);
    }
    m->flags |= ModelHidden;
    EXPECT_EQ(drawn(*m, 7), 0u);
    releaseModel(m, 0);
}

// Every list hands the device the model parameter (only with flag bit 28; it turns on draw-state
// bit 18) and the per-model flag (unless bit 27); the batches after the model see neither the
// parameter nor bit 18.
TEST_F(ModelRendererTest, ListsHandTheDeviceTheModelParameterAndPerModelFlag) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "no render device";
    Model* m = makeThreeLists();
    ASSERT_NE(m, nullptr);
    const f32 value[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    std::memcpy(m->parameter, value, sizeof value);
    RenderDev& dev = RenderDev::getInstance();
    struct Case {
        u32 flags;
        bool perModel;
    } const cases[] = {{0, true}, {ModelParameterEnabled, true}, {ModelNoPerModelFlag, false},
                       {ModelParameterEnabled | ModelNoPerModelFlag, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        m->flags = (m->flags & ~(ModelParameterEnabled | ModelNoPerModelFlag)) | c.flags;
        dev.setPerModelFlag(!c.perModel);
        EXPECT_EQ(drawn(*m, 1), 1u);
        EXPECT_EQ(dev.getPerModelFlag(), c.perModel);
        EXPECT_EQ(dev.getDrawStateFlags() & 0x40000u, 0u);
        EXPECT_FLOAT_EQ(dev.getModelParameter()[1], 0.001f);
    }
    // A list mask of 0 touches neither.
    dev.setPerModelFlag(false);
    EXPECT_EQ(drawn(*m, 0), 0u);
    EXPECT_FALSE(dev.getPerModelFlag());
    dev.setModelParameter(value, true);
    EXPECT_NE(dev.getDrawStateFlags() & 0x40000u, 0u);
    EXPECT_FLOAT_EQ(dev.getModelParameter()[2], 0.75f);
    dev.setModelParameter(value, false);
    EXPECT_EQ(dev.getDrawStateFlags() & 0x40000u, 0u);
    EXPECT_FLOAT_EQ(dev.getModelParameter()[0], 0.0f);
    releaseModel(m, 0);
}

TEST_F(ModelRendererTest, PassKindsPickTheListsTheRendererDraws) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "no render device";
    Model* m = makeThreeLists();
    ASSERT_NE(m, nullptr);
    ModelRenderer r;
    r.setModel(*m);
    struct Case {
        u32 passKind;
        u32 rendererFlags;
        u32 units;
    } const cases[] = {
        {1, ModelRenderer::RendererSelfDraw, 1},  // opaque: list 1
        {2, ModelRenderer::RendererSelfDraw, 1},  // translucent: list 2
        {4, ModelRenderer::RendererSelfDraw, 1},  // list 3
        {16, ModelRenderer::RendererSelfDraw, 0}, // shadow casting without a shadow renderer
        {1, 0, 0},                                // the model does not draw itself
        // A fixed mode draws its stored lists in a pass with bit 0 only.
        {1, ModelRenderer::RendererSelfDraw | ModelRenderer::RendererFixedMode, 3},
        {2, ModelRenderer::RendererSelfDraw | ModelRenderer::RendererFixedMode, 0},
    };
    r.storedMode = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.passKind);
        r.rendererFlags = c.rendererFlags;
        u32 units = 0;
        core.frame([&] {
            DrawContext ctx;
            ctx.device = &RenderDev::getInstance();
            ctx.passKind = c.passKind;
            m->unitsDrawn = 0;
            r.setupRenderState(ctx, *m);
            units = m->unitsDrawn;
        });
        EXPECT_EQ(units, c.units);
    }
    releaseModel(m, 0);
}

// The shadow pass casts list 1's units whose materials cast, and nothing of a hidden model or of
// a model whose renderer found no shadow groups.
TEST_F(ModelRendererTest, TheShadowPassCastsTheFirstListsCastingUnits) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "no render device";
    auto cast = [&](Model& m) {
        ModelRenderer r;
        r.setModel(m);
        u32 units = 0xFFFFFFFFu;
        core.frame([&] {
            DrawContext ctx;
            ctx.device = &RenderDev::getInstance();
            ctx.passKind = 16;
            m.unitsDrawn = 0;
            r.setupRenderState(ctx, m);
            EXPECT_EQ(m.unitsDrawn, 0u) << "the shadow pass draws no list";
            units = m.getShadowRenderer() != nullptr ? m.getShadowRenderer()->unitsCast : 0;
        });
        return units;
    };
    Model* plain = makeThreeLists();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getShadowRenderer(), nullptr) << "a model that casts no shadow";
    EXPECT_EQ(cast(*plain), 0u);
    releaseModel(plain, 0);
    Model* bare = makeThreeLists(ModelCreateShadow);
    ASSERT_NE(bare, nullptr);
    ASSERT_NE(bare->getShadowRenderer(), nullptr);
    EXPECT_EQ(bare->getShadowRenderer()->enabled, 0u) << "no shadow groups in the database";
    EXPECT_EQ(cast(*bare), 0u);
    releaseModel(bare, 0);

    // The content's caster programs, compiled alone (reading every group would take long).
    auto source = [](const char* file) {
        std::ifstream in(std::string(KIVO_CONTENT_SOURCE_DIR "/shaders/") + file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    kivo::tools::ShaderArchiveSpec casterSpec;
    casterSpec.groupName = "shadow_cast";
    casterSpec.programs.push_back(
        {"shadow_cast_vs", kivo::tools::compileShaderSource(source("shadow_cast.vert"), 0, "shadow_cast.vert")});
    casterSpec.programs.push_back(
        {"shadow_cast_fs", kivo::tools::compileShaderSource(source("shadow_cast.frag"), 2, "shadow_cast.frag")});
    const std::vector<kivo::tools::Bytes> arcs = kivo::test::StageArchives(casterSpec);
    ASSERT_TRUE(kivo::test::RegisterShaderArchives(*core->getShaderDb(), arcs));
    struct Case {
        const char* what;
        bool secondCasts; // the list-1 unit of material 1 (made opaque)
        bool hidden;
        u32 units;
    } const cases[] = {
        {"both opaque units cast", true, false, 2},
        {"a material that casts no shadow", false, false, 1},
        {"a hidden model", true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Model* m = makeThreeLists(ModelCreateShadow);
        ASSERT_NE(m, nullptr);
        ASSERT_NE(m->getShadowRenderer(), nullptr);
        ASSERT_EQ(m->getShadowRenderer()->enabled, 1u);
        m->getMaterial(1)->drawingKind = 0;
        m->getMaterial(1)->shadowCaster = c.secondCasts ? 1 : 0;
        m->flags |= ModelRebuildLists | (c.hidden ? u32{ModelHidden} : 0u);
        DrawContext prep;
        m->prepareDraw(prep);
        ASSERT_EQ(m->getDrawListCount(0), 2u);
        EXPECT_EQ(cast(*m), c.units);
        releaseModel(m, 0);
    }
    EXPECT_STREQ(shadowCastGroupName(0), "shadow_cast");
    EXPECT_STREQ(shadowCastGroupName(3), "shadow_cast_materialid");
    EXPECT_STREQ(shadowCastGroupName(6), "shadow_cast");
}

TEST(OcclusionQueryGeometryTest, TheBoxHasItsEightCornersAndTwelveTriangles) {
    GfxCore core;
    OcclusionQueryGeometry g;
    const f32 box[6] = {-1, -2, -3, 4, 5, 6};
    ASSERT_TRUE(g.buildBox(box, core.pool.get()));
    const f32 corners[8][3] = {{-1, -2, -3}, {-1, 5, -3}, {4, 5, -3}, {4, -2, -3},
                               {4, 5, 6},    {-1, 5, 6},  {-1, -2, 6}, {4, -2, 6}};
    for (u32 v = 0; v < 8; ++v)
        for (u32 a = 0; a < 3; ++a)
            EXPECT_EQ(g.vertices[v][a], corners[v][a]) << v << " " << a;
    const u16 triangles[36] = {0, 1, 2, 0, 2, 3, 5, 2, 1, 5, 4, 2, 3, 2, 7, 7, 2, 4,
                               7, 4, 5, 7, 5, 6, 6, 5, 1, 6, 1, 0, 0, 3, 7, 0, 7, 6};
    for (u32 i = 0; i < 36; ++i)
        EXPECT_EQ(g.indices[i], triangles[i]) << i;
    EXPECT_EQ(g.builtin, 0);
    EXPECT_NE(g.queryId, -1) << "a query from the pool";
    // A second build keeps the first geometry.
    const f32 other[6] = {0, 0, 0, 1, 1, 1};
    ASSERT_TRUE(g.buildBox(other, core.pool.get()));
    EXPECT_EQ(g.vertices[0][0], -1.0f);
}

// The query pass draws the query geometry of a model that asks for occlusion culling (with or
// without the culling itself), and nothing in other passes or for a model that asks for neither.
TEST_F(ModelRendererTest, TheQueryPassDrawsTheQueryBoxOfModelsThatAskForIt) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "no render device";
    registerQueryPrograms();
    struct Case {
        const char* what;
        u32 flags;
        u32 passKind;
        u8 culling;
        u32 queries;
    } const cases[] = {
        {"occlusion culling", ModelOcclusionCulling, 64, 1, 1},
        {"a query without culling", ModelOcclusionCulling | ModelOcclusionNoCull, 64, 1, 1},
        {"no query asked for", 0, 64, 1, 0},
        {"a screen without occlusion culling", ModelOcclusionCulling, 64, 0, 0},
        {"the opaque pass", ModelOcclusionCulling, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Model* m = makeThreeLists();
        ASSERT_NE(m, nullptr);
        ModelOcclusionRenderer* o = m->getOcclusionRenderer();
        ASSERT_NE(o, nullptr);
        ASSERT_EQ(o->enabled, 1u);
        EXPECT_EQ(o->query.builtin, 0) << "a box from the bounds";
        m->flags |= c.flags;
        ModelRenderer r;
        r.setModel(*m);
        core.frame([&] {
            DrawContext ctx;
            ctx.device = &RenderDev::getInstance();
            ctx.passKind = c.passKind;
            ctx.occlusionCulling = c.culling;
            o->queriesDrawn = 0;
            r.setupRenderState(ctx, *m);
        });
        EXPECT_EQ(o->queriesDrawn, c.queries);
        releaseModel(m, 0);
    }
    Model* none = make(threeListSpec(), ModelCreateNoOcclusion);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->getOcclusionRenderer(), nullptr);
    releaseModel(none, 0);
}

// The query's answer comes back to the next frame's draw: a box in the view lets the model draw,
// a box behind the far plane hides it, unless the model asks for the query without the culling.
TEST_F(ModelRendererTest, AModelItsQueryFoundHiddenIsNotDrawn) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "no render device";
    registerQueryPrograms();
    struct Case {
        const char* what;
        f32 z; // the bounds' centre; the programs take positions as clip coordinates
        u32 flags;
        u32 units;
    } const cases[] = {
        {"a box in the view", 0.0f, ModelOcclusionCulling, 1},
        {"a box past the far plane", 10.0f, ModelOcclusionCulling, 0},
        {"the query without culling", 10.0f, ModelOcclusionCulling | ModelOcclusionNoCull, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelSpec spec = threeListSpec();
        spec.bounds[2] = c.z;
        spec.bounds[3] = 0.5f;
        Model* m = make(spec);
        ASSERT_NE(m, nullptr);
        m->getMaterial(1)->drawingKind = 4;
        m->getMaterial(2)->drawingKind = 3;
        m->flags |= ModelRebuildLists | c.flags;
        DrawContext prep;
        m->prepareDraw(prep);
        ModelRenderer r;
        r.setModel(*m);
        u32 units = 0;
        for (const u32 pass : {64u, 1u}) {
            core.frame([&] {
                DrawContext ctx;
                ctx.device = &RenderDev::getInstance();
                ctx.passKind = pass;
                ctx.occlusionCulling = 1;
                m->unitsDrawn = 0;
                r.setupRenderState(ctx, *m);
                units = m->unitsDrawn;
            });
        }
        EXPECT_EQ(units, c.units);
        releaseModel(m, 0);
    }
}

TEST_F(ModelRendererTest, RendererFlagsSphereAndLights) {
    Model* m = make(threeListSpec());
    ASSERT_NE(m, nullptr);
    const f32 identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    m->setWorldMatrix(identity, {true, true});
    ModelRenderer r;
    r.setModel(*m);
    DrawContext ctx;

    // The sphere never shrinks below the renderer's radius, and the model's grows with it.
    r.sphere[3] = 10.0f;
    r.update(ctx);
    EXPECT_EQ(r.sphere[3], 10.0f);
    EXPECT_EQ(m->getBounds().worldSphere[3], 10.0f);

    // A disabled renderer has no depth.
    Camera camera;
    r.camera = &camera;
    EXPECT_GT(r.getDepth(ctx), 0.0f);
    r.rendererFlags |= ModelRenderer::RendererDisabled;
    EXPECT_EQ(r.getDepth(ctx), 0.0f);
    r.prepare(ctx);
    EXPECT_EQ(r.batchState, 2u);
    r.rendererFlags &= ~ModelRenderer::RendererDisabled;

    // The screen's light space: its global light always; a local one only when it reaches the
    // sphere and the screen lights forward (through a geometry buffer the light volumes light the
    // first list); the ambient of the model's groups.
    LightTable& table = core->getLightTable();
    u32 sun = table.create(Light::Directional), near = table.create(Light::Point), far = table.create(Light::Point);
    u32 sky = table.create(Light::NoVolume);
    ASSERT_NE(sky, kInvalidLightId);
    getLight(near)->range = 1.0f;
    getLight(far)->position[0] = 50.0f;
    getLight(far)->range = 1.0f;
    getLight(sky)->ambientColour[1] = 0.5f;
    LightSpace space;
    for (u32 id : {sun, near, far, sky})
        space.addLight(id, getLight(id)->kind);
    ctx.frameAllocator = &core->getFrameMemory().getA();
    space.update(ctx);
    ctx.lightSpace = &space;
    const struct {
        u8 gbuffer;
        std::vector<u32> locals;
    } cases[] = {{0, {near}}, {1, {}}};
    for (const auto& c : cases) {
        ctx.gbufferMode = c.gbuffer;
        r.collectLights(ctx);
        ASSERT_EQ(r.lights.globalLights.count, 1u) << int(c.gbuffer);
        EXPECT_EQ(r.lights.globalLights.items[0], sun);
        EXPECT_EQ(std::vector<u32>(r.lights.localLights.items, r.lights.localLights.items + r.lights.localLights.count),
                  c.locals)
            << int(c.gbuffer);
        EXPECT_EQ(r.ambient[1], 0.5f);
    }
    // The lights of the model's groups only.
    m->lightGroup = 2;
    r.collectLights(ctx);
    EXPECT_EQ(r.lights.globalLights.count, 0u);
    m->lightGroup = 0xFFFFFFFFu;
    // Without the lighting flag none; with the skip flag only "nothing to draw".
    m->renderFlags &= ~1u;
    r.collectLights(ctx);
    EXPECT_EQ(r.lights.globalLights.count, 0u);
    r.rendererFlags |= ModelRenderer::RendererSkip;
    r.collectLights(ctx);
    EXPECT_NE(r.rendererFlags & ModelRenderer::RendererNothing, 0u);
    EXPECT_NE(r.flags & DrawingBatch::FlagEmpty, 0u);
    for (u32 id : {sun, near, far, sky})
        table.release(id);
    r.camera = nullptr;
    releaseModel(m, 0);
}

// The submission kind of the screen keeps lists out of their layers: 7, 8 and 10 the second list
// out of layer 7, 9 the third out of layer 9; with kind 4 a model without a first list has
// nothing to draw.
TEST_F(ModelRendererTest, SubmissionKindsKeepListsOutOfTheirLayers) {
    Model* lists = makeThreeLists();
    Model* noFirst = makeThreeLists();
    ASSERT_NE(lists, nullptr);
    ASSERT_NE(noFirst, nullptr);
    noFirst->getMaterial(0)->drawingKind = 4;
    noFirst->flags |= ModelRebuildLists;
    {
        DrawContext prepare;
        noFirst->prepareDraw(prepare);
    }
    ASSERT_EQ(noFirst->getDrawListCount(0), 0u);
    ScreenManager* screens = core->getScreenManager();
    Screen* screen = screens != nullptr ? screens->getScreen(makeScreenId(0)) : nullptr;
    ASSERT_NE(screen, nullptr);
    const struct {
        u32 kind;
        bool layer7, layer9, nothing;
    } cases[] = {{0, true, true, false}, {7, false, true, false},  {8, false, true, false},
                 {10, false, true, false}, {9, true, false, false}, {4, true, true, true}};
    for (const auto& c : cases) {
        for (Model* m : {lists, noFirst}) {
            screen->beginFrame();
            ModelRenderer r;
            r.setModel(*m);
            DrawContext ctx;
            ctx.screenId = 0;
            ctx.subLayer = 0;
            ctx.submissionKind = c.kind;
            r.submitSelf(ctx);
            EXPECT_EQ(screen->getLayer(ModelRenderer::TranslucentLayer).count, c.layer7 ? 1u : 0u) << c.kind;
            EXPECT_EQ(screen->getLayer(ModelRenderer::ThirdListLayer).count, c.layer9 ? 1u : 0u) << c.kind;
            const bool nothing = (r.rendererFlags & ModelRenderer::RendererNothing) != 0;
            EXPECT_EQ(nothing, c.nothing && m == noFirst) << c.kind;
        }
    }
    screen->beginFrame();
    releaseModel(lists, 0);
    releaseModel(noFirst, 0);
}

// The model fade: faded out beyond the far distance or inside the near one, from the camera's
// eye; an attachment with flag bit 2 takes its parent's distances.
TEST_F(ModelRendererTest, TheModelFadeMarksFadedOutModelsAndAttachmentsTakeTheirParentsDistances) {
    Model* m = makeThreeLists();
    Model* child = makeThreeLists();
    ASSERT_NE(m, nullptr);
    ASSERT_NE(child, nullptr);
    const f32 identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    m->setWorldMatrix(identity, {true, true});
    child->setWorldMatrix(identity, {true, true});
    Camera camera;
    DrawContext ctx;
    ctx.camera = &camera;
    EXPECT_EQ(m->updateVisibility(ctx), 0u) << "no fade without its flag";
    const struct Case {
        f32 far, near, eyeZ;
        u32 state;
        u32 alpha;
    } cases[] = {
        {50, 0, 100, 2, 0}, {50, 0, 10, 0, 255}, {50, 20, 10, 4, 0}, {50, 20, 30, 0, 255}, {50, 0, 47.5f, 0, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eyeZ);
        m->fadeDistances[0] = c.far;
        m->fadeDistances[1] = c.near;
        m->flags |= ModelFadeEnabled;
        camera.eye[2] = c.eyeZ;
        EXPECT_EQ(m->updateVisibility(ctx), c.state);
        EXPECT_NEAR(static_cast<f32>(m->colour >> 24), static_cast<f32>(c.alpha), 1.0f);
    }
    // A faded-out model is culled by its renderer.
    camera.eye[2] = 100.0f;
    m->fadeDistances[1] = 0.0f;
    ModelRenderer r;
    r.setModel(*m);
    r.postUpdate(ctx);
    EXPECT_NE(r.flags & DrawingBatch::FlagCulled, 0u);

    ModelAttachment* a = child->attachTo(*m, 0);
    ASSERT_NE(a, nullptr);
    child->update(ctx);
    EXPECT_EQ(child->getFlags() & ModelFadeEnabled, 0u) << "without flag bit 2 the child keeps its own";
    a->flags |= 4;
    child->update(ctx);
    EXPECT_NE(child->getFlags() & ModelFadeEnabled, 0u);
    EXPECT_EQ(child->fadeDistances[0], 50.0f);
    EXPECT_EQ(child->updateVisibility(ctx), 2u);
    child->detach();
    releaseModel(child, 0);
    releaseModel(m, 0);
}

// Past 256 units the lists are still sorted by their keys.
TEST_F(ModelRendererTest, LargeModelsSortTheirListsToo) {
    ModelSpec s = threeListSpec();
    s.draws.clear();
    for (u16 i = 0; i < 300; ++i)
        s.draws.push_back({0, 0, static_cast<u16>(i % 2)});
    Model* m = make(s);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->getDrawListCount(0), 300u);
    m->getMaterial(1)->drawPriority = 10;
    m->sortDrawLists();
    for (u32 k = 0; k < 300; ++k)
        EXPECT_EQ(m->getDrawList(0)[k], k < 150 ? 2 * k + 1 : 2 * (k - 150)) << k;
    releaseModel(m, 0);
}

// The material programs read three rows a bone: the columns of the engine's row-vector matrix.
TEST_F(ModelRendererTest, BonePalettesReachTheDeviceAsColumnRows) {
    Model* m = make(skinSpec("skin"));
    ASSERT_NE(m, nullptr);
    const f32 world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 2, 0, 1};
    m->setWorldMatrix(world, {true, true});
    ASSERT_TRUE(m->updateSkinning());
    RenderDev& dev = RenderDev::getInstance();
    ASSERT_TRUE(m->bindBonePalette(0, dev));
    const f32* rows = dev.getStateBlock().mPallet;
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(dev.getStateBlock().v.boneMatrixCount, 3u);
    const f32* bone = m->getUnitPalette(0)->current + 16;
    for (u32 c = 0; c < 3; ++c)
        for (u32 r = 0; r < 4; ++r)
            EXPECT_EQ(rows[12 + 4 * c + r], bone[4 * r + c]) << "column " << c << " row " << r;
    EXPECT_EQ(rows[12 + 7], 2.0f); // the model's translation along y ends the second row
    EXPECT_FALSE(m->bindBonePalette(9, dev));
    dev.setBonePalette(0, nullptr, 0);
    releaseModel(m, 0);
}

// A skinned mesh of several submeshes binds each submesh's palette block when the key changes;
// any other mesh draws geometry 0 alone. A shared copy draws its source's buffers.
TEST_F(ModelRendererTest, UnitGroupsDrawTheirGeometriesWithThePaletteBlockOfEachKey) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "no render device";
    ModelSpec s = skinSpec("groups");
    const f32 at[3] = {0, 0, 0}, size[3] = {1, 1, 1};
    s.meshes.back().submeshes = {{3, 0, 12, 0, 0}, {3, 0, 6, 24, 1}};
    s.meshes.push_back(kivo::tools::boxMesh("box", size, at));
    // A plain mesh of two submeshes still draws geometry 0 alone.
    s.meshes.back().submeshes.push_back({3, 0, 6, 0, 7});
    s.draws = {{0, 0, 0}, {0, 1, 0}};
    Model* m = make(s);
    ASSERT_NE(m, nullptr);
    const f32 world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    m->setWorldMatrix(world, {true, true});
    ASSERT_TRUE(m->updateSkinning());
    RenderDev& dev = RenderDev::getInstance();
    struct Case {
        u32 unit;
        u32 geometries;
        u16 key;
        u32 paletteBones;
    } const cases[] = {{0, 2, 1, 2}, {1, 1, 0xFFFF, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        ASSERT_EQ(m->getMeshGroup(c.unit)->count, 2u);
        core.frame([&] {
            DrawContext ctx;
            ctx.device = &dev;
            dev.setBonePalette(0, nullptr, 0);
            EXPECT_EQ(drawUnitGroups(*m, c.unit, ctx), c.geometries);
            EXPECT_EQ(ctx.blockKey, c.key);
            EXPECT_EQ(dev.getStateBlock().v.boneMatrixCount, c.paletteBones);
        });
    }
    dev.setBonePalette(0, nullptr, 0);
    // A second model of the resource shares the meshes: its geometries draw the first's buffers.
    ModelCreateDesc d;
    d.resource = held.back().data();
    d.resourceSize = held.back().size();
    d.name = "groups";
    d.pool = core.pool.get();
    d.flags = ModelCreateShareMeshes;
    ModelDb* db = core->getModelDb();
    ASSERT_NE(db, nullptr);
    i32 id = db->instantiate(d);
    ASSERT_NE(id, -1);
    Model* a = Model::createAndSetup(d, id);
    Model* b = Model::createAndSetup(d, id);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const mdl::GeometryGroup* own = a->getMeshGroup(0);
    const mdl::GeometryGroup* shared = b->getMeshGroup(0);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(shared, nullptr);
    if (own != shared) {
        ASSERT_EQ(shared->count, own->count);
        EXPECT_EQ(&shared->geometries[1].core(), &own->geometries[1].core());
        EXPECT_EQ(shared->geometries[1].blockKey, 1u);
    }
    releaseModel(b, 0);
    releaseModel(a, 0);
    releaseModel(m, 0);
}

// Each unit takes the local lights of the screen's light space that reach it (at most three,
// nearest first) or, without one, the renderer's that reach it; the device gets them with the
// context's global lights.
TEST_F(ModelRendererTest, UnitsTakeTheLocalLightsThatReachThem) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "no render device";
    Model* m = makeThreeLists();
    ASSERT_NE(m, nullptr);
    const f32 world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    m->setWorldMatrix(world, {true, true});
    LightTable& table = core->getLightTable();
    u32 ids[5];
    const f32 x[5] = {1.0f, 2.0f, 3.0f, 4.0f, 40.0f}; // the last out of reach
    for (u32 i = 0; i < 5; ++i) {
        ids[i] = table.create(Light::Point);
        Light* l = getLight(ids[i]);
        ASSERT_NE(l, nullptr);
        l->position[0] = x[i];
        l->range = 3.0f;
    }
    mdl::DrawUnit& unit = *m->getDrawUnit(0);
    DrawContext ctx;
    ctx.device = &RenderDev::getInstance();
    ctx.lastLightGroup = 0xFFFFFFFFu;
    u32 global = ids[0];
    ctx.lights.globalLights = {nullptr, 1, 1, &global};
    // No light space: the renderer's list, at most three that reach.
    ctx.lights.localLights = {nullptr, 5, 5, ids};
    unit.lightRefresh = 1;
    EXPECT_EQ(setupUnitLights(*m, unit, ctx), 3u);
    EXPECT_EQ(unit.localLightIds[0], ids[0]);
    EXPECT_EQ(ctx.device->getStateBlock().v.pointLightCount, 3u);
    EXPECT_EQ(ctx.device->getStateBlock().v.sLightCount, 1u);
    // Without a refresh the unit keeps what it found.
    ctx.lights.localLights.count = 0;
    EXPECT_EQ(setupUnitLights(*m, unit, ctx), 3u);
    unit.lightRefresh = 1;
    EXPECT_EQ(setupUnitLights(*m, unit, ctx), 0u);
    // A light out of reach alone: nothing.
    ctx.lights.localLights = {nullptr, 1, 1, &ids[4]};
    unit.lightRefresh = 1;
    EXPECT_EQ(setupUnitLights(*m, unit, ctx), 0u);
    ctx.device->setLights(false, nullptr);
    for (u32 id : ids)
        table.release(id);
    releaseModel(m, 0);
}

// Morph targets sort by weight, greatest first; the weights and the draw-state bit reach the
// device; a record without a texture binds none.
TEST(ModelMorphTest, TargetsSortByWeightAndReachTheDevice) {
    mdl::MorphRecord records[5];
    const f32 weights[5] = {0.1f, 0.9f, 0.0f, 0.5f, 0.7f};
    for (u32 i = 0; i < 5; ++i)
        records[i].weight = weights[i];
    u16 order[5] = {0, 1, 2, 3, 4};
    sortMorphTargetsByWeight(order, order + 5, records);
    const u16 want[5] = {1, 4, 3, 0, 2};
    for (u32 i = 0; i < 5; ++i)
        EXPECT_EQ(order[i], want[i]) << i;
    u16 one = 3;
    sortMorphTargetsByWeight(&one, &one + 1, records);
    EXPECT_EQ(one, 3u);
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "no render device";
    GfxCore core;
    RenderDev& dev = RenderDev::getInstance();
    setMorphWeight(dev, 2, 0.75f);
    setMorphWeight(dev, 4, 9.0f); // past the four weights: ignored
    EXPECT_FLOAT_EQ(dev.getStateBlock().v.vMorphWeights[2], 0.75f);
    setMorphEnabled(dev, true);
    EXPECT_NE(dev.getDrawStateFlags() & 0x400u, 0u);
    setMorphEnabled(dev, false);
    EXPECT_EQ(dev.getDrawStateFlags() & 0x400u, 0u);
    EXPECT_FALSE(bindMorphTexture(records[0], dev, 0));
    records[0].textureId = 0x7FFFFFF0; // no such texture
    EXPECT_FALSE(bindMorphTexture(records[0], dev, 0));
    setMorphWeight(dev, 2, 0.0f);
}

} // namespace
