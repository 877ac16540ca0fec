#pragma once
// The program-wide allocation entry points. Every block has one release, by address: the pool
// registry names the pool that covers it, anything else belongs to the C heap.
#include "common/Types.h"

namespace ks::memory {

class MemoryPool;
class MemorySys;

// Release by address: the innermost registered pool that covers `ptr` frees it, else the C heap.
// Null is ignored and builds nothing.
void free(void* ptr);

// `pool->allocate`, then the memory system's failure handler when the pool had nothing.
void* allocateFromPool(MemoryPool* pool, u64 size, u32 alignment);
void* allocateZeroedFromPool(MemoryPool* pool, u64 size, u32 alignment);
// The same as the pool placement new, for code that cannot use the operator.
void* allocateInPool(MemoryPool* pool, u64 size, u32 alignment);
// `block` when set; else what the memory system's allocation-failure handler makes of it.
void* notifyAllocation(MemorySys* sys, void* block, MemoryPool* pool, u64 size, u32 alignment);

// The raw C-heap allocation behind the C-heap pool and the global allocator adaptor.
void* systemAllocate(void* context, u64 size);

// `holder` starts with a MemoryPool*. Frees `p` there when that pool is set and contains it.
bool FreeIfOwned(void* holder, void* p);

// A buffer pointer followed by its size.
struct CompressibleData {
    void* data;
    u64 size;
};
void FreeCompressibleData(CompressibleData* holder);

// A block together with the pool (held by reference) that it came from.
struct PoolBlock {
    MemoryPool*& pool;
    void* block;
    void release();
};

} // namespace ks::memory

// Pool placement new: `new (pool, alignment) T(...)`. Null when the pool has nothing.
void* operator new(std::size_t size, ks::memory::MemoryPool* pool, unsigned int alignment) noexcept;
void* operator new[](std::size_t size, ks::memory::MemoryPool* pool, unsigned int alignment) noexcept;
// Runs only when a constructor after pool placement new throws; releases by address.
void operator delete(void* ptr, ks::memory::MemoryPool* pool, unsigned int alignment) noexcept;
void operator delete[](void* ptr, ks::memory::MemoryPool* pool, unsigned int alignment) noexcept;
