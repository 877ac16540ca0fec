#pragma once
// Work a layer has handed to one of its own threads and whose end the game waits for (a save
// job's thread, ...). Counted so that a run that takes one game step per display frame can
// hold the next step until the work is done, which makes the step it ends on the same on any
// machine.
#include <atomic>

#include "common/Types.h"

namespace common {

inline std::atomic<i32>& WorkInFlightCounter() {
    static std::atomic<i32> count{0};
    return count;
}

inline void BeginWorkInFlight() {
    WorkInFlightCounter().fetch_add(1, std::memory_order_acq_rel);
}

inline void EndWorkInFlight() {
    WorkInFlightCounter().fetch_sub(1, std::memory_order_acq_rel);
}

inline bool AnyWorkInFlight() {
    return WorkInFlightCounter().load(std::memory_order_acquire) > 0;
}

} // namespace common
