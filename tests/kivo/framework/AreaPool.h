#pragma once
// A memory area of the table laid over a pool of its own for one test, put back afterwards.
#include <cstdlib>

#include "common/Types.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemoryPool.h"

namespace framework_test {

class AreaPool {
public:
    AreaPool(int area, u64 size, const char* name) : area(area), block(std::aligned_alloc(4096, size)) {
        ks::memory::MemoryPoolDesc desc;
        desc.memory = block;
        desc.size = size;
        desc.name = name;
        desc.flags = ks::memory::PoolAttrRegistered | ks::memory::PoolAttrThreadSafe;
        pool = ks::memory::createMemoryPool(desc);
        saved = ks::memory::GetMemoryAreaTable()[area].pool;
        ks::memory::GetMemoryAreaTable()[area].pool = pool;
    }
    ~AreaPool() {
        ks::memory::GetMemoryAreaTable()[area].pool = saved;
        if (pool != nullptr) pool->~MemoryPool();
        std::free(block);
    }
    AreaPool(const AreaPool&) = delete;
    AreaPool& operator=(const AreaPool&) = delete;

private:
    int area;
    void* block;
    ks::memory::MemoryPool* pool = nullptr;
    ks::memory::MemoryPool* saved = nullptr;
};

} // namespace framework_test
