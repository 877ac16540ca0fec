#pragma once
// Fixtures for the save-file tests: a registered pool like the save IO's area-18 pool and
// byte helpers for reading images.
#include <cstdlib>
#include <string>
#include <vector>

#include "common/Types.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "ov/io/SaveFile.h"
#include "ks/util/LittleEndian.h"

namespace savetest {

class LoadPool {
public:
    explicit LoadPool(u64 size = 8u << 20) : m_block(std::aligned_alloc(4096, size)) {
        ks::memory::MemoryPoolDesc desc;
        desc.memory = m_block;
        desc.size = size;
        desc.name = "SAVELOAD test";
        desc.flags = ks::memory::PoolAttrRegistered;
        m_pool = ks::memory::createMemoryPool(desc);
    }
    ~LoadPool() {
        if (m_pool != nullptr) m_pool->~MemoryPool();
        std::free(m_block);
    }
    ks::memory::MemoryPool* get() const { return m_pool; }
    u32 allocations() const { return m_pool->getAllocationCount(); }

private:
    void* m_block;
    ks::memory::MemoryPool* m_pool = nullptr;
};

inline std::vector<u8> pattern(u32 size, u32 seed) {
    std::vector<u8> v(size);
    u32 x = seed * 2654435761u + 1;
    for (u8& b : v) {
        x = x * 1103515245u + 12345u;
        b = static_cast<u8>(x >> 16);
    }
    return v;
}

inline std::string text(const Ov::IO::SaveEntryBuffer& b) {
    return b.data != nullptr ? std::string(static_cast<const char*>(b.data), b.size) : std::string("<null>");
}

inline void release(Ov::IO::SaveEntryBuffer& b) {
    if (b.owned) ks::memory::free(b.data);
    b = Ov::IO::SaveEntryBuffer{};
}

} // namespace savetest
