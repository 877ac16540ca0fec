#include "nn/os/ConditionVariable.h"

#include "nn/os/detail/OsInternal.h"

namespace nn::os {

namespace {

// The wait gives the mutex up, so its holder bookkeeping must be given up with it.
struct HolderRelease {
    MutexType* mutex;
    int nest;
    explicit HolderRelease(MutexType* m) : mutex(m), nest(m->nestCount) {
        if (__atomic_load_n(&m->ownerTid, __ATOMIC_RELAXED) != detail::CurrentTid() || nest != 1) {
            detail::Fatal("WaitConditionVariable", "the mutex must be held exactly once by the waiting thread");
        }
        m->nestCount = 0;
        __atomic_store_n(&m->ownerTid, 0, __ATOMIC_RELAXED);
    }
    ~HolderRelease() {
        __atomic_store_n(&mutex->ownerTid, detail::CurrentTid(), __ATOMIC_RELAXED);
        mutex->nestCount = nest;
    }
};

} // namespace

void InitializeConditionVariable(ConditionVariableType* cv) {
    detail::InitializeMonotonicCond(&cv->handle);
    cv->initialized = true;
}

void FinalizeConditionVariable(ConditionVariableType* cv) {
    if (!cv->initialized) return;
    pthread_cond_destroy(&cv->handle);
    cv->initialized = false;
}

void SignalConditionVariable(ConditionVariableType* cv) {
    pthread_cond_signal(&cv->handle);
}

void BroadcastConditionVariable(ConditionVariableType* cv) {
    pthread_cond_broadcast(&cv->handle);
}

void WaitConditionVariable(ConditionVariableType* cv, MutexType* mutex) {
    HolderRelease release(mutex);
    pthread_cond_wait(&cv->handle, &mutex->handle);
}

ConditionVariableStatus TimedWaitConditionVariable(ConditionVariableType* cv, MutexType* mutex, TimeSpan timeout) {
    i64 deadline = detail::DeadlineAfter(timeout.GetNanoSeconds());
    HolderRelease release(mutex);
    return detail::WaitUntil(&cv->handle, &mutex->handle, deadline) ? ConditionVariableStatus::NoTimeout
                                                                    : ConditionVariableStatus::Timeout;
}

} // namespace nn::os
