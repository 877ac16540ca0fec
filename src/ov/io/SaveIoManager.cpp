#include "ov/io/SaveIoManager.h"

#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "common/WorkInFlight.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "ks/system/System.h"
#include "ks/thread/Thread.h"

namespace Ov::IO {

namespace {

void* allocateFrom(ks::memory::MemoryPool* pool, std::size_t size, u32 alignment) {
    return pool != nullptr ? pool->allocate(size, alignment) : nullptr;
}

constexpr u32 kBufferAlignment = 4;
constexpr u32 kWorkerStackSize = 0x4000;
constexpr i32 kWorkerPriority = 0;
constexpr const char* kWorkerName = "save io";

} // namespace

void* SaveIoOp::operator new(std::size_t size, ks::memory::MemoryPool* pool, u32 alignment) noexcept {
    return allocateFrom(pool, size, alignment);
}
void SaveIoOp::operator delete(void* ptr, ks::memory::MemoryPool*, u32) noexcept {
    ks::memory::free(ptr);
}
void SaveIoOp::operator delete(void* ptr) noexcept {
    ks::memory::free(ptr);
}

void* SaveIoManager::operator new(std::size_t size, ks::memory::MemoryPool* pool, u32 alignment) noexcept {
    return allocateFrom(pool, size, alignment);
}
void SaveIoManager::operator delete(void* ptr, ks::memory::MemoryPool*, u32) noexcept {
    ks::memory::free(ptr);
}
void SaveIoManager::operator delete(void* ptr) noexcept {
    ks::memory::free(ptr);
}

namespace Kesto {

// Operations ------------------------------------------------------------------

KestoSaveIoOp::KestoSaveIoOp(KestoSaveIoManager* owner, ks::memory::MemoryPool* sourcePool, u32 queueIndex,
                             bool deleteWhenRun)
    : queue(queueIndex), autoDelete(deleteWhenRun ? 1 : 0), pool(sourcePool), manager(owner) {}

void KestoSaveIoOp::Finish(SaveIoError error) {
    result.store(static_cast<u32>(error), std::memory_order_release);
    done.store(1, std::memory_order_release);
}

void KestoSaveIoOp::LeaveFlight() {
    if (inFlight.exchange(0, std::memory_order_acq_rel) != 0) common::EndWorkInFlight();
}

void KestoSaveIoOp::CancelAndWait() {
    if (manager == nullptr || IsDone()) return;
    {
        std::lock_guard lock(manager->queueMutex);
        if (queue < KestoSaveIoManager::QueueCount && manager->queues[queue].remove(this)) {
            LeaveFlight();
            return;
        }
        // Neither queued nor taken: cancelled with its queue, it never runs.
        if (taken.load(std::memory_order_acquire) == 0) return;
    }
    while (!IsDone())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Workers ---------------------------------------------------------------------

void* SaveIoWorkerThread::operator new(std::size_t size, ks::memory::MemoryPool* pool, u32 alignment) noexcept {
    return allocateFrom(pool, size, alignment);
}
void SaveIoWorkerThread::operator delete(void* ptr, ks::memory::MemoryPool*, u32) noexcept {
    ks::memory::free(ptr);
}
void SaveIoWorkerThread::operator delete(void* ptr) noexcept {
    ks::memory::free(ptr);
}

SaveIoWorkerThread::SaveIoWorkerThread(KestoSaveIoManager* owner, u32 workerIndex)
    : manager(owner), index(workerIndex) {}

SaveIoWorkerThread::~SaveIoWorkerThread() {
    {
        std::lock_guard lock(mutex);
        quit.store(1, std::memory_order_release);
        wakeRequest.store(0, std::memory_order_release);
        condition.notify_one();
    }
    if (thread != nullptr) {
        // Waits until run has returned.
        thread->~Thread();
        ks::memory::free(thread);
        thread = nullptr;
    }
}

bool SaveIoWorkerThread::Start(ks::memory::MemoryPool* pool, u32 coreMask) {
    void* memory = allocateFrom(pool, sizeof(ks::thread::Thread), alignof(ks::thread::Thread));
    if (memory == nullptr) return false;
    ks::thread::ThreadDesc desc{kWorkerName, kWorkerPriority, kWorkerStackSize, this, pool, coreMask};
    thread = ::new (memory) ks::thread::Thread(desc);
    if (!thread->start()) {
        thread->~Thread();
        ks::memory::free(thread);
        thread = nullptr;
        return false;
    }
    return true;
}

void SaveIoWorkerThread::Wake() {
    std::lock_guard lock(mutex);
    wakeRequest.store(1, std::memory_order_release);
    condition.notify_one();
}

void SaveIoWorkerThread::run() {
    for (;;) {
        if (quit.load(std::memory_order_acquire) != 0) return;
        {
            std::unique_lock lock(mutex);
            condition.wait(lock, [this] {
                return quit.load(std::memory_order_acquire) != 0 || wakeRequest.load(std::memory_order_acquire) != 0;
            });
            wakeRequest.store(0, std::memory_order_release);
        }
        for (;;) {
            KestoSaveIoOp* op = manager->TakeNext(*this);
            if (op == nullptr) {
                if (quit.load(std::memory_order_acquire) != 0) return;
                break;
            }
            const bool deleteAfter = op->autoDelete != 0;
            // The operation may be gone once it has run, so its count is taken over here and
            // ends when the worker is done with it (some end without a result).
            const bool counted = op->inFlight.exchange(0, std::memory_order_acq_rel) != 0;
            if (quit.load(std::memory_order_acquire) != 0 && op->queue != 0) {
                // Game-info batches are not worth running on the way out.
                if (deleteAfter) delete op;
            } else {
                op->Execute();
                if (deleteAfter) delete op;
            }
            currentQueue.store(-1, std::memory_order_release);
            if (counted) common::EndWorkInFlight();
        }
    }
}

// Manager ---------------------------------------------------------------------

KestoSaveIoManager::KestoSaveIoManager(const SaveIoManagerDesc& desc)
    : pool(desc.pool), reserveSize(desc.reserveSize), workSize(desc.workSize) {
    reserveBuffer = static_cast<u8*>(allocateFrom(pool, reserveSize, kBufferAlignment));
    workBuffer = static_cast<u8*>(allocateFrom(pool, workSize, kBufferAlignment));
    registered = ks::system::System::getInstance().getEvents().addListener(this);
    for (u32 i = 0; i < WorkerCount; ++i) {
        // Worker 1 only comes when worker 0 did.
        if (i > 0 && workers[i - 1] == nullptr) break;
        SaveIoWorkerThread* worker = new (pool, 16) SaveIoWorkerThread(this, i);
        if (worker == nullptr) break;
        if (!worker->Start(pool, desc.coreMask)) {
            delete worker;
            break;
        }
        workers[i] = worker;
    }
}

KestoSaveIoManager::~KestoSaveIoManager() {
    for (SaveIoWorkerThread*& worker : workers) {
        delete worker;
        worker = nullptr;
    }
    CancelQueue(0);
    CancelQueue(1);
    if (registered) ks::system::System::getInstance().getEvents().removeListener(this);
    ks::memory::free(reserveBuffer);
    ks::memory::free(workBuffer);
    ks::memory::free(extraData);
    reserveBuffer = nullptr;
    workBuffer = nullptr;
    extraData = nullptr;
}

void KestoSaveIoManager::Enqueue(KestoSaveIoOp* op) {
    if (op == nullptr) return;
    std::lock_guard lock(queueMutex);
    const u32 q = op->queue < QueueCount ? op->queue : 0;
    op->queue = q;
    if (op->inFlight.exchange(1, std::memory_order_acq_rel) == 0) common::BeginWorkInFlight();
    queues[q].pushBack(op);
    if (workers[0] != nullptr) workers[0]->Wake();
    if (q == 1 && workers[1] != nullptr) workers[1]->Wake();
}

KestoSaveIoOp* KestoSaveIoManager::TakeNext(SaveIoWorkerThread& worker) {
    std::lock_guard lock(queueMutex);
    KestoSaveIoOp* op = queues[0].popFront();
    if (op == nullptr) op = queues[1].popFront();
    if (op != nullptr) {
        op->taken.store(1, std::memory_order_release);
        worker.currentQueue.store(static_cast<i32>(op->queue), std::memory_order_release);
    }
    return op;
}

void KestoSaveIoManager::CancelQueue(u32 queue) {
    if (queue >= QueueCount) return;
    std::lock_guard lock(queueMutex);
    while (KestoSaveIoOp* op = queues[queue].popFront()) {
        op->LeaveFlight();
        if (op->autoDelete != 0) delete op;
    }
}

bool KestoSaveIoManager::IsQueueBusy(u32 queue) {
    // Under the queue lock: a worker takes an operation and marks its queue in one step under
    // it, so an operation is always seen either waiting or running, never in between.
    std::lock_guard lock(queueMutex);
    if (queue < QueueCount && !queues[queue].empty()) return true;
    for (SaveIoWorkerThread* worker : workers) {
        if (worker != nullptr && worker->currentQueue.load(std::memory_order_acquire) == static_cast<i32>(queue))
            return true;
    }
    return false;
}

u32 KestoSaveIoManager::GetQueueCount(u32 queue) {
    if (queue >= QueueCount) return 0;
    std::lock_guard lock(queueMutex);
    return static_cast<u32>(queues[queue].size());
}

SaveIoOpPtr KestoSaveIoManager::TransferGameData(u32, u32, u32) {
    return CreateNullOp();
}

SaveIoOpPtr KestoSaveIoManager::CreateNullOp() {
    EnumGameDataNullOp* op = MakeOp<EnumGameDataNullOp>(0, false);
    if (op != nullptr) op->Execute();
    return SaveIoOpPtr(op);
}

void KestoSaveIoManager::StoreExtraData(const void* data, u32 size) {
    void* copy = allocateFrom(pool, size, kBufferAlignment);
    if (copy == nullptr) return;
    if (size != 0 && data != nullptr) std::memcpy(copy, data, size);
    ks::memory::free(extraData);
    extraData = copy;
    extraDataSize = size;
}

} // namespace Kesto
} // namespace Ov::IO
