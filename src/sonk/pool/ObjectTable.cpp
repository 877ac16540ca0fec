#include "sonk/pool/ObjectTable.h"

namespace sonk {

void ObjectTable::Clear() {
    for (ObjectTableEntry*& head : heads)
        head = nullptr;
}

i32 ObjectTable::Insert(ObjectTableEntry* object) {
    if (object == nullptr) return -1;
    const i32 b = object->GetBucket();
    ObjectTableLink* link = object->GetLink();
    link->bucket = b;
    link->prev = nullptr;
    link->next = heads[b];
    if (heads[b] != nullptr) heads[b]->GetLink()->prev = object;
    heads[b] = object;
    return 0;
}

i32 ObjectTable::Remove(ObjectTableEntry* object) {
    if (object == nullptr) return -1;
    ObjectTableLink* link = object->GetLink();
    const i32 b = link->bucket;
    if (b < 0 || b >= BucketCount) return -1;
    if (heads[b] == object) heads[b] = link->next;
    if (link->prev != nullptr) link->prev->GetLink()->next = link->next;
    if (link->next != nullptr) link->next->GetLink()->prev = link->prev;
    link->prev = nullptr;
    link->next = nullptr;
    link->bucket = -1;
    return 0;
}

void ObjectTable::MoveToFront(i32 bucket, ObjectTableEntry* object) {
    if (object == nullptr || bucket < 0 || bucket >= BucketCount || heads[bucket] == object) return;
    ObjectTableLink* link = object->GetLink();
    if (link->prev != nullptr) link->prev->GetLink()->next = link->next;
    if (link->next != nullptr) link->next->GetLink()->prev = link->prev;
    ObjectTableEntry* oldHead = heads[bucket];
    if (oldHead != nullptr) oldHead->GetLink()->prev = object;
    link->prev = nullptr;
    link->next = oldHead;
    heads[bucket] = object;
}

} // namespace sonk
