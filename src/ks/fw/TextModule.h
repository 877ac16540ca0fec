#pragma once
// The text module: owns the font rendering queue, the "TextModule Job" processor, two text
// caches and the standard text parser, and moves glyph requests on once per frame.
#include "common/Types.h"
#include "ks/fnd/Singleton.h"
#include "ks/fw/Module.h"
#include "ks/fw/ModuleSetupDesc.h"

namespace ks::fw {

// Placeholder: filled in when the text engine exists.
class TextModule : public Module, public ks::fnd::SingletonPtr<TextModule> {
public:
    explicit TextModule(const TextModuleDesc& desc);
    ~TextModule() override = default;

    void initialize() override {}
    void finalize() override {}
    // Tears down on the first poll and never answers busy.
    bool isBusy() override;
    void beginFrame() override {}
    void update(const FrameUpdateContext&) override {}
    void postUpdate(const FrameUpdateContext&) override {}
    void preDraw() override {}
    void draw() override {}
    void spareHook() override {}
    void syncJobs() override {}
    void endFrame() override {}

    ks::memory::MemoryPool* getPool() const { return pool; }
    const u32* getRenderingConfig() const { return renderingConfig; }
    u32 getDefaultCoreMask() const { return defaultCoreMask; }
    i32 getThreadPriority() const { return threadPriority; }
    u32 getCoreMaskOverride() const { return coreMaskOverride; }
    u32 getWorkerCountOverride() const { return workerCountOverride; }
    u32 getJobCountOverride() const { return jobCountOverride; }
    u32 getStackSize() const { return stackSize; }
    bool isTornDown() const { return tornDown != 0; }

private:
    ks::memory::MemoryPool* pool;
    u32 renderingConfig[4];
    u32 defaultCoreMask;
    i32 threadPriority;
    u32 coreMaskOverride;
    u32 workerCountOverride;
    u32 jobCountOverride = 0; // not in the description
    u32 stackSize;
    u8 tornDown = 0;
};

} // namespace ks::fw
