// Submission of drawing batches to screens and layers, their sort order, preparation and
// culling, the event fan-out of a screen draw and the state batches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ks/gfx/Camera.h"
#include "ks/gfx/DrawingBatch.h"
#include "ks/gfx/FrameBuffer.h"
#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/StateBatches.h"
#include "support/RenderDevice.h"

namespace ks::gfx {
namespace {

using kivo::test::GfxCore;
using Log = std::vector<std::string>;

// Logs its slots; its depth is its own (flag 0x8).
class LoggedBatch : public DrawingBatch {
public:
    LoggedBatch(Log& log, std::string tag, f32 d = 0.0f) : log(log), tag(std::move(tag)) {
        depth = d;
        flags = FlagKeepDepth;
    }
    void update(DrawContext&) override {
        log.push_back(tag + ".update");
        if (emptyInUpdate) flags |= FlagEmpty;
    }
    void postUpdate(DrawContext&) override { log.push_back(tag + ".postUpdate"); }
    void collect(DrawContext&) override { log.push_back(tag + ".collect"); }
    void execute(DrawContext& ctx) override {
        log.push_back(tag);
        DrawingBatch::execute(ctx);
    }
    u64 getStateSortKey() const override { return stateKey; }
    Log& log;
    std::string tag;
    bool emptyInUpdate = false;
    u64 stateKey = 0;
};

class VotingDrawable : public Drawable {
public:
    explicit VotingDrawable(bool culled) : culled(culled) {}
    void prepare(DrawContext&, DrawingBatch&) override { ++prepared; }
    bool isCulled(DrawContext&, DrawingBatch&) override { return culled; }
    void draw(DrawContext&) override { ++drawn; }
    bool culled;
    int prepared = 0;
    int drawn = 0;
};

// Only what each batch drew, in order.
Log drawn(const Log& log) {
    Log out;
    for (const std::string& s : log)
        if (s.find('.') == std::string::npos) out.push_back(s);
    return out;
}

void submit(DrawingBatch* b, u8 layer, u8 sub = 0, i32 screen = 0) {
    submitDrawingBatch(b, LayerPosition{layer, sub}, makeScreenId(screen));
}

TEST(ScreenTest, SortKeysFollowTheSubLayerAndAnOrderPreservingDepthTerm) {
    struct Case {
        u8 sub;
        bool depthSort;
        f32 depth;
        i64 ascending;
    };
    const i64 two32 = i64{1} << 32;
    const Case cases[] = {
        {0, true, 0.0f, 0},
        {0, true, -0.0f, 0},
        {3, false, 5.0f, i64{3} << 40},
        {0, true, 1.0f, two32 + 0x3F800000},
        {1, true, -1.0f, (i64{1} << 40) + static_cast<i64>(0xFFFFFFFF00000000ull | 0x407FFFFFull)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(computeAscendingKey(c.sub, c.depthSort, c.depth), c.ascending) << int(c.sub) << " " << c.depth;
    Log log;
    LoggedBatch b(log, "b", 2.0f);
    Pass p;
    p.batch = &b;
    p.subLayer = 7;
    p.depthSort = 1;
    p.computeKeys();
    EXPECT_EQ(p.ascendingKey, (i64{7} << 40) + two32 + 0x40000000);
    EXPECT_EQ(p.descendingKey, (i64{248} << 40) + two32 + 0x40000000);
    // Monotonic in depth, and never across sub-layers.
    const f32 depths[] = {-1e30f, -5.0f, -1.0f, -1e-30f, 0.0f, 1e-30f, 1.0f, 5.0f, 1e30f};
    for (u32 i = 1; i < std::size(depths); ++i)
        EXPECT_LT(computeAscendingKey(1, true, depths[i - 1]), computeAscendingKey(1, true, depths[i]));
    EXPECT_LT(computeAscendingKey(0, true, 1e30f), computeAscendingKey(1, true, -1e30f));
}

TEST(ScreenTest, LayersDrawByTheirSortModeAndKeepSubmissionOrderForEqualKeys) {
    GfxCore core;
    Log log;
    std::vector<LoggedBatch*> batches;
    auto make = [&](const char* tag, f32 depth) {
        batches.push_back(new LoggedBatch(log, tag, depth));
        return batches.back();
    };
    core.frame([&] {
        // Layer 4 (ascending: near to far) and layer 0 (descending: far to near).
        submit(make("4:5", 5.0f), 4);
        submit(make("4:-1", -1.0f), 4);
        submit(make("4:0", 0.0f), 4);
        submit(make("0:5", 5.0f), 0);
        submit(make("0:-1", -1.0f), 0);
        submit(make("0:0", 0.0f), 0);
        // Equal keys in submission order; sub-layer 255 after sub-layer 0 whatever the depth.
        submit(make("0:late", -50.0f), 0, 255);
        submit(make("0:eqA", 2.0f), 0, 9);
        submit(make("0:eqB", 2.0f), 0, 9);
        // Layers without depth sort keep submission order within a sub-layer.
        for (u8 layer : {u8{1}, u8{15}, u8{16}}) {
            submit(make(layer == 1 ? "1:a" : layer == 15 ? "15:a" : "16:a", 9.0f), layer, 2);
            submit(make(layer == 1 ? "1:b" : layer == 15 ? "15:b" : "16:b", -9.0f), layer, 2);
            submit(make(layer == 1 ? "1:first" : layer == 15 ? "15:first" : "16:first", 100.0f), layer, 1);
        }
    });
    EXPECT_EQ(drawn(log), (Log{"0:5", "0:0", "0:-1", "0:eqA", "0:eqB", "0:late", "1:first", "1:a", "1:b", "4:-1", "4:0",
                               "4:5", "15:first", "15:a", "15:b", "16:first", "16:a", "16:b"}));
    EXPECT_EQ(core->getStatistics().words[FrameStatistics::PassesDrawn], batches.size());
    for (LoggedBatch* b : batches)
        delete b;
}

// Batches whose layer keys are equal draw by their render-state keys, smaller first, in both sort
// modes; a different depth or sub-layer still decides first, and equal state keys keep
// submission order.
TEST(ScreenTest, EqualLayerKeysDrawByTheBatchesStateKeys) {
    GfxCore core;
    Log log;
    std::vector<LoggedBatch*> batches;
    auto make = [&](const char* tag, f32 depth, u64 key) {
        batches.push_back(new LoggedBatch(log, tag, depth));
        batches.back()->stateKey = key;
        return batches.back();
    };
    const u64 group2 = u64{2} << 40;
    core.frame([&] {
        for (u8 layer : {u8{4}, u8{0}}) {
            const std::string l = std::to_string(layer) + ":";
            submit(make((l + "g2").c_str(), 2.0f, group2), layer);
            submit(make((l + "p5").c_str(), 2.0f, 0x40A00000), layer);
            submit(make((l + "none").c_str(), 2.0f, 0), layer);
            submit(make((l + "p1").c_str(), 2.0f, 0x3F800000), layer);
            submit(make((l + "none2").c_str(), 2.0f, 0), layer);
            submit(make((l + "far").c_str(), 9.0f, 0), layer);
            submit(make((l + "sub1").c_str(), 2.0f, 0), layer, 1);
        }
    });
    EXPECT_EQ(drawn(log), (Log{"0:far", "0:none", "0:none2", "0:p1", "0:p5", "0:g2", "0:sub1", "4:none", "4:none2",
                               "4:p1", "4:p5", "4:g2", "4:far", "4:sub1"}));
    for (LoggedBatch* b : batches)
        delete b;
}

TEST(ScreenTest, LargeLayersSortStablyLikeTheStandardStableSort) {
    // Past the insertion-sort limit, with many equal keys.
    for (u32 mode : {1u, 2u}) {
        for (u32 n : {33u, 34u, 100u, 1000u}) {
            std::vector<Pass> passes(n);
            std::vector<Pass*> in(n), scratch(n), expected(n);
            for (u32 i = 0; i < n; ++i) {
                passes[i].ascendingKey = static_cast<i64>((i * 7919u) % 13);
                passes[i].descendingKey = static_cast<i64>((i * 104729u) % 11);
                in[i] = expected[i] = &passes[i];
            }
            std::stable_sort(expected.begin(), expected.end(), [&](const Pass* a, const Pass* b) {
                return mode == 1 ? a->ascendingKey < b->ascendingKey : a->descendingKey > b->descendingKey;
            });
            Pass** out = sortPasses(in.data(), scratch.data(), n, mode);
            EXPECT_EQ(std::vector<Pass*>(out, out + n), expected) << "mode " << mode << ", " << n << " passes";
        }
    }
}

TEST(ScreenTest, SubmissionsOutsideTheScreensAndLayersAreIgnored) {
    GfxCore core;
    Log log;
    LoggedBatch b(log, "b");
    core.frame([&] {
        for (i32 id : {-1, 1, 15, 16, 17, 1000})
            submit(&b, 0, 0, id);
        for (u8 layer : {u8{17}, u8{200}, u8{255}})
            submit(&b, layer);
        submitDrawingBatch(&b, LayerPosition::fromValue(0xFF11), makeScreenId(0));
    });
    EXPECT_TRUE(log.empty());
    ScreenManager& screens = *core->getScreenManager();
    EXPECT_EQ(screens.getScreen(makeScreenId(-1)), nullptr);
    EXPECT_EQ(screens.getScreen(makeScreenId(16)), nullptr);
    // A second screen takes slot 1; removed again, its slot takes nothing.
    void* m = core.pool->allocate(sizeof(Screen), 16);
    Screen* second = ::new (m) Screen(core.pool.get(), RenderDev::getInstance().getFrameBuffer(), 0);
    const ScreenId id = screens.addScreen(second);
    EXPECT_EQ(id.value, 1);
    screens.removeScreen(id);
    screens.removeScreen(id);
    screens.removeScreen(makeScreenId(-1));
    core.frame([&] { submit(&b, 0, 0, 1); });
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(LayerPosition::fromValue(0xFF07).layer, 7);
    EXPECT_EQ(LayerPosition::fromValue(0xFF07).subLayer, 255);
}

TEST(ScreenTest, The129thSubmissionGrowsThePassArrayAndTheNextFrameStartsThere) {
    GfxCore core;
    Log log;
    LoggedBatch b(log, "b");
    Layer& layer = core->getScreenManager()->getScreen(makeScreenId(0))->getLayer(3);
    core.frame([&] {
        submit(&b, 3);
        EXPECT_EQ(layer.capacity, 128u);
        for (int i = 1; i < 128; ++i)
            submit(&b, 3);
        EXPECT_EQ(layer.capacity, 128u);
        submit(&b, 3);
        EXPECT_EQ(layer.capacity, 256u);
        EXPECT_EQ(layer.count, 129u);
    });
    // One batch in 129 passes: prepared and collected once, drawn by every pass.
    EXPECT_EQ(std::count(log.begin(), log.end(), "b.update"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "b.collect"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "b"), 129);
    core.frame([&] {
        submit(&b, 3);
        EXPECT_EQ(layer.capacity, 256u);
        EXPECT_EQ(layer.highWater, 256u);
    });
}

TEST(ScreenTest, CullingVotesTheFlagsAndOnePreparationPerFrame) {
    struct Case {
        bool votes[2];
        u32 flags;
        bool drawnExpected;
        u32 culledStatistic;
        int drawablesPrepared;
    };
    const Case cases[] = {
        {{true, false}, 0, true, 0, 1},
        {{true, true}, 0, false, 1, 1},
        {{true, true}, DrawingBatch::FlagNeverCulled, true, 1, 1},
        {{true, true}, DrawingBatch::FlagNoCulling, true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        GfxCore core;
        Log log;
        LoggedBatch b(log, "b");
        b.flags |= c.flags;
        VotingDrawable d0(c.votes[0]), d1(c.votes[1]);
        b.attach(&d0);
        b.attach(&d1);
        core.frame([&] {
            submit(&b, 0);
            submit(&b, 11); // the same batch twice: prepared once
        });
        EXPECT_EQ(d0.prepared, c.drawablesPrepared);
        EXPECT_EQ(std::count(log.begin(), log.end(), "b.update"), 1);
        EXPECT_EQ(std::count(log.begin(), log.end(), "b"), c.drawnExpected ? 2 : 0);
        EXPECT_EQ(d1.drawn, c.drawnExpected ? 2 : 0);
        EXPECT_EQ((b.flags & DrawingBatch::FlagCulled) != 0, !c.drawnExpected);
        EXPECT_EQ(core->getStatistics().words[FrameStatistics::BatchesCulled], c.culledStatistic);
        b.drawables.remove(&d0);
        b.drawables.remove(&d1);
    }
}

TEST(ScreenTest, AnEmptyBatchGetsNoPostUpdateKeepsItsDepthAndIsNotDrawn) {
    GfxCore core;
    Log log;
    LoggedBatch b(log, "b", 3.0f);
    b.flags = 0;
    b.emptyInUpdate = true;
    core.frame([&] { submit(&b, 0); });
    EXPECT_EQ(log, (Log{"b.update"}));
    EXPECT_EQ(b.depth, 3.0f);
}

class EventLog : public GfxEventHandler {
public:
    void onScreenDrawBegin(Screen*) override { log.push_back("screen begin"); }
    void onLayerDrawBegin(Screen*, u32 l) override { log.push_back("begin " + std::to_string(l)); }
    void onLayerDrawEnd(Screen*, u32 l) override { log.push_back("end " + std::to_string(l)); }
    void onScreenDrawEnd(Screen*) override { log.push_back("screen end"); }
    void onFrameEnd() override { log.push_back("frame end"); }
    Log log;
};

TEST(ScreenTest, AScreenDrawSendsScreenLayerAndFrameEventsInOrder) {
    GfxCore core;
    EventLog events;
    core->getEventTransactor().addListener(&events);
    Screen* screen = core->getScreenManager()->getScreen(makeScreenId(0));
    // Only layers 0, 6, 8 and 9 run: layer 9 switched off by the mask, layer 0 by its byte.
    screen->layerMask = (1u << 0) | (1u << 6) | (1u << 8) | (1u << 9) | (1u << 5);
    screen->getLayer(5).enabled = 0;
    Log log;
    LoggedBatch b(log, "b");
    core.frame([&] {
        submit(&b, 6);
        submit(&b, 5);
    });
    core->getEventTransactor().removeListener(&events);
    screen->layerMask = 0xFFFFFFFFu;
    screen->getLayer(5).enabled = 1;
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "screens draw into the frame buffer";
    // Layers 6 and 8 wait for pass managers that do not run: begun, not drawn.
    EXPECT_EQ(events.log, (Log{"screen begin", "begin 0", "end 0", "begin 6", "begin 8", "begin 9", "end 9",
                               "screen end", "frame end"}));
    EXPECT_TRUE(drawn(log).empty());
    EXPECT_EQ(screen->passCount, 2u) << "masked and undrawn passes still count";
    // The screen's render-size constants follow its first colour target.
    const RenderStateValues& v = RenderDev::getInstance().getStateBlock().v;
    const f32 w = static_cast<f32>(screen->currentFirstSurface->getWidth());
    const f32 h = static_cast<f32>(screen->currentFirstSurface->getHeight());
    EXPECT_FLOAT_EQ(v.vResolutionInfo[2], 1.0f / w);
    EXPECT_FLOAT_EQ(v.vResolutionInfo2[1], h);
    EXPECT_FLOAT_EQ(v.vResolutionInfo2[2], w / 1920.0f);
}

TEST(ScreenTest, SurfaceClearBatchClearsWithItsSavedRecordAndRestoresTheSurfaces) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "no OpenGL 4.5 context";
    GfxCore core;
    FrameBuffer* fb = RenderDev::getInstance().getFrameBuffer();
    const f32 savedColor[4] = {fb->clearColor[0], fb->clearColor[1], fb->clearColor[2], fb->clearColor[3]};
    const u32 savedMask = fb->clearMask;
    const f32 red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    std::copy(red, red + 4, fb->clearColor);
    core.frame([&] {
        SurfaceClearBatch* clear = SurfaceClearBatch::create(fb);
        ASSERT_NE(clear, nullptr);
        EXPECT_EQ(clear->flags, u32{DrawingBatch::FlagNoCulling});
        fb->clearMask = 2; // changed after creation: the saved mask clears
        submit(clear, 0);
        // Made while the mask is 0: clears nothing even though the mask is set later.
        fb->clearMask = 0;
        SurfaceClearBatch* none = SurfaceClearBatch::create(fb);
        fb->clearMask = 2;
        submit(none, 14);
    });
    EXPECT_EQ(fb->clearMask, 2u) << "the surface's own record is left as it was";
    core->beginFrame(); // submits the frame
    std::vector<u8> pixels(u64{fb->getWidth()} * fb->getHeight() * 4, 0);
    fb->readBack(pixels.data(), pixels.size());
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[1], 0);
    EXPECT_EQ(pixels[pixels.size() - 4], 255);
    fb->clearMask = savedMask;
    std::copy(savedColor, savedColor + 4, fb->clearColor);
    core->updateTime(0.0f);
    core->preDraw();
    core->endFrame();
}

TEST(ScreenTest, CameraBatchesSelectTheScenesCamerasAndTheTwoDimensionalProjection) {
    GfxCore core;
    Screen* screen = core->getScreenManager()->getScreen(makeScreenId(0));
    Scene* scene = screen->getScene();
    ASSERT_NE(scene, nullptr);
    Camera* seen[3] = {};
    class Probe : public DrawingBatch {
    public:
        explicit Probe(Camera** out) : out(out) {}
        void execute(DrawContext& ctx) override { *out = ctx.camera; }
        Camera** out;
    };
    Probe p0(&seen[0]), p1(&seen[1]), p2(&seen[2]);
    core.frame([&] {
        submit(ActivateCameraBatch::create(1), 0, 1);
        submit(&p0, 0, 2);
        submit(ActivateCameraBatch::create(3), 0, 3);
        submit(&p1, 0, 4);
        submit(ActivateCameraBatch::create(4), 0, 5); // no such camera: ignored
        submit(ActivateCameraBatch::create(-1), 0, 5);
        submit(&p2, 0, 7);
    });
    EXPECT_EQ(seen[0], scene->getCamera(1));
    EXPECT_EQ(seen[1], scene->getCamera(3));
    EXPECT_EQ(seen[2], scene->getCamera(3));

    // The 2D reset applies the context's camera in mode 1: projection A and an identity view.
    const f32 identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Camera* camera = scene->getCamera(0);
    DrawContext& ctx = core->getDrawContext();
    ctx.camera = camera;
    camera->apply(ctx, 0, true);
    ResetProjViewMatrix2D reset;
    reset.execute(ctx);
    const RenderStateBlock& block = RenderDev::getInstance().getStateBlock();
    EXPECT_EQ(camera->lastMode, 1);
    EXPECT_EQ(std::memcmp(block.v.matrices[3], identity, 64), 0);
    EXPECT_EQ(std::memcmp(block.v.matrices[1], camera->projection2DA, 64), 0);
    EXPECT_EQ(std::memcmp(block.v.matrices[4], camera->projection2DA, 64), 0);
}

TEST(ScreenTest, CamerasFollowTheViewportAndApplyOnlyWhenSomethingChanged) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "the target needs the render device";
    kivo::test::TestTarget target(1280, 720);
    target.viewport = {0, 0, 1280, 720};
    Camera c;
    c.refresh(target);
    EXPECT_NEAR(c.aspect, 1.7777778f, 1e-6f);
    EXPECT_NEAR(c.projection[5], 2.4142137f, 1e-5f);
    EXPECT_NEAR(c.projection[0], c.projection[5] / c.aspect, 1e-6f);
    EXPECT_NEAR(c.projection[10], 2000.0f / (10.0f - 2000.0f), 1e-6f);
    EXPECT_NEAR(c.projection[8], -1.0f / 1280.0f, 1e-7f);
    EXPECT_NEAR(c.projection[9], -1.0f / 720.0f, 1e-7f);
    EXPECT_NEAR(c.view[14], -100.0f, 1e-5f);
    // Projection A maps pixel (0, 0) to the top left corner.
    EXPECT_NEAR(c.projection2DA[12], -1.0f, 1e-6f);
    EXPECT_NEAR(c.projection2DA[13], 1.0f, 1e-6f);
    DrawContext ctx;
    ctx.device = &RenderDev::getInstance();
    const u32 before = RenderDev::getInstance().getStateBlock().matrixCounters[3];
    c.apply(ctx, 0, false);
    c.apply(ctx, 0, false);
    EXPECT_EQ(RenderDev::getInstance().getStateBlock().matrixCounters[3], before + 1) << "bound once";
    c.apply(ctx, 0, true);
    EXPECT_EQ(RenderDev::getInstance().getStateBlock().matrixCounters[3], before + 2) << "forced";
}

TEST(ScreenTest, RenderTargetGroupsBindOnceAndRestoreAfterTheirBatch) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "no OpenGL 4.5 context";
    GfxCore core;
    Screen* screen = core->getScreenManager()->getScreen(makeScreenId(0));
    kivo::test::TestTarget a(8, 8), b(16, 16);
    a.viewport = {0, 0, 8, 8};
    b.viewport = {0, 0, 16, 16};
    RenderTargetGroup seenInside, seenAfter;
    class Probe : public DrawingBatch {
    public:
        Probe(Screen* s, RenderTargetGroup* out) : s(s), out(out) {}
        void execute(DrawContext&) override { *out = s->lastAppliedGroup; }
        Screen* s;
        RenderTargetGroup* out;
    };
    Probe inside(screen, &seenInside), after(screen, &seenAfter);
    core.frame([&] {
        ActivateRenderTargetGroupBatch* group = ActivateRenderTargetGroupBatch::create();
        ASSERT_NE(group, nullptr);
        group->groupA.push(&a);
        group->groupB.push(&b);
        submit(group, 0, 1);
        submit(&inside, 0, 1);
        submit(&after, 0, 2);
        // With group B empty nothing is bound at its end.
        submit(ActivateRenderTargetGroupBatch::create(), 0, 3);
    });
    EXPECT_EQ(seenInside.colors[0], &b) << "group A during the batch, group B from its end on";
    EXPECT_EQ(seenAfter.colors[0], &b);
    EXPECT_EQ(screen->currentFirstSurface, screen->currentGroup.colors[0]) << "the screen's own group again at its end";

    // Viewport modes: 1 the viewport, 2 the scissor, 3 both.
    for (u32 mode : {1u, 2u, 3u}) {
        a.viewport = {0, 0, 8, 8};
        a.scissor = {0, 0, 8, 8};
        core.frame([&] {
            ScreenViewportBatch* v = ScreenViewportBatch::create(&a, mode);
            ASSERT_NE(v, nullptr);
            v->setViewport(1, 2, 3, 4);
            const i32 rect[4] = {4, 3, 2, 1};
            v->setScissor(rect);
            submit(v, 0);
        });
        EXPECT_EQ(a.viewport.w, (mode & 1) ? 3 : 8) << mode;
        EXPECT_EQ(a.scissor.w, (mode & 2) ? 2 : 8) << mode;
    }
}

TEST(ScreenTest, BatchClassesHaveTheirOwnTypeIds) {
    Log log;
    LoggedBatch x(log, "x"), y(log, "y");
    DrawingBatch base;
    SurfaceClearBatch clear;
    ActivateCameraBatch camera;
    ResetProjViewMatrix2D reset;
    EXPECT_EQ(x.getTypeId(), y.getTypeId());
    const i32 ids[] = {base.getTypeId(), clear.getTypeId(), camera.getTypeId(), reset.getTypeId()};
    for (u32 i = 0; i < std::size(ids); ++i)
        for (u32 j = i + 1; j < std::size(ids); ++j)
            EXPECT_NE(ids[i], ids[j]);
}

} // namespace
} // namespace ks::gfx
