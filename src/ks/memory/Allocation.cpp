#include "ks/memory/Allocation.h"

#include "ks/memory/CHeap.h"
#include "ks/memory/MemoryPool.h"
#include "ks/memory/MemorySys.h"
#include "ks/memory/PoolRegistry.h"

namespace ks::memory {

void free(void* ptr) {
    if (!ptr) return;
    const auto address = reinterpret_cast<unsigned long>(ptr);
    if (MemoryPool* pool = getPoolRangeMap().find(address)) {
        if (MemoryPool* owner = pool->findOwner(ptr)) {
            owner->free(ptr);
            return;
        }
    }
    MemorySys::getInstance();
    if (isRetiredAddress(address)) return;
    cheap::Free(ptr);
}

void* notifyAllocation(MemorySys* sys, void* block, MemoryPool* pool, u64 size, u32 alignment) {
    if (block) return block;
    if (sys) {
        if (auto handler = sys->getAllocationFailureHandler()) return handler(pool, size, alignment);
    }
    return nullptr;
}

void* allocateFromPool(MemoryPool* pool, u64 size, u32 alignment) {
    MemorySys& sys = MemorySys::getInstance();
    void* block = pool ? pool->allocate(size, alignment) : nullptr;
    return notifyAllocation(&sys, block, pool, size, alignment);
}

void* allocateZeroedFromPool(MemoryPool* pool, u64 size, u32 alignment) {
    MemorySys& sys = MemorySys::getInstance();
    void* block = pool ? pool->allocateZeroed(size, alignment) : nullptr;
    return notifyAllocation(&sys, block, pool, size, alignment);
}

void* allocateInPool(MemoryPool* pool, u64 size, u32 alignment) {
    return pool ? pool->allocate(size, alignment) : nullptr;
}

void* systemAllocate(void*, u64 size) {
    return cheap::Malloc(size);
}

bool FreeIfOwned(void* holder, void* p) {
    if (!holder) return false;
    MemoryPool* pool = *static_cast<MemoryPool**>(holder);
    if (!pool || !pool->contains(p)) return false;
    pool->free(p);
    return true;
}

void FreeCompressibleData(CompressibleData* holder) {
    if (!holder) return;
    free(holder->data);
    holder->data = nullptr;
    holder->size = 0;
}

void PoolBlock::release() {
    if (!block) return;
    if (pool) pool->free(block);
    block = nullptr;
}

} // namespace ks::memory

void* operator new(std::size_t size, ks::memory::MemoryPool* pool, unsigned int alignment) noexcept {
    return ks::memory::allocateInPool(pool, size, alignment);
}

void* operator new[](std::size_t size, ks::memory::MemoryPool* pool, unsigned int alignment) noexcept {
    return ks::memory::allocateInPool(pool, size, alignment);
}

void operator delete(void* ptr, ks::memory::MemoryPool*, unsigned int) noexcept {
    ks::memory::free(ptr);
}

void operator delete[](void* ptr, ks::memory::MemoryPool*, unsigned int) noexcept {
    ks::memory::free(ptr);
}
