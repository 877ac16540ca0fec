#pragma once
// A real dlmalloc-style pool over a heap block of its own, entered in the pool registry (so
// releases by address find it) and thread-safe by default, as the memory areas are.
#include <cstdlib>

#include "common/Types.h"
#include "ks/memory/MemoryPool.h"

namespace kivo::test {

class RegisteredPool {
public:
    RegisteredPool(u64 size, const char* name,
                   u32 flags = ks::memory::PoolAttrRegistered | ks::memory::PoolAttrThreadSafe)
        : block(std::aligned_alloc(0x1000, (size + 0xFFF) & ~u64(0xFFF))) { // a whole number of pages
        ks::memory::MemoryPoolDesc desc;
        desc.memory = block;
        desc.size = size;
        desc.name = name;
        desc.kind = ks::memory::MemoryPoolKindDl;
        desc.flags = flags;
        pool = ks::memory::createMemoryPool(desc);
    }
    ~RegisteredPool() {
        if (pool != nullptr) pool->~MemoryPool();
        std::free(block);
    }
    RegisteredPool(const RegisteredPool&) = delete;
    RegisteredPool& operator=(const RegisteredPool&) = delete;

    ks::memory::MemoryPool* get() const { return pool; }
    ks::memory::MemoryPool* operator->() const { return pool; }

private:
    void* block;
    ks::memory::MemoryPool* pool = nullptr;
};

} // namespace kivo::test
