#pragma once
// Copy requests collected from any thread during a frame, for the graphics system to carry out
// at its own time. Requests live in a fixed 1 MiB buffer inside the object, so queuing never
// touches a memory pool.
#include "common/Types.h"
#include "ks/fnd/IntrusiveList.h"
#include "ks/fnd/Singleton.h"
#include "ks/util/IncrementalBuffer.h"
#include "nn/os/Mutex.h"

namespace ks::memory {

struct DMARequest : ks::fnd::IntrusiveList<DMARequest>::Node {
    u64 size;
    const void* source;
    void* destination;
};
static_assert(sizeof(DMARequest) == 40, "requests are 40-byte records in the buffer");

class DMATransfer : public ks::fnd::SingletonPtr<DMATransfer> {
public:
    static constexpr u32 BufferSize = 1048576u;
    static constexpr u32 RequestAlignment = 4;

    DMATransfer();
    ~DMATransfer() override;

    DMATransfer(const DMATransfer&) = delete;
    DMATransfer& operator=(const DMATransfer&) = delete;

    // Queues a copy of `size` bytes from `source` to `destination`; null when the buffer is full.
    DMARequest* request(void* destination, const void* source, u64 size);
    // Queues the copy for the next flush. When the staging buffer has no room for its record,
    // the queued copies and then this one are made at once: nothing is lost or written past it.
    void queueCopy(void* destination, const void* source, u64 size);
    // The graphics system's flush: every queued copy in order, then an empty staging buffer.
    void flush() { performAll(); }

    // The consumer's pass: performs every queued copy in order under the mutex, then empties
    // the list and rewinds the buffer. Returns the number of copies made.
    u64 performAll();

    // Empties the list and rewinds the buffer without copying.
    void reset();

    ks::fnd::IntrusiveList<DMARequest> requests;
    nn::os::MutexType mutex;
    const char* name;
    ks::util::StaticIncrementalBuffer<BufferSize> buffer;

private:
    void resetLocked();
};

} // namespace ks::memory
