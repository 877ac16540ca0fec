#include "nn/os/Semaphore.h"

#include <algorithm>

#include "nn/os/detail/OsInternal.h"

namespace nn::os {

void InitializeSemaphore(SemaphoreType* sem, int initialCount, int maxCount) {
    // Out-of-range counts are brought into range rather than left to break the count invariant.
    maxCount = std::max(maxCount, 1);
    initialCount = std::clamp(initialCount, 0, maxCount);
    pthread_mutex_init(&sem->mutex, nullptr);
    detail::InitializeMonotonicCond(&sem->cond);
    sem->count = initialCount;
    sem->maxCount = maxCount;
    sem->initialized = true;
}

void FinalizeSemaphore(SemaphoreType* sem) {
    if (!sem->initialized) return;
    pthread_cond_destroy(&sem->cond);
    pthread_mutex_destroy(&sem->mutex);
    sem->initialized = false;
}

void AcquireSemaphore(SemaphoreType* sem) {
    pthread_mutex_lock(&sem->mutex);
    while (sem->count == 0)
        pthread_cond_wait(&sem->cond, &sem->mutex);
    --sem->count;
    pthread_mutex_unlock(&sem->mutex);
}

bool TryAcquireSemaphore(SemaphoreType* sem) {
    pthread_mutex_lock(&sem->mutex);
    bool ok = sem->count > 0;
    if (ok) --sem->count;
    pthread_mutex_unlock(&sem->mutex);
    return ok;
}

bool TimedAcquireSemaphore(SemaphoreType* sem, TimeSpan timeout) {
    i64 deadline = detail::DeadlineAfter(timeout.GetNanoSeconds());
    pthread_mutex_lock(&sem->mutex);
    while (sem->count == 0) {
        if (!detail::WaitUntil(&sem->cond, &sem->mutex, deadline)) break;
    }
    bool ok = sem->count > 0;
    if (ok) --sem->count;
    pthread_mutex_unlock(&sem->mutex);
    return ok;
}

void ReleaseSemaphore(SemaphoreType* sem) {
    ReleaseSemaphore(sem, 1);
}

void ReleaseSemaphore(SemaphoreType* sem, int count) {
    if (count <= 0) return;
    pthread_mutex_lock(&sem->mutex);
    int before = sem->count;
    sem->count = static_cast<int>(std::min<i64>(sem->maxCount, static_cast<i64>(before) + count));
    int added = sem->count - before;
    if (added == 1) {
        pthread_cond_signal(&sem->cond);
    } else if (added > 1) {
        pthread_cond_broadcast(&sem->cond);
    }
    pthread_mutex_unlock(&sem->mutex);
}

int GetCurrentSemaphoreCount(const SemaphoreType* sem) {
    auto* s = const_cast<SemaphoreType*>(sem);
    pthread_mutex_lock(&s->mutex);
    int c = s->count;
    pthread_mutex_unlock(&s->mutex);
    return c;
}

} // namespace nn::os
