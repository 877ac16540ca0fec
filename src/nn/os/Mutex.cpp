#include "nn/os/Mutex.h"

#include "nn/os/detail/OsInternal.h"

namespace nn::os {

namespace {

int Owner(const MutexType* m) {
    return __atomic_load_n(&m->ownerTid, __ATOMIC_RELAXED);
}
void SetOwner(MutexType* m, int tid) {
    __atomic_store_n(&m->ownerTid, tid, __ATOMIC_RELAXED);
}

void Acquired(MutexType* m) {
    SetOwner(m, detail::CurrentTid());
    ++m->nestCount;
}

} // namespace

void InitializeMutex(MutexType* mutex, bool recursive, int lockLevel) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, recursive ? PTHREAD_MUTEX_RECURSIVE : PTHREAD_MUTEX_NORMAL);
    pthread_mutex_init(&mutex->handle, &attr);
    pthread_mutexattr_destroy(&attr);
    mutex->recursive = recursive;
    mutex->lockLevel = lockLevel;
    mutex->ownerTid = 0;
    mutex->nestCount = 0;
    mutex->initialized = true;
}

void FinalizeMutex(MutexType* mutex) {
    if (!mutex->initialized) return;
    if (Owner(mutex) != 0) detail::Fatal(__func__, "finalizing a mutex that is still locked");
    pthread_mutex_destroy(&mutex->handle);
    mutex->initialized = false;
}

void LockMutex(MutexType* mutex) {
    // A plain mutex locked again by its holder would deadlock silently; stop loudly instead.
    if (!mutex->recursive && Owner(mutex) == detail::CurrentTid()) {
        detail::Fatal(__func__, "a non-recursive mutex locked again by the thread that holds it");
    }
    pthread_mutex_lock(&mutex->handle);
    Acquired(mutex);
}

bool TryLockMutex(MutexType* mutex) {
    if (!mutex->recursive && Owner(mutex) == detail::CurrentTid()) return false;
    if (pthread_mutex_trylock(&mutex->handle) != 0) return false;
    Acquired(mutex);
    return true;
}

void UnlockMutex(MutexType* mutex) {
    if (Owner(mutex) != detail::CurrentTid() || mutex->nestCount <= 0) {
        detail::Fatal(__func__, "unlocking a mutex that the calling thread does not hold");
    }
    if (--mutex->nestCount == 0) SetOwner(mutex, 0);
    pthread_mutex_unlock(&mutex->handle);
}

bool IsMutexLockedByCurrentThread(const MutexType* mutex) {
    return Owner(mutex) == detail::CurrentTid();
}

} // namespace nn::os
