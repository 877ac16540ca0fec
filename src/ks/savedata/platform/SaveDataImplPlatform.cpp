#include "ks/savedata/platform/SaveDataImplPlatform.h"

#include "ks/memory/Allocation.h"
#include "ks/savedata/SaveDataProcess.h"

namespace ks::savedata::platform {

namespace {

template <class P> SaveDataProcessBase* held(P* process) {
    if (process != nullptr) process->addReference();
    return process;
}

} // namespace

SaveDataImplFactory SaveDataImplPlatform::getFactory() {
    return SaveDataImplFactory{nullptr, &SaveDataImplPlatform::create};
}

SaveDataImpl* SaveDataImplPlatform::create(const SaveDataStorageParam& storage, ks::memory::MemoryPool* pool) {
    auto* impl = new (pool, 16u) SaveDataImplPlatform(storage);
    if (impl != nullptr) impl->addReference();
    return impl;
}

SaveDataProcessBase* SaveDataImplPlatform::createSaveProcess(const void* data, u64 size, const SaveDataFileDesc& file,
                                                             ks::memory::MemoryPool* pool) {
    return held(new (pool, 16u) SaveDataSaveProcess(pool, file, storage.mountName, data, size));
}

SaveDataProcessBase* SaveDataImplPlatform::createLoadProcess(const SaveDataFileDesc& file,
                                                             ks::memory::MemoryPool* pool) {
    return held(new (pool, 16u) SaveDataLoadProcess(pool, file, storage.mountName));
}

SaveDataProcessBase* SaveDataImplPlatform::createCopyProcess(const SaveDataFileDesc& source,
                                                             const SaveDataFileDesc& target,
                                                             ks::memory::MemoryPool* pool) {
    return held(new (pool, 16u) SaveDataCopyProcess(pool, source, target, storage.mountName));
}

SaveDataProcessBase* SaveDataImplPlatform::createRemoveProcess(const SaveDataFileDesc& file,
                                                               ks::memory::MemoryPool* pool) {
    return held(new (pool, 16u) SaveDataRemoveProcess(pool, file, storage.mountName));
}

SaveDataProcessBase* SaveDataImplPlatform::createExistProcess(const SaveDataFileDesc& file,
                                                              ks::memory::MemoryPool* pool) {
    return held(new (pool, 16u) SaveDataExistProcess(pool, file, storage.mountName));
}

SaveDataProcessBase* SaveDataImplPlatform::createListProcess(ks::memory::MemoryPool* pool) {
    return held(new (pool, 16u) SaveDataListProcess(pool, storage.mountName));
}

} // namespace ks::savedata::platform
