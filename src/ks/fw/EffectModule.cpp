#include "ks/fw/EffectModule.h"

#include "ks/efx/EfxMath.h"
#include "ks/efx/InstanceManager.h"
#include "ks/efx/Resource.h"
#include "ks/efx/TraceManager.h"
#include "ks/gfx/Gfx.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"

namespace ks::fw {

namespace {
// The graphics core's fan-out of event group 0 takes the module's handler.
using GfxEvents = ks::util::EventTransactor<ks::gfx::GfxEventHandler>;
} // namespace

EffectModule::EffectModule(const EffectModuleDesc& desc)
    : instanceCapacity(desc.instanceCapacity), emitterCapacity(desc.emitterCapacity),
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
    GfxEvents* group = GfxEvents::findGroup(0);
    if (group != nullptr && !group->hasListener(this)) group->addListener(this);
    // Traces of an earlier set-up hold renderers of the old shared geometry: they go first.
    jobProcessor.waitIdle();
    jobProcessor.dispatch();
    delete traceManager;
    traceManager = nullptr;
    delete instanceManager;
    instanceManager = nullptr;
    sys.setup(instanceCapacity, emitterCapacity, particleCapacity, pool);

    delete resourceManager;
    resourceManager = new (pool, 16u) ks::efx::ResourceManager(pool);
    instanceManager = new (pool, 16u) ks::efx::InstanceManager(instanceCapacity, pool, useJobs, &jobProcessor);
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
        traceManager->destroyAll();
        delete traceManager;
        traceManager = nullptr;
    }
    sys.releaseShared();
    delete resourceManager;
    resourceManager = nullptr;
}

void EffectModule::beginFrame() {
    ++frameCount;
    sys.beginFrame();
    if (traceManager != nullptr) traceManager->removeFinished();
    if (instanceManager != nullptr) {
        instanceManager->updatePools();
        instanceManager->destroyFinished();
    }
}

void EffectModule::postUpdate(const FrameUpdateContext& context) {
    const f32 dt = context.deltaFrames;
    const ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    viewScale = ks::efx::computeViewScale(gfx != nullptr ? gfx->getCurrentView() : nullptr, baseViewAngle);
    if (traceManager != nullptr) traceManager->advance(dt, traceTimeScale);
    if (instanceManager != nullptr) instanceManager->advance(dt, instanceTimeScale);
}

void EffectModule::syncJobs() {
    jobProcessor.waitIdle();
    jobProcessor.dispatch();
    if (traceManager != nullptr) traceManager->submitRibbons();
    if (instanceManager != nullptr) instanceManager->submitAll(-1);
}

} // namespace ks::fw
