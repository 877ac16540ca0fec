#pragma once
// A real dlmalloc-style pool over a heap block, entered in the pool registry so blocks from
// it can be released by address.
#include <cstdlib>

#include "ks/memory/MemoryPool.h"

namespace kivo::test {

class TestPool {
public:
    explicit TestPool(u64 size = 8u << 20) : block(std::aligned_alloc(4096, size)) {
        ks::memory::MemoryPoolDesc d;
        d.memory = block;
        d.size = size;
        d.name = "archive-test";
        d.kind = ks::memory::MemoryPoolKindDl;
        d.flags = ks::memory::PoolAttrRegistered;
        pool = ks::memory::createMemoryPool(d);
    }
    ~TestPool() {
        if (pool != nullptr) pool->~MemoryPool();
        std::free(block);
    }
    TestPool(const TestPool&) = delete;
    TestPool& operator=(const TestPool&) = delete;

    ks::memory::MemoryPool* operator->() const { return pool; }
    ks::memory::MemoryPool* get() const { return pool; }

private:
    void* block;
    ks::memory::MemoryPool* pool = nullptr;
};

} // namespace kivo::test
