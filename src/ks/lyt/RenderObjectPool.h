#pragma once
// The render objects layout instances draw through: a fixed set, lent to an instance while it
// is drawn and taken back once it is not.
#include "common/Types.h"
#include "ks/fnd/UnCopyable.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::lyt {

struct RenderObject {
    u32 index;
    u32 owner; // the instance index it is lent to, or -1
    u32 drawCount;
};

class RenderObjectPool : public ks::fnd::UnCopyable {
public:
    RenderObjectPool(ks::memory::MemoryPool* pool, u32 capacity);
    ~RenderObjectPool();
    static void operator delete(void* p);

    bool isValid() const { return objects != nullptr; }
    // Null when every object is lent.
    RenderObject* acquire(u32 owner);
    void release(RenderObject* object);
    u32 getCapacity() const { return capacity; }
    u32 getInUse() const { return inUse; }

private:
    ks::memory::MemoryPool* pool;
    RenderObject* objects = nullptr;
    u32 capacity = 0;
    u32 inUse = 0;
};

} // namespace ks::lyt
