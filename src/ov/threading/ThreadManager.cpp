#include "ov/threading/ThreadManager.h"

#include "ks/thread/Thread.h"

namespace Ov::Threading {

ThreadManager* ThreadManager::s_instance = nullptr;

ThreadManager::~ThreadManager() {
    s_instance = nullptr;
}

int ThreadManager::Yield() {
    ks::thread::yield();
    return 0;
}

void ThreadManager::Sleep(u32 milliseconds) {
    // A 32-bit product, as the engine's sleep takes it.
    ks::thread::sleepMicroseconds(static_cast<u32>(milliseconds * 1000u));
}

void Sleep(u32 milliseconds) {
    if (ThreadManager* manager = ThreadManager::GetInstance()) manager->Sleep(milliseconds);
}

} // namespace Ov::Threading
