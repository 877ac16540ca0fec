#include "nn/os/detail/OsInternal.h"

#include <unistd.h>

#include <cerrno>
#include <limits>

#include "nn/diag/Abort.h"

namespace nn::os::detail {

int CurrentTid() {
    thread_local int tid = static_cast<int>(gettid());
    return tid;
}

i64 MonotonicNowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<i64>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

timespec ToTimespec(i64 ns) {
    if (ns < 0) ns = 0;
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ns / 1000000000);
    ts.tv_nsec = static_cast<long>(ns % 1000000000);
    return ts;
}

void InitializeMonotonicCond(pthread_cond_t* cond) {
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(cond, &attr);
    pthread_condattr_destroy(&attr);
}

bool WaitUntil(pthread_cond_t* cond, pthread_mutex_t* mutex, i64 deadlineNs) {
    timespec ts = ToTimespec(deadlineNs);
    return pthread_cond_timedwait(cond, mutex, &ts) != ETIMEDOUT;
}

i64 DeadlineAfter(i64 timeoutNs) {
    i64 now = MonotonicNowNs();
    if (timeoutNs <= 0) return now;
    if (timeoutNs > std::numeric_limits<i64>::max() - now) return std::numeric_limits<i64>::max();
    return now + timeoutNs;
}

void Fatal(const char* function, const char* message) {
    nn::diag::detail::AbortImpl("", function, "", 0, nullptr, "%s", message);
}

} // namespace nn::os::detail
