#pragma once
#include <atomic>
#include "common/Types.h"
#include "nn/os/Thread.h"

namespace ks::thread {

// A byte lock for short critical sections; contention yields the thread, it never sleeps.
class SpinLock {
public:
    void lock() {
        while (flag.exchange(1, std::memory_order_acquire) != 0) {
            nn::os::YieldThread();
        }
    }
    void unlock() { flag.store(0, std::memory_order_release); }

private:
    std::atomic<u8> flag{0};
};

} // namespace ks::thread
