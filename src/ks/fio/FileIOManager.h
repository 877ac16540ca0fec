#pragma once
#include <atomic>
#include "common/Types.h"
#include "ks/fio/FileIORequest.h"
#include "ks/fnd/BitSet.h"
#include "ks/thread/Runnable.h"
#include "nn/os/Mutex.h"

namespace ks::memory {
class MemoryPool;
}
namespace ks::thread {
class Thread;
}

namespace ks::fio {

class FileIOManager;

// Requests ordered by priority; equal priorities keep their arrival order.
class RequestQueue {
public:
    // Null when the pool has no room.
    static RequestQueue* create(u32 capacity, ks::memory::MemoryPool* pool);
    static void destroy(RequestQueue* queue);

    void lock() { nn::os::LockMutex(&mutex); }
    void unlock() { nn::os::UnlockMutex(&mutex); }

    // Caller holds the lock. Before the first request of lower priority, else at the end;
    // false when the queue is full.
    bool insertByPriority(FileIORequest* request);
    FileIORequest* takeFront();
    u32 getCount() const { return items.count; }

    // Takes the lock.
    u32 lockedCount();
    const char* getName() const { return name; }

private:
    RequestQueue() = default;

    nn::os::MutexType mutex;
    const char* name = "noname";
    struct {
        u32 capacity;
        u32 count;
        FileIORequest** items;
    } items{};
    ks::memory::MemoryPool* owner = nullptr;
};

// A fixed store of request records; a slot's index is its record's position.
class RequestPool {
public:
    static RequestPool* create(u32 capacity, ks::memory::MemoryPool* pool);
    // Destroys the requests still in use, then the store.
    static void destroy(RequestPool* pool);

    // The lowest free slot as a fresh request, or null when all are in use.
    FileIORequest* allocate();
    // Runs the request's destructor and frees its slot.
    void release(FileIORequest* request);
    u32 getCapacity() const { return store.capacity; }
    u32 usedCount();
    const char* getName() const { return name; }

private:
    RequestPool() = default;

    nn::os::MutexType mutex;
    const char* name = "noname";
    struct {
        u32 capacity;
        FileIORequest* storage;
        ks::fnd::DynamicBitSet used;
    } store{};
    ks::memory::MemoryPool* owner = nullptr;
};

// The worker: runs one request at a time and waits until its completion has been
// dispatched before taking the next.
class FileIOThread : public ks::thread::Runnable {
public:
    static constexpr const char* ThreadName = "FileIOThread";
    static constexpr i32 ThreadPriority = 16;
    static constexpr u32 ThreadStackSize = 16 * 1024;

    FileIOThread(FileIOManager* manager, ks::memory::MemoryPool* pool);
    ~FileIOThread() override;

    bool start();
    void requestStop();
    bool isFinished() const;
    void run() override;

private:
    bool stopRequested();
    void process(FileIORequest& request);

    FileIOManager* manager;
    ks::memory::MemoryPool* pool;
    ks::thread::Thread* thread = nullptr;
    nn::os::MutexType stopMutex;
    u8 stopFlag = 0;
    u8 started = 0;
    std::atomic<u8> finished{0};
};

// The file-IO manager: request pool, pending and completed queues and the worker thread.
// The file-system module creates it, stops it and dispatches its completions every frame.
class FileIOManager {
public:
    enum State : u32 { StateConstructed = 0, StateRunning = 1, StateStopping = 2 };

    FileIOManager() = default;
    ~FileIOManager();
    FileIOManager(const FileIOManager&) = delete;
    FileIOManager& operator=(const FileIOManager&) = delete;

    // Creates the pool of `capacity` requests, both queues and the started worker, all from
    // the allocator, and publishes the manager. False when any of them cannot be made.
    bool initialize(u32 capacity, ks::memory::MemoryPool* allocator);
    // Stops taking requests and tells the worker to end.
    void stop();
    bool isWorkerFinished() const;
    // Frees the worker, the queues and the pool, and withdraws the published pointer.
    void finalize();

    // The lowest free request slot, or null when every slot is in use.
    FileIORequest* allocateRequest();
    // Queues a filled request by priority and yields.
    void queueRequest(FileIORequest* request);
    // Delivers every completed request that was there at the start; answers true.
    bool dispatchCompletions();
    // Every request still waiting for the worker is cancelled: its owner is told (result
    // cancelled), it leaves the queue and its slot is freed. Answers true.
    bool cancelAllPending();

    // The manager that initialize published, or null.
    static FileIOManager* getInstance();

    u32 getState() const { return state; }
    bool isRunning() const { return running.load(std::memory_order_acquire) != 0; }
    ks::memory::MemoryPool* getAllocator() const { return allocator; }
    u32 getPendingCount() { return pending ? pending->lockedCount() : 0; }
    u32 getCompletedCount() { return completed ? completed->lockedCount() : 0; }

private:
    friend class FileIOThread;

    ks::memory::MemoryPool* allocator = nullptr;
    u32 state = StateConstructed;
    FileIOThread* worker = nullptr;
    RequestQueue* pending = nullptr;
    RequestQueue* completed = nullptr;
    RequestPool* requestPool = nullptr;
    std::atomic<u8> running{0};
};

} // namespace ks::fio
