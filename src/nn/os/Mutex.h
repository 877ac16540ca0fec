#pragma once
#include <pthread.h>
#include "common/Types.h"

namespace nn::os {

struct MutexType {
    pthread_mutex_t handle;
    bool recursive;
    bool initialized;
    int lockLevel;
    int ownerTid;  // kernel id of the holder, 0 when free
    int nestCount; // times the holder has locked it
};

void InitializeMutex(MutexType* mutex, bool recursive, int lockLevel);
void FinalizeMutex(MutexType* mutex);
void LockMutex(MutexType* mutex);
bool TryLockMutex(MutexType* mutex);
void UnlockMutex(MutexType* mutex);
bool IsMutexLockedByCurrentThread(const MutexType* mutex);

} // namespace nn::os
