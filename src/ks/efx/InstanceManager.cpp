#include "ks/efx/InstanceManager.h"

#include <new>

#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "ks/thread/JobProcessor.h"

namespace ks::efx {

namespace {
enum SlotState : u8 { SlotFree = 0, SlotLive = 1, SlotReleased = 2 };
}

void InstanceManager::operator delete(void* p) {
    ks::memory::free(p);
}

InstanceManager::InstanceManager(u32 capacity_, ks::memory::MemoryPool* pool_, u8 useJobs_,
                                 ks::thread::JobProcessor* jobProcessor_)
    : pool(pool_), useJobs(useJobs_), jobProcessor(jobProcessor_) {
    if (pool == nullptr || capacity_ == 0) return;
    void* objects = pool->allocate(u64(capacity_) * sizeof(Instance), 16);
    serials = static_cast<u32*>(pool->allocateZeroed(u64(capacity_) * sizeof(u32), 4));
    states = static_cast<u8*>(pool->allocateZeroed(capacity_, 1));
    if (objects == nullptr || serials == nullptr || states == nullptr) {
        if (objects != nullptr) pool->free(objects);
        if (serials != nullptr) pool->free(serials);
        if (states != nullptr) pool->free(states);
        serials = nullptr;
        states = nullptr;
        return;
    }
    instances = static_cast<Instance*>(objects);
    for (u32 i = 0; i < capacity_; ++i)
        ::new (&instances[i]) Instance();
    capacity = capacity_;
    freeCount = capacity_;
}

InstanceManager::~InstanceManager() {
    destroyAll();
    if (instances == nullptr) return;
    for (u32 i = 0; i < capacity; ++i)
        instances[i].~Instance();
    pool->free(instances);
    pool->free(serials);
    pool->free(states);
}

Handle InstanceManager::createInstance(const InstanceDesc& desc) {
    for (u32 i = 0; i < capacity; ++i) {
        if (states[i] != SlotFree) continue;
        states[i] = SlotLive;
        --freeCount;
        u32 serial = nextSerial++;
        if (nextSerial == Handle::None) nextSerial = 1;
        serials[i] = serial;
        Instance& inst = instances[i];
        inst.reset(desc);
        inst.handle = Handle{i, serial};
        list.pushBack(&inst);
        return inst.handle;
    }
    return Handle{};
}

Instance* InstanceManager::find(Handle h) const {
    if (h.index >= capacity || states[h.index] != SlotLive || serials[h.index] != h.serial) return nullptr;
    return &instances[h.index];
}

bool InstanceManager::destroy(Handle h) {
    Instance* inst = find(h);
    if (inst == nullptr) return false;
    list.remove(inst);
    states[h.index] = SlotReleased;
    serials[h.index] = Handle::None;
    inst->handle = Handle{};
    return true;
}

void InstanceManager::destroyInstance(Handle h) {
    if (InstanceManager* m = getInstance()) m->destroy(h);
}

void InstanceManager::destroyAll() {
    while (Instance* inst = list.front())
        destroy(inst->handle);
    updatePools();
}

void InstanceManager::updatePools() {
    for (u32 i = 0; i < capacity; ++i) {
        if (states[i] != SlotReleased) continue;
        states[i] = SlotFree;
        ++freeCount;
    }
}

void InstanceManager::destroyFinished() {
    Instance* inst = list.front();
    while (inst != nullptr) {
        Instance* next = inst->getNext();
        if (inst->isFinished()) destroy(inst->handle);
        inst = next;
    }
}

void InstanceManager::advance(f32 dt, f32 timeScale) {
    for (Instance& inst : list) {
        inst.setTime(dt * timeScale);
        if (useJobs && jobProcessor != nullptr) {
            if (jobProcessor->submit(&inst)) continue;
            ++stepsRunInline;
        }
        inst.run();
    }
}

void InstanceManager::submitAll(i32 argument) {
    for (Instance& inst : list)
        if ((inst.stateWord & Instance::SubmitBlockMask) == 0) inst.submit(argument);
}

} // namespace ks::efx
