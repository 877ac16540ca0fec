#pragma once
// The effect module: brings the effect runtime into the frame (its global state, the resource,
// instance and trace managers and the "efx process" jobs). It sits in list 2 after the graphics
// module.
#include "common/Types.h"
#include "ks/efx/Sys.h"
#include "ks/efx/Trace.h"
#include "ks/fnd/Singleton.h"
#include "ks/fw/Module.h"
#include "ks/fw/ModuleSetupDesc.h"
#include "ks/gfx/GfxEventHandler.h"
#include "ks/thread/JobProcessor.h"

namespace ks::efx {
class InstanceManager;
class ResourceManager;
class TraceManager;
} // namespace ks::efx

namespace ks::fw {

class EffectModule : public Module, public ks::fnd::SingletonPtr<EffectModule>, public ks::gfx::GfxEventHandler {
public:
    static constexpr u32 JobCapacity = 256;
    static constexpr u32 WorkerCount = 2;
    static constexpr i32 WorkerPriority = 16;
    static constexpr u32 WorkerCoreMask = 6;
    static constexpr u32 WorkerStackSize = 64u << 10;

    // Starts the "efx process" workers.
    explicit EffectModule(const EffectModuleDesc& desc);
    // Releases whatever the teardown left.
    ~EffectModule() override;

    // Joins the graphics events, sets the effect system up and creates the managers.
    void initialize() override;
    void finalize() override {}
    // The whole teardown happens on the first poll, which answers busy; later polls do not.
    bool isBusy() override;
    // Counts the frame, drops finished traces, kills the excess of full draw buckets and
    // destroys the finished instances.
    void beginFrame() override;
    void update(const FrameUpdateContext&) override {}
    // Steps traces (by the frame's seconds) and instances (by its frames), on the jobs or at once.
    void postUpdate(const FrameUpdateContext& context) override;
    void preDraw() override {}
    void draw() override {}
    void spareHook() override {}
    // Waits for the effect jobs, then submits the visible traces and instances for drawing.
    void syncJobs() override;
    void endFrame() override {}

    u32 getRootCapacity() const { return rootCapacity; }
    u32 getEmitterCapacity() const { return emitterCapacity; }
    u32 getParticleCapacity() const { return particleCapacity; }
    u32 getTraceCapacity() const { return traceCapacity; }
    u8 getUseJobs() const { return useJobs; }
    ks::memory::MemoryPool* getPool() const { return pool; }

    ks::efx::InstanceManager* getInstanceManager() const { return instanceManager; }
    ks::efx::ResourceManager* getResourceManager() const { return resourceManager; }
    ks::efx::TraceManager* getTraceManager() const { return traceManager; }
    ks::thread::JobProcessor& getJobProcessor() { return jobProcessor; }
    ks::efx::Sys& getSys() { return sys; }

private:
    void releaseAll();

    u32 rootCapacity;
    u32 emitterCapacity;
    u32 particleCapacity;
    u32 traceCapacity;
    u8 useJobs;
    ks::memory::MemoryPool* pool;
    ks::efx::InstanceManager* instanceManager = nullptr;
    ks::efx::ResourceManager* resourceManager = nullptr;
    ks::efx::TraceManager* traceManager = nullptr;
    ks::thread::JobProcessor jobProcessor;
    ks::efx::Sys sys;
    u8 systemReady = 0;
};

} // namespace ks::fw
