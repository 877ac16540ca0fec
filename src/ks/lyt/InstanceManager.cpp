#include "ks/lyt/InstanceManager.h"

#include <new>

#include "ks/lyt/Pane.h"
#include "ks/lyt/Sys.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "ks/thread/JobProcessor.h"

namespace ks::lyt {

void InstanceManager::operator delete(void* p) {
    ks::memory::free(p);
}

InstanceManager::InstanceManager(i32 maxInstances_, ks::memory::MemoryPool* pool_, u8 option_,
                                 ks::thread::JobProcessor* jobProcessor_)
    : pool(pool_), jobProcessor(jobProcessor_), option(option_ & 1) {
    if (pool == nullptr || maxInstances_ <= 0) return;
    if (!slots.initialize(static_cast<u32>(maxInstances_), pool)) return;
    void* block = pool->allocate(u64(maxInstances_) * sizeof(InstanceEntry), 16);
    if (block == nullptr) return;
    entries = static_cast<InstanceEntry*>(block);
    for (i32 i = 0; i < maxInstances_; ++i)
        ::new (&entries[i]) InstanceEntry();
    maxInstances = maxInstances_;
    if (ResourceManager* resources = ResourceManager::getInstance()) {
        auto& events = resources->getEvents();
        if (!events.hasListener(this)) events.addListener(this);
    }
    // Those who wait for the layout engine learn that instances can be registered again.
    LytCommonEventTransactor& common = LytCommonEventTransactor::getInstance();
    common.dispatch([](LytCommonEventHandler& h) { h.onInstanceManagerCreated(); });
    if (!common.hasListener(this)) common.addListener(this);
}

InstanceManager::~InstanceManager() {
    LytCommonEventTransactor::getInstance().removeListener(this);
    if (ResourceManager* resources = ResourceManager::getInstance()) resources->getEvents().removeListener(this);
    if (entries != nullptr) pool->free(entries);
    entries = nullptr;
}

InstanceHandle InstanceManager::registerInstance(Instance* instance) {
    if (entries == nullptr || instance == nullptr) return {-1, 0};
    const auto free = slots.setFirstZero(0);
    if (!free.found || free.index >= static_cast<u32>(maxInstances)) return {-1, 0};
    const InstanceHandle h{static_cast<i32>(free.index), serial};
    serial += static_cast<u32>(serialStep);
    InstanceEntry& e = entries[h.slot];
    e.instance = instance;
    e.handle = h;
    e.next = nullptr;
    e.prev = activeTail;
    if (activeTail != nullptr)
        activeTail->next = &e;
    else
        activeHead = &e;
    activeTail = &e;
    ++activeCount;
    ++registeredCount;
    return h;
}

bool InstanceManager::isValidHandle(const InstanceHandle& h) const {
    if (entries == nullptr || h.slot < 0 || h.slot >= maxInstances) return false;
    const InstanceEntry& e = entries[h.slot];
    return e.instance != nullptr && e.handle == h;
}

void InstanceManager::unlink(InstanceEntry& e) {
    if (e.prev != nullptr)
        e.prev->next = e.next;
    else
        activeHead = e.next;
    if (e.next != nullptr)
        e.next->prev = e.prev;
    else
        activeTail = e.prev;
    e.next = e.prev = nullptr;
    --activeCount;
}

bool InstanceManager::unregisterInstance(const InstanceHandle& h) {
    if (!isValidHandle(h)) return false;
    InstanceEntry& e = entries[h.slot];
    unlink(e);
    slots.reset(static_cast<u32>(h.slot));
    e.instance = nullptr;
    e.handle = {-1, static_cast<u32>(-1)};
    --registeredCount;
    return true;
}

bool InstanceManager::releaseInstance(const InstanceHandle& h) {
    Instance* inst = find(h);
    if (inst == nullptr) return false;
    unregisterInstance(h);
    delete inst;
    return true;
}

void InstanceManager::clearAll() {
    if (entries == nullptr) return;
    for (InstanceEntry* e = activeHead; e != nullptr; e = e->next)
        if (e->instance != nullptr) e->instance->destroyRootPane();
    for (i32 i = 0; i < maxInstances; ++i) {
        entries[i].instance = nullptr;
        entries[i].handle = {-1, static_cast<u32>(-1)};
        entries[i].next = entries[i].prev = nullptr;
    }
    activeHead = activeTail = nullptr;
    activeCount = 0;
    slots.resetAll();
    registeredCount = 0;
}

InstanceManager::InstanceEntry* InstanceManager::entryOfSlot(i32 slot) const {
    for (InstanceEntry* e = activeHead; e != nullptr; e = e->next)
        if (e->handle.slot == slot) return e;
    return nullptr;
}

void InstanceManager::setLayer(const u8 position[2], i32 slot) {
    InstanceEntry* e = entryOfSlot(slot);
    if (e == nullptr || e->instance == nullptr) return;
    e->instance->layer = position[0];
    e->instance->subLayer = position[1];
}

bool InstanceManager::drawSlot(i32 slot) {
    InstanceEntry* e = entryOfSlot(slot);
    if (e == nullptr || e->instance == nullptr || !e->instance->isDrawable()) return false;
    DrawContext context;
    context.screen = e->instance->screenId;
    context.layer = e->instance->layer;
    context.subLayer = e->instance->subLayer;
    context.viewScale[0] = e->instance->getRootPane()->pixelsPerUnit[0];
    context.viewScale[1] = e->instance->getRootPane()->pixelsPerUnit[1];
    e->instance->getRootPane()->draw(context);
    Profiler::count(&Profiler::Counters::drawCalls, context.batchCount);
    return true;
}

void InstanceManager::runAll(bool useJobs) {
    for (InstanceEntry* e = activeHead; e != nullptr; e = e->next) {
        if (e->instance == nullptr) continue;
        if (useJobs && jobProcessor != nullptr && jobProcessor->submit(e->instance)) continue;
        e->instance->run();
    }
}

void InstanceManager::evictOverflow() {
    if (registeredCount <= maxInstances) return;
    i32 excess = registeredCount - maxInstances;
    for (InstanceEntry* e = activeHead; e != nullptr && excess > 0; e = e->next, --excess)
        if (e->instance != nullptr) e->instance->destroyRootPane();
}

void InstanceManager::onResourceRemoved(const void* data) {
    if (data == nullptr) return;
    const auto* p = static_cast<const u8*>(data);
    // A registered entry names its archive; any other matches the archive it lies in.
    ResourceManager* resources = ResourceManager::getInstance();
    const ResourceManager::ArchiveRef* registered = resources != nullptr ? resources->findLayoutEntry(data) : nullptr;
    for (InstanceEntry* e = activeHead; e != nullptr; e = e->next) {
        Instance* inst = e->instance;
        if (inst == nullptr || inst->sourceData == nullptr) continue;
        const auto* begin = static_cast<const u8*>(inst->sourceData);
        if ((registered != nullptr && registered->data == inst->sourceData) || p == begin ||
            (p > begin && p < begin + inst->sourceSize))
            inst->destroyRootPane();
    }
}

bool InstanceManager::addPresetState(u8 state) {
    if (isPresetState(state)) return false;
    presetStates[presetStateCount++] = state;
    return true;
}

bool InstanceManager::isPresetState(u8 state) const {
    for (u32 i = 0; i < presetStateCount; ++i)
        if (presetStates[i] == state) return true;
    return false;
}

} // namespace ks::lyt
