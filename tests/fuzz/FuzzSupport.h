#pragma once
// Shared pieces of the fuzz targets: the memory areas as the program sets them up, a pool of
// their own for the readers that take one, and the input split into a few leading choice
// bytes and the rest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemoryPool.h"
#include "ks/memory/MemorySys.h"

namespace fuzz {

// The memory system first, as SetupMemoryAreas needs its statics made before the area table.
inline void memoryAreas() {
    static const bool done = [] {
        ks::memory::MemorySys::getInstance();
        SetupMemoryAreas();
        return true;
    }();
    (void)done;
}

// A registered pool (blocks are freed by address) that lives for the whole run.
inline ks::memory::MemoryPool* pool() {
    static ks::memory::MemoryPool* p = [] {
        constexpr std::uint64_t size = 32u << 20;
        ks::memory::MemoryPoolDesc desc;
        desc.memory = std::aligned_alloc(4096, size);
        desc.size = size;
        desc.name = "fuzz";
        desc.flags = ks::memory::PoolAttrRegistered;
        return ks::memory::createMemoryPool(desc);
    }();
    return p;
}

// Stops the run when a reader kept blocks of its pool after it returned.
inline void expectNoLeftovers(ks::memory::MemoryPool* p, std::uint32_t count) {
    if (p->getAllocationCount() != count) std::abort();
}

// The input read front to back: choice bytes (zero once used up), then the rest.
struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::uint8_t byte() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
    std::uint32_t word() {
        std::uint32_t w = 0;
        for (int i = 0; i < 4; ++i)
            w |= static_cast<std::uint32_t>(byte()) << (8 * i);
        return w;
    }
};

} // namespace fuzz
