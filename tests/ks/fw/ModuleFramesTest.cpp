// The rendering modules driven frame by frame with their real job processors.
#include <atomic>
#include <mutex>
#include <vector>
#include <cmath>
#include <chrono>
#include <thread>

#include "FwTestSupport.h"

#include "ks/efx/EfxTestSupport.h"
#include "ks/efx/Instance.h"
#include "ks/efx/InstanceManager.h"
#include "ks/efx/NodePool.h"
#include "ks/efx/Root.h"
#include "ks/gfx/Camera.h"
#include "ks/efx/Trace.h"
#include "ks/efx/TraceManager.h"
#include "ks/font/FontRenderingQueue.h"
#include "ks/fw/EffectModule.h"
#include "ks/fw/FileSystemModule.h"
#include "ks/fw/FontModule.h"
#include "ks/fw/GfxSystemModule.h"
#include "ks/fw/InputControlModule.h"
#include "ks/fw/LayoutModule.h"
#include "ks/fw/ModuleSetup.h"
#include "ks/fw/TaskSystemModule.h"
#include "ks/fw/TextModule.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/RenderDev.h"
#include "ks/lyt/GlobalResponseEventHandler.h"
#include "ks/lyt/InstanceManager.h"
#include "ks/lyt/RenderObjectPool.h"
#include "ks/lyt/ResponseManager.h"
#include "ks/text/BlurKernel.h"
#include "ks/text/GlyphRenderJob.h"
#include "ks/text/GlyphRequest.h"
#include "ks/text/StandardTextParser.h"
#include "ks/text/TextEffectWorkSet.h"
#include "ks/thread/JobProcessor.h"
#include "nn/os/Thread.h"

namespace ks::fw::test {
namespace {

using GfxEvents = ks::util::EventTransactor<ks::gfx::GfxEventHandler>;

// Holds the workers of a processor inside a job until released.
class Gate : public ks::thread::Runnable {
public:
    void run() override {
        entered.fetch_add(1);
        while (!open.load())
            std::this_thread::yield();
    }
    std::atomic<bool> open{false};
    std::atomic<int> entered{0};
};

void runFrame(const FrameUpdateContext& c = FrameUpdateContext{1.0f / 60.0f, 1.0f, 1}) {
    beginFrameModules();
    updateModules(c);
    postUpdateModules(c);
    preDrawModules();
    drawModules();
    syncModuleJobs();
    endFrameModules();
}

u32 jobsRun(ks::thread::JobProcessor& p) {
    u32 n = 0;
    for (u32 i = 0; i < p.getWorkerCount(); ++i)
        n += p.getWorker(i)->getJobsRun();
    return n;
}

using ModuleFramesTest = GameModulesFixture;

TEST_F(ModuleFramesTest, TheGameModulesRunFramesWithTheirWorkersAndShutDownClean) {
    const CreatedModules made = setupModules(gameDesc(pool.get(), vram.get()));
    ASSERT_EQ(made.success, 1);
    ks::gfx::Gfx* core = made.gfxSystemModule->getCore();
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(ks::gfx::Gfx::getInstance(), core);

    // Every job processor of the rendering modules is running its workers as made.
    struct Expect {
        ks::thread::JobProcessor* processor;
        const char* name;
        u32 jobs, workers;
    };
    const Expect processors[] = {
        {&core->getJobProcessor(), "gfx process", 256, 2},
        {&made.effectModule->getJobProcessor(), "efx process", 256, 2},
        {&made.layoutModule->getJobProcessor(), "lyt process", 256, 2},
        {made.textModule->getJobProcessor(), "TextModule Job", 128, 2},
    };
    for (const Expect& e : processors) {
        SCOPED_TRACE(e.name);
        ASSERT_NE(e.processor, nullptr);
        EXPECT_EQ(e.processor->getJobCapacity(), e.jobs);
        ASSERT_EQ(e.processor->getWorkerCount(), e.workers);
        EXPECT_STREQ(e.processor->getWorker(0)->getName(), e.name);
        EXPECT_EQ(e.processor->getPriority(), 16);
    }
    // Both effect and layout listen to the graphics events of group 0.
    GfxEvents* group = GfxEvents::findGroup(0);
    ASSERT_EQ(group, &core->getEventTransactor());
    EXPECT_TRUE(group->hasListener(made.effectModule));
    EXPECT_TRUE(group->hasListener(made.layoutModule));

    // Work for the effect and text jobs, made by the game between frames.
    ks::efx::TraceSettings traceSettings;
    ks::efx::TraceManager* traces = made.effectModule->getTraceManager();
    ks::efx::InstanceManager* instances = made.effectModule->getInstanceManager();
    ASSERT_NE(traces, nullptr);
    ASSERT_NE(instances, nullptr);
    const ks::efx::Handle trace = traces->createTrace(traceSettings);
    ks::efx::test::EffectArchive archive =
        ks::efx::test::buildArchive("effect wait\n node group later\n  delay 100\n end\nend\n");
    const void* payload = ks::efx::test::registerArchive(*made.effectModule->getResourceManager(), archive, "wait");
    const ks::efx::Handle inst = instances->createInstance(payload);
    ASSERT_FALSE(trace.isNone());
    ASSERT_FALSE(inst.isNone());
    instances->find(inst)->play();

    for (int f = 0; f < 4; ++f)
        runFrame();

    EXPECT_EQ(core->getFrameCount(), 4u);
    EXPECT_EQ(made.effectModule->getSys().frameCounter, 4u);
    EXPECT_EQ(made.layoutModule->getFrameCount(), 4u);
    ASSERT_NE(made.textModule->getTextEffectSet(0), nullptr);
    EXPECT_EQ(made.textModule->getTextEffectSet(0)->getFreeCount(), 256u) << "no text drew into the caches";
    EXPECT_NEAR(ks::gfx::RenderDev::getInstance().getShaderClock().lastDelta, 1.0f / 60.0f, 1e-7f);
    // Four updates of the trace on the workers: four samples taken.
    u32 live = 0;
    for (u32 i = 0; i < traceSettings.capacity; ++i)
        live += traces->find(trace)->sample(0, i).valid;
    EXPECT_EQ(live, 4u);
    EXPECT_EQ(traces->getStepsRunInline(), 0u);
    ASSERT_TRUE(instances->find(inst)->isPlaying());
    EXPECT_EQ(instances->find(inst)->root->elapsed, 4.0f) << "four frames of one step each on the workers";
    for (const Expect& e : processors)
        EXPECT_EQ(e.processor->getFreeJobCount(), e.jobs) << e.name << " left work behind after its sync";

    teardownModules();
    EXPECT_EQ(ks::gfx::Gfx::getInstance(), nullptr);
    EXPECT_EQ(GfxEvents::findGroup(0), nullptr);
    EXPECT_EQ(pool->getAllocationCount(), 0u) << "the modules left something behind";
}

TEST_F(ModuleFramesTest, TheShaderClockAdvancesAtTheCoresTimeScaleAndWraps) {
    struct Case {
        f32 start, delta, scale, expected;
    };
    const Case cases[] = {
        {10.0f, 0.5f, 1.0f, 10.5f},        {10.0f, 0.5f, 2.0f, 11.0f},
        {99999.5f, 0.5f, 1.0f, 100000.0f}, // exactly 100000 stays
        {99999.5f, 1.0f, 1.0f, 0.5f},      // 100000.5 wraps to 0.5
        {0.25f, 0.5f, -1.0f, 99999.75f},   // running backwards wraps from 0 to just under 100000
    };
    const CreatedModules made = setupModules(gameDesc(pool.get(), vram.get()));
    ASSERT_EQ(made.success, 1);
    ks::gfx::ShaderClock& clock = ks::gfx::RenderDev::getInstance().getShaderClock();
    for (const Case& c : cases) {
        clock = ks::gfx::ShaderClock{c.start, 0.0f};
        made.gfxSystemModule->getCore()->timeScale = c.scale;
        made.gfxSystemModule->update(FrameUpdateContext{c.delta, c.delta * 60.0f, 1});
        EXPECT_FLOAT_EQ(clock.clock, c.expected) << c.start << " + " << c.delta << " x " << c.scale;
        EXPECT_EQ(clock.lastDelta, c.delta);
    }
}

TEST_F(ModuleFramesTest, TheGraphicsModuleIsBusyWhileItsCoreStillRunsJobs) {
    GfxSystemModuleDesc d;
    d.pool = pool.get();
    auto* gfx = new (pool.get(), 16u) GfxSystemModule(d);
    gfx->enable();
    gfx->initialize();
    ASSERT_NE(gfx->getCore(), nullptr);
    // A job worker counts as running from its start until it first waits: let it settle.
    for (int i = 0; i < 30000 && gfx->getCore()->hasPendingJobs(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(gfx->isBusy());

    Gate gate;
    ASSERT_TRUE(gfx->getCore()->getJobProcessor().submit(&gate));
    while (gate.entered.load() == 0)
        std::this_thread::yield();
    EXPECT_TRUE(gfx->isBusy());
    EXPECT_TRUE(gfx->isBusy());
    gate.open = true;
    // Bounded by time, not by a count of polls: a loaded machine may keep the job waiting.
    int polls = 0;
    while (gfx->isBusy()) {
        ASSERT_LT(++polls, 30000);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(gfx->isBusy());
    gfx->finalize();
    EXPECT_EQ(gfx->getCore(), nullptr);
    delete gfx;
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

// An effect module with a graphics core beside it, as the set-up makes them.
class EffectModuleTest : public ModuleFramesTest {
protected:
    void make(u8 useJobs) {
        GfxSystemModuleDesc g;
        g.pool = pool.get();
        gfx = new (pool.get(), 16u) GfxSystemModule(g);
        gfx->addToList(2);
        gfx->enable();
        gfx->initialize();
        EffectModuleDesc e;
        e.pool = pool.get();
        e.useJobs = useJobs;
        efx = new (pool.get(), 16u) EffectModule(e);
        efx->addToList(2);
        efx->enable();
        efx->initialize();
    }
    GfxSystemModule* gfx = nullptr;
    EffectModule* efx = nullptr;
};

// Records the order in which roots reach their timeline's first cue.
class RootOrder : public ks::efx::NodeCallback {
public:
    void onPoint(ks::efx::Base& node, const ks::timeline::TimelineEvent&) override {
        std::lock_guard<std::mutex> lock(mutex);
        roots.push_back(&node);
    }
    void onSpan(ks::efx::Base&, const ks::timeline::TimelineEvent&) override {}
    std::mutex mutex;
    std::vector<const ks::efx::Base*> roots;
};

constexpr const char* WaitingEffect = "effect wait\n timeline\n  track\n   cue 0 point 1\n  end\n end\n"
                                      " node group later\n  delay 100\n end\nend\n";

TEST_F(EffectModuleTest, PostUpdateSubmitsTracesAndInstancesToTheJobsOrStepsThemAtOnce) {
    for (u8 useJobs : {u8{1}, u8{0}}) {
        SCOPED_TRACE(useJobs ? "with jobs" : "without jobs");
        make(useJobs);
        EXPECT_EQ(efx->getSys().randomSeed, 0xDEADBEAFu);
        ks::efx::TraceManager& traces = *efx->getTraceManager();
        ks::efx::InstanceManager& instances = *efx->getInstanceManager();
        RootOrder order;
        ks::efx::test::EffectArchive archive = ks::efx::test::buildArchive(WaitingEffect);
        const void* payload = ks::efx::test::registerArchive(*efx->getResourceManager(), archive, "wait", &order);
        ks::efx::Handle t[3], i[5];
        for (auto& h : t)
            h = traces.createTrace(ks::efx::TraceSettings{});
        for (auto& h : i) {
            h = instances.createInstance(payload);
            ASSERT_NE(instances.find(h), nullptr);
            instances.find(h)->play();
        }
        efx->getSys().traceTimeScale = 0.5f;
        efx->getSys().effectTimeScale = 2.0f;

        efx->postUpdate(FrameUpdateContext{1.0f / 30.0f, 2.0f, 1});
        efx->getJobProcessor().waitIdle();
        EXPECT_EQ(jobsRun(efx->getJobProcessor()), useJobs ? 8u : 0u) << "one job per trace and per instance";
        EXPECT_EQ(traces.getStepsRunInline(), 0u);
        EXPECT_FLOAT_EQ(traces.find(t[0])->getTime(), 1.0f / 60.0f) << "the frame's seconds at the trace time scale";
        for (auto& h : i)
            EXPECT_EQ(instances.find(h)->root->elapsed, 4.0f);
        ASSERT_EQ(order.roots.size(), 5u);
        if (useJobs == 0) {
            for (u32 k = 0; k < 5; ++k)
                EXPECT_EQ(order.roots[k], instances.find(i[k])->root) << "inline, in list order";
        }
        efx->syncJobs();
        EXPECT_EQ(jobsRun(efx->getJobProcessor()), 0u) << "the sync settles the processor";

        // An effect time scale of 0 holds every instance.
        efx->getSys().effectTimeScale = 0.0f;
        efx->postUpdate(FrameUpdateContext{1.0f / 30.0f, 2.0f, 1});
        efx->syncJobs();
        for (auto& h : i)
            EXPECT_EQ(instances.find(h)->root->elapsed, 4.0f);
        teardownModules();
        EXPECT_EQ(pool->getAllocationCount(), 0u);
    }
}

TEST_F(EffectModuleTest, ARefusedSubmissionIsSteppedOnTheMainThread) {
    make(1);
    ks::thread::JobProcessor& jp = efx->getJobProcessor();
    ks::efx::test::EffectArchive archive = ks::efx::test::buildArchive(WaitingEffect);
    const void* payload = ks::efx::test::registerArchive(*efx->getResourceManager(), archive, "wait");
    ks::efx::InstanceManager& instances = *efx->getInstanceManager();
    const ks::efx::Handle a = instances.createInstance(payload);
    const ks::efx::Handle b = instances.createInstance(payload);
    instances.find(a)->play();
    instances.find(b)->play();
    const ks::efx::Handle tr = efx->getTraceManager()->createTrace(ks::efx::TraceSettings{});
    // Both workers held, every other record queued behind them: nothing more is accepted.
    Gate gate;
    while (jp.submit(&gate)) {
    }
    efx->postUpdate(FrameUpdateContext{1.0f / 60.0f, 1.0f, 1});
    EXPECT_EQ(efx->getTraceManager()->getStepsRunInline(), 1u);
    EXPECT_EQ(instances.find(a)->root->elapsed, 1.0f) << "stepped although refused";
    EXPECT_EQ(instances.find(b)->root->elapsed, 1.0f) << "the next one was offered and stepped too";
    EXPECT_EQ(efx->getTraceManager()->find(tr)->sample(0, 0).valid, 1);
    gate.open = true;
    efx->syncJobs();
    EXPECT_EQ(jp.getFreeJobCount(), jp.getJobCapacity());
}

TEST_F(EffectModuleTest, TheFieldOfViewScaleFollowsTheCamera) {
    make(1);
    ks::gfx::Camera camera;
    ks::efx::Sys& sys = efx->getSys();
    const f32 reference = ks::efx::Sys::ReferenceFieldOfView;
    struct Case {
        bool withCamera;
        f32 fov, expected;
    };
    const Case cases[] = {
        {false, 0.0f, 1.0f},
        {true, reference, 1.0f},
        {true, 1.2f, std::tan(0.6f) / std::tan(reference / 2)},
        {true, 0.4f, std::tan(0.2f) / std::tan(reference / 2)},
    };
    for (const Case& c : cases) {
        camera.fovY = c.fov;
        sys.camera = c.withCamera ? &camera : nullptr;
        efx->postUpdate(FrameUpdateContext{});
        if (c.expected == 1.0f) {
            EXPECT_EQ(sys.fieldOfViewScale, 1.0f) << c.fov;
        } else {
            EXPECT_FLOAT_EQ(sys.fieldOfViewScale, c.expected) << c.fov;
        }
    }
    sys.camera = nullptr;
    efx->syncJobs();
}

TEST_F(EffectModuleTest, TheBeginFrameSweepsFinishedInstancesAndReleasedTracesAndSyncDrawsVisibleTraces) {
    make(1);
    ks::efx::TraceManager& traces = *efx->getTraceManager();
    ks::efx::InstanceManager& instances = *efx->getInstanceManager();
    const ks::efx::Handle shown = traces.createTrace(ks::efx::TraceSettings{});
    const ks::efx::Handle hidden = traces.createTrace(ks::efx::TraceSettings{});
    traces.find(hidden)->flags |= ks::efx::Trace::FlagHidden;
    ks::efx::test::EffectArchive archive =
        ks::efx::test::buildArchive(std::string(WaitingEffect) + "effect brief\n node group once\n end\nend\n");
    const void* waiting = ks::efx::test::registerArchive(*efx->getResourceManager(), archive, "wait");
    const void* brief = efx->getResourceManager()->findPayloadByName("brief");
    const ks::efx::Handle stays = instances.createInstance(waiting);
    const ks::efx::Handle killed = instances.createInstance(waiting);
    const ks::efx::Handle ends = instances.createInstance(brief);
    for (ks::efx::Handle h : {stays, killed, ends})
        instances.find(h)->play();

    const auto frame = [&] {
        efx->beginFrame();
        efx->postUpdate(FrameUpdateContext{1.0f / 60.0f, 1.0f, 1});
        efx->syncJobs();
    };
    frame();
    EXPECT_TRUE(instances.find(ends)->isFinished()) << "its one group ended in its first update";
    EXPECT_TRUE(instances.find(killed)->kill());
    EXPECT_FALSE(instances.find(killed)->kill()) << "only once";
    frame();
    frame();
    ASSERT_EQ(traces.find(shown)->getIntervalCount(), 2u);
    EXPECT_EQ(traces.find(hidden)->getIntervalCount(), 2u) << "a hidden trace still records";
    EXPECT_EQ(traces.find(hidden)->buildDraw(), nullptr) << "but draws nothing";
    traces.find(shown)->stopRecording();
    traces.find(shown)->release();
    for (int f = 0; f < 40; ++f)
        frame();
    EXPECT_EQ(traces.find(shown), nullptr) << "the stopped and released trace shrank and was swept";
    EXPECT_NE(traces.find(hidden), nullptr);
    EXPECT_EQ(instances.find(killed), nullptr);
    EXPECT_EQ(instances.find(ends), nullptr);
    EXPECT_NE(instances.find(stays), nullptr);
    EXPECT_EQ(instances.getLiveCount(), 1u);
    EXPECT_EQ(ks::efx::instanceUsedCount(), 1u) << "the destroyed instances went back to their pool";
    EXPECT_EQ(ks::efx::nodeUsedCount(ks::efx::KindRoot), 1u);
}

TEST_F(EffectModuleTest, TheTeardownHappensOnTheFirstPoll) {
    make(1);
    efx->getTraceManager()->createTrace(ks::efx::TraceSettings{});
    ks::efx::test::EffectArchive archive = ks::efx::test::buildArchive(WaitingEffect);
    const void* payload = ks::efx::test::registerArchive(*efx->getResourceManager(), archive, "wait");
    efx->getInstanceManager()->find(efx->getInstanceManager()->createInstance(payload))->play();
    efx->postUpdate(FrameUpdateContext{1.0f / 60.0f, 1.0f, 1}); // jobs may still run when the poll comes
    EXPECT_TRUE(efx->isBusy());
    EXPECT_EQ(efx->shutdownStage, 1);
    EXPECT_EQ(efx->getTraceManager(), nullptr);
    EXPECT_EQ(efx->getInstanceManager(), nullptr);
    EXPECT_EQ(efx->getResourceManager(), nullptr);
    EXPECT_EQ(ks::efx::InstanceManager::getInstance(), nullptr);
    EXPECT_EQ(ks::efx::nodeCapacity(ks::efx::KindRoot), 0u) << "the pools went with the teardown";
    EXPECT_FALSE(gfx->getCore()->getEventTransactor().hasListener(efx));
    EXPECT_FALSE(efx->isBusy());
    EXPECT_FALSE(efx->isBusy());
    EXPECT_EQ(efx->shutdownStage, 1);
}

TEST_F(EffectModuleTest, ASecondInitialisationReplacesTheManagersAndTheirTraces) {
    make(1);
    for (int i = 0; i < 3; ++i)
        efx->getTraceManager()->createTrace(ks::efx::TraceSettings{});
    efx->postUpdate(FrameUpdateContext{1.0f / 60.0f, 1.0f, 1});
    efx->initialize();
    EXPECT_EQ(efx->getTraceManager()->getCount(), 0u);
    const ks::efx::Handle h = efx->getTraceManager()->createTrace(ks::efx::TraceSettings{});
    EXPECT_NE(efx->getTraceManager()->find(h), nullptr);
    EXPECT_EQ(gfx->getCore()->getEventTransactor().getListenerCount(), 1u) << "joined the events once";
    teardownModules();
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

class CountingResponseListener : public ks::lyt::GlobalResponseEventHandler {
public:
    void onLayoutStart() override { ++starts; }
    int starts = 0;
};

TEST_F(ModuleFramesTest, TheLayoutModuleDrivesItsManagersAndTearsDownOnTheFirstPoll) {
    CountingResponseListener listener;
    ks::lyt::GlobalResponseEventTransactor::getInstance().addListener(&listener);
    const CreatedModules made = setupModules(gameDesc(pool.get(), vram.get()));
    ASSERT_EQ(made.success, 1);
    LayoutModule& layout = *made.layoutModule;
    EXPECT_EQ(listener.starts, 1);
    ks::lyt::GlobalResponseEventTransactor::getInstance().removeListener(&listener);

    ks::lyt::InstanceManager& instances = *layout.getInstanceManager();
    ks::lyt::Instance* registered = nullptr;
    const ks::lyt::InstanceHandle handle = ks::lyt::Instance::createRegistered({}, 0, &registered);
    ASSERT_NE(handle.slot, -1);
    EXPECT_EQ(instances.find(handle), registered);
    layout.getResponseManager()->resetHover(2);
    for (int f = 0; f < 4; ++f) {
        runFrame();
        layout.getSys().profiler.current.panesDrawn += 3;
    }
    EXPECT_EQ(instances.getRegisteredCount(), 1) << "frames keep a registration within the limit";
    EXPECT_TRUE(instances.releaseInstance(handle));
    EXPECT_EQ(layout.getResponseManager()->hoverCounter, 4u);
    EXPECT_EQ(layout.getResponseManager()->hoverTimer, 0) << "counted down and held at 0";
    runFrame();
    EXPECT_EQ(layout.getSys().profiler.last.panesDrawn, 3u);
    EXPECT_EQ(layout.getSys().profiler.current.panesDrawn, 0u);

    EXPECT_TRUE(layout.isBusy());
    EXPECT_EQ(layout.getInstanceManager(), nullptr);
    EXPECT_EQ(layout.getRenderObjectPool(), nullptr);
    EXPECT_EQ(layout.getSys().getShader(0), nullptr);
    EXPECT_FALSE(made.gfxSystemModule->getCore()->getEventTransactor().hasListener(&layout));
    EXPECT_FALSE(layout.isBusy());
    teardownModules();
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

// A glyph rendering job that notes where it ran.
class NotingJob : public ks::text::GlyphRenderJob {
public:
    void run() override {
        ranOnWorker = std::this_thread::get_id() != mainThread;
        ran.fetch_add(1);
    }
    std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<int> ran{0};
    bool ranOnWorker = false;
};

TEST_F(ModuleFramesTest, GlyphRequestsMoveFromQueuedToInFlightToDoneAcrossSyncs) {
    TextModuleDesc d;
    d.pool = pool.get();
    auto* text = new (pool.get(), 16u) TextModule(d);
    text->addToList(2);
    text->enable();
    text->initialize();

    ks::text::GlyphRequestList cache(ks::text::GlyphRequestList::KindFontCache);
    ks::text::GlyphRequestList atlas(ks::text::GlyphRequestList::KindGlyphAtlas);
    ks::text::GlyphRenderJobList jobs;
    ks::text::GlyphRequest early, late, atlasRequest;
    NotingJob job;
    ASSERT_TRUE(cache.queue(&early));
    ASSERT_TRUE(atlas.queue(&atlasRequest));
    ASSERT_TRUE(jobs.add(&job));
    EXPECT_EQ(early.state, ks::text::GlyphRequestQueued);

    text->syncJobs();
    EXPECT_EQ(early.state, ks::text::GlyphRequestInFlight);
    EXPECT_EQ(atlasRequest.state, ks::text::GlyphRequestInFlight);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(jobs.size(), 0u) << "handed to the job processor";
    ASSERT_TRUE(cache.queue(&late));

    text->syncJobs();
    EXPECT_EQ(job.ran.load(), 1);
    EXPECT_TRUE(job.ranOnWorker);
    EXPECT_EQ(early.state, ks::text::GlyphRequestDone);
    EXPECT_EQ(atlasRequest.state, ks::text::GlyphRequestDone);
    EXPECT_EQ(late.state, ks::text::GlyphRequestInFlight);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(atlas.size(), 0u);

    text->syncJobs();
    EXPECT_EQ(late.state, ks::text::GlyphRequestDone);
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_FALSE(text->isBusy());
    delete text;
}

TEST_F(ModuleFramesTest, TheTextModuleSetsUpItsEngineAndTearsItDownWithoutBeingBusy) {
    struct Case {
        const char* what;
        u32 secondValue, workerOverride, coreOverride;
        u32 workers, coreMask;
    };
    const Case cases[] = {
        {"the game's settings", 2, 0, 0, 2, 6},
        {"worker override", 2, 1, 0, 1, 6},
        {"no second value", 0, 0, 0, 1, 6},
        {"core override", 2, 0, 2, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextModuleDesc d;
        d.pool = pool.get();
        d.renderingConfig[1] = c.secondValue;
        d.workerCountOverride = c.workerOverride;
        d.coreMaskOverride = c.coreOverride;
        auto* text = new (pool.get(), 16u) TextModule(d);
        text->initialize();
        ASSERT_NE(text->getJobProcessor(), nullptr);
        EXPECT_EQ(text->getJobProcessor()->getJobCapacity(), 128u);
        EXPECT_EQ(text->getJobProcessor()->getWorkerCount(), c.workers);
        EXPECT_EQ(text->effectiveCoreMask(), c.coreMask);
        ASSERT_NE(text->getRenderingQueue(), nullptr);
        EXPECT_EQ(text->getRenderingQueue()->getProcessorCount(), c.secondValue > 1 ? c.secondValue : 1u);
        ASSERT_NE(text->getTextEffectSet(1), nullptr);
        EXPECT_EQ(text->getTextEffectSet(0)->getSet(), 0u);
        EXPECT_EQ(text->getTextEffectSet(1)->getSet(), 1u);
        EXPECT_EQ(text->getTextEffectSet(0)->getSlotCount(), 256u);
        EXPECT_EQ(text->getTextEffectSet(1)->getFreeCount(), 256u);
        ASSERT_NE(text->getParser(), nullptr);
        EXPECT_EQ(text->getParser()->getWordSeparator(), u32{' '});
        EXPECT_EQ(text->getParser()->getReferenceCount(), 1);

        EXPECT_FALSE(text->isBusy());
        EXPECT_EQ(text->getJobProcessor(), nullptr);
        EXPECT_EQ(text->getRenderingQueue(), nullptr);
        EXPECT_EQ(text->getTextEffectSet(0), nullptr);
        EXPECT_NE(text->getParser(), nullptr) << "kept until the module goes";
        EXPECT_FALSE(text->isBusy());
        delete text;
        EXPECT_EQ(pool->getAllocationCount(), 0u);
    }
    // The blur kernels the text module set up.
    for (u32 k = 0; k < ks::text::BlurKernelCount; ++k)
        EXPECT_FLOAT_EQ(ks::text::getBlurKernelSigma(k), 1.5f + std::sqrt(static_cast<f32>(k))) << k;
    EXPECT_FLOAT_EQ(ks::text::getBlurKernelSigma(2), 2.9142137f);
    EXPECT_FLOAT_EQ(ks::text::getBlurKernelSigma(15), 5.3729835f);
}

} // namespace
} // namespace ks::fw::test
