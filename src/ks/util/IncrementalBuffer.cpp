#include "ks/util/IncrementalBuffer.h"

#include <cstdint>

#include "ks/memory/Allocation.h"
#include "ks/memory/CHeap.h"
#include "ks/memory/MemorySys.h"

namespace ks::util {

IncrementalBuffer::IncrementalBuffer(void* buffer, u32 capacity) {
    attach(buffer, buffer != nullptr ? capacity : 0);
}

IncrementalBuffer::IncrementalBuffer(u32 capacity, ks::memory::MemoryPool* pool) {
    if (pool == nullptr) pool = ks::memory::MemorySys::getInstance().getCurrentAreaPool();
    void* block = pool != nullptr ? ks::memory::allocateFromPool(pool, capacity, 16)
                                  : ks::memory::cheap::AlignedAlloc(16, capacity != 0 ? capacity : 1);
    if (block == nullptr) {
        attach(nullptr, 0);
        return;
    }
    attach(block, capacity);
    m_ownsBuffer = 1;
    m_pool = pool;
}

IncrementalBuffer::~IncrementalBuffer() {
    if (m_ownsBuffer == 0 || m_start == nullptr) return;
    if (m_pool != nullptr)
        m_pool->free(m_start);
    else
        ks::memory::cheap::Free(m_start);
}

void IncrementalBuffer::attach(void* buffer, u32 capacity) {
    m_ownsBuffer = 0;
    m_capacity = capacity;
    m_start = static_cast<u8*>(buffer);
    m_end = m_start + capacity;
    m_cursor = m_start;
}

void* IncrementalBuffer::allocate(u64 size, u32 alignment) {
    if (m_start == nullptr) return nullptr;
    uintptr_t cursor = reinterpret_cast<uintptr_t>(m_cursor);
    uintptr_t end = reinterpret_cast<uintptr_t>(m_end);
    uintptr_t start = cursor;
    if (alignment != 0) {
        uintptr_t rem = start % alignment;
        if (rem != 0) start += alignment - rem;
    }
    // Compare sizes, not sums, so a huge request cannot wrap around.
    if (start > end || size > end - start) return nullptr;
    uintptr_t next = start + size;
    if (alignment != 0) {
        uintptr_t rem = next % alignment;
        if (rem != 0) {
            if (alignment - rem > end - next) return nullptr;
            next += alignment - rem;
        }
    }
    m_cursor = reinterpret_cast<u8*>(next);
    return reinterpret_cast<void*>(start);
}

} // namespace ks::util
