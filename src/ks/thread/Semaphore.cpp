#include "ks/thread/Semaphore.h"

namespace ks::thread {

void Semaphore::initialize(const char* name, i32 initialCount, i32 maxCount) {
    (void)name;
    nn::os::InitializeSemaphore(&semaphore, initialCount, maxCount);
}

void Semaphore::finalize() { nn::os::FinalizeSemaphore(&semaphore); }

void Semaphore::acquire() { nn::os::AcquireSemaphore(&semaphore); }

void Semaphore::release() { nn::os::ReleaseSemaphore(&semaphore); }

} // namespace ks::thread
