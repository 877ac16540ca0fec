#pragma once
// The task data base: a fixed store of equal-sized records, found by 32-bit id through a hash
// table of buckets (bucket = id modulo the bucket count). Nothing is allocated after set-up.
#include <optional>

#include "common/Types.h"
#include "ks/fnd/BitSet.h"
#include "ks/fnd/Singleton.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::fnd {

class TaskDataBase : public SingletonPtr<TaskDataBase> {
public:
    // A record keeps its id twice; a look-up matches only when both copies agree, so a record
    // whose id was overwritten is never mistaken for another.
    struct Record {
        Record* next = nullptr;
        u32 id = 0;
        u32 index = 0;
        u32 key = 0;
        u8 inUse = 0;
    };

    struct Bucket {
        Record* first = nullptr;
        Record* last = nullptr;
        u32 count = 0;
    };

    TaskDataBase() = default;
    ~TaskDataBase() override;

    static void operator delete(void* ptr);

    // Takes the records, the used-bit set and the buckets from `pool` (releasing earlier ones);
    // false when one of them cannot be had or `bucketCount` is 0.
    bool initialize(u32 recordCapacity, ks::memory::MemoryPool* pool, u32 bucketCount);
    void release();

    // Stores a record under `id`; null when the store is full or the id is stored already.
    Record* add(u32 id);
    Record* find(u32 id) const;
    // Unlinks the record of `id` from its bucket and frees its slot; false when there is none.
    bool remove(u32 id);

    u32 getRecordCount() const { return recordCount; }
    u32 getCapacity() const { return capacity; }
    u32 getBucketCount() const { return bucketCount; }

private:
    ks::memory::MemoryPool* pool = nullptr;
    Record* records = nullptr;
    u32 capacity = 0;
    u32 recordCount = 0;
    std::optional<DynamicBitSet> used; // one bit per record, set while in use
    Bucket* buckets = nullptr;
    u32 bucketCount = 0;
};

} // namespace ks::fnd
