#pragma once
// Pool kind 0: a boundary-tag allocator with exact-size small bins and size tries for large
// chunks, whose state sits at the start of the managed range. It never grows.
#include "ks/memory/MemoryPool.h"

namespace ks::memory {

class MemoryPoolDl : public MemoryPoolBase {
public:
    // The back end is built by freeAll(), which createMemoryPool calls.
    MemoryPoolDl(const char* name, void* base, u64 size, u32 attributes, MemoryPool* parent);
    ~MemoryPoolDl() override;

    // The plain calls go straight to the back end: one dispatch per call instead of two.
    void* allocate(u64 size, u32 alignment) override;
    bool free(void* ptr) override;

    u64 getMaxFreeSize() const override;
    u64 getTotalFreeSize() const override;

    void* doAllocate(u64 size, u32 alignment) override;
    void* doReallocate(void* ptr, u64 size) override;
    void doFree(void* ptr) override;
    void doFreeAll() override;
    void doWalk() override;

    // Bytes of the chunk behind a block of this pool (header included).
    static u64 chunkSizeOf(const void* block);
    // Size of the top chunk; 0 without state.
    u64 getTopSize() const;
};

} // namespace ks::memory
