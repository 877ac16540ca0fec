#include "ks/fw/TaskSystemModule.h"

#include <cstring>
#include <new>

#include "ks/fw/PhaseGroup.h"
#include "ks/fw/TaskDataBase.h"
#include "ks/memory/MemoryPool.h"

namespace ks::fw {

namespace {

constexpr u64 ArrayHeaderSize = 16;

// Objects made here go back to the pool they came from, whether or not it is registered.
template <class T> void destroyIn(ks::memory::MemoryPool* pool, T*& object) {
    if (object == nullptr) return;
    object->~T();
    pool->free(object);
    object = nullptr;
}

} // namespace

TaskSystemModule::TaskSystemModule(const TaskSystemModuleDesc& d) : desc(d), pool(d.pool) {
    name = "taskSystemModule";
}

TaskSystemModule::~TaskSystemModule() {
    releaseGroups();
    destroyIn(pool, dataBase);
}

void TaskSystemModule::initialize() {
    if (pool == nullptr) return;

    // Old groups go before the data base they refer to; the old data base goes before the new
    // one is made, because its destructor withdraws the published instance.
    releaseGroups();
    destroyIn(pool, dataBase);
    if (void* memory = pool->allocate(sizeof(ks::fnd::TaskDataBase), 16)) {
        dataBase = ::new (memory) ks::fnd::TaskDataBase();
        if (!dataBase->initialize(desc.taskDataCount, pool, TaskDataBucketCount)) destroyIn(pool, dataBase);
    }

    if (dataBase == nullptr || desc.groupCount == 0) return;
    const u64 bytes = ArrayHeaderSize + u64(desc.groupCount) * sizeof(PhaseGroup*);
    groupBlock = pool->allocate(bytes, 16);
    if (groupBlock == nullptr) return;
    std::memset(groupBlock, 0, bytes);
    *static_cast<u64*>(groupBlock) = desc.groupCount;
    groups = reinterpret_cast<PhaseGroup**>(static_cast<u8*>(groupBlock) + ArrayHeaderSize);
    groupCount = desc.groupCount;

    for (u32 i = 0; i < groupCount; ++i) {
        void* memory = pool->allocate(sizeof(PhaseGroup), 16);
        if (memory == nullptr) continue;
        auto* group = ::new (memory) PhaseGroup();
        if (!group->initialize(dataBase, pool, desc.entryListCount, desc.updatePhaseCount, desc.drawPhaseCount)) {
            destroyIn(pool, group);
            continue;
        }
        groups[i] = group;
    }
    setDefaultPhaseGroup(groups[0]);
}

void TaskSystemModule::finalize() {
    releaseGroups();
    destroyIn(pool, dataBase);
}

void TaskSystemModule::endFrame() {
    for (u32 i = 0; i < groupCount; ++i)
        if (groups[i] != nullptr) groups[i]->releaseNodes();
}

void TaskSystemModule::runUpdatePass() {
    for (u32 i = 0; i < groupCount; ++i)
        if (groups[i] != nullptr) groups[i]->updatePass();
}

void TaskSystemModule::runDrawPass(u32 phaseMask) {
    for (u32 i = 0; i < groupCount; ++i)
        if (groups[i] != nullptr) groups[i]->drawPass(phaseMask);
}

void TaskSystemModule::releaseGroups() {
    for (u32 i = 0; i < groupCount; ++i) {
        destroyIn(pool, groups[i]); // clears the group and releases what it still holds
    }
    if (groupBlock != nullptr) pool->free(groupBlock);
    groupBlock = nullptr;
    groups = nullptr;
    groupCount = 0;
}

} // namespace ks::fw
