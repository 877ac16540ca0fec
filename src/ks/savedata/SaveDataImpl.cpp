#include "ks/savedata/SaveDataImpl.h"

#include <mutex>

#include "ks/memory/Allocation.h"

namespace ks::savedata {

namespace {

constexpr u32 MaxFactories = 16;

struct FactoryList {
    std::mutex lock;
    SaveDataImplFactory entries[MaxFactories] = {};
    u32 count = 0;
};

FactoryList& factories() {
    static FactoryList list;
    return list;
}

} // namespace

void SaveDataImpl::operator delete(void* ptr) {
    ks::memory::free(ptr);
}

bool registerSaveDataImplFactory(const SaveDataImplFactory& factory) {
    if (factory.create == nullptr) return false;
    FactoryList& list = factories();
    std::lock_guard<std::mutex> guard(list.lock);
    for (u32 i = 0; i < list.count; ++i)
        if (list.entries[i].create == factory.create) return true;
    if (list.count == MaxFactories) return false;
    list.entries[list.count++] = factory;
    return true;
}

void clearSaveDataImplFactories() {
    FactoryList& list = factories();
    std::lock_guard<std::mutex> guard(list.lock);
    list.count = 0;
}

u32 getSaveDataImplFactoryCount() {
    FactoryList& list = factories();
    std::lock_guard<std::mutex> guard(list.lock);
    return list.count;
}

SaveDataImpl* createSaveDataImpl(const SaveDataStorageParam& storage, ks::memory::MemoryPool* pool) {
    SaveDataImplCreate create = nullptr;
    {
        FactoryList& list = factories();
        std::lock_guard<std::mutex> guard(list.lock);
        for (u32 i = 0; i < list.count && create == nullptr; ++i)
            if (list.entries[i].predicate == nullptr || list.entries[i].predicate(storage))
                create = list.entries[i].create;
    }
    return create != nullptr ? create(storage, pool) : nullptr;
}

} // namespace ks::savedata
