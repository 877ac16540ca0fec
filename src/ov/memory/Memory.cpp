#include "ov/memory/Memory.h"

#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemoryPool.h"

namespace Ov::Memory {

void* Allocate(u64 size, u64 alignment, MemorySpaces area, const char*, int) {
    const int id = area >= 0 ? static_cast<int>(area) : 0;
    ks::memory::MemoryPool* pool = ks::memory::GetAreaPool(id);
    // An undeclared area has no pool to allocate from or to tell.
    if (!pool) return nullptr;
    void* block = nullptr;
    if (alignment <= 0xFFFFFFFFu) block = ks::memory::allocateFromPool(pool, size, static_cast<u32>(alignment));
    if (!block) pool->onAllocationFailure(0);
    return block;
}

void Free(void* ptr) {
    ks::memory::free(ptr);
}

void FreeBlock(void* ptr) {
    ks::memory::free(ptr);
}

} // namespace Ov::Memory
