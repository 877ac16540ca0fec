#pragma once
// Guards the input state with one mutex and can run the sampler on a thread of its own.
#include <atomic>
#include "common/Types.h"
#include "ks/thread/Runnable.h"
#include "ks/thread/Thread.h"
#include "nn/os/Mutex.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::peripheral {

class LowInput;

class InputSynchronizer : public ks::thread::Runnable {
public:
    InputSynchronizer(LowInput* lowInput, bool threaded, ks::memory::MemoryPool* allocator);
    ~InputSynchronizer() override;

    void run() override;

    void lock() { nn::os::LockMutex(&mutex); }
    void unlock() { nn::os::UnlockMutex(&mutex); }
    bool isThreaded() const { return threaded != 0; }
    ks::thread::Thread& getThread() { return thread; }
    nn::os::MutexType* getMutex() { return &mutex; }
    const char* getName() const { return name; }

private:
    LowInput* lowInput;
    ks::thread::Thread thread;
    nn::os::MutexType mutex;
    const char* name = "noname";
    u8 threaded;
    std::atomic<u8> quit{0};
};

} // namespace ks::peripheral
