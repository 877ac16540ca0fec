#pragma once
// Helpers shared by the host's OS services; not part of the platform interface.
#include <pthread.h>
#include <time.h>

#include <mutex>

#include "common/Types.h"

namespace nn::os {
struct MultiWaitType;
}

namespace nn::os::detail {

// The kernel id of the calling thread, cached per thread.
int CurrentTid();

i64 MonotonicNowNs();
timespec ToTimespec(i64 ns);

// A condition variable that times out against CLOCK_MONOTONIC.
void InitializeMonotonicCond(pthread_cond_t* cond);
// Waits until the absolute CLOCK_MONOTONIC time; false on timeout.
bool WaitUntil(pthread_cond_t* cond, pthread_mutex_t* mutex, i64 deadlineNs);
// Deadline for a relative timeout, saturating instead of overflowing.
i64 DeadlineAfter(i64 timeoutNs);

// Guards the links between events and multi-waits; a signal wakes the multi-waits under it.
std::mutex& MultiWaitLinks();
void WakeMultiWait(MultiWaitType* multiWait);

// Ends the process with a message naming the misuse.
[[noreturn]] void Fatal(const char* function, const char* message);

} // namespace nn::os::detail
