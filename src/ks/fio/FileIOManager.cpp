#include "ks/fio/FileIOManager.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "ks/fio/FileIO.h"
#include "ks/fio/FileIOSys.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "ks/thread/Thread.h"
#include "nn/os/Thread.h"
#include "nn/os/Tick.h"

namespace ks::fio {

namespace {

std::atomic<FileIOManager*> g_manager{nullptr};

void sleepMilliseconds(i64 ms) {
    nn::os::SleepThread(nn::TimeSpan::FromMilliSeconds(ms));
}

// Both clock readings are cut to microseconds before they are compared.
i64 nowMicroseconds() {
    return nn::os::ConvertToTimeSpan(nn::os::GetSystemTick()).GetMicroSeconds();
}

} // namespace

// ---- FileIORequest ----

FileIORequest::~FileIORequest() {
    delivered.store(1, std::memory_order_release);
    done.store(0, std::memory_order_release);
    cancel.store(0, std::memory_order_release);
    bufferOwned = 0;
    name = nullptr;
    inlineName[0] = '\0';
}

void FileIORequest::setName(const char* text) {
    std::memset(inlineName, 0, sizeof(inlineName));
    if (text != nullptr) {
        std::size_t n = strnlen(text, sizeof(inlineName) - 1);
        std::memcpy(inlineName, text, n);
    }
    name = inlineName;
}

// ---- RequestQueue ----

RequestQueue* RequestQueue::create(u32 capacity, ks::memory::MemoryPool* pool) {
    if (pool == nullptr) return nullptr;
    void* memory = pool->allocate(sizeof(RequestQueue), 16);
    if (memory == nullptr) return nullptr;
    auto** items =
        static_cast<FileIORequest**>(pool->allocateZeroed(u64(std::max<u32>(capacity, 1)) * sizeof(void*), 16));
    if (items == nullptr) {
        pool->free(memory);
        return nullptr;
    }
    auto* queue = ::new (memory) RequestQueue();
    nn::os::InitializeMutex(&queue->mutex, false, 0);
    queue->items.capacity = capacity;
    queue->items.count = 0;
    queue->items.items = items;
    queue->owner = pool;
    return queue;
}

void RequestQueue::destroy(RequestQueue* queue) {
    if (queue == nullptr) return;
    nn::os::FinalizeMutex(&queue->mutex);
    ks::memory::MemoryPool* owner = queue->owner;
    void* items = queue->items.items;
    queue->~RequestQueue();
    owner->free(items);
    owner->free(queue);
}

bool RequestQueue::insertByPriority(FileIORequest* request) {
    if (items.count >= items.capacity) return false;
    u32 position = items.count;
    for (u32 i = 0; i < items.count; ++i) {
        if (items.items[i]->priority < request->priority) {
            position = i;
            break;
        }
    }
    std::memmove(items.items + position + 1, items.items + position, (items.count - position) * sizeof(void*));
    items.items[position] = request;
    ++items.count;
    return true;
}

FileIORequest* RequestQueue::takeFront() {
    if (items.count == 0) return nullptr;
    FileIORequest* front = items.items[0];
    std::memmove(items.items, items.items + 1, (items.count - 1) * sizeof(void*));
    items.items[--items.count] = nullptr;
    return front;
}

u32 RequestQueue::lockedCount() {
    lock();
    u32 n = items.count;
    unlock();
    return n;
}

// ---- RequestPool ----

RequestPool* RequestPool::create(u32 capacity, ks::memory::MemoryPool* pool) {
    if (pool == nullptr || capacity == 0) return nullptr;
    void* memory = pool->allocate(sizeof(RequestPool), 16);
    if (memory == nullptr) return nullptr;
    auto* storage = static_cast<FileIORequest*>(pool->allocate(u64(capacity) * sizeof(FileIORequest), 8));
    auto* requests = ::new (memory) RequestPool();
    if (storage == nullptr || !requests->store.used.initialize(capacity, pool)) {
        if (storage != nullptr) pool->free(storage);
        requests->~RequestPool();
        pool->free(memory);
        return nullptr;
    }
    for (u32 i = 0; i < capacity; ++i)
        ::new (&storage[i]) FileIORequest();
    nn::os::InitializeMutex(&requests->mutex, false, 0);
    requests->store.capacity = capacity;
    requests->store.storage = storage;
    requests->owner = pool;
    return requests;
}

void RequestPool::destroy(RequestPool* pool) {
    if (pool == nullptr) return;
    for (u32 i = 0; i < pool->store.capacity; ++i) {
        pool->store.used.reset(i);
        pool->store.storage[i].~FileIORequest();
    }
    ks::memory::MemoryPool* owner = pool->owner;
    owner->free(pool->store.storage);
    nn::os::FinalizeMutex(&pool->mutex);
    pool->~RequestPool();
    owner->free(pool);
}

FileIORequest* RequestPool::allocate() {
    nn::os::LockMutex(&mutex);
    ks::fnd::BitSet::SearchResult slot = store.used.findFirstZero(0);
    FileIORequest* request = nullptr;
    if (slot.found && slot.index < store.capacity) {
        store.used.set(slot.index);
        request = &store.storage[slot.index];
        request->~FileIORequest();
        ::new (request) FileIORequest();
    }
    nn::os::UnlockMutex(&mutex);
    return request;
}

void RequestPool::release(FileIORequest* request) {
    nn::os::LockMutex(&mutex);
    u32 index = static_cast<u32>(request - store.storage);
    request->~FileIORequest();
    // The slot always holds a live, idle record.
    ::new (request) FileIORequest();
    store.used.reset(index);
    nn::os::UnlockMutex(&mutex);
}

u32 RequestPool::usedCount() {
    nn::os::LockMutex(&mutex);
    u32 n = 0;
    for (u32 i = 0; i < store.capacity; ++i)
        n += store.used.test(i) ? 1 : 0;
    nn::os::UnlockMutex(&mutex);
    return n;
}

// ---- FileIOThread ----

FileIOThread::FileIOThread(FileIOManager* owner, ks::memory::MemoryPool* allocator) : manager(owner), pool(allocator) {
    nn::os::InitializeMutex(&stopMutex, false, 0);
    void* memory = pool != nullptr ? pool->allocate(sizeof(ks::thread::Thread), 16) : nullptr;
    if (memory != nullptr) {
        ks::thread::ThreadDesc desc{ThreadName, ThreadPriority, ThreadStackSize, this, pool, ks::thread::AllCoresMask};
        thread = ::new (memory) ks::thread::Thread(desc);
    }
}

FileIOThread::~FileIOThread() {
    requestStop();
    if (thread != nullptr) {
        thread->~Thread(); // joins a started thread
        pool->free(thread);
        thread = nullptr;
    }
    nn::os::FinalizeMutex(&stopMutex);
}

bool FileIOThread::start() {
    if (thread == nullptr || !thread->start()) return false;
    started = 1;
    return true;
}

void FileIOThread::requestStop() {
    nn::os::LockMutex(&stopMutex);
    stopFlag = 1;
    nn::os::UnlockMutex(&stopMutex);
}

bool FileIOThread::stopRequested() {
    nn::os::LockMutex(&stopMutex);
    bool stop = stopFlag != 0;
    nn::os::UnlockMutex(&stopMutex);
    return stop;
}

bool FileIOThread::isFinished() const {
    return started == 0 || finished.load(std::memory_order_acquire) != 0;
}

void FileIOThread::run() {
    RequestQueue& pending = *manager->pending;
    RequestQueue& completed = *manager->completed;
    while (!stopRequested()) {
        if (!manager->isRunning() || pending.lockedCount() == 0) {
            sleepMilliseconds(8);
            continue;
        }
        pending.lock();
        FileIORequest* request = pending.takeFront();
        pending.unlock();
        if (request == nullptr) continue;

        request->delivered.store(0, std::memory_order_release);
        i64 start = nowMicroseconds();
        if (request->cancel.load(std::memory_order_acquire) != 0) {
            request->result = FileResultCancelled;
        } else {
            process(*request);
        }
        request->elapsed = static_cast<u32>((nowMicroseconds() - start) / 1000);
        request->done.store(1, std::memory_order_release);

        completed.lock();
        completed.insertByPriority(request);
        completed.unlock();
        // One request at a time: the next waits until this completion has been delivered.
        // A stop ends the wait too, so shutdown cannot hang on an undelivered completion.
        while (completed.lockedCount() != 0 && !stopRequested())
            sleepMilliseconds(1);
    }
    finished.store(1, std::memory_order_release);
}

void FileIOThread::process(FileIORequest& request) {
    if (request.kind > FileIORequestRemove) return;
    FileIO* io = FileIO::create(pool, request.device);
    if (io == nullptr) {
        request.result = FileResultOutOfMemory;
        return;
    }
    switch (request.kind) {
    case FileIORequestRead: {
        const u64 alignment = request.alignment <= 64 ? 64 : request.alignment;
        u64 size = request.size;
        if (size == 0) {
            u64 fileSize = 0;
            if (!io->getFileSize(request.name, &fileSize)) {
                request.result = io->getLastResult();
                break;
            }
            size = (fileSize + 3) & ~u64(3);
        }
        if (size >= (u64(1) << 32)) {
            request.result = FileResultOutOfMemory;
            break;
        }
        // At least one spare byte after the data, so text can be parsed in place.
        const u64 destinationSize = (size / alignment + 1) * alignment;
        if ((destinationSize & 0xFFFFFFFFu) == 0) {
            request.result = FileResultEmptyDestination;
            break;
        }
        void* buffer = request.buffer;
        bool allocated = false;
        if (buffer == nullptr) {
            FileIOSys& sys = FileIOSys::getInstance();
            sys.lockAllocation();
            buffer = request.pool != nullptr ? request.pool->allocate(destinationSize, static_cast<u32>(alignment))
                                             : nullptr;
            sys.unlockAllocation();
            if (buffer == nullptr) {
                request.result = FileResultOutOfMemory;
                if (request.pool != nullptr) request.pool->onAllocationFailure(0);
                break;
            }
            const u64 tail = std::min<u64>(destinationSize, (2 * alignment + 6) & ~u64(7));
            std::memset(static_cast<u8*>(buffer) + destinationSize - tail, 0, tail);
            allocated = true;
        }
        u64 count = size;
        if (io->read(request.name, buffer, &count, request.offset, request.origin)) {
            request.bufferOwned = allocated ? 1 : 0;
            request.buffer = buffer;
            request.size = count;
        } else if (allocated) {
            request.pool->free(buffer);
        }
        request.result = io->getLastResult();
        break;
    }
    case FileIORequestWrite:
        io->write(request.name, request.buffer, request.size, request.writeMode, request.offset, request.origin);
        request.result = io->getLastResult();
        break;
    case FileIORequestExists: {
        bool exists = false;
        if (io->exists(request.name, &exists)) request.flag = exists ? 1 : 0;
        request.result = io->getLastResult();
        break;
    }
    case FileIORequestSize: {
        u64 fileSize = 0;
        if (io->getFileSize(request.name, &fileSize)) request.size = fileSize;
        request.result = io->getLastResult();
        break;
    }
    case FileIORequestRemove:
        // The flag tells whether the file was removed; on this platform it never is.
        request.flag = io->removeFile(request.name) ? 1 : 0;
        request.result = io->getLastResult();
        break;
    default:
        break;
    }
    io->releaseReference();
}

// ---- FileIOManager ----

FileIOManager::~FileIOManager() {
    finalize();
}

bool FileIOManager::initialize(u32 capacity, ks::memory::MemoryPool* pool) {
    finalize();
    allocator = pool;
    state = StateConstructed;
    worker = nullptr;
    pending = completed = nullptr;
    requestPool = nullptr;
    running.store(0, std::memory_order_release);
    g_manager.store(this, std::memory_order_release);

    requestPool = RequestPool::create(capacity, pool);
    pending = RequestQueue::create(capacity, pool);
    completed = RequestQueue::create(capacity, pool);
    if (requestPool == nullptr || pending == nullptr || completed == nullptr) {
        finalize();
        return false;
    }
    void* memory = pool->allocate(sizeof(FileIOThread), 16);
    if (memory != nullptr) worker = ::new (memory) FileIOThread(this, pool);
    if (worker == nullptr || !worker->start()) {
        finalize();
        return false;
    }
    running.store(1, std::memory_order_release);
    state = StateRunning;
    return true;
}

void FileIOManager::stop() {
    state = StateStopping;
    running.store(0, std::memory_order_release);
    if (worker != nullptr) worker->requestStop();
}

bool FileIOManager::isWorkerFinished() const {
    return worker == nullptr || worker->isFinished();
}

void FileIOManager::finalize() {
    running.store(0, std::memory_order_release);
    if (worker != nullptr) {
        worker->~FileIOThread(); // stops and joins the thread
        allocator->free(worker);
        worker = nullptr;
    }
    RequestQueue::destroy(pending);
    RequestQueue::destroy(completed);
    pending = completed = nullptr;
    RequestPool::destroy(requestPool);
    requestPool = nullptr;
    FileIOManager* self = this;
    g_manager.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

FileIORequest* FileIOManager::allocateRequest() {
    return requestPool != nullptr ? requestPool->allocate() : nullptr;
}

void FileIOManager::queueRequest(FileIORequest* request) {
    pending->lock();
    pending->insertByPriority(request);
    pending->unlock();
    nn::os::YieldThread();
}

bool FileIOManager::dispatchCompletions() {
    if (completed == nullptr) return true;
    completed->lock();
    const u32 count = completed->getCount();
    for (u32 i = 0; i < count; ++i) {
        FileIORequest* request = completed->takeFront();
        if (request == nullptr) break;
        FileIONotify* notify = request->notify;
        if (notify != nullptr && notify->isAlive()) notify->notify(*request);
        request->delivered.store(1, std::memory_order_release);
        requestPool->release(request);
    }
    completed->unlock();
    return true;
}

bool FileIOManager::cancelAllPending() {
    if (pending == nullptr) return true;
    // Taken out under the queue's lock, told after it: an owner may queue a new request from
    // its notification, and that one is not cancelled.
    std::vector<FileIORequest*> taken;
    pending->lock();
    while (FileIORequest* request = pending->takeFront())
        taken.push_back(request);
    pending->unlock();
    for (FileIORequest* request : taken) {
        request->cancel.store(1, std::memory_order_release);
        request->result = FileResultCancelled;
        FileIONotify* notify = request->notify;
        if (notify != nullptr && notify->isAlive()) notify->notify(*request);
        request->delivered.store(1, std::memory_order_release);
        requestPool->release(request);
    }
    return true;
}

FileIOManager* FileIOManager::getInstance() {
    return g_manager.load(std::memory_order_acquire);
}

} // namespace ks::fio
