// Screens in priority order, hidden layers, passes prepared on the graphics workers, normals of
// generated shapes, geometry checks, filter parameters by name, and whole frames drawing a
// geometry and a filter into render textures that are read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ks/gfx/BuiltinGeometrySet.h"
#include "ks/gfx/Camera.h"
#include "ks/gfx/CustomPrimitiveRenderer.h"
#include "ks/gfx/DrawContext.h"
#include "ks/gfx/FilterRenderer.h"
#include "ks/gfx/Geometry.h"
#include "ks/gfx/GeometryRenderer.h"
#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/Primitive.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/ShaderGroup.h"
#include "ks/gfx/ShaderInstance.h"
#include "ks/gfx/ShaderSymbolManager.h"
#include "ks/gfx/StateBatches.h"
#include "ks/gfx/TextureDb.h"
#include "shaders/ShaderTool.h"
#include "support/ContentShaderGroups.h"
#include "support/RenderDevice.h"

namespace ks::gfx {
namespace {

using kivo::test::GfxCore;
using Log = std::vector<std::string>;

// Logs its execution with its screen; its depth is its own (flag 0x8).
class TaggedBatch : public DrawingBatch {
public:
    TaggedBatch(Log& log, std::string tag) : log(log), tag(std::move(tag)) { flags = FlagKeepDepth; }
    void execute(DrawContext& ctx) override { log.push_back(tag + "@" + std::to_string(ctx.screenId)); }
    Log& log;
    std::string tag;
};

// A screen over a surface that needs no device.
struct ExtraScreen {
    ExtraScreen(GfxCore& core, i32 priority, Surface* target = nullptr) : surface(true) {
        ScreenManager* m = core->getScreenManager();
        void* mem = core->getPool()->allocate(sizeof(Screen), 16);
        screen = ::new (mem) Screen(core->getPool(), target != nullptr ? target : &surface, 0);
        screen->priority = priority;
        id = m->addScreen(screen);
        manager = m;
    }
    ~ExtraScreen() { manager->removeScreen(id); }
    kivo::test::TestTexture surface;
    Screen* screen = nullptr;
    ScreenManager* manager = nullptr;
    ScreenId id;
};

TEST(RendererTest, ScreensDrawByPriorityAndHiddenLayersOrBatchesDrawNothing) {
    GfxCore core;
    Screen* main = core->getScreenManager()->getScreen(makeScreenId(0));
    main->priority = 5;
    ExtraScreen low(core, -3), high(core, 40), equal(core, 5);
    ASSERT_EQ(low.id.value, 1);
    Log log;
    TaggedBatch a(log, "a"), b(log, "b"), c(log, "c"), d(log, "d"), hidden(log, "hidden"), masked(log, "masked"),
        off(log, "off");
    hidden.flags |= DrawingBatch::FlagEmpty;
    high.screen->layerMask = ~(1u << 4);
    high.screen->getLayer(3).enabled = 0;
    core.frame([&] {
        submitDrawingBatch(&a, {0, 0}, low.id);
        submitDrawingBatch(&b, {0, 0}, high.id);
        submitDrawingBatch(&c, {0, 0}, equal.id);
        submitDrawingBatch(&d, {0, 0}, makeScreenId(0));
        submitDrawingBatch(&hidden, {0, 0}, high.id);
        submitDrawingBatch(&masked, {4, 0}, high.id);
        submitDrawingBatch(&off, {3, 0}, high.id);
    });
    main->priority = 0;
    Log expected{"b@2"};
    // Screen 0 draws only with the frame buffer; equal priorities keep slot order.
    if (GfxCore::deviceReady()) expected.push_back("d@0");
    expected.push_back("c@3");
    expected.push_back("a@1");
    EXPECT_EQ(log, expected);
    EXPECT_EQ(high.screen->passCount, 4u) << "hidden and masked passes still exist for the frame";
}

// Shared by several layers: prepared once per frame, on whichever worker gets it first.
class WorkerBatch : public DrawingBatch {
public:
    explicit WorkerBatch(f32 d, std::vector<const WorkerBatch*>* order = nullptr) : ownDepth(d), order(order) {
        flags = FlagParallel | FlagNoCulling;
    }
    void update(DrawContext&) override {
        updates.fetch_add(1, std::memory_order_relaxed);
        if (std::this_thread::get_id() != drawingThread) onWorkers().fetch_add(1, std::memory_order_relaxed);
    }
    static std::atomic<int>& onWorkers() {
        static std::atomic<int> n{0};
        return n;
    }
    std::thread::id drawingThread = std::this_thread::get_id();
    f32 getDepth(DrawContext&) override {
        // Some work, so that the workers overlap.
        f32 x = 1.0f;
        for (int i = 0; i < 200; ++i)
            x = std::sqrt(x + 1.0f);
        return x > 0.0f ? ownDepth : -ownDepth;
    }
    void execute(DrawContext&) override {
        if (order != nullptr) order->push_back(this);
    }
    f32 ownDepth;
    std::vector<const WorkerBatch*>* order;
    std::atomic<int> updates{0};
};

TEST(RendererTest, PassesPreparedOnTheWorkersSortAsOnTheDrawingThread) {
    GfxCore core;
    ExtraScreen screen(core, 0);
    std::vector<std::vector<i64>> orders(2);
    for (int parallel = 0; parallel < 2; ++parallel) {
        std::vector<const WorkerBatch*> order;
        std::vector<WorkerBatch*> batches;
        for (u32 i = 0; i < 600; ++i)
            batches.push_back(new WorkerBatch(static_cast<f32>((i * 37) % 50) - 10.0f, &order));
        screen.screen->parallelPreparation = static_cast<u8>(parallel);
        WorkerBatch::onWorkers() = 0;
        core.frame([&] {
            for (u32 i = 0; i < batches.size(); ++i) {
                // Layer 4 sorts near to far, layer 0 far to near; every third batch is in both.
                if (i % 3 != 1) submitDrawingBatch(batches[i], {4, static_cast<u8>(i % 4)}, screen.id);
                if (i % 3 != 2) submitDrawingBatch(batches[i], {0, static_cast<u8>(i % 2)}, screen.id);
            }
        });
        for (WorkerBatch* b : batches)
            EXPECT_EQ(b->updates.load(), 1) << "prepared once per frame";
        if (parallel)
            EXPECT_GT(WorkerBatch::onWorkers().load(), 0) << "some prepared on the workers";
        else
            EXPECT_EQ(WorkerBatch::onWorkers().load(), 0);
        ASSERT_EQ(order.size(), 800u);
        for (const WorkerBatch* b : order)
            orders[parallel].push_back(std::find(batches.begin(), batches.end(), b) - batches.begin());
        // Layer 0 first, by the descending key; then layer 4 by the ascending key. Equal keys
        // draw in submission order.
        const std::vector<i64>& index = orders[parallel];
        for (u32 i = 1; i < index.size(); ++i) {
            if (i == 400) continue;
            const i64 x = index[i - 1], y = index[i];
            if (i < 400) {
                const i64 kx = computeAscendingKey(static_cast<u8>(255 - x % 2), true, batches[x]->ownDepth);
                const i64 ky = computeAscendingKey(static_cast<u8>(255 - y % 2), true, batches[y]->ownDepth);
                ASSERT_TRUE(kx > ky || (kx == ky && x < y)) << i;
            } else {
                const i64 kx = computeAscendingKey(static_cast<u8>(x % 4), true, batches[x]->ownDepth);
                const i64 ky = computeAscendingKey(static_cast<u8>(y % 4), true, batches[y]->ownDepth);
                ASSERT_TRUE(kx < ky || (kx == ky && x < y)) << i;
            }
        }
        for (WorkerBatch* b : batches)
            delete b;
    }
    EXPECT_EQ(orders[0], orders[1]);
}

StandardVertex vertex(f32 x, f32 y, f32 z) {
    StandardVertex v{};
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    v.normal[0] = v.normal[1] = v.normal[2] = 9.0f; // "not written"
    return v;
}

TEST(RendererTest, NormalsOfFansListsAndDegenerateTriangles) {
    struct Case {
        const char* name;
        u32 type;
        std::vector<StandardVertex> vertices;
        std::vector<std::vector<f32>> normals;
    };
    const std::vector<f32> up{0, 0, 1}, down{0, 0, -1}, zero{0, 0, 0}, untouched{9, 9, 9};
    const Case cases[] = {
        // (v0, v2, v1): counter-clockwise in x-y seen from +z gives -z by the face rule.
        {"fan of 3", PrimitiveTriangleFan, {vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0)}, {up, up, up}},
        {"fan of 2", PrimitiveTriangleFan, {vertex(0, 0, 0), vertex(1, 0, 0)}, {zero, zero}},
        {"list of 7",
         PrimitiveTriangles,
         {vertex(0, 0, 0), vertex(0, 1, 0), vertex(1, 0, 0), vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0),
          vertex(5, 5, 5)},
         {up, up, up, down, down, down, untouched}},
        {"degenerate", PrimitiveTriangles, {vertex(2, 2, 2), vertex(2, 2, 2), vertex(2, 2, 2)}, {zero, zero, zero}},
        {"strip: none",
         PrimitiveTriangleStrip,
         {vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0)},
         {untouched, untouched, untouched}},
    };
    for (const Case& c : cases) {
        std::vector<StandardVertex> v = c.vertices;
        VertexStreamImpl<StandardVertex> stream{v.data(), static_cast<u32>(v.size()), 0, 0};
        EXPECT_TRUE(generateNormals(stream, IndexStreamImpl<1>{}, c.type));
        for (u32 i = 0; i < v.size(); ++i)
            for (u32 k = 0; k < 3; ++k)
                EXPECT_NEAR(v[i].normal[k], c.normals[i][k], 1e-6) << c.name << " vertex " << i;
    }

    // A fan of four: the inner vertices average their two triangles, the hub all of them.
    std::vector<StandardVertex> fan = {vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0), vertex(0, 1, 1)};
    VertexStreamImpl<StandardVertex> stream{fan.data(), 4, 0, 0};
    generateNormals(stream, IndexStreamImpl<1>{}, PrimitiveTriangleFan);
    f32 n0[3], n1[3];
    const f32 t0[9] = {0, 0, 0, 0, 1, 0, 1, 0, 0}; // (v0, v2, v1)
    const f32 t1[9] = {0, 0, 0, 0, 1, 1, 0, 1, 0}; // (v0, v3, v2)
    faceNormal(t0, n0);
    faceNormal(t1, n1);
    f32 both[3] = {n0[0] + n1[0], n0[1] + n1[1], n0[2] + n1[2]};
    const f32 len = std::sqrt(both[0] * both[0] + both[1] * both[1] + both[2] * both[2]);
    for (u32 k = 0; k < 3; ++k) {
        EXPECT_NEAR(fan[1].normal[k], n0[k], 1e-6);
        EXPECT_NEAR(fan[2].normal[k], both[k] / len, 1e-6);
        EXPECT_NEAR(fan[3].normal[k], n1[k], 1e-6);
        EXPECT_NEAR(fan[0].normal[k], both[k] / len, 1e-6);
    }
}

TEST(RendererTest, GeometryNamingMoreThanItsBuffersHoldIsRefused) {
    const StandardVertex v[3] = {vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0)};
    const u16 indices[3] = {0, 1, 2};
    const u16 bad[3] = {0, 1, 3};
    GeometryDesc good;
    good.vertices = v;
    good.vertexBytes = sizeof v;
    good.vertexCount = 3;
    good.stride = sizeof(StandardVertex);
    good.layout = &RenderDevBase::getDefaultVertexLayout();
    good.indices = indices;
    good.indexBytes = sizeof indices;
    good.indexCount = 3;
    struct Case {
        const char* name;
        GeometryDesc desc;
        bool ok;
    };
    std::vector<Case> cases = {{"fits", good, true}};
    cases.push_back({"one vertex too many", good, false});
    cases.back().desc.vertexCount = 4;
    cases.push_back({"one index too many", good, false});
    cases.back().desc.indexCount = 4;
    cases.push_back({"index past the last vertex", good, false});
    cases.back().desc.indices = bad;
    cases.push_back({"undrawable type", good, false});
    cases.back().desc.primitiveType = PrimitiveUndefined;
    cases.push_back({"stride wider than the buffer", good, false});
    cases.back().desc.stride = 40;
    kivo::test::RegisteredPool pool(1u << 20, "gfx");
    for (Case& c : cases) {
        c.desc.flags = GeometryDesc::FlagCopy;
        Geometry g;
        EXPECT_EQ(g.build(c.desc, pool.get(), c.name), c.ok) << c.name;
        EXPECT_EQ(g.getCore().isValid(), c.ok) << c.name;
        GeometryCore record;
        g.getCore().bind(record);
        EXPECT_EQ(record.vertexCount, c.ok ? 3u : 0u) << c.name << ": a refused geometry keeps nothing";
    }
    EXPECT_EQ(pool->getAllocationCount(), 0u) << "the copies go with their geometry";
}

TEST(RendererTest, ShapesBuildTheirVerticesAndTheirBatchesTakeTheRenderersSettings) {
    GfxCore core;
    core.frame([&] {
        const f32 identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        RectRenderer rect;
        rect.setRect(1, 2, 3, 4);
        PrimitiveDesc d;
        ASSERT_TRUE(rect.buildPrimitive(d, identity));
        EXPECT_EQ(d.primitiveType, u32{PrimitiveLineStrip}) << "outlines by default";
        ASSERT_EQ(d.vertices.count, 5u);
        EXPECT_EQ(d.vertices.data[4].position[0], d.vertices.data[0].position[0]);
        // Corner order 1 (the default) is the XZ plane.
        EXPECT_EQ(d.vertices.data[2].position[0], 3.0f);
        EXPECT_EQ(d.vertices.data[2].position[1], 0.0f);
        EXPECT_EQ(d.vertices.data[2].position[2], 4.0f);
        rect.wireframe = 0;
        for (u32 id : {kInvalidTextureId, 7u}) {
            rect.textureId = id;
            PrimitiveDesc f;
            ASSERT_TRUE(rect.buildPrimitive(f, identity));
            EXPECT_EQ(f.primitiveType, u32{PrimitiveTriangleStrip});
            EXPECT_EQ(f.vertices.count, 4u);
            EXPECT_EQ(f.textureCount, id == kInvalidTextureId ? 0u : 1u);
        }

        SphereRenderer sphere;
        sphere.centre[1] = 10;
        sphere.radius = 2;
        for (u8 wire : {u8{1}, u8{0}}) {
            sphere.wireframe = wire;
            PrimitiveDesc p;
            ASSERT_TRUE(sphere.buildPrimitive(p, identity));
            EXPECT_EQ(p.vertices.count, 26u);
            EXPECT_EQ(p.indices.count, wire ? 112u : 144u);
            EXPECT_EQ(p.primitiveType, wire ? u32{PrimitiveLines} : u32{PrimitiveTriangles});
            EXPECT_FLOAT_EQ(p.vertices.data[0].position[1], 12.0f);
            EXPECT_FLOAT_EQ(p.vertices.data[25].position[1], 8.0f);
            EXPECT_NEAR(p.vertices.data[9].position[2], 2.0f, 1e-5) << "the equator's first point";
            for (u32 i = 0; i < p.indices.count; ++i)
                ASSERT_LT(p.indices.data[i], 26u);
        }

        Circle2DRenderer circle;
        circle.cx = 5;
        circle.radius = 3;
        PrimitiveDesc outline;
        ASSERT_TRUE(circle.buildPrimitive(outline, identity));
        ASSERT_EQ(outline.vertices.count, 33u);
        EXPECT_NEAR(outline.vertices.data[32].position[0], outline.vertices.data[0].position[0], 1e-5);
        EXPECT_NEAR(outline.vertices.data[32].position[1], outline.vertices.data[0].position[1], 1e-5);
        circle.wireframe = 0;
        PrimitiveDesc filled;
        ASSERT_TRUE(circle.buildPrimitive(filled, identity));
        EXPECT_EQ(filled.vertices.count, 65u);
        EXPECT_EQ(filled.vertices.data[2].position[0], 5.0f) << "even vertices are the centre";

        LineRenderer line;
        EXPECT_EQ(line.createDrawingBatch(nullptr, {0, 0}, makeScreenId(-1)), nullptr) << "no points, no batch";
        const f32 a[3] = {0, 0, 0}, b[3] = {1, 1, 1};
        line.setLine(a, b);
        line.setVertexColor(0x80FF00FFu);
        PrimitiveDesc l;
        ASSERT_TRUE(line.buildPrimitive(l, identity));
        EXPECT_EQ(l.primitiveType, u32{PrimitiveLines});
        EXPECT_EQ(l.vertices.data[1].color[0], 0xFF);
        EXPECT_EQ(l.vertices.data[1].color[1], 0x00);
        EXPECT_EQ(l.vertices.data[1].color[3], 0x80);
        EXPECT_EQ(modulateColor(0x80808080u, 0x80808080u), 0x40404040u);

        // The batch: layer 4 is opaque whatever the blend mode; noDepth overrides the depth
        // settings and the lighting; an id out of range files nothing.
        rect.blendMode = 0;
        rect.lightingMode = 1;
        rect.noDepth = 1;
        rect.twoSided = 0;
        GeometryRenderer* r = rect.createDrawingBatch(nullptr, {4, 0}, makeScreenId(-1));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->renderState.blendMode, 1);
        EXPECT_EQ(r->renderState.depthTest, 0);
        EXPECT_EQ(r->renderState.depthWrite, 0);
        EXPECT_EQ(r->renderState.flags & 3u, 0u);
        EXPECT_EQ(r->renderState.cullMode, 1);
        EXPECT_EQ(r->renderState.textureCount, 1u);
        EXPECT_NE(r->flags & GeometryRenderer::FlagNoDepth, 0u);
        EXPECT_EQ(core->getScreenManager()->getScreen(makeScreenId(0))->getLayer(4).count, 0u);
        rect.noDepth = 0;
        GeometryRenderer* lit = rect.createDrawingBatch(nullptr, {5, 0}, makeScreenId(0));
        ASSERT_NE(lit, nullptr);
        EXPECT_EQ(lit->renderState.blendMode, 0);
        EXPECT_EQ(lit->renderState.flags & 3u, 1u);
        EXPECT_EQ(core->getScreenManager()->getScreen(makeScreenId(0))->getLayer(5).count, 1u);
    });
}

TEST(RendererTest, RectanglesCountTheTexturesTheyAreGiven) {
    GfxCore core;
    struct Case {
        const char* what;
        bool blurred;
        u32 first, second;
        u32 count;
    } cases[] = {
        {"no texture", false, 0xFFFFFFFFu, 0xFFFFFFFFu, 0},
        {"one texture", false, 7, 0xFFFFFFFFu, 1},
        {"blurred, both textures", true, 7, 9, 2},
        {"blurred, only the second", true, 0xFFFFFFFFu, 9, 1},
    };
    core.frame([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            BlurredRectRenderer blurred;
            RectRenderer plain;
            RectRenderer& r = c.blurred ? blurred : plain;
            blurred.secondTextureId = c.second;
            r.wireframe = 0;
            r.textureId = c.first;
            PrimitiveDesc desc;
            desc.initialize();
            ASSERT_TRUE(r.buildPrimitive(desc, nullptr));
            EXPECT_EQ(desc.textureCount, c.count);
            if (c.count == 2) {
                EXPECT_EQ(desc.textures[1], 9);
            }
        }
    });
}

// A shape that names a built-in geometry instead of building vertices.
class BuiltinShape : public CustomPrimitiveRenderer {
public:
    bool buildPrimitive(PrimitiveDesc& desc, const f32[16]) override {
        desc.id = BuiltinGeometrySet::FullScreenQuad;
        return true;
    }
};

TEST(RendererTest, ABuiltinShapeDrawsTheSharedGeometryAndOutlinesDrawInLineMode) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "no OpenGL 4.5 context";
    GfxCore core;
    core.frame([&] {
        Geometry* quad = core->getBuiltinGeometrySet()->get(BuiltinGeometrySet::FullScreenQuad);
        ASSERT_NE(quad, nullptr);
        BuiltinShape shape;
        shape.wireframe = 0;
        GeometryRenderer* filled = shape.createDrawingBatch(nullptr, {5, 0}, makeScreenId(-1));
        ASSERT_NE(filled, nullptr);
        EXPECT_EQ(filled->geometry, quad) << "no vertices of its own";
        EXPECT_EQ(filled->flags & GeometryRenderer::FlagWireframe, 0u);
        shape.wireframe = 1;
        GeometryRenderer* outline = shape.createDrawingBatch(nullptr, {5, 0}, makeScreenId(-1));
        ASSERT_NE(outline, nullptr);
        EXPECT_EQ(outline->geometry, quad);
        ASSERT_NE(outline->flags & GeometryRenderer::FlagWireframe, 0u);

        // The overlay switches to lines without culling; the cache follows, so a later draw of
        // the same state without the overlay fills again.
        RenderStateCache cache;
        DrawContext ctx;
        ctx.device = &RenderDev::getInstance();
        ctx.renderStateCache = &cache;
        RenderDev::applyDefaultRenderState(cache, *ctx.device);
        outline->renderState.cullMode = 1;
        filled->renderState.cullMode = 1;
        outline->setupRenderState(ctx);
        EXPECT_EQ(cache.raster.polygonMode, 1);
        EXPECT_EQ(cache.raster.cullMode, 0);
        EXPECT_EQ(cache.textureCount, 0u) << "no textures: nothing bound";
        filled->setupRenderState(ctx);
        EXPECT_EQ(cache.raster.polygonMode, 0);
        EXPECT_EQ(cache.raster.cullMode, 1);
    });
}

TEST(RendererTest, TheVariantKeyFollowsTheDevicesDrawState) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "no OpenGL 4.5 context";
    GfxCore core;
    RenderDev& dev = RenderDev::getInstance();
    const f32 none[4] = {0, 0, 0, 0};
    struct Case {
        const char* what;
        u32 textures;
        u8 skinning;
        u8 blend;
        u8 alphaTest;
        bool secondLighting;
        u32 flags;
        u32 key;
    } cases[] = {
        {"nothing set", 0, 0, 1, 0, false, 0, 0x0},
        {"one texture", 1, 0, 1, 0, false, 0, 0x1},
        {"three textures", 3, 0, 1, 0, false, 0, 0x3},
        {"second lighting flag", 0, 0, 1, 0, true, 0, 0x4},
        {"screen texture and mesh colours", 0, 0, 1, 0, false, 0x808, 0x808},
        {"flags outside the key's device bits stay out", 0, 0, 1, 0, false, 0x10 | 0x1000, 0x0},
        {"skinning 1", 0, 1, 1, 0, false, 0, 0x20},
        {"skinning 3 as two weights", 0, 3, 1, 0, false, 0, 0x40},
        {"skinning 6 as four weights", 0, 6, 1, 0, false, 0, 0x80},
        {"alpha test", 0, 0, 1, 1, false, 0, 0x100},
        {"blend mode 0 blends", 0, 0, 0, 0, false, 0, 0x800000},
        {"blend mode 4", 0, 0, 4, 0, false, 0, 0x808000},
        {"blend mode 6", 0, 0, 6, 0, false, 0, 0x820000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dev.resetStateBlock();
        dev.setDrawStateFlags(~0u, false);
        dev.setTextureCount(c.textures);
        dev.setSkinningMode(c.skinning);
        dev.setBlendState(c.blend, none);
        dev.setAlphaToCoverage(5, 0, 0, c.alphaTest);
        dev.setSecondLightingFlag(c.secondLighting);
        dev.setDrawStateFlags(c.flags, true);
        // Lighting with no lights found adds nothing.
        dev.setLights(true, nullptr);
        EXPECT_EQ(computeShaderVariantKey(dev), c.key);
    }
    dev.setDrawStateFlags(~0u, false);
}

TEST(RendererTest, AnUnsetPositionTakesTheWorldTranslationAtUpdate) {
    DrawContext ctx;
    const f32 world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
    GeometryRenderer unset, set;
    set.setPosition(1, 2, 3);
    for (GeometryRenderer* r : {&unset, &set}) {
        r->setWorldMatrix(world);
        r->update(ctx);
    }
    EXPECT_EQ(unset.position[0], 4.0f);
    EXPECT_EQ(unset.position[2], 6.0f);
    EXPECT_EQ(set.position[0], 1.0f) << "a position of its own stays";
    EXPECT_EQ(set.position[2], 3.0f);
}

TEST(RendererTest, BillboardModesTurnTheMatrixTowardsTheCamera) {
    // Looking down at 45 degrees along -X: right is -Z; the full rotation's up and back lean,
    // the upright one keeps world up.
    Camera camera;
    const f32 eye[3] = {100, 100, 0}, target[3] = {0, 0, 0};
    camera.setLookAt(eye, target);
    camera.updateView();
    const f32 h = 0.70710678f;
    const f32 m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
    struct Case {
        u32 mode;
        f32 expected[16];
    } cases[] = {
        {1, {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 2, 3, 1}},
        {2, {0, 0, -1, 0, -h, h, 0, 0, h, h, 0, 0, 1, 2, 3, 1}},
        {3, {0, 0, -1, 0, -h, h, 0, 0, h, h, 0, 0, 1, 2, 3, 1}},
        // The matrix's own scale turned, its translation in view axes from the eye.
        {4, {0, 0, -2, 0, -2 * h, 2 * h, 0, 0, 2 * h, 2 * h, 0, 0, 100 + h, 100 + 5 * h, -1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        f32 out[16];
        computeBillboardMatrix(out, camera, c.mode, m);
        for (u32 i = 0; i < 16; ++i)
            EXPECT_NEAR(out[i], c.expected[i], 1e-4f) << "element " << i;
    }
}

TEST(RendererTest, EveryBatchClassHasItsOwnTypeId) {
    DrawingBatch base;
    GeometryRenderer geometry;
    FilterRenderer filter;
    SurfaceClearBatch clear;
    ActivateCameraBatch camera;
    ResetProjViewMatrix2D reset;
    ScreenViewportBatch viewport;
    ActivateRenderTargetGroupBatch group;
    ActivateDefaultRenderTargetGroupBatch defaultGroup;
    ScreenCaptureBatch capture;
    DrawingBatch* all[] = {&base,  &geometry, &filter, &clear,        &camera,
                           &reset, &viewport, &group,  &defaultGroup, &capture};
    for (u32 i = 0; i < std::size(all); ++i)
        for (u32 j = i + 1; j < std::size(all); ++j)
            EXPECT_NE(all[i]->getTypeId(), all[j]->getTypeId()) << i << " " << j;
    GeometryRenderer second;
    EXPECT_EQ(second.getTypeId(), geometry.getTypeId());
    EXPECT_STREQ(filter.name, "Filter");
}

const kivo::tools::ShaderArchiveSpec& group(const char* name) {
    static std::vector<kivo::tools::ShaderArchiveSpec> groups =
        kivo::tools::readShaderGroups(KIVO_CONTENT_SOURCE_DIR "/shaders/groups.txt");
    for (const kivo::tools::ShaderArchiveSpec& g : groups)
        if (g.groupName == name) return g;
    throw std::runtime_error(std::string("no group ") + name);
}

// A filter that fills its output with one colour parameter.
kivo::tools::ShaderArchiveSpec tintFilter() {
    kivo::tools::ShaderArchiveSpec spec;
    spec.groupName = "tint";
    spec.programs.push_back({"tint_vs", group("copy").programs[0].second});
    spec.programs.push_back(
        {"tint_fs", kivo::tools::compileShaderSource("#version 450\n"
                                                     "layout(std140, binding = 1) uniform cbTint {\n"
                                                     "    vec4 vTint;\n"
                                                     "    vec4 vModifierColor;\n"
                                                     "};\n"
                                                     "layout(location = 0) out vec4 outColor;\n"
                                                     "void main() { outColor = vTint * vModifierColor; }\n",
                                                     2, "tint.frag")});
    return spec;
}

class RendererFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "no OpenGL 4.5 context";
        ASSERT_TRUE(db.initialize(texturePool.get()));
        ASSERT_TRUE(kivo::test::RegisterShaderArchives(*core->getShaderDb(), copyArc));
        ASSERT_TRUE(kivo::test::RegisterShaderArchives(*core->getShaderDb(), tintArc));
        ASSERT_TRUE(kivo::test::RegisterShapeMaterials(*core->getShaderDb()));
    }
    RenderTexture* target(const char* name, const f32 colour[4]) {
        RenderTextureDesc d;
        d.width = d.height = 16;
        d.name = name;
        d.flags = RenderTexture::FlagNoDepthStencil;
        auto* t = new (texturePool.get(), 16u) RenderTexture(d, texturePool.get(), &db);
        t->addReference();
        std::copy(colour, colour + 4, t->clearColor);
        t->clearMask = 1;
        return t;
    }
    std::vector<u8> read(RenderTexture* t) {
        RenderDev& dev = RenderDev::getInstance();
        if (dev.getRecordedFrames() != 0) {
            dev.present();
            dev.measureGpuTime();
        }
        std::vector<u8> out(16 * 16 * 4);
        t->readBack(out.data(), out.size());
        return out;
    }
    static const u8* pixel(const std::vector<u8>& p, u32 x, u32 y) { return p.data() + (y * 16 + x) * 4; }

    GfxCore core;
    kivo::test::RegisteredPool texturePool{8u << 20, "texture"};
    TextureDb db;
    std::vector<kivo::tools::Bytes> copyArc = kivo::test::StageArchives(group("copy"));
    std::vector<kivo::tools::Bytes> tintArc = kivo::test::StageArchives(tintFilter());
};

TEST_F(RendererFrameTest, AFrameClearsARenderTextureDrawsAGeometryAndReadsItBack) {
    const f32 black[4] = {0, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    RenderTexture* rt = target("scene", black);
    RenderTexture* source = target("source", green);
    const i32 size[2] = {16, 16};
    const u32 sourceId = core->getTextureDb()->addInstance(source, "source", size);
    ASSERT_NE(sourceId, kInvalidTextureId);
    {
        ExtraScreen screen(core, 0, rt);
        RectRenderer solid, textured;
        for (RectRenderer* r : {&solid, &textured}) {
            r->noDepth = 1;
            r->wireframe = 0;
            r->cornerOrder = 2;
        }
        solid.setVertexColor(0xFF0000FFu);
        solid.setRect(4, 4, 12, 12);
        textured.setRect(0, 0, 3, 3);
        textured.textureId = sourceId;
        core.frame([&] {
            submitDrawingBatch(SurfaceClearBatch::create(source), {1, 0}, makeScreenId(0));
            submitDrawingBatch(SurfaceClearBatch::create(rt), {1, 0}, screen.id);
            ASSERT_NE(solid.createDrawingBatch(nullptr, {1, 1}, screen.id), nullptr);
            GeometryRenderer* t = textured.createDrawingBatch(nullptr, {1, 1}, screen.id);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->computeVariantKey(), GeometryRenderer::VariantTextured);
        });
        const std::vector<u8> p = read(rt);
        EXPECT_EQ(std::memcmp(pixel(p, 8, 8), "\xFF\x00\x00\xFF", 4), 0) << "inside the rectangle";
        EXPECT_EQ(std::memcmp(pixel(p, 5, 10), "\xFF\x00\x00\xFF", 4), 0) << "inside the rectangle";
        EXPECT_EQ(std::memcmp(pixel(p, 1, 1), "\x00\xFF\x00\xFF", 4), 0) << "the textured rectangle";
        EXPECT_EQ(std::memcmp(pixel(p, 1, 14), "\x00\x00\x00\xFF", 4), 0) << "cleared";
        EXPECT_EQ(std::memcmp(pixel(p, 14, 8), "\x00\x00\x00\xFF", 4), 0) << "cleared";
    }
    core->getTextureDb()->unrefInstance(sourceId);
    for (RenderTexture* t : {rt, source})
        t->releaseReference();
}

// Two instances of one group draw with their own values: each draw selects its variants,
// writes the instance's values into the shared program's blocks and tells its listener.
TEST_F(RendererFrameTest, EachInstancesDrawUploadsItsOwnValuesAndTellsItsListener) {
    struct Listener : ShaderInstance::BindListener {
        void onBind(ShaderInstance&) override { calls += "b"; }
        void onDrawEnd(ShaderInstance&) override { calls += "e"; }
        std::string calls;
    };
    const f32 black[4] = {0, 0, 0, 1};
    RenderTexture* rt = target("scene", black);
    {
        ShaderInstance red(texturePool.get()), blue(texturePool.get());
        const f32 colours[2][4] = {{1, 0, 0, 1}, {0, 0, 1, 1}};
        ShaderInstance* instances[2] = {&red, &blue};
        for (u32 i = 0; i < 2; ++i) {
            for (u32 stage : {ShaderInstance::StageVertex, ShaderInstance::StageFragment})
                ASSERT_TRUE(instances[i]->setupFromDb(stage, "tint", true, 8));
            ShaderSymbolManager* m = instances[i]->getSymbolManager(ShaderInstance::StageFragment);
            ShaderInstance::setUniform(m, FindNameInHashTable(m, "vTint"), colours[i]);
        }
        Listener heard;
        red.setBindListener(&heard);
        ExtraScreen screen(core, 0, rt);
        RectRenderer halves[2];
        for (u32 i = 0; i < 2; ++i) {
            // The tint's vertex stage takes positions as clip space: the left and right halves.
            halves[i].noDepth = 1;
            halves[i].wireframe = 0;
            halves[i].cornerOrder = 2;
            halves[i].setRect(i == 0 ? -1.0f : 0.0f, -1.0f, i == 0 ? 0.0f : 1.0f, 1.0f);
            halves[i].shaderInstance = instances[i];
        }
        core.frame([&] {
            submitDrawingBatch(SurfaceClearBatch::create(rt), {1, 0}, screen.id);
            for (RectRenderer& h : halves)
                ASSERT_NE(h.createDrawingBatch(nullptr, {1, 1}, screen.id), nullptr);
        });
        const std::vector<u8> p = read(rt);
        EXPECT_EQ(std::memcmp(pixel(p, 4, 8), "\xFF\x00\x00\xFF", 4), 0) << "the red instance's half";
        EXPECT_EQ(std::memcmp(pixel(p, 12, 8), "\x00\x00\xFF\xFF", 4), 0) << "the blue instance's half";
        EXPECT_EQ(heard.calls, "be") << "bound once, then the draw's end";
        red.setBindListener(nullptr);
    }
    rt->releaseReference();
}

TEST_F(RendererFrameTest, ProgramIdsByGroupNameAndStageAndTheShadowCastKinds) {
    ShaderDb& shaders = *core->getShaderDb();
    const u32 vertex = findProgramId(shaders, 8, "copy", 0), fragment = findProgramId(shaders, 8, "copy", 2);
    ASSERT_NE(vertex, kNoShaderId);
    ASSERT_NE(fragment, kNoShaderId);
    EXPECT_EQ((vertex >> 24) & 0xF, 0u);
    EXPECT_EQ((fragment >> 24) & 0xF, 2u);
    EXPECT_EQ(findProgramId(shaders, 8, "copy", 1), kNoShaderId) << "no geometry stage";
    EXPECT_EQ(findProgramId(shaders, 8, "no_such_group", 0), kNoShaderId);

    kivo::tools::ShaderArchiveSpec caster = group("copy");
    caster.groupName = "shadow_cast_materialid";
    const std::vector<kivo::tools::Bytes> casterArc = kivo::test::StageArchives(caster);
    ASSERT_TRUE(kivo::test::RegisterShaderArchives(shaders, casterArc));
    struct Case {
        u32 kind;
        bool skinning;
        bool found;
    } cases[] = {{2, false, true}, {3, false, true}, {3, true, false}, {0, false, false}, {5, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        u32 ids[3];
        getShadowCastPrograms(ids, c.kind, c.skinning);
        EXPECT_EQ(ids[1], kNoShaderId);
        EXPECT_EQ(ids[0] != kNoShaderId, c.found);
        EXPECT_EQ(ids[2] != kNoShaderId, c.found);
        if (c.found) {
            EXPECT_EQ((ids[2] >> 24) & 0xF, 2u);
        }
    }
}

TEST_F(RendererFrameTest, FiltersTakeTheirParametersByNameAndCopyTextures) {
    const f32 black[4] = {0, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    RenderTexture* source = target("source", green);
    RenderTexture* copy = target("copy", black);
    RenderTexture* tinted = target("tinted", black);
    {
        FilterDrawable tint("tint", core->getPool());
        ASSERT_TRUE(tint.isReady());
        EXPECT_EQ(tint.getFirstParameters().count, 0u);
        ASSERT_EQ(tint.getSecondParameters().count, 2u);
        const f32 colour[4] = {1.0f, 0.0f, 1.0f, 1.0f};
        const f32 other[4] = {0.5f, 0.5f, 0.5f, 0.5f};
        EXPECT_TRUE(tint.setSecondParameter("vTint", colour));
        EXPECT_FALSE(tint.setSecondParameter("vModifierColor", other)) << "read from the device";
        EXPECT_FALSE(tint.setSecondParameter("vTintt", other));
        EXPECT_FALSE(tint.setFirstParameter("vTint", other)) << "not a vertex-stage uniform";
        tint.applySecondParameters();
        const ShaderSymbol* u = tint.getSecondParameters().entries[0].uniform;
        ASSERT_STREQ(u->name, "vTint");
        EXPECT_EQ(std::memcmp(u->block->data + u->offset, colour, sizeof colour), 0) << "the uniform has the value";
        EXPECT_EQ(u->block->dirty, 1);
        tint.setOutput(tinted);

        FilterDrawable copier("copy", core->getPool());
        ASSERT_TRUE(copier.isReady());
        copier.setTexture(0, source);
        copier.setOutput(copy);
        const f32 white[4] = {1, 1, 1, 1};
        RenderDev::getInstance().setModifierColor(white[0], white[1], white[2], white[3]);
        core.frame([&] {
            submitDrawingBatch(SurfaceClearBatch::create(source), {1, 0}, makeScreenId(0));
            FilterRenderer* f = FilterRenderer::create();
            ASSERT_NE(f, nullptr);
            f->addFilter(&copier);
            f->addFilter(&tint);
            submitDrawingBatch(f, {1, 1}, makeScreenId(0));
        });
        const std::vector<u8> c = read(copy);
        EXPECT_EQ(std::memcmp(pixel(c, 3, 12), "\x00\xFF\x00\xFF", 4), 0) << "copied from the source";
        const std::vector<u8> t = read(tinted);
        EXPECT_EQ(std::memcmp(pixel(t, 9, 2), "\xFF\x00\xFF\xFF", 4), 0) << "the tint parameter drawn";

        // A drawable of the same program built after the first one drew still owns its value.
        FilterDrawable later("tint", core->getPool());
        const f32 blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        ASSERT_TRUE(later.setSecondParameter("vTint", blue));
        later.setOutput(tinted);
        core.frame([&] {
            FilterRenderer* f = FilterRenderer::create();
            ASSERT_NE(f, nullptr);
            f->addFilter(&later);
            submitDrawingBatch(f, {1, 1}, makeScreenId(0));
        });
        EXPECT_EQ(std::memcmp(pixel(read(tinted), 9, 2), "\x00\x00\xFF\xFF", 4), 0) << "the later drawable's tint";
    }
    for (RenderTexture* t : {source, copy, tinted})
        t->releaseReference();
}

// Takes 16 bytes of frame memory when drawn: two of them around a filter show what the filter
// took in between.
struct FrameMark : Drawable {
    void draw(DrawContext&) override { at = static_cast<u8*>(Gfx::getInstance()->allocateFrameMemory(16, 16)); }
    u8* at = nullptr;
};

TEST_F(RendererFrameTest, ABlurRequestDrawsThePassTexturesAndWritesItsMaskUniformsByNameOrByThePassSlots) {
    const std::vector<kivo::tools::Bytes> arcs = kivo::test::StageArchives(group("text_compositblur"));
    ASSERT_TRUE(kivo::test::RegisterShaderArchives(*core->getShaderDb(), arcs));
    ShaderInstance program(texturePool.get());
    for (u32 stage : {ShaderInstance::StageVertex, ShaderInstance::StageFragment})
        ASSERT_TRUE(program.setupFromDb(stage, "text_compositblur", true, 8));
    ShaderSymbolManager* fs = program.getSymbolManager(ShaderInstance::StageFragment);
    auto value = [&](const char* name) {
        const ShaderSymbolManager::Uniform* u = fs->getUniform(FindNameInHashTable(fs, name));
        const f32* v = u != nullptr && u->value != nullptr ? reinterpret_cast<const f32*>(u->value) : nullptr;
        return v != nullptr ? std::vector<f32>(v, v + 4) : std::vector<f32>{};
    };
    struct Case {
        u8 sourceFlag, mask, swappedSlots;
        u32 texture0;
        std::vector<f32> alpha, offset; // "vMaskAlpha", "vMaskOffset" after the draw
    };
    const Case cases[] = {
        {0, 1, 0, 21, {1, 0, 0, 0}, {3, -2, 0, 0}},
        {1, 0, 0, 22, {0, 0, 0, 0}, {3, -2, 0, 0}},
        // The pass's own slots, here with the mask's and the offset's exchanged: the values go
        // where the slots say, not by name.
        {0, 1, 1, 21, {3, -2, 0, 0}, {1, 0, 0, 0}},
    };
    core.frame([&] {
        for (const Case& c : cases) {
            BlurRequest q;
            const f32 rect[4] = {10, 20, 110, 70};
            std::copy(rect, rect + 4, q.rect);
            q.blendMode = 2;
            q.position = {11, 3};
            q.mask = c.mask;
            q.borderWidth = 0.25f;
            q.borderEnd = 0.75f;
            q.offset[0] = 3;
            q.offset[1] = -2;
            BlurPass pass;
            pass.shader = &program;
            pass.sources[0] = 21;
            pass.sources[1] = 22;
            pass.sourceFlag = c.sourceFlag;
            pass.secondTarget = 23;
            if (c.swappedSlots != 0) {
                pass.slotsCached = 1;
                pass.slots[BlurPass::AlphaBorder] = FindNameInHashTable(fs, "vAlphaBorder");
                pass.slots[BlurPass::MaskAlpha] = FindNameInHashTable(fs, "vMaskOffset");
                pass.slots[BlurPass::MaskOffset] = FindNameInHashTable(fs, "vMaskAlpha");
                pass.slots[BlurPass::MaskRect] = FindNameInHashTable(fs, "vMaskRect");
            }
            const u32 before = core->getScreenManager()->getScreen(makeScreenId(0))->getLayer(11).count;
            GeometryRenderer* r = drawBlurredRect(q, pass, nullptr);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(core->getScreenManager()->getScreen(makeScreenId(0))->getLayer(11).count, before + 1);
            EXPECT_EQ(r->shaderInstance, &program);
            EXPECT_EQ(r->renderState.textureCount, 2u);
            EXPECT_EQ(r->renderState.textures[0], c.texture0);
            EXPECT_EQ(r->renderState.textures[1], 23u);
            EXPECT_EQ(r->renderState.blendMode, 2);
            EXPECT_EQ(r->renderState.depthTest, 0);
            EXPECT_NE(r->flags & GeometryRenderer::FlagNoDepth, 0u);
            EXPECT_EQ(value("vAlphaBorder"), (std::vector<f32>{0.25f, 0.75f, 0, 0}));
            EXPECT_EQ(value("vMaskRect"), (std::vector<f32>{13, 18, 113, 68})) << "moved by the offset";
            EXPECT_EQ(value("vMaskAlpha"), c.alpha) << int(c.swappedSlots);
            EXPECT_EQ(value("vMaskOffset"), c.offset) << int(c.swappedSlots);
        }
    });
}

TEST_F(RendererFrameTest, FilterQuadsArePlacedByTheDestinationRectangle) {
    const f32 black[4] = {0, 0, 0, 1};
    RenderTexture* tinted = target("tinted", black);
    {
        FilterDrawable tint("tint", core->getPool());
        ASSERT_TRUE(tint.isReady());
        const f32 magenta[4] = {1.0f, 0.0f, 1.0f, 1.0f};
        ASSERT_TRUE(tint.setSecondParameter("vTint", magenta));
        const f32 white[4] = {1, 1, 1, 1};
        RenderDev::getInstance().setModifierColor(white[0], white[1], white[2], white[3]);
        tint.setOutput(tinted);
        struct Case {
            const char* what;
            f32 rect[4];
            bool quadFromFrameMemory;
            u32 inside[2];
            u32 outside[2]; // x 99: the whole target is drawn
        } cases[] = {
            {"all zero: the full-screen quad", {0, 0, 0, 0}, false, {0, 0}, {99, 0}},
            {"the whole target: corners (-1, 1) and (1, -1)", {0, 0, 16, 16}, true, {15, 15}, {99, 0}},
            {"the top left quarter", {0, 0, 8, 8}, true, {3, 3}, {3, 12}},
            {"the right half", {8, 0, 16, 16}, true, {12, 14}, {3, 14}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            tint.setOutputRect(c.rect);
            FrameMark before, after;
            core.frame([&] {
                submitDrawingBatch(SurfaceClearBatch::create(tinted), {1, 0}, makeScreenId(0));
                FilterRenderer* f = FilterRenderer::create();
                ASSERT_NE(f, nullptr);
                f->attach(&before);
                f->addFilter(&tint);
                f->attach(&after);
                submitDrawingBatch(f, {1, 1}, makeScreenId(0));
            });
            ASSERT_NE(before.at, nullptr);
            ASSERT_NE(after.at, nullptr);
            EXPECT_EQ(after.at - before.at > 16, c.quadFromFrameMemory);
            const std::vector<u8> t = read(tinted);
            EXPECT_EQ(std::memcmp(pixel(t, c.inside[0], c.inside[1]), "\xFF\x00\xFF\xFF", 4), 0) << "drawn";
            if (c.outside[0] != 99)
                EXPECT_EQ(std::memcmp(pixel(t, c.outside[0], c.outside[1]), "\x00\x00\x00\xFF", 4), 0) << "cleared";
            else
                EXPECT_EQ(std::memcmp(pixel(t, 0, 15), "\xFF\x00\xFF\xFF", 4), 0) << "the opposite corner drawn";
        }
    }
    tinted->releaseReference();
}

TEST_F(RendererFrameTest, AShadowCastPassDrawsWithTheCasterProgramsAndTheScreenPassTextureIsOnUnit55) {
    ShaderDb& shaders = *core->getShaderDb();
    kivo::tools::ShaderArchiveSpec caster = group("copy");
    caster.groupName = "shadow_cast";
    const std::vector<kivo::tools::Bytes> casterArc = kivo::test::StageArchives(caster);
    ASSERT_TRUE(kivo::test::RegisterShaderArchives(shaders, casterArc));
    u32 ids[3];
    getShadowCastPrograms(ids, 0, false);
    ASSERT_NE(ids[0], kNoShaderId);
    const f32 black[4] = {0, 0, 0, 1};
    RenderTexture* pass = target("pass", black);
    const i32 size[2] = {16, 16};
    const u32 passId = core->getTextureDb()->addInstance(pass, "pass", size);
    ASSERT_NE(passId, kInvalidTextureId);
    Geometry* box = core->getBuiltinGeometrySet()->get(9);
    ASSERT_NE(box, nullptr);
    RenderTexture* drawn = target("drawn", black);
    {
        ExtraScreen screen(core, 0, drawn);
        screen.screen->getPassRecord(0)->colorTextureId = static_cast<i32>(passId);
        GeometryRenderer caster, receiver;
        caster.setGeometry(box);
        caster.renderState.cullMode = 7;
        caster.renderState.blendMode = 3;
        receiver.setGeometry(box);
        receiver.flags |= GeometryRenderer::FlagReceiveShadows;
        Shader* casterVertex = nullptr;
        const TextureCoreBase* unit55 = nullptr;
        struct Probe : DrawingBatch {
            void execute(DrawContext& ctx) override { (*seen)(ctx); }
            std::function<void(DrawContext&)>* seen = nullptr;
        };
        std::function<void(DrawContext&)> afterCaster = [&](DrawContext& ctx) {
            casterVertex = ctx.device->getBoundShader(0);
        };
        std::function<void(DrawContext&)> afterReceiver = [&](DrawContext& ctx) {
            unit55 = ctx.device->getStateBlock().textureSlots[GeometryRenderer::ScreenPassTextureUnit];
        };
        Probe p1, p2;
        p1.seen = &afterCaster;
        p2.seen = &afterReceiver;
        core.frame([&] {
            submitDrawingBatch(&caster, {2, 1}, screen.id);
            submitDrawingBatch(&p1, {2, 2}, screen.id);
            submitDrawingBatch(&receiver, {3, 1}, screen.id);
            submitDrawingBatch(&p2, {3, 2}, screen.id);
        });
        EXPECT_EQ(casterVertex, shaders.getShader(ids[0])) << "the caster kind's programs";
        EXPECT_EQ(caster.renderState.cullMode, 1) << "any cull mode comes back as 1";
        EXPECT_EQ(caster.renderState.blendMode, 3);
        EXPECT_EQ(unit55, dynamic_cast<const TextureCoreBase*>(static_cast<Texture*>(pass)));
    }
    core->getTextureDb()->unrefInstance(passId);
    pass->releaseReference();
    drawn->releaseReference();
}

} // namespace
} // namespace ks::gfx
