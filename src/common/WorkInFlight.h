#pragma once
// Work a layer has handed to one of its own threads and whose end the game waits for (a save
// job's thread, ...). Counted so that a run that takes one game step per display frame can
// hold the next step until the work is done, which makes the step it ends on the same on any
// machine. Every end of handed-off work, counted here or not (a file read, a decode, a
// background task), is also signalled, so that the waiter sleeps until something ended
// instead of polling.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "common/Types.h"

namespace common {

struct WorkEndSignal {
    std::mutex mutex;
    std::condition_variable ended;
    u64 ends = 0;
};

inline WorkEndSignal& WorkEnds() {
    static WorkEndSignal signal;
    return signal;
}

// The ends signalled so far: read before looking at the work, then passed to WaitForWorkEnd,
// so an end between the look and the wait is not missed.
inline u64 WorkEndCount() {
    WorkEndSignal& s = WorkEnds();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.ends;
}

inline void SignalWorkEnd() {
    WorkEndSignal& s = WorkEnds();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        ++s.ends;
    }
    s.ended.notify_all();
}

// Blocks until an end after `seen` is signalled, or `timeout` passes; true when one was.
inline bool WaitForWorkEnd(u64 seen, std::chrono::nanoseconds timeout) {
    WorkEndSignal& s = WorkEnds();
    std::unique_lock<std::mutex> lock(s.mutex);
    return s.ended.wait_for(lock, timeout, [&s, seen] { return s.ends != seen; });
}

inline std::atomic<i32>& WorkInFlightCounter() {
    static std::atomic<i32> count{0};
    return count;
}

inline void BeginWorkInFlight() {
    WorkInFlightCounter().fetch_add(1, std::memory_order_acq_rel);
}

inline void EndWorkInFlight() {
    WorkInFlightCounter().fetch_sub(1, std::memory_order_acq_rel);
    SignalWorkEnd();
}

inline bool AnyWorkInFlight() {
    return WorkInFlightCounter().load(std::memory_order_acquire) > 0;
}

} // namespace common
