#include "ks/lyt/InstanceManager.h"

#include <new>

#include "ks/lyt/RenderObjectPool.h"
#include "ks/lyt/Sys.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "ks/thread/JobProcessor.h"

namespace ks::lyt {

void InstanceManager::operator delete(void* p) {
    ks::memory::free(p);
}

InstanceManager::InstanceManager(u32 capacity_, ks::memory::MemoryPool* pool_, u8 useJobs_,
                                 ks::thread::JobProcessor* jobProcessor_)
    : pool(pool_), useJobs(useJobs_), jobProcessor(jobProcessor_) {
    if (pool == nullptr || capacity_ == 0) return;
    void* block = pool->allocate(u64(capacity_) * sizeof(Instance), 16);
    if (block == nullptr) return;
    instances = static_cast<Instance*>(block);
    for (u32 i = 0; i < capacity_; ++i) {
        ::new (&instances[i]) Instance();
        instances[i].index = i;
    }
    capacity = capacity_;
}

InstanceManager::~InstanceManager() {
    destroyAll();
    if (instances == nullptr) return;
    for (u32 i = 0; i < capacity; ++i)
        instances[i].~Instance();
    pool->free(instances);
}

Instance* InstanceManager::create(u32 paneCount) {
    for (u32 i = 0; i < capacity; ++i) {
        Instance& inst = instances[i];
        if (inst.live) continue;
        Sys* sys = Sys::getInstance();
        if (sys != nullptr && !sys->reservePanes(paneCount)) return nullptr;
        inst.live = 1;
        inst.paneCount = paneCount;
        inst.frame = 0.0f;
        inst.time = 0.0f;
        inst.renderObject = nullptr;
        inst.lastDrawnFrame = 0;
        list.pushBack(&inst);
        return &inst;
    }
    return nullptr;
}

void InstanceManager::destroy(Instance* inst) {
    if (inst == nullptr || inst < instances || inst >= instances + capacity || !inst->live) return;
    releaseRenderObject(*inst);
    list.remove(inst);
    if (Sys* sys = Sys::getInstance()) sys->returnPanes(inst->paneCount);
    inst->live = 0;
}

void InstanceManager::destroyAll() {
    while (Instance* inst = list.front())
        destroy(inst);
}

bool InstanceManager::draw(Instance* inst, u32 frame) {
    if (inst == nullptr || !inst->live) return false;
    inst->lastDrawnFrame = frame;
    if (inst->renderObject == nullptr && renderObjects != nullptr)
        inst->renderObject = renderObjects->acquire(inst->index);
    if (inst->renderObject == nullptr) return false;
    ++inst->renderObject->drawCount;
    return true;
}

void InstanceManager::releaseUndrawn(u32 frame) {
    for (Instance& inst : list)
        if (inst.renderObject != nullptr && inst.lastDrawnFrame + 1 < frame) releaseRenderObject(inst);
}

void InstanceManager::releaseRenderObject(Instance& inst) {
    if (inst.renderObject == nullptr) return;
    if (renderObjects != nullptr) renderObjects->release(inst.renderObject);
    inst.renderObject = nullptr;
}

void InstanceManager::update(f32 dt) {
    for (Instance& inst : list) {
        inst.time = dt;
        if (useJobs && jobProcessor != nullptr && jobProcessor->submit(&inst)) continue;
        inst.run();
    }
}

} // namespace ks::lyt
