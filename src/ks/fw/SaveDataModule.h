#pragma once
// The save-data module: owns the engine's save-data manager and drives it every frame. The game
// does not create it (it saves through the framework's save IO).
#include "common/Types.h"
#include "ks/fnd/Singleton.h"
#include "ks/fw/Module.h"
#include "ks/fw/ModuleSetupDesc.h"

namespace ks::fw {

// Placeholder: filled in when the save-data engine exists.
class SaveDataModule : public Module, public ks::fnd::SingletonPtr<SaveDataModule> {
public:
    explicit SaveDataModule(const SaveDataModuleDesc& desc);
    ~SaveDataModule() override = default;

    void initialize() override { shutdownStage = 0; }
    void finalize() override {}
    // Stage 0 asks the slots to stop (busy); stage 1 stays busy until they have stopped.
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
    u32 getJobCapacity() const { return jobCapacity; }
    u32 getSlotCount() const { return slotCount; }
    const SaveDataSlotDesc* getSlot(u32 index) const { return index < slotCount ? &slots[index] : nullptr; }

private:
    ks::memory::MemoryPool* pool;
    u32 jobCapacity;
    SaveDataSlotDesc slots[SaveDataModuleDesc::MaxSlots];
    u32 slotCount;
};

} // namespace ks::fw
