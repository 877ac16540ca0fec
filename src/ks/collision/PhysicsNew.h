#pragma once
// Builds physics-library objects through its aligned allocator, and so in engine memory, with
// a null answer instead of a construction over a failed block. The library's own deleting
// destructors release them.
#include <LinearMath/btAlignedAllocator.h>

namespace ks::collision {

template <class T, class... Args> T* newPhysicsObject(Args&&... args) {
    void* block = btAlignedAlloc(sizeof(T), 16);
    return block != nullptr ? new (block) T(static_cast<Args&&>(args)...) : nullptr;
}

} // namespace ks::collision
