#pragma once
// The input-control module: owns the engine's input manager and can poll it at the start of
// each frame. The framework clears `autoUpdate`, because the game polls input itself.
#include "common/Types.h"
#include "ks/fnd/Singleton.h"
#include "ks/fw/Module.h"
#include "ks/fw/ModuleSetupDesc.h"

namespace ks::fw {

// Placeholder: filled in when the engine input exists.
class InputControlModule : public Module, public ks::fnd::SingletonPtr<InputControlModule> {
public:
    static constexpr u32 AllDevices = 15;

    explicit InputControlModule(const InputControlModuleDesc& desc);
    ~InputControlModule() override = default;

    void initialize() override {}
    void finalize() override {}
    void beginFrame() override {}
    void update(const FrameUpdateContext&) override {}
    void postUpdate(const FrameUpdateContext&) override {}
    void preDraw() override {}
    void draw() override {}
    void spareHook() override {}
    void syncJobs() override {}
    void endFrame() override {}

    u32 getPlayerCount() const { return playerCount; }
    u32 getOptions() const { return options; }
    ks::memory::MemoryPool* getPool() const { return pool; }

    u32 updateMask = AllDevices; // device flags for the input manager's update
    u8 autoUpdate = 1;

private:
    u32 playerCount;
    u32 options;
    ks::memory::MemoryPool* pool;
};

} // namespace ks::fw
