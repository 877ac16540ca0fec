#pragma once
// The traces of the effect engine: a slot table addressed by handles, the list traces are
// stepped and drawn in, and the jobs they are stepped on.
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
        u32 index; // the slot's own index while used, else -1
        u32 serial;
        Trace* trace;
    };

    // `useJobs`: traces are stepped on the job processor (when one is given).
    TraceManager(ks::memory::MemoryPool* pool, u32 capacity, u8 useJobs, ks::thread::JobProcessor* jobProcessor);
    // Destroys every trace.
    ~TraceManager();
    static void operator delete(void* p);

    bool isValid() const { return slots != nullptr; }

    // A new trace with one reference held by the manager; a handle of slot -1 when the table is
    // full or the trace cannot be made.
    Handle createTrace(const TraceDesc& desc);
    Trace* find(Handle handle) const;
    // Ignores slot -1, free slots and stale handles.
    void removeTrace(Handle handle);
    // Neither activity byte of the trace is set.
    static bool isTraceIdle(const Trace& trace) { return trace.isEmitting() == 0 && trace.isStepping() == 0; }
    // Removes the traces that are idle and have no point left.
    void removeFinished();
    void destroyAll();

    // Gives every trace dt x timeScale and steps it: on the job processor when the manager uses
    // jobs (at once when the processor refuses), else at once.
    void advance(f32 dt, f32 timeScale);
    // Builds and submits the ribbon of every trace that is not hidden, in list order.
    void submitRibbons();

    const ks::fnd::IntrusiveList<Trace>& getList() const { return list; }
    u32 getCapacity() const { return capacity; }
    u32 getCount() const { return static_cast<u32>(list.size()); }
    u8 usesJobs() const { return useJobs; }
    // Steps that the processor refused and that ran on the caller's thread instead.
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
