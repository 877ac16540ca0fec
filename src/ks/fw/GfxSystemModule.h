#pragma once
// The graphics-system module: owns the graphics core and drives it through the frame hooks. It
// heads list 2, before the other rendering modules.
#include "common/Types.h"
#include "ks/fw/Module.h"
#include "ks/fw/ModuleSetupDesc.h"

namespace ks::gfx {
class Gfx;
struct GfxInitParam;
} // namespace ks::gfx

namespace ks::fw {

class GfxSystemModule : public Module {
public:
    explicit GfxSystemModule(const GfxSystemModuleDesc& desc);
    // Deletes a core that was never finalised.
    ~GfxSystemModule() override;

    // Creates the graphics core (and its "gfx process" workers) from the "gfx" pool; the core
    // brings the render device up over the "vram" pool.
    void initialize() override;
    // Finalises the core and frees it.
    void finalize() override;
    // Busy while delayed disposals are pending (each busy answer ticks them once) or the core's
    // jobs still run (each busy answer polls them once).
    bool isBusy() override;
    // The core's frame phases.
    void beginFrame() override;
    void update(const FrameUpdateContext& context) override;
    void postUpdate(const FrameUpdateContext&) override {}
    void preDraw() override;
    // Files this frame's clear of the frame buffer on screen 0 (layer 0, sub-layer 0).
    void draw() override;
    void spareHook() override {}
    void syncJobs() override {}
    void endFrame() override;

    ks::memory::MemoryPool* getPool() const { return pool; }
    ks::memory::MemoryPool* getVramPool() const { return vramPool; }
    const GfxSystemConfig& getConfig() const { return config; }
    ks::gfx::Gfx* getCore() const { return core; }

    // The core's parameter record from the module's configuration words.
    static ks::gfx::GfxInitParam toInitParam(const GfxSystemConfig& config);

private:
    void destroyCore();
    void listenToModes();

    ks::memory::MemoryPool* pool;     // "gfx": the module's own memory
    ks::memory::MemoryPool* vramPool; // "vram": graphics memory
    GfxSystemConfig config;           // for the graphics core, unread here
    ks::gfx::Gfx* core = nullptr;
    u8 listening = 0; // the device follows the operation mode through this module
};

} // namespace ks::fw
