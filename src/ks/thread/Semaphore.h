#pragma once
#include "common/Types.h"
#include "nn/os/Semaphore.h"

namespace ks::thread {

class Semaphore {
public:
    // The name is accepted for the callers' sake; the platform semaphore has none.
    void initialize(const char* name, i32 initialCount, i32 maxCount);
    void finalize();
    void acquire();
    void release();

private:
    nn::os::SemaphoreType semaphore{};
};

} // namespace ks::thread
