#pragma once
// A save slot's storage implementation: it makes the slot's processes. Implementations come
// from a process-wide list of factories; the first whose predicate accepts the slot's
// storage parameters makes it.
#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/savedata/SaveDataTypes.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::savedata {

class SaveDataProcessBase;

class SaveDataImpl : public ks::fnd::IntrusiveRefCounter {
public:
    ~SaveDataImpl() override = default;

    virtual u32 getKind() const { return 0; }
    virtual void* getPlatformContext() const = 0;
    virtual void* getPlatformUser() const = 0;
    // Each holds one reference for the caller; null when the pool has no room.
    virtual SaveDataProcessBase* createSaveProcess(const void* data, u64 size, const SaveDataFileDesc& file,
                                                   ks::memory::MemoryPool* pool) = 0;
    virtual SaveDataProcessBase* createLoadProcess(const SaveDataFileDesc& file, ks::memory::MemoryPool* pool) = 0;
    virtual SaveDataProcessBase* createCopyProcess(const SaveDataFileDesc& source, const SaveDataFileDesc& target,
                                                   ks::memory::MemoryPool* pool) = 0;
    virtual SaveDataProcessBase* createRemoveProcess(const SaveDataFileDesc& file, ks::memory::MemoryPool* pool) = 0;
    virtual SaveDataProcessBase* createExistProcess(const SaveDataFileDesc& file, ks::memory::MemoryPool* pool) = 0;
    virtual SaveDataProcessBase* createListProcess(ks::memory::MemoryPool* pool) = 0;

    const SaveDataStorageParam& getStorageParam() const { return storage; }

    // Implementations live in pools; a delete hands the block back to the pool that holds it.
    static void operator delete(void* ptr);

protected:
    explicit SaveDataImpl(const SaveDataStorageParam& storage) : storage(storage) {}

    SaveDataStorageParam storage;
};

using SaveDataImplPredicate = bool (*)(const SaveDataStorageParam& storage);
// Answers an implementation holding one reference, or null.
using SaveDataImplCreate = SaveDataImpl* (*)(const SaveDataStorageParam& storage, ks::memory::MemoryPool* pool);

struct SaveDataImplFactory {
    SaveDataImplPredicate predicate; // null accepts every slot
    SaveDataImplCreate create;
};

// Appends the factory unless one with the same create function is listed; false when the list is full.
bool registerSaveDataImplFactory(const SaveDataImplFactory& factory);
void clearSaveDataImplFactories();
u32 getSaveDataImplFactoryCount();
// The implementation of the first factory that accepts the slot; null when none does or it fails.
SaveDataImpl* createSaveDataImpl(const SaveDataStorageParam& storage, ks::memory::MemoryPool* pool);

} // namespace ks::savedata
