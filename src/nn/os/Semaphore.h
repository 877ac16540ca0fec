#pragma once
#include <pthread.h>
#include "nn/TimeSpan.h"

namespace nn::os {

struct SemaphoreType {
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    int count;
    int maxCount;
    bool initialized;
};

// A maximum below 1 becomes 1; the initial count is clamped to 0..max.
void InitializeSemaphore(SemaphoreType* sem, int initialCount, int maxCount);
void FinalizeSemaphore(SemaphoreType* sem);
void AcquireSemaphore(SemaphoreType* sem);
bool TryAcquireSemaphore(SemaphoreType* sem);
bool TimedAcquireSemaphore(SemaphoreType* sem, TimeSpan timeout);
// Releases are capped at the maximum count.
void ReleaseSemaphore(SemaphoreType* sem);
void ReleaseSemaphore(SemaphoreType* sem, int count);
int GetCurrentSemaphoreCount(const SemaphoreType* sem);

} // namespace nn::os
