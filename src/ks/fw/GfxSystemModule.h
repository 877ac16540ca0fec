#pragma once
// The graphics-system module: owns the graphics core and drives it through the frame hooks. It
// heads list 2, before the other rendering modules.
#include "common/Types.h"
#include "ks/fw/Module.h"
#include "ks/fw/ModuleSetupDesc.h"

namespace ks::gfx {
class Gfx;
}

namespace ks::fw {

class GfxSystemModule : public Module {
public:
    explicit GfxSystemModule(const GfxSystemModuleDesc& desc);
    // Deletes a core that was never finalised.
    ~GfxSystemModule() override;

    // Creates the graphics core (and its "gfx process" workers) from the "gfx" pool and brings
    // the render device up over the "vram" pool.
    void initialize() override;
    // Shuts the core down and frees it.
    void finalize() override;
    // Busy while the core's jobs still run; each busy answer polls them once.
    bool isBusy() override;
    // Starts the device's frame (after the last frame's GPU time is known).
    void beginFrame() override;
    // Advances the render device's shader clock by the frame at the core's time scale.
    void update(const FrameUpdateContext& context) override;
    void postUpdate(const FrameUpdateContext&) override {}
    void preDraw() override;
    // Clears the frame buffer by its clear record.
    void draw() override;
    void spareHook() override {}
    void syncJobs() override {}
    // Ends the device's frame: recording, present, the wait for the display.
    void endFrame() override;

    ks::memory::MemoryPool* getPool() const { return pool; }
    ks::memory::MemoryPool* getVramPool() const { return vramPool; }
    const GfxSystemConfig& getConfig() const { return config; }
    ks::gfx::Gfx* getCore() const { return core; }

private:
    void destroyCore();
    void startDevice();
    void stopDevice();

    ks::memory::MemoryPool* pool;     // "gfx": the module's own memory
    ks::memory::MemoryPool* vramPool; // "vram": graphics memory
    GfxSystemConfig config;           // for the graphics core, unread here
    ks::gfx::Gfx* core = nullptr;
    u8 deviceStarted = 0; // this module brought the device up
};

} // namespace ks::fw
