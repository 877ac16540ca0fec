#include "ks/peripheral/InputSynchronizer.h"

#include "ks/peripheral/LowInput.h"

namespace ks::peripheral {

namespace {
ks::thread::ThreadDesc synchronizerDesc(ks::thread::Runnable* body, ks::memory::MemoryPool* allocator) {
    return ks::thread::ThreadDesc{"InputSynchronizer", 15, 0x2000, body, allocator, 0};
}
} // namespace

InputSynchronizer::InputSynchronizer(LowInput* low, bool isThreaded, ks::memory::MemoryPool* allocator)
    : lowInput(low), thread(synchronizerDesc(this, allocator)), threaded(isThreaded ? 1 : 0) {
    nn::os::InitializeMutex(&mutex, false, 0);
    if (threaded != 0) thread.start();
}

InputSynchronizer::~InputSynchronizer() {
    // The loop is told to end first, so destroying the thread (which joins it) returns.
    quit.store(1, std::memory_order_release);
    thread.join();
    nn::os::FinalizeMutex(&mutex);
}

void InputSynchronizer::run() {
    while (quit.load(std::memory_order_acquire) == 0) {
        nn::os::LockMutex(&mutex);
        lowInput->poll();
        ks::thread::sleepMicroseconds(0);
        nn::os::UnlockMutex(&mutex);
    }
}

} // namespace ks::peripheral
