#pragma once
// Pool kind 1: a two-level segregated fit back end (constant-time allocation and release). The
// control structure takes the first bytes of the managed range; the rest is one TLSF pool.
#include "ks/memory/MemoryPool.h"

namespace ks::memory {

class MemoryPoolTlsf : public MemoryPoolBase {
public:
    // The back end is built by freeAll(), which createMemoryPool calls.
    MemoryPoolTlsf(const char* name, void* base, u64 size, u32 attributes, MemoryPool* parent);
    ~MemoryPoolTlsf() override;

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

    // The TLSF pool inside the range, or null when the range was too small or misaligned for one.
    void* getTlsfPool() const { return tlsfPool; }
    // 0 when the back end's lists and blocks are consistent, else minus the problems found.
    int checkBackend() const;

private:
    void cacheOrRelease(void* ptr);
    void* takeCached(u64 size, u32 alignment);
    // Hands every cached block back to the allocator, then the list heads themselves.
    void flushCache() const;
    void forgetCache();

    void* tlsfPool = nullptr;
    // Freed small blocks wait here, still in use to the allocator, for a request of their size.
    // The list heads are a block of the pool itself, taken on the first cached release.
    mutable void** cacheHeads = nullptr;
    mutable u32 cachedBytes = 0;
    u32 cacheLimit = 0;
};

} // namespace ks::memory
