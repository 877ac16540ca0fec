#include "ks/fw/SaveDataModule.h"

#include <new>

#include "ks/memory/MemoryPool.h"

#include "ks/savedata/SaveDataImpl.h"
#include "ks/savedata/SaveDataManager.h"
#include "ks/savedata/platform/SaveDataImplPlatform.h"

namespace ks::fw {

SaveDataModule::SaveDataModule(const SaveDataModuleDesc& desc)
    : pool(desc.pool), jobCapacity(desc.jobCapacity),
      slotCount(desc.slotCount < SaveDataModuleDesc::MaxSlots ? desc.slotCount : SaveDataModuleDesc::MaxSlots) {
    name = "saveDataModule";
    for (u32 i = 0; i < SaveDataModuleDesc::MaxSlots; ++i)
        slots[i] = desc.slots[i];
}

SaveDataModule::~SaveDataModule() {
    releaseManager();
}

void SaveDataModule::releaseManager() {
    ks::savedata::SaveDataManager* manager = saveDataManager;
    saveDataManager = nullptr;
    if (manager != nullptr) manager->releaseReference();
}

void SaveDataModule::initialize() {
    ks::savedata::registerSaveDataImplFactory(ks::savedata::platform::SaveDataImplPlatform::getFactory());
    ks::savedata::resetEntryIdCounter();

    // The old manager goes first: only one is published at a time.
    releaseManager();
    shutdownStage = 0;
    // The manager's descriptors are large; they are built in the pool rather than on the stack.
    void* block = pool != nullptr ? pool->allocate(sizeof(ks::savedata::SaveDataManagerDesc), 16) : nullptr;
    if (block == nullptr) return;
    auto* desc = ::new (block) ks::savedata::SaveDataManagerDesc();
    desc->slotCount = slotCount;
    for (u32 s = 0; s < slotCount; ++s) {
        const SaveDataSlotDesc& from = slots[s];
        ks::savedata::SaveDataSlotDesc& to = desc->slots[s];
        to.identity = from.identity;
        to.identityWord = from.identityWord;
        to.storage.mountName = from.mountName;
        to.storage.words[0] = from.storageWords[0];
        to.storage.words[1] = from.storageWords[1];
        to.recordCapacity = from.recordCapacity;
        to.entryCount = from.entryCount < SaveDataSlotDesc::MaxEntries ? from.entryCount : SaveDataSlotDesc::MaxEntries;
        for (u32 e = 0; e < to.entryCount; ++e) {
            to.entries[e].name = from.entries[e].name;
            to.entries[e].word = from.entries[e].word;
            for (int t = 0; t < 4; ++t)
                to.entries[e].tags[t] = from.entries[e].tags[t];
        }
    }
    saveDataManager = ks::savedata::SaveDataManager::create(pool, jobCapacity, *desc);
    desc->~SaveDataManagerDesc();
    pool->free(block);
}

void SaveDataModule::update(const FrameUpdateContext&) {
    if (saveDataManager != nullptr) saveDataManager->update();
}

bool SaveDataModule::isBusy() {
    switch (shutdownStage) {
    case 0:
        if (saveDataManager != nullptr) saveDataManager->cancelAll();
        shutdownStage = 1;
        return true;
    case 1:
        if (saveDataManager != nullptr && !saveDataManager->drain()) return true;
        shutdownStage = 2;
        return false;
    default:
        return false;
    }
}

} // namespace ks::fw
