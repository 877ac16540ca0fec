#pragma once
// The input-control module: owns the engine's input manager and can poll it at the start of
// each frame. The framework clears `autoUpdate`, because the game polls input itself.
#include "common/Types.h"
#include "ks/fnd/Singleton.h"
#include "ks/fw/Module.h"
#include "ks/fw/ModuleSetupDesc.h"
#include "ks/peripheral/InputTypes.h"

namespace ks::peripheral {
class InputManager;
}

namespace ks::fw {

class InputControlModule : public Module, public ks::fnd::SingletonPtr<InputControlModule> {
public:
    static constexpr u32 AllDevices = 15;

    explicit InputControlModule(const InputControlModuleDesc& desc);
    ~InputControlModule() override;

    // Creates the input manager (replacing an earlier one), sampling on the calling thread.
    void initialize() override;
    void finalize() override;
    // Updates the input manager with `updateMask` while `autoUpdate` is set.
    void beginFrame() override;
    void update(const FrameUpdateContext&) override {}
    void postUpdate(const FrameUpdateContext&) override {}
    void preDraw() override {}
    void draw() override {}
    void spareHook() override {}
    void syncJobs() override {}
    void endFrame() override {}

    u32 getPlayerCount() const { return config.playerCount; }
    u32 getOptions() const { return config.options; }
    ks::memory::MemoryPool* getPool() const { return pool; }
    ks::peripheral::InputManager* getInputManager() const { return inputManager; }

    ks::peripheral::InputConfig config;

private:
    ks::memory::MemoryPool* pool;
    ks::peripheral::InputManager* inputManager = nullptr;

public:
    u32 updateMask = AllDevices; // device flags for the input manager's update
    u8 autoUpdate = 1;
};

} // namespace ks::fw
