#pragma once
// The console's save storage: the processes over nn::fs save data of the program's user.
#include "ks/savedata/SaveDataImpl.h"

namespace ks::savedata::platform {

class SaveDataImplPlatform : public SaveDataImpl {
public:
    explicit SaveDataImplPlatform(const SaveDataStorageParam& storage) : SaveDataImpl(storage) {}

    // The factory the save-data module registers; it accepts every slot.
    static SaveDataImplFactory getFactory();
    static SaveDataImpl* create(const SaveDataStorageParam& storage, ks::memory::MemoryPool* pool);

    void* getPlatformContext() const override { return nullptr; }
    void* getPlatformUser() const override { return nullptr; }
    SaveDataProcessBase* createSaveProcess(const void* data, u64 size, const SaveDataFileDesc& file,
                                           ks::memory::MemoryPool* pool) override;
    SaveDataProcessBase* createLoadProcess(const SaveDataFileDesc& file, ks::memory::MemoryPool* pool) override;
    SaveDataProcessBase* createCopyProcess(const SaveDataFileDesc& source, const SaveDataFileDesc& target,
                                           ks::memory::MemoryPool* pool) override;
    SaveDataProcessBase* createRemoveProcess(const SaveDataFileDesc& file, ks::memory::MemoryPool* pool) override;
    SaveDataProcessBase* createExistProcess(const SaveDataFileDesc& file, ks::memory::MemoryPool* pool) override;
    SaveDataProcessBase* createListProcess(ks::memory::MemoryPool* pool) override;
};

} // namespace ks::savedata::platform
