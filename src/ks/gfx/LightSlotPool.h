#pragma once
// The graphics system's slot pool for light records: slots addressed by 32-bit ids (-1 none),
// a set of the used slots, an active and a free list, all under one spin lock, so a light taken
// on one thread can be looked up or let go on another.
#include <new>
#include <utility>

#include "common/Types.h"
#include "ks/fnd/BitSet.h"
#include "ks/memory/Allocation.h"
#include "ks/thread/SpinLock.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::gfx {

template <class Record> class LightSlotPool {
public:
    static constexpr u32 None = 0xFFFFFFFFu;

    LightSlotPool() = default;
    LightSlotPool(const LightSlotPool&) = delete;
    LightSlotPool& operator=(const LightSlotPool&) = delete;
    ~LightSlotPool() { finalize(); }

    // Room for `capacity` slots from `pool`, every slot on the free list in id order; false (and
    // an empty pool) when an allocation fails.
    bool initialize(u32 capacity, ks::memory::MemoryPool* pool) {
        finalize();
        if (capacity == 0 || capacity == None) return false;
        slots = static_cast<Record*>(ks::memory::allocateZeroedFromPool(pool, sizeof(Record) * u64{capacity}, 16));
        nodes = static_cast<Node*>(ks::memory::allocateZeroedFromPool(pool, sizeof(Node) * u64{capacity}, 16));
        if (slots == nullptr || nodes == nullptr || !used.initialize(capacity, pool)) {
            finalize();
            return false;
        }
        slotCount = capacity;
        for (u32 i = 0; i < capacity; ++i)
            append(freeList, i);
        return true;
    }

    // Destroys the records still in use and gives the memory back.
    void finalize() {
        if (slots != nullptr)
            for (u32 i = 0; i < slotCount; ++i)
                if (used.test(i)) slots[i].~Record();
        ks::memory::free(slots);
        ks::memory::free(nodes);
        slots = nullptr;
        nodes = nullptr;
        used.finalize();
        slotCount = 0;
        activeList = List{};
        freeList = List{};
    }

    // A record made from `args` in the lowest free slot, moved from the free list to the end of
    // the active list; None when every slot is used.
    template <class... Args> u32 acquire(Args&&... args) {
        lock.lock();
        const ks::fnd::BitSet::SearchResult free =
            slotCount != 0 ? used.setFirstZero(0) : ks::fnd::BitSet::SearchResult{0, false};
        if (!free.found || free.index >= slotCount) {
            if (free.found) used.reset(free.index);
            lock.unlock();
            return None;
        }
        unlink(freeList, free.index);
        append(activeList, free.index);
        ::new (&slots[free.index]) Record(std::forward<Args>(args)...);
        lock.unlock();
        return free.index;
    }

    // The record of a used slot; null for None, an id past the pool or a free slot.
    Record* get(u32 id) {
        lock.lock();
        Record* r = id < slotCount && used.test(id) ? &slots[id] : nullptr;
        lock.unlock();
        return r;
    }

    // Nothing for None. A used slot's record is destroyed, its bit cleared and its node moved
    // from the active list to the end of the free list; the caller's id becomes None.
    void release(u32& id) {
        if (id == None) return;
        lock.lock();
        if (id < slotCount && used.test(id)) {
            slots[id].~Record();
            used.reset(id);
            unlink(activeList, id);
            append(freeList, id);
        }
        lock.unlock();
        id = None;
    }

    u32 capacity() const { return slotCount; }
    u32 activeCount() const { return activeList.count; }
    u32 freeCount() const { return freeList.count; }
    // The used slots in the order they were taken.
    template <class F> void forEachActive(F&& f) {
        lock.lock();
        for (u32 i = activeList.head; i != None; i = nodes[i].next)
            f(i, slots[i]);
        lock.unlock();
    }

private:
    struct Node {
        u32 prev, next;
    };
    struct List {
        u32 head = None, tail = None, count = 0;
    };

    void append(List& list, u32 i) {
        nodes[i].prev = list.tail;
        nodes[i].next = None;
        if (list.tail != None)
            nodes[list.tail].next = i;
        else
            list.head = i;
        list.tail = i;
        ++list.count;
    }
    void unlink(List& list, u32 i) {
        const Node n = nodes[i];
        if (n.prev != None)
            nodes[n.prev].next = n.next;
        else
            list.head = n.next;
        if (n.next != None)
            nodes[n.next].prev = n.prev;
        else
            list.tail = n.prev;
        nodes[i].prev = nodes[i].next = None;
        --list.count;
    }

    Record* slots = nullptr;
    Node* nodes = nullptr;
    ks::fnd::DynamicBitSet used;
    u32 slotCount = 0;
    List activeList;
    List freeList;
    ks::thread::SpinLock lock;
};

} // namespace ks::gfx
