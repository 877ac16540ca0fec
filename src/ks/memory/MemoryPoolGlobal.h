#pragma once
// Pool kind 2: hands out C-heap blocks. Its own range only holds the pool object; the blocks
// lie outside it, so a release by address sends them back to the C heap.
#include "ks/memory/MemoryPool.h"

namespace ks::memory {

class MemoryPoolGlobal : public MemoryPoolBase {
public:
    MemoryPoolGlobal(const char* name, void* base, u64 size, u32 attributes, MemoryPool* parent);
    ~MemoryPoolGlobal() override;

    u64 getMaxFreeSize() const override { return 0; }
    u64 getTotalFreeSize() const override { return 0; }

    void* doAllocate(u64 size, u32 alignment) override;
    void* doReallocate(void* ptr, u64 size) override;
    void doFree(void* ptr) override;
    void doFreeAll() override {}
    void doWalk() override {}
};

} // namespace ks::memory
