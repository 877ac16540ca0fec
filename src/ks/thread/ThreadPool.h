#pragma once
#include "common/Types.h"
#include "nn/os/Mutex.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::thread {

class Thread;

// The engine's static set of thread slots, set up once at framework initialisation with the "sys" pool and torn
// down at shutdown (or at exit). Threads listed in a slot are joined and deleted by the teardown.
class ThreadPool {
public:
    static constexpr u32 SlotCount = 32;
    static constexpr u32 ThreadListReserve = 64;
    static constexpr u64 MemoryPoolSize = 0x20000;

    // A growable list of thread pointers whose storage comes from a memory pool.
    struct ThreadList {
        Thread** data = nullptr;
        u32 size = 0;
        u32 capacity = 0;
        ks::memory::MemoryPool* pool = nullptr;

        bool reserve(u32 n);
        bool pushBack(Thread* thread);
        void release();
    };

    struct Slot {
        ThreadPool* owner;
        u32 index;
        ThreadList threads;
        nn::os::MutexType mutex;
        const char* name;

        // Hands the thread to the slot; the teardown joins and deletes it.
        bool addThread(Thread* thread);
        u32 getThreadCount();
    };

    constexpr ThreadPool() = default;
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;
    ~ThreadPool();

    static ThreadPool& getInstance();

    // False when the memory pool or the slot table could not be had.
    bool initialize(ks::memory::MemoryPool* parent);
    void finalize();

    // Allocates the slot table (released first) from the pool, with every slot unused.
    bool setUpSlots(ks::memory::MemoryPool* pool);
    void releaseSlots();

    ks::memory::MemoryPool* getMemoryPool() const { return memoryPool; }
    u32 getSlotCount() const { return slotCount; }
    Slot* getSlot(u32 i);

private:
    bool isSlotUsed(u32 i) const;

    void* block = nullptr;
    Slot* slots = nullptr;
    u32 slotCount = 0;
    u32* usedWords = nullptr;
    ks::memory::MemoryPool* memoryPool = nullptr;
};

// The static thread pool's slot table, for callers that manage it directly.
bool setUpThreadPoolSlots(ks::memory::MemoryPool* pool);
void releaseThreadPoolSlots(ThreadPool& table);

} // namespace ks::thread
