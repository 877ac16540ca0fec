#include "ks/lyt/RenderObjectPool.h"

#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"

namespace ks::lyt {

void RenderObjectPool::operator delete(void* p) {
    ks::memory::free(p);
}

RenderObjectPool::RenderObjectPool(ks::memory::MemoryPool* pool_, u32 capacity_) : pool(pool_) {
    if (pool == nullptr || capacity_ == 0) return;
    objects = static_cast<RenderObject*>(pool->allocate(u64(capacity_) * sizeof(RenderObject), 8));
    if (objects == nullptr) return;
    capacity = capacity_;
    for (u32 i = 0; i < capacity; ++i)
        objects[i] = RenderObject{i, 0xFFFFFFFFu, 0};
}

RenderObjectPool::~RenderObjectPool() {
    if (objects != nullptr) pool->free(objects);
}

RenderObject* RenderObjectPool::acquire(u32 owner) {
    for (u32 i = 0; i < capacity; ++i) {
        if (objects[i].owner != 0xFFFFFFFFu) continue;
        objects[i].owner = owner;
        objects[i].drawCount = 0;
        ++inUse;
        return &objects[i];
    }
    return nullptr;
}

void RenderObjectPool::release(RenderObject* object) {
    if (object == nullptr || object < objects || object >= objects + capacity || object->owner == 0xFFFFFFFFu) return;
    object->owner = 0xFFFFFFFFu;
    --inUse;
}

} // namespace ks::lyt
