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
    while (Trace* t = list.front())
        remove(t->handle);
    if (slots != nullptr) pool->free(slots);
}

Handle TraceManager::createTrace(const TraceSettings& settings) {
    if (slots == nullptr) return Handle{};
    const ks::fnd::BitSet::SearchResult free = used.findFirstZero(0);
    if (!free.found || free.index >= capacity) return Handle{};
    Trace* trace = Trace::create(pool, settings);
    if (trace == nullptr) return Handle{};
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

void TraceManager::remove(Handle h) {
    if (h.index == Handle::None || slots == nullptr || h.index >= capacity) return;
    Slot& s = slots[h.index];
    if (s.trace == nullptr || s.index != h.index || s.serial != h.serial) return;
    Trace* trace = s.trace;
    list.remove(trace);
    used.reset(h.index);
    s = Slot{Handle::None, Handle::None, nullptr};
    trace->releaseReference();
}

u32 TraceManager::sweep() {
    u32 removed = 0;
    Trace* t = list.front();
    while (t != nullptr) {
        Trace* next = t->getNext();
        if (t->isFinished() && t->isReleased()) {
            remove(t->handle);
            ++removed;
        }
        t = next;
    }
    return removed;
}

void TraceManager::clear() {
    while (Trace* t = list.front()) {
        t->reset();
        remove(t->handle);
    }
}

void TraceManager::advance(f32 frameTime) {
    for (Trace& t : list) {
        t.setTime(frameTime);
        if (useJobs && jobProcessor != nullptr && jobProcessor->submit(&t)) continue;
        if (useJobs && jobProcessor != nullptr) ++stepsRunInline;
        t.run();
    }
}

u32 TraceManager::buildDraws() {
    u32 n = 0;
    for (Trace& t : list)
        if (t.isVisible() && t.buildDraw() != nullptr) ++n;
    return n;
}

} // namespace ks::efx
