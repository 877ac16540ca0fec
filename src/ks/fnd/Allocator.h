#pragma once
// Allocator adaptors: one interface over memory pools, the C heap and bump buffers.
#include "common/Types.h"
#include "ks/memory/CHeap.h"
#include "ks/memory/MemoryPool.h"

namespace ks::fnd {

class IAllocator {
public:
    virtual ~IAllocator() = default;
    virtual void* allocate(u64 size, u32 alignment) = 0;
    virtual void free(void* ptr) = 0;

protected:
    IAllocator() = default;
    IAllocator(const IAllocator&) = default;
    IAllocator& operator=(const IAllocator&) = default;
};

class PoolAllocator : public IAllocator {
public:
    explicit PoolAllocator(ks::memory::MemoryPool* pool = nullptr) : m_pool(pool) {}

    // Null without a pool.
    void* allocate(u64 size, u32 alignment) override {
        return m_pool != nullptr ? m_pool->allocate(size, alignment) : nullptr;
    }
    void free(void* ptr) override {
        if (m_pool != nullptr && ptr != nullptr) m_pool->free(ptr);
    }

    ks::memory::MemoryPool* getPool() const { return m_pool; }
    void setPool(ks::memory::MemoryPool* pool) { m_pool = pool; }

private:
    ks::memory::MemoryPool* m_pool;
};

// The C heap; the alignment is the heap's own.
class GlobalAllocator : public IAllocator {
public:
    void* allocate(u64 size, u32) override { return ks::memory::cheap::Malloc(size); }
    void free(void* ptr) override { ks::memory::cheap::Free(ptr); }
};

} // namespace ks::fnd
