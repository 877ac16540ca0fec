// The graphics system object's frame phases: frame-memory halves, the copy queue's flush
// points, the shader time, statistics, display pacing and delayed disposal.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ks/gfx/BuiltinGeometrySet.h"
#include "ks/gfx/ColorMatrix.h"
#include "ks/gfx/DelayDisposable.h"
#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/SamplerCache.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/Video.h"
#include "ks/system/SystemBase.h"

namespace ks::gfx {
namespace {

using kivo::test::GfxCore;

TEST(GfxCoreTest, ConstructionFillsTheMembersFromTheParameterRecord) {
    GfxCore core;
    Gfx* gfx = core.gfx;
    EXPECT_EQ(Gfx::getInstance(), gfx);
    ASSERT_NE(gfx->getGenericPool(), nullptr);
    EXPECT_STREQ(gfx->getGenericPool()->getName(), "gfx-generic-pool");
    EXPECT_EQ(gfx->getGenericPool()->getSize(), Gfx::GenericPoolSize);
    ASSERT_NE(gfx->getSamplerCache(), nullptr);
    EXPECT_EQ(gfx->getSamplerCache()->getCapacity(), 64u);
    ASSERT_NE(gfx->getScreenManager(), nullptr);
    EXPECT_NE(gfx->getScreenManager()->getScreen(makeScreenId(0)), nullptr);
    ASSERT_NE(gfx->getOcclusionQueryPool(), nullptr);
    EXPECT_EQ(gfx->getOcclusionQueryPool()->find(-1), nullptr);
    EXPECT_EQ(gfx->getOcclusionQueryPool()->find(16), nullptr);
    EXPECT_EQ(gfx->getOcclusionQueryPool()->find(3)->result, 0xFFFFFFFFull);
    EXPECT_EQ(gfx->getLightTable().pool.capacity, 16u);
    EXPECT_FALSE(gfx->getLightTable().release(kInvalidLightId));
    EXPECT_FALSE(gfx->getLightTable().release(2));
    EXPECT_EQ(gfx->getJobProcessor().getJobCapacity(), Gfx::JobCapacity);
    EXPECT_EQ(gfx->getJobProcessor().getWorkerCount(), Gfx::WorkerCount);
    const DrawContext& ctx = gfx->getDrawContext();
    EXPECT_EQ(ctx.gfx, gfx);
    EXPECT_EQ(ctx.frameAllocator, &gfx->getFrameMemory().getA());
    EXPECT_EQ(ctx.statistics, &gfx->getStatistics());
    EXPECT_EQ(ctx.screenId, -1);
    EXPECT_EQ(ctx.cameraMode, 3);
    EXPECT_EQ(ctx.subLayer, 0x80);
    EXPECT_TRUE(gfx->isDelayDisposeEnabled());
}

// The graphics system's sixteen shared geometries: their vertex and index counts as tabled, no
// entry 3 and none past 15, strips without indices; a set installed again changes nothing and a
// new one replaces it.
TEST(GfxCoreTest, TheBuiltinGeometrySetHoldsItsSixteenEntries) {
    kivo::test::GfxCore core;
    BuiltinGeometrySet* set = core->getBuiltinGeometrySet();
    ASSERT_NE(set, nullptr);
    struct Entry {
        u32 index, vertices, indices;
    };
    const Entry entries[] = {{0, 26, 144}, {1, 5, 18},  {2, 4, 6},   {4, 8, 36},   {5, 26, 156},
                             {6, 5, 24},   {7, 4, 6},   {8, 4, 6},   {9, 12, 60},  {10, 12, 60},
                             {11, 12, 60}, {12, 12, 60}, {13, 4, 0}, {14, 8, 0},   {15, 4, 6}};
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.index);
        const Geometry* g = set->get(e.index);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->getCore().getVertexCount(), e.vertices);
        EXPECT_EQ(g->getCore().getIndexCount(), e.indices);
    }
    EXPECT_EQ(set->get(3), nullptr) << "empty";
    EXPECT_EQ(set->get(16), nullptr);
    EXPECT_EQ(set->getBuiltCount(), 15u);
    GeometryCore record;
    set->get(13)->getCore().bind(record);
    EXPECT_EQ(record.primitiveType, 4u) << "a strip";
    set->get(5)->getCore().bind(record);
    EXPECT_EQ(record.indexCount / 3, 48u + 4u) << "the sphere's 48 triangles and four through the poles";

    core->setBuiltinGeometrySet(set);
    EXPECT_EQ(core->getBuiltinGeometrySet(), set);
    auto* other = ::new (core->getPool()->allocate(sizeof(BuiltinGeometrySet), 16)) BuiltinGeometrySet(core->getPool());
    core->setBuiltinGeometrySet(other);
    EXPECT_EQ(core->getBuiltinGeometrySet(), other);
}

// The colour transform: identity at its neutral values, the contrast's offset in row 3, the
// saturation's luminance rows, the hue's turn of red onto green by a third of a circle, and the
// steps' order (brightness scales the contrast's diagonal, not its offset).
TEST(GfxCoreTest, TheColourTransformCombinesItsFourStepsInOrder) {
    struct Case {
        const char* what;
        f32 brightness, contrast, hue, saturation;
        std::vector<std::pair<int, f32>> cells; // {row * 4 + column, value}
    };
    const Case cases[] = {
        {"identity", 1, 1, 0, 1, {{0, 1}, {5, 1}, {10, 1}, {15, 1}, {1, 0}, {3, 0}, {12, 0}}},
        {"contrast", 1, 0.5f, 0, 1, {{0, 0.5f}, {12, 0.25f}, {13, 0.25f}, {14, 0.25f}, {15, 1}}},
        {"brightness after contrast", 2, 0.5f, 0, 1, {{0, 1.0f}, {12, 0.25f}}},
        {"grey", 1, 1, 0, 0, {{0, 0.3086f}, {1, 0.3086f}, {4, 0.6094f}, {9, 0.082f}, {10, 0.082f}}},
        {"hue", 1, 1, 2.0943951f, 1, {{0, 0}, {4, 1}, {9, 1}, {2, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f32 m[16];
        makeColorTransform(m, c.brightness, c.contrast, c.hue, c.saturation);
        for (const auto& [cell, value] : c.cells)
            EXPECT_NEAR(m[cell], value, 1e-5f) << "cell " << cell;
    }
}

TEST(GfxCoreTest, FrameMemoryHalvesAlternateAndAreReusedFromTheirStart) {
    GfxCore core;
    Gfx* gfx = core.gfx;
    ks::util::IncrementalMultiBuffer<2>& a = gfx->getFrameMemory().getA();
    ASSERT_NE(a.getStorage(), nullptr);
    std::vector<i32> halves;
    std::vector<void*> firsts;
    for (int f = 0; f < 3; ++f) {
        gfx->beginFrame();
        halves.push_back(a.getCurrentIndex());
        firsts.push_back(gfx->allocateFrameMemory(100, 16));
        EXPECT_NE(gfx->allocateFrameMemory(100, 16), nullptr);
        EXPECT_NE(gfx->allocatePrimitiveMemory(64, 16), nullptr);
        EXPECT_EQ(gfx->getFrameMemory().getB().getCurrentIndex(), halves.back());
    }
    EXPECT_EQ(halves, (std::vector<i32>{1, 0, 1}));
    EXPECT_EQ(firsts[0], a.getHalf(1).getBuffer());
    EXPECT_EQ(firsts[1], a.getHalf(0).getBuffer());
    EXPECT_EQ(firsts[2], firsts[0]) << "the third frame starts the first half over";
    // Too large for a half: null, and the half is left as it was.
    const u64 used = a.getCurrent().getUsedSize();
    EXPECT_EQ(gfx->allocateFrameMemory(GfxCore::smallParam().frameMemorySize + 1, 16), nullptr);
    EXPECT_EQ(a.getCurrent().getUsedSize(), used);
}

TEST(GfxCoreTest, ACopyQueuedAfterTheEndOfFrameFlushRunsAtTheNextPreDraw) {
    GfxCore core;
    Gfx* gfx = core.gfx;
    u32 source = 0x11223344, target = 0;
    core.frame();
    gfx->getDmaTransfer().queueCopy(&target, &source, sizeof source);
    gfx->beginFrame();
    gfx->updateTime(0.0f);
    EXPECT_EQ(target, 0u) << "begin frame does not flush";
    gfx->preDraw();
    EXPECT_EQ(target, source);
    // Queued during the frame: copied by the end-of-frame flush.
    source = 0x55667788;
    gfx->getDmaTransfer().queueCopy(&target, &source, sizeof source);
    gfx->endFrame();
    EXPECT_EQ(target, source);
}

TEST(GfxCoreTest, AFullStagingBufferMakesTheCopiesAtOnceInOrder) {
    auto dma = std::make_unique<ks::memory::DMATransfer>();
    const u32 fit = ks::memory::DMATransfer::BufferSize / sizeof(ks::memory::DMARequest);
    std::vector<u8> sources(fit + 2), targets(fit + 2, 0);
    for (u32 i = 0; i < fit + 2; ++i)
        sources[i] = static_cast<u8>(i * 7 + 1);
    // Every record fits: nothing is copied before the flush.
    for (u32 i = 0; i < fit; ++i)
        dma->queueCopy(&targets[i], &sources[i], 1);
    EXPECT_EQ(targets[0], 0);
    EXPECT_EQ(dma->requests.size(), fit);
    // One more: the queue and this copy are made now, and the buffer is empty again.
    u8 shared = 0, first = 1, second = 2;
    dma->queueCopy(&targets[fit], &sources[fit], 1);
    EXPECT_EQ(targets[0], sources[0]);
    EXPECT_EQ(targets[fit - 1], sources[fit - 1]);
    EXPECT_EQ(targets[fit], sources[fit]);
    EXPECT_EQ(dma->requests.size(), 0u);
    EXPECT_EQ(dma->buffer.getUsedSize(), 0u);
    // Copies to one place keep their order across the overflow.
    for (u32 i = 0; i + 1 < fit; ++i)
        dma->queueCopy(&targets[i], &sources[i], 1);
    dma->queueCopy(&shared, &first, 1);
    dma->queueCopy(&shared, &second, 1);
    EXPECT_EQ(shared, 2);
    dma->flush();
    EXPECT_EQ(shared, 2);
}

TEST(GfxCoreTest, ShaderTimeAdvancesAtTheTimeScaleAndWraps) {
    GfxCore core;
    Gfx* gfx = core.gfx;
    struct Case {
        f32 start, dt, scale, expected;
    };
    const Case cases[] = {
        {99999.5f, 1.0f, 1.0f, 0.5f},
        {10.0f, 0.5f, 2.0f, 11.0f},
        {100.0f, -100100.5f, 1.0f, 99999.5f}, // below -100000: wrapped by repeated additions
        {0.25f, 0.5f, -1.0f, 99999.75f},
    };
    ShaderClock& clock = RenderDev::getInstance().getShaderClock();
    const ShaderClock saved = clock;
    for (const Case& c : cases) {
        clock.clock = c.start;
        gfx->timeScale = c.scale;
        gfx->updateTime(c.dt);
        EXPECT_FLOAT_EQ(clock.clock, c.expected) << c.start << " + " << c.dt << " x " << c.scale;
        const f32* block = RenderDev::getInstance().getStateBlock().v.vTimeCount;
        EXPECT_FLOAT_EQ(block[0], c.expected);
        EXPECT_FLOAT_EQ(block[1], c.dt);
    }
    clock = saved;
}

TEST(GfxCoreTest, StatisticsKeepTheirFirstWordsAndClearTheFrameWordsEachFrame) {
    GfxCore core;
    Gfx* gfx = core.gfx;
    FrameStatistics& s = gfx->getStatistics();
    for (u32 w = 0; w < FrameStatistics::WordCount; ++w)
        s.words[w] = 1000 + w;
    gfx->beginFrame();
    for (u32 w = 0; w < FrameStatistics::WordCount; ++w) {
        EXPECT_EQ(gfx->getPreviousStatistics().words[w], 1000 + w);
        const bool cleared = w >= 8 && w <= 39;
        EXPECT_EQ(s.words[w], cleared ? 0u : 1000 + w) << "word " << w;
    }
    gfx->updateTime(0.0f);
    gfx->preDraw();
    gfx->endFrame();
    if (GfxCore::deviceReady()) {
        EXPECT_GT(s.words[FrameStatistics::CommandMemoryUsed], 0u);
        EXPECT_LT(s.words[FrameStatistics::CommandMemoryUsed], 1000u + 7u);
        core.frame();
        core.frame();
        EXPECT_GE(s.words[FrameStatistics::GpuFrameTime], 1229u) << "the device's measure plus its fixed part";
    }
}

TEST(GfxCoreTest, TheVsyncWaitCountFollowsTheDisplayRate) {
    Video& video = Video::getInstance();
    const u8 saved = video.halfRate;
    video.initialize(ks::system::SystemInitParam{60, 60});
    EXPECT_EQ(video.getVsyncWaitCount(), 0u);
    video.initialize(ks::system::SystemInitParam{60, 30});
    EXPECT_EQ(video.getVsyncWaitCount(), 1u);
    {
        // A frame at half rate waits and returns.
        GfxCore core;
        core.frame();
    }
    video.halfRate = saved;
}

// Notes its disposal in the log.
class LoggedDisposer : public DelayDisposableVsync {
public:
    LoggedDisposer(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
    ~LoggedDisposer() override { log.push_back(name + " released"); }
    void dispose() override { log.push_back(name); }
    std::vector<std::string>& log;
    std::string name;
};

TEST(GfxCoreTest, ADisposableQueuedInFrameNIsDisposedAtTheEndOfFrameNPlusOne) {
    GfxCore core;
    Gfx* gfx = core.gfx;
    std::vector<std::string> log;
    bool remain = core.frame([&] { gfx->addDelayDisposable(new LoggedDisposer(log, "a")); });
    EXPECT_TRUE(remain);
    EXPECT_TRUE(log.empty()) << "the first tick only counts down";
    remain = core.frame([&] {
        gfx->addDelayDisposable(new LoggedDisposer(log, "b"));
        gfx->addDelayDisposable(new LoggedDisposer(log, "c"));
    });
    EXPECT_EQ(log, (std::vector<std::string>{"a", "a released"}));
    EXPECT_TRUE(remain);
    remain = core.frame();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "a released", "b", "b released", "c", "c released"}));
    EXPECT_FALSE(remain);
    EXPECT_FALSE(gfx->hasPendingDisposals());
    gfx->addDelayDisposable(nullptr);
    EXPECT_FALSE(gfx->hasPendingDisposals());
}

TEST(GfxCoreTest, FinalizeDisposesEverythingAtOnceAndLaterDisposablesAreOnlyDropped) {
    std::vector<std::string> log;
    {
        GfxCore core;
        Gfx* gfx = core.gfx;
        gfx->addDelayDisposable(new LoggedDisposer(log, "a"));
        gfx->addDelayDisposable(new LoggedDisposer(log, "b"));
        gfx->finalize();
        EXPECT_EQ(log, (std::vector<std::string>{"a", "a released", "b", "b released"}));
        log.clear();
        gfx->addDelayDisposable(new LoggedDisposer(log, "late"));
        EXPECT_EQ(log, (std::vector<std::string>{"late released"})) << "no list: dropped, not disposed";
        EXPECT_FALSE(gfx->isDelayDisposeEnabled());
    }
}

TEST(GfxCoreTest, WithoutListNodesDisposablesStillWaitTheirFrames) {
    kivo::test::RegisteredPool nodes(4096, "nodes");
    // Use the node pool up.
    while (nodes->allocate(16, 8) != nullptr) {
    }
    std::vector<std::string> log;
    DelayDisposeList list(nodes.get());
    list.add(new LoggedDisposer(log, "a"));
    list.add(new LoggedDisposer(log, "b"));
    EXPECT_EQ(list.getCount(), 2u);
    EXPECT_TRUE(list.tick());
    EXPECT_TRUE(log.empty()) << "not destroyed while the GPU may read it";
    EXPECT_FALSE(list.tick());
    EXPECT_EQ(log, (std::vector<std::string>{"a", "a released", "b", "b released"}));
}

} // namespace
} // namespace ks::gfx
