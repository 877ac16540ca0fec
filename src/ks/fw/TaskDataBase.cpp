#include "ks/fw/TaskDataBase.h"

#include <new>

#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"

namespace ks::fnd {

TaskDataBase::~TaskDataBase() {
    release();
}

void TaskDataBase::operator delete(void* ptr) {
    ks::memory::free(ptr);
}

bool TaskDataBase::initialize(u32 recordCapacity, ks::memory::MemoryPool* memoryPool, u32 buckets_) {
    release();
    if (memoryPool == nullptr || buckets_ == 0) return false;
    pool = memoryPool;
    void* recordBlock = recordCapacity != 0 ? pool->allocate(u64(recordCapacity) * sizeof(Record), 16) : nullptr;
    void* bucketBlock = pool->allocate(u64(buckets_) * sizeof(Bucket), 16);
    used.emplace();
    if ((recordCapacity != 0 && recordBlock == nullptr) || bucketBlock == nullptr ||
        !used->initialize(recordCapacity, pool)) {
        if (recordBlock != nullptr) pool->free(recordBlock);
        if (bucketBlock != nullptr) pool->free(bucketBlock);
        used.reset();
        pool = nullptr;
        return false;
    }
    records = static_cast<Record*>(recordBlock);
    for (u32 i = 0; i < recordCapacity; ++i)
        ::new (&records[i]) Record{nullptr, 0, i, 0, 0};
    buckets = static_cast<Bucket*>(bucketBlock);
    for (u32 i = 0; i < buckets_; ++i)
        ::new (&buckets[i]) Bucket{};
    capacity = recordCapacity;
    bucketCount = buckets_;
    recordCount = 0;
    return true;
}

void TaskDataBase::release() {
    if (records != nullptr) pool->free(records);
    if (buckets != nullptr) pool->free(buckets);
    records = nullptr;
    buckets = nullptr;
    capacity = 0;
    bucketCount = 0;
    recordCount = 0;
    used.reset();
    pool = nullptr;
}

TaskDataBase::Record* TaskDataBase::add(u32 id) {
    if (bucketCount == 0 || !used || find(id) != nullptr) return nullptr;
    const BitSet::SearchResult slot = used->setFirstZero(0);
    if (!slot.found || slot.index >= capacity) return nullptr;
    Record& r = records[slot.index];
    r.next = nullptr;
    r.id = id;
    r.key = id;
    r.inUse = 1;
    Bucket& b = buckets[id % bucketCount];
    if (b.last != nullptr)
        b.last->next = &r;
    else
        b.first = &r;
    b.last = &r;
    ++b.count;
    ++recordCount;
    return &r;
}

TaskDataBase::Record* TaskDataBase::find(u32 id) const {
    if (bucketCount == 0) return nullptr;
    for (Record* r = buckets[id % bucketCount].first; r != nullptr; r = r->next)
        if (r->id == id && r->key == id) return r;
    return nullptr;
}

bool TaskDataBase::remove(u32 id) {
    if (bucketCount == 0) return false;
    Bucket& b = buckets[id % bucketCount];
    Record* prev = nullptr;
    for (Record* r = b.first; r != nullptr; prev = r, r = r->next) {
        if (r->id != id || r->key != id) continue;
        if (prev != nullptr)
            prev->next = r->next;
        else
            b.first = r->next;
        if (b.last == r) b.last = prev;
        --b.count;
        r->next = nullptr;
        r->inUse = 0;
        used->reset(r->index);
        --recordCount;
        return true;
    }
    return false;
}

} // namespace ks::fnd
