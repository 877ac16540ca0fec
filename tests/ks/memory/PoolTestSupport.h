#pragma once
// Small helpers shared by the pool tests: an aligned buffer and a pool made over it.
#include <cstdlib>
#include <memory>

#include "ks/memory/MemoryPool.h"

namespace kstest {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// A 4 KiB-aligned heap buffer.
inline std::unique_ptr<u8, FreeDeleter> makeBuffer(std::size_t size) {
    return std::unique_ptr<u8, FreeDeleter>(
        static_cast<u8*>(std::aligned_alloc(4096, (size + 4095) & ~std::size_t(4095))));
}

// A top-level pool over caller memory; destroyed by an explicit destructor call.
struct ScopedPool {
    std::unique_ptr<u8, FreeDeleter> buffer;
    ks::memory::MemoryPool* pool = nullptr;

    ScopedPool(std::size_t blockSize, i32 kind = ks::memory::MemoryPoolKindDl, u32 flags = 0, const char* name = "test")
        : buffer(makeBuffer(blockSize)) {
        ks::memory::MemoryPoolDesc desc;
        desc.memory = buffer.get();
        desc.size = blockSize;
        desc.name = name;
        desc.kind = kind;
        desc.flags = flags;
        pool = ks::memory::createMemoryPool(desc);
    }
    ~ScopedPool() {
        if (pool) pool->~MemoryPool();
    }
    ScopedPool(const ScopedPool&) = delete;
    ScopedPool& operator=(const ScopedPool&) = delete;
    ks::memory::MemoryPool* operator->() const { return pool; }
};

} // namespace kstest
