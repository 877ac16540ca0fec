#include "ov/threading/KestoThreadManager.h"

#include <new>

#include "ks/memory/Allocation.h"
#include "ks/memory/MemorySys.h"
#include "ks/thread/Semaphore.h"
#include "ks/thread/Thread.h"
#include "nn/os/Thread.h"

namespace Ov::Threading::Kesto {

namespace {

ks::memory::MemoryPool* CurrentPool() {
    return ks::memory::MemorySys::getInstance().getCurrentAreaPool();
}

} // namespace

i32 MapThreadPriority(i32 priority) {
    if (priority <= 0) return 16;
    if (priority < 15) priority = 15;
    if (priority > 46) priority = 46;
    return priority - 15;
}

u32 GetDefaultCoreMask() {
    // The engine's mask is read at start time, so its static initialiser has long run.
    return static_cast<u32>(ks::thread::workerCoreMask);
}

KestoThread::~KestoThread() {
    DeleteEngineThread();
}

void KestoThread::DeleteEngineThread() {
    if (thread == nullptr) return;
    // The engine thread's destructor waits for the body to return.
    thread->~Thread();
    ks::memory::free(thread);
    thread = nullptr;
}

void KestoThread::Start() {
    runningBody = body;
    ks::memory::MemoryPool* pool = CurrentPool();
    ks::thread::ThreadDesc desc{};
    desc.name = name.c_str();
    desc.priority = MapThreadPriority(priority);
    desc.stackSize = static_cast<u32>(stackSize > 0 ? stackSize : DefaultStackSize);
    desc.runnable = this;
    desc.pool = pool;
    desc.coreMask = coreMask != 0 ? coreMask : GetDefaultCoreMask();
    void* block = pool != nullptr ? ks::memory::allocateFromPool(pool, sizeof(ks::thread::Thread), 4) : nullptr;
    DeleteEngineThread();
    if (block == nullptr) return;
    thread = ::new (block) ks::thread::Thread(desc);
    (void)thread->start();
}

void KestoThread::Join() {
    if (thread == nullptr) return;
    (void)thread->join();
    DeleteEngineThread();
}

KestoSemaphore::KestoSemaphore(const SemaphoreDesc& desc)
    : Semaphore(desc.name), initialCount(desc.initialCount), maxCount(desc.maxCount) {
    ks::memory::MemoryPool* pool = CurrentPool();
    void* block = pool != nullptr ? ks::memory::allocateFromPool(pool, sizeof(ks::thread::Semaphore), 4) : nullptr;
    if (block == nullptr) return;
    semaphore = ::new (block) ks::thread::Semaphore();
    semaphore->initialize(name.c_str(), static_cast<i32>(initialCount), static_cast<i32>(maxCount));
}

KestoSemaphore::~KestoSemaphore() {
    if (semaphore == nullptr) return;
    semaphore->finalize();
    semaphore->~Semaphore();
    ks::memory::free(semaphore);
}

void KestoSemaphore::Release() {
    if (semaphore != nullptr) semaphore->release();
}

void KestoSemaphore::Acquire() {
    if (semaphore != nullptr) semaphore->acquire();
}

KestoEvent::KestoEvent(const EventDesc& desc) : Event(desc) {
    ks::memory::MemoryPool* pool = CurrentPool();
    void* block = pool != nullptr ? ks::memory::allocateFromPool(pool, sizeof(Record), 4) : nullptr;
    if (block == nullptr) return;
    record = ::new (block) Record{};
    record->name = name.c_str();
    nn::os::InitializeEvent(&record->event, false, nn::os::EventClearMode_AutoClear);
}

KestoEvent::~KestoEvent() {
    if (record == nullptr) return;
    nn::os::FinalizeEvent(&record->event);
    record->~Record();
    ks::memory::free(record);
}

void KestoEvent::Clear() {
    if (record != nullptr) nn::os::ClearEvent(&record->event);
}

void KestoEvent::Set(bool on) {
    if (!on) {
        Clear();
        return;
    }
    if (record != nullptr) nn::os::SignalEvent(&record->event);
}

void KestoEvent::Wait() {
    if (record != nullptr) nn::os::WaitEvent(&record->event);
}

std::shared_ptr<Event> KestoThreadManager::CreateEvent(const EventDesc& desc) {
    return std::make_shared<KestoEvent>(desc);
}

std::shared_ptr<Semaphore> KestoThreadManager::CreateSemaphore(const SemaphoreDesc& desc) {
    return std::make_shared<KestoSemaphore>(desc);
}

std::shared_ptr<Thread> KestoThreadManager::CreateThread(const ThreadDesc& desc) {
    return std::make_shared<KestoThread>(desc);
}

} // namespace Ov::Threading::Kesto
