#pragma once
// The graphics-system module: owns the graphics core and drives it through the frame hooks. It
// heads list 2, before the other rendering modules.
#include "common/Types.h"
#include "ks/fw/Module.h"
#include "ks/fw/ModuleSetupDesc.h"

namespace ks::fw {

// Placeholder: filled in when the graphics core engine exists.
class GfxSystemModule : public Module {
public:
    explicit GfxSystemModule(const GfxSystemModuleDesc& desc);
    ~GfxSystemModule() override = default;

    void initialize() override {}
    void finalize() override {}
    // Busy while the core's job processor has work; without a core there is none.
    bool isBusy() override { return false; }
    void beginFrame() override {}
    void update(const FrameUpdateContext&) override {}
    void postUpdate(const FrameUpdateContext&) override {}
    void preDraw() override {}
    void draw() override {}
    void spareHook() override {}
    void syncJobs() override {}
    void endFrame() override {}

    ks::memory::MemoryPool* getPool() const { return pool; }
    ks::memory::MemoryPool* getVramPool() const { return vramPool; }
    const GfxSystemConfig& getConfig() const { return config; }

private:
    ks::memory::MemoryPool* pool;     // "gfx": the module's own memory
    ks::memory::MemoryPool* vramPool; // "vram": graphics memory
    GfxSystemConfig config;           // for the graphics core, unread here
};

} // namespace ks::fw
