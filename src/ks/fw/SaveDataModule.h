#pragma once
// The save-data module: owns the engine's save-data manager and drives it every frame. The game
// does not create it (it saves through the framework's save IO).
#include "common/Types.h"
#include "ks/fnd/Singleton.h"
#include "ks/fw/Module.h"
#include "ks/fw/ModuleSetupDesc.h"

namespace ks::savedata {
class SaveDataManager;
}

namespace ks::fw {

class SaveDataModule : public Module, public ks::fnd::SingletonPtr<SaveDataModule> {
public:
    explicit SaveDataModule(const SaveDataModuleDesc& desc);
    // Drops the module's reference to the manager.
    ~SaveDataModule() override;

    // Registers the platform storage, resets the entry ids and makes a new manager from the
    // slot descriptions (the earlier one is released).
    void initialize() override;
    void finalize() override {}
    // Stage 0 asks every slot to stop (busy); stage 1 stays busy until no slot holds records.
    bool isBusy() override;
    void beginFrame() override {}
    // The manager's per-frame work: its job runner, then each slot.
    void update(const FrameUpdateContext&) override;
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
    // Null before initialize or when the pool had no room for it.
    ks::savedata::SaveDataManager* getSaveDataManager() const { return saveDataManager; }

private:
    void releaseManager();

    ks::memory::MemoryPool* pool;
    ks::savedata::SaveDataManager* saveDataManager = nullptr;
    u32 jobCapacity;
    SaveDataSlotDesc slots[SaveDataModuleDesc::MaxSlots];
    u32 slotCount;
};

} // namespace ks::fw
