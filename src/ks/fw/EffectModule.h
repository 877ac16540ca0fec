#pragma once
// The effect module: brings the effect engine into the frame (its system, instance, trace and
// resource managers and the "efx process" jobs). It sits in list 2 after the graphics module.
#include "common/Types.h"
#include "ks/fnd/Singleton.h"
#include "ks/fw/Module.h"
#include "ks/fw/ModuleSetupDesc.h"
#include "ks/gfx/GfxEventHandler.h"

namespace ks::fw {

// Placeholder: filled in when the effect engine exists.
class EffectModule : public Module, public ks::fnd::SingletonPtr<EffectModule>, public ks::gfx::GfxEventHandler {
public:
    explicit EffectModule(const EffectModuleDesc& desc);
    ~EffectModule() override = default;

    void initialize() override {}
    void finalize() override {}
    // The whole teardown happens on the first poll, which answers busy; later polls do not.
    bool isBusy() override;
    void beginFrame() override {}
    void update(const FrameUpdateContext&) override {}
    void postUpdate(const FrameUpdateContext&) override {}
    void preDraw() override {}
    void draw() override {}
    void spareHook() override {}
    void syncJobs() override {}
    void endFrame() override {}

    u32 getInstanceCapacity() const { return instanceCapacity; }
    u32 getEmitterCapacity() const { return emitterCapacity; }
    u32 getParticleCapacity() const { return particleCapacity; }
    u32 getTraceCapacity() const { return traceCapacity; }
    u8 getUseJobs() const { return useJobs; }
    ks::memory::MemoryPool* getPool() const { return pool; }

private:
    u32 instanceCapacity;
    u32 emitterCapacity;
    u32 particleCapacity;
    u32 traceCapacity;
    u8 useJobs;
    ks::memory::MemoryPool* pool;
};

} // namespace ks::fw
