#pragma once
// An intrusive hash table of 257 buckets; its owner locks around every call.
#include "common/Types.h"

namespace sonk {

class ObjectTableEntry;

struct ObjectTableLink {
    i32 bucket = -1; // -1 while the object is in no table
    ObjectTableEntry* prev = nullptr;
    ObjectTableEntry* next = nullptr;
};

// Implemented by the objects a table holds.
class ObjectTableEntry {
public:
    virtual ~ObjectTableEntry() = default;
    virtual i32 GetBucket() const = 0; // 0..256
    virtual ObjectTableLink* GetLink() = 0;
};

struct ObjectTable {
    static constexpr i32 BucketCount = 257;

    void Clear();
    i32 Insert(ObjectTableEntry* object);
    i32 Remove(ObjectTableEntry* object);
    // Puts a listed object first in its bucket, so recently found ids are found first.
    void MoveToFront(i32 bucket, ObjectTableEntry* object);
    ObjectTableEntry* Head(i32 bucket) const { return heads[bucket]; }

    ObjectTableEntry* heads[BucketCount] = {};
};

} // namespace sonk
