#pragma once
// Lays a registered test pool under memory area 0 ("sys") for the lifetime of the object, so
// framework strings allocate from it through the real area look-up.
#include <cstdlib>

#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemoryPool.h"

class AreaZeroPool {
public:
    explicit AreaZeroPool(u64 size = 1u << 20) : m_block(std::aligned_alloc(4096, size)) {
        ks::memory::MemoryPoolDesc desc;
        desc.memory = m_block;
        desc.size = size;
        desc.name = "sys test";
        desc.flags = ks::memory::PoolAttrRegistered;
        m_pool = ks::memory::createMemoryPool(desc);
        ks::memory::MemoryArea& area = ks::memory::GetMemoryAreaTable()[0];
        m_saved = area.pool;
        area.pool = m_pool;
    }
    ~AreaZeroPool() {
        ks::memory::GetMemoryAreaTable()[0].pool = m_saved;
        if (m_pool != nullptr) m_pool->~MemoryPool();
        std::free(m_block);
    }
    ks::memory::MemoryPool* get() const { return m_pool; }

private:
    void* m_block;
    ks::memory::MemoryPool* m_pool = nullptr;
    ks::memory::MemoryPool* m_saved = nullptr;
};
