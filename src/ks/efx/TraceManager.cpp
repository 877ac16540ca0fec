#include "ks/efx/TraceManager.h"

#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "ks/thread/JobProcessor.h"

namespace ks::efx {

void TraceManager::operator delete(void* p) {
    ks::memory::free(p);
}

TraceManager::TraceManager(ks::memory::MemoryPool* pool_, u32 capacity_, u8 useJobs_,
                           ks::thread::JobProcessor* jobProcessor_)
    : pool(pool_), useJobs(useJobs_), jobProcessor(jobProcessor_) {
    if (pool == nullptr || capacity_ == 0) return;
    slots = static_cast<Slot*>(pool->allocate(u64(capacity_) * sizeof(Slot), 8));
    if (slots == nullptr) return;
    if (!used.initialize(capacity_, pool)) {
        pool->free(slots);
        slots = nullptr;
        return;
    }
    capacity = capacity_;
    for (u32 i = 0; i < capacity; ++i)
        slots[i] = Slot{Handle::None, Handle::None, nullptr};
}

TraceManager::~TraceManager() {
    destroyAll();
    if (slots != nullptr) pool->free(slots);
}

Handle TraceManager::createTrace(const TraceDesc& desc) {
    if (slots == nullptr) return Handle{};
    const ks::fnd::BitSet::SearchResult free = used.findFirstZero(0);
    if (!free.found || free.index >= capacity) return Handle{};
    GeometryRenderer* renderer = nullptr;
    if (TraceGeometry* sys = TraceGeometry::getInstance()) renderer = sys->acquireRenderer();
    Trace* trace = Trace::create(pool, desc, renderer);
    if (trace == nullptr) {
        if (renderer != nullptr) TraceGeometry::getInstance()->releaseRenderer(renderer);
        return Handle{};
    }
    used.set(free.index);
    const u32 serial = nextSerial++;
    if (nextSerial == Handle::None) nextSerial = 1;
    slots[free.index] = Slot{free.index, serial, trace};
    trace->handle = Handle{free.index, serial};
    trace->addReference();
    list.pushBack(trace);
    return trace->handle;
}

Trace* TraceManager::find(Handle h) const {
    if (slots == nullptr || h.index >= capacity) return nullptr;
    const Slot& s = slots[h.index];
    if (s.index != h.index || s.serial != h.serial) return nullptr;
    return s.trace;
}

void TraceManager::removeTrace(Handle h) {
    if (h.index == Handle::None || slots == nullptr || h.index >= capacity) return;
    Slot& s = slots[h.index];
    if (s.index == Handle::None || s.index != h.index || s.serial != h.serial) return;
    Trace* trace = s.trace;
    list.remove(trace);
    used.reset(h.index);
    s = Slot{Handle::None, Handle::None, nullptr};
    trace->releaseReference();
}

void TraceManager::removeFinished() {
    Trace* t = list.front();
    while (t != nullptr) {
        Trace* next = t->getNext();
        if (isTraceIdle(*t) && t->isFinished()) removeTrace(t->handle);
        t = next;
    }
}

void TraceManager::destroyAll() {
    while (Trace* t = list.front())
        removeTrace(t->handle);
}

void TraceManager::advance(f32 dt, f32 timeScale) {
    for (Trace& t : list) {
        t.setTime(dt * timeScale);
        t.markStepping();
        if (useJobs && jobProcessor != nullptr && jobProcessor->submit(&t)) continue;
        if (useJobs && jobProcessor != nullptr) ++stepsRunInline;
        t.run();
    }
}

void TraceManager::submitRibbons() {
    for (Trace& t : list)
        if ((t.flags & Trace::FlagHidden) == 0) t.submitRibbon();
}

} // namespace ks::efx
