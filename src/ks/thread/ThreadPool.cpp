#include "ks/thread/ThreadPool.h"
#include <cstring>
#include <new>
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "ks/thread/Thread.h"

namespace ks::thread {

namespace {

constexpr u32 UsedWordCount = 2; // 32 bits as the bit set lays them out
constexpr const char* SlotName = "noname";

// Constant-initialised, so it is usable from any static initialiser; its destructor is the at-exit teardown.
ThreadPool gThreadPool;

} // namespace

bool ThreadPool::ThreadList::reserve(u32 n) {
    if (n <= capacity) {
        return true;
    }
    if (pool == nullptr) {
        return false;
    }
    Thread** grown = static_cast<Thread**>(pool->allocate(u64(n) * sizeof(Thread*), 8));
    if (grown == nullptr) {
        return false;
    }
    if (size != 0) {
        std::memcpy(grown, data, size * sizeof(Thread*));
    }
    if (data != nullptr) {
        ks::memory::free(data);
    }
    data = grown;
    capacity = n;
    return true;
}

bool ThreadPool::ThreadList::pushBack(Thread* thread) {
    if (size == capacity && !reserve(capacity == 0 ? ThreadListReserve : capacity * 2)) {
        return false;
    }
    data[size++] = thread;
    return true;
}

void ThreadPool::ThreadList::release() {
    if (data != nullptr) {
        ks::memory::free(data);
    }
    data = nullptr;
    size = 0;
    capacity = 0;
}

bool ThreadPool::Slot::addThread(Thread* thread) {
    nn::os::LockMutex(&mutex);
    const bool added = threads.pushBack(thread);
    nn::os::UnlockMutex(&mutex);
    return added;
}

u32 ThreadPool::Slot::getThreadCount() {
    nn::os::LockMutex(&mutex);
    const u32 n = threads.size;
    nn::os::UnlockMutex(&mutex);
    return n;
}

ThreadPool::~ThreadPool() { finalize(); }

ThreadPool& ThreadPool::getInstance() { return gThreadPool; }

bool ThreadPool::isSlotUsed(u32 i) const {
    return usedWords != nullptr && i < slotCount && (usedWords[i / 32] >> (i % 32) & 1u) != 0;
}

ThreadPool::Slot* ThreadPool::getSlot(u32 i) { return isSlotUsed(i) ? &slots[i] : nullptr; }

bool ThreadPool::setUpSlots(ks::memory::MemoryPool* pool) {
    releaseSlots();
    if (pool == nullptr) {
        return false;
    }
    const u64 bytes = u64(sizeof(Slot)) * SlotCount + UsedWordCount * sizeof(u32);
    void* memory = pool->allocate(bytes, 16);
    if (memory == nullptr) {
        return false;
    }
    block = memory;
    slots = static_cast<Slot*>(memory);
    slotCount = SlotCount;
    usedWords = reinterpret_cast<u32*>(static_cast<u8*>(memory) + sizeof(Slot) * SlotCount);
    std::memset(usedWords, 0, UsedWordCount * sizeof(u32));
    return true;
}

void ThreadPool::releaseSlots() {
    if (block == nullptr) {
        return;
    }
    for (u32 i = 0; i < slotCount; ++i) {
        if (!isSlotUsed(i)) {
            continue;
        }
        usedWords[i / 32] &= ~(1u << (i % 32));
        Slot& slot = slots[i];
        nn::os::FinalizeMutex(&slot.mutex);
        slot.threads.release();
        slot.~Slot();
    }
    std::memset(usedWords, 0, UsedWordCount * sizeof(u32));
    ks::memory::free(block);
    block = nullptr;
    slots = nullptr;
    slotCount = 0;
    usedWords = nullptr;
}

bool ThreadPool::initialize(ks::memory::MemoryPool* parent) {
    finalize();
    if (parent == nullptr) {
        return false;
    }
    ks::memory::MemoryPoolDesc desc{};
    desc.memory = nullptr;
    desc.size = MemoryPoolSize;
    desc.name = "thread-pool-memory";
    desc.parent = parent;
    desc.kind = 0;
    desc.flags = 0;
    memoryPool = ks::memory::createMemoryPool(desc);
    if (!setUpSlots(parent)) {
        return false;
    }
    for (u32 i = 0; i < slotCount; ++i) {
        usedWords[i / 32] |= 1u << (i % 32);
        Slot* slot = new (&slots[i]) Slot{};
        slot->owner = this;
        slot->index = i;
        slot->threads.pool = parent;
        nn::os::InitializeMutex(&slot->mutex, false, 0);
        slot->name = SlotName;
        // A list without storage still works: it grows on the first thread it is given.
        slot->threads.reserve(ThreadListReserve);
    }
    return memoryPool != nullptr;
}

void ThreadPool::finalize() {
    for (u32 i = 0; i < slotCount; ++i) {
        if (!isSlotUsed(i)) {
            continue;
        }
        Slot& slot = slots[i];
        nn::os::LockMutex(&slot.mutex);
        for (u32 t = 0; t < slot.threads.size; ++t) {
            Thread* thread = slot.threads.data[t];
            if (thread == nullptr) {
                continue;
            }
            thread->join();
            thread->~Thread();
            ks::memory::free(thread);
        }
        slot.threads.size = 0;
        nn::os::UnlockMutex(&slot.mutex);
    }
    releaseSlots();
    if (memoryPool != nullptr) {
        delete memoryPool;
        memoryPool = nullptr;
    }
}

bool setUpThreadPoolSlots(ks::memory::MemoryPool* pool) { return ThreadPool::getInstance().setUpSlots(pool); }

void releaseThreadPoolSlots(ThreadPool& table) { table.releaseSlots(); }

} // namespace ks::thread
