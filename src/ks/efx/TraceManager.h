#pragma once
// The live traces: a slot table addressed by handles, the live list traces are updated and drawn
// in, and the jobs they are updated on.
#include "common/Types.h"
#include "ks/efx/EfxMath.h"
#include "ks/efx/Trace.h"
#include "ks/fnd/BitSet.h"
#include "ks/fnd/IntrusiveList.h"
#include "ks/fnd/UnCopyable.h"

namespace ks::memory {
class MemoryPool;
}
namespace ks::thread {
class JobProcessor;
}

namespace ks::efx {

class TraceManager : public ks::fnd::UnCopyable {
public:
    struct Slot {
        u32 index; // the slot's own index while used, else all ones
        u32 serial;
        Trace* trace; // one reference
    };

    // `useJobs`: traces are updated on the job processor (when one is given).
    TraceManager(ks::memory::MemoryPool* pool, u32 capacity, u8 useJobs, ks::thread::JobProcessor* jobProcessor);
    ~TraceManager();
    static void operator delete(void* p);

    bool isValid() const { return slots != nullptr; }

    // A free slot with a new serial, linked into the live list, holding a trace made from the
    // settings; a handle of slot all ones when the table is full or the trace cannot be made.
    Handle createTrace(const TraceSettings& settings);
    Trace* find(Handle handle) const;
    // Ignores slot all ones, free slots and stale handles.
    void remove(Handle handle);
    // Removes every trace that is finished and released; the number removed.
    u32 sweep();
    // Resets and drops every trace.
    void clear();

    // Gives every trace its frame time and updates it: on the job processor when the manager uses
    // jobs (at once when the processor refuses), else at once.
    void advance(f32 frameTime);
    // Builds and submits the strips of every visible trace; the number submitted.
    u32 buildDraws();

    const ks::fnd::IntrusiveList<Trace>& getList() const { return list; }
    u32 getCapacity() const { return capacity; }
    u32 getCount() const { return static_cast<u32>(list.size()); }
    u8 usesJobs() const { return useJobs; }
    // Updates that the processor refused and that ran on the caller's thread instead.
    u32 getStepsRunInline() const { return stepsRunInline; }

private:
    ks::memory::MemoryPool* pool;
    u32 capacity = 0;
    u8 useJobs;
    ks::thread::JobProcessor* jobProcessor;
    Slot* slots = nullptr;
    ks::fnd::DynamicBitSet used;
    ks::fnd::IntrusiveList<Trace> list;
    u32 nextSerial = 1;
    u32 stepsRunInline = 0;
};

} // namespace ks::efx
