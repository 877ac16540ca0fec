#pragma once
#include "nn/os/Mutex.h"

namespace sonk {

// Holds an engine mutex for a scope.
class MutexLock {
public:
    explicit MutexLock(nn::os::MutexType& m) : m_(m) { nn::os::LockMutex(&m_); }
    ~MutexLock() { nn::os::UnlockMutex(&m_); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    nn::os::MutexType& m_;
};

// A recursive mutex made at program start, for callers that find no manager to lock.
struct FallbackMutex {
    FallbackMutex() { nn::os::InitializeMutex(&mutex, true, 0); }
    nn::os::MutexType mutex{};
};

} // namespace sonk
