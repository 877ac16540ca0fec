#include "ks/fw/EffectModule.h"

#include "ks/efx/InstanceManager.h"
#include "ks/efx/ResourceManager.h"
#include "ks/efx/TraceManager.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "nn/diag/Log.h"

namespace ks::fw {

namespace {
// The graphics core's fan-out of event group 0 takes the module's handler.
using GfxEvents = ks::util::EventTransactor<ks::gfx::GfxEventHandler>;
} // namespace

EffectModule::EffectModule(const EffectModuleDesc& desc)
    : rootCapacity(desc.instanceCapacity), emitterCapacity(desc.emitterCapacity),
      particleCapacity(desc.particleCapacity), traceCapacity(desc.traceCapacity), useJobs(desc.useJobs),
      pool(desc.pool) {
    name = "EffectModule";
    jobProcessor.initialize(pool, "efx process", JobCapacity, WorkerCount, WorkerPriority, WorkerCoreMask,
                            WorkerStackSize);
}

EffectModule::~EffectModule() {
    releaseAll();
    jobProcessor.finalize();
}

void EffectModule::initialize() {
    // A second set-up starts from nothing.
    releaseAll();
    GfxEvents* group = GfxEvents::findGroup(0);
    if (group != nullptr && !group->hasListener(this)) group->addListener(this);
    if (pool == nullptr) return;
    sys.initialize(ks::efx::SysInitParam{rootCapacity, emitterCapacity, particleCapacity}, pool);
    systemReady = 1;
    sys.setUpShaders();
    resourceManager = new (pool, 16u) ks::efx::ResourceManager(pool);
    instanceManager = new (pool, 16u) ks::efx::InstanceManager(rootCapacity, pool, useJobs, &jobProcessor);
    traceManager = new (pool, 16u) ks::efx::TraceManager(pool, traceCapacity, useJobs, &jobProcessor);
}

bool EffectModule::isBusy() {
    if (shutdownStage != 0) return false;
    releaseAll();
    ++shutdownStage;
    return true;
}

void EffectModule::releaseAll() {
    jobProcessor.waitIdle();
    jobProcessor.dispatch();
    GfxEvents::removeListenerFromGroup(0, this);
    if (instanceManager != nullptr) {
        instanceManager->destroyAll();
        delete instanceManager;
        instanceManager = nullptr;
    }
    if (traceManager != nullptr) {
        traceManager->clear();
        delete traceManager;
        traceManager = nullptr;
    }
    if (systemReady != 0) {
        sys.finalize();
        systemReady = 0;
    }
    delete resourceManager;
    resourceManager = nullptr;
}

void EffectModule::beginFrame() {
    ++sys.frameCounter;
    if (traceManager != nullptr) {
        const u32 swept = traceManager->sweep();
        if (swept != 0)
            nn::diag::LogVerbose(1, "efx: the frame's sweep removed %u finished trace%s (%u live)", swept,
                                 swept == 1 ? "" : "s", traceManager->getCount());
    }
    if (instanceManager != nullptr) {
        for (u32 g = 0; g < ks::efx::InstanceManager::BucketCount; ++g)
            instanceManager->enforceGroupLimit(instanceManager->getBucket(g));
        instanceManager->destroyFinished();
    }
}

void EffectModule::postUpdate(const FrameUpdateContext& context) {
    sys.updateFieldOfViewScale();
    const f32 frames = context.deltaFrames;
    if (traceManager != nullptr) traceManager->advance(context.deltaSeconds * sys.traceTimeScale);
    if (instanceManager != nullptr) instanceManager->runAll(frames * sys.effectTimeScale);
}

void EffectModule::syncJobs() {
    jobProcessor.waitIdle();
    jobProcessor.dispatch();
    if (traceManager != nullptr) traceManager->buildDraws();
    if (instanceManager != nullptr) instanceManager->submitAll(-1);
}

} // namespace ks::fw
