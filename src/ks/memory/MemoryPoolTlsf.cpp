#include "ks/memory/MemoryPoolTlsf.h"

#include "ks/memory/PoolPoison.h"
#include "ks/tlsf/Tlsf.h"

namespace ks::memory {

namespace {

struct FreeSizes {
    u64 largest = 0;
    u64 total = 0;
};

void collectFree(void*, size_t size, int used, void* user) {
    if (used) return;
    auto* sizes = static_cast<FreeSizes*>(user);
    sizes->total += size;
    if (size > sizes->largest) sizes->largest = size;
}

void ignoreBlock(void*, size_t, int, void*) {}

void poisonFreeBlock(void* ptr, size_t size, int used, void*) {
    if (!used) poisonFreeBytes(ptr, size);
}

// A block handed out: its size word (read by size queries) and its payload.
void handOut(void* ptr) {
    unpoisonLiveBytes(static_cast<u8*>(ptr) - 8, ks::tlsf::tlsf_block_size(ptr) + 8);
}

// Cached blocks are filed by payload size in 8-byte steps from the smallest block (24 bytes).
constexpr u64 CacheMinPayload = 24;
constexpr u64 CacheMaxPayload = 256;
constexpr u32 CacheClasses = (CacheMaxPayload - CacheMinPayload) / 8 + 1;
constexpr u64 CacheShareShift = 4;
constexpr u64 CacheMaxBytes = 1 << 20;

u32 cacheClassOf(u64 payload) {
    return static_cast<u32>((payload - CacheMinPayload) >> 3);
}

// The second word of a cached block: tells a release of a block already waiting in the cache.
uintptr_t cookieOf(const void* ptr) {
    return reinterpret_cast<uintptr_t>(ptr) ^ 0x5a17c0de5a17c0deull;
}

} // namespace

MemoryPoolTlsf::MemoryPoolTlsf(const char* name, void* base, u64 size, u32 attributes, MemoryPool* parent)
    : MemoryPoolBase(name, base, size, attributes, parent) {}

MemoryPoolTlsf::~MemoryPoolTlsf() {
    // The state lives inside the pool's own block; nothing is handed back. The range goes back
    // to its owner as plain memory (a parent poisons it again on release).
    forgetCache();
    unpoisonLiveBytes(base, size);
    tlsfPool = nullptr;
    discardBackend();
}

// The walks follow block sizes through the range, so they hold the pool's lock: a split on another
// thread could otherwise send them into the middle of a payload.
u64 MemoryPoolTlsf::getMaxFreeSize() const {
    FreeSizes sizes;
    lockPool();
    flushCache();
    if (backend) ks::tlsf::tlsf_walk_pool(tlsfPool, collectFree, &sizes);
    unlockPool();
    return sizes.largest;
}

u64 MemoryPoolTlsf::getTotalFreeSize() const {
    FreeSizes sizes;
    lockPool();
    flushCache();
    if (backend) ks::tlsf::tlsf_walk_pool(tlsfPool, collectFree, &sizes);
    unlockPool();
    return sizes.total;
}

void* MemoryPoolTlsf::doAllocate(u64 size, u32 alignment) {
    if (!backend) return nullptr;
    const bool plain = alignment <= ks::tlsf::tlsf_align_size();
    // A caller's bad alignment is refused here instead of tripping the allocator's assertion.
    if (!plain && (alignment & (alignment - 1)) != 0) return nullptr;
    void* p = cacheHeads ? takeCached(size, alignment) : nullptr;
    for (int attempt = 0; !p && attempt < 2; ++attempt) {
        if (attempt == 1) {
            if (!cacheHeads) break;
            flushCache();
        }
        p = plain ? ks::tlsf::tlsf_malloc(backend, size) : ks::tlsf::tlsf_memalign(backend, alignment, size);
    }
    if (p) {
        ++allocationCount;
        handOut(p);
    }
    return p;
}

KS_POOL_UNCHECKED void* MemoryPoolTlsf::takeCached(u64 size, u32 alignment) {
    const u32 k = cacheClassOf(size < CacheMinPayload ? CacheMinPayload : (size + 7) & ~u64(7));
    if (size > CacheMaxPayload || !cacheHeads[k]) return nullptr;
    auto* words = static_cast<uintptr_t*>(cacheHeads[k]);
    if (reinterpret_cast<uintptr_t>(words) % alignment != 0) return nullptr;
    cacheHeads[k] = reinterpret_cast<void*>(words[0]);
    if (cacheHeads[k]) __builtin_prefetch(cacheHeads[k], 1);
    words[1] = 0;
    cachedBytes -= static_cast<u32>(ks::tlsf::tlsf_block_size(words));
    return words;
}

KS_POOL_UNCHECKED void MemoryPoolTlsf::cacheOrRelease(void* ptr) {
    const u64 payload = ks::tlsf::tlsf_block_size(ptr);
    if (payload <= CacheMaxPayload) {
        auto* words = static_cast<uintptr_t*>(ptr);
        if (words[1] == cookieOf(ptr))
            ks::tlsf::tlsf_assert_fail("!block_is_free(block) && \"block already marked as free\"", __FILE__, __LINE__,
                                       "tlsf_free");
        if (cachedBytes + payload <= cacheLimit) {
            if (!cacheHeads) {
                cacheHeads = static_cast<void**>(ks::tlsf::tlsf_malloc(backend, CacheClasses * sizeof(void*)));
                if (cacheHeads)
                    for (u32 i = 0; i < CacheClasses; ++i)
                        cacheHeads[i] = nullptr;
            }
            if (cacheHeads) {
                const u32 k = cacheClassOf(payload);
                words[0] = reinterpret_cast<uintptr_t>(cacheHeads[k]);
                words[1] = cookieOf(ptr);
                cacheHeads[k] = ptr;
                cachedBytes += static_cast<u32>(payload);
                return;
            }
        }
    }
    ks::tlsf::tlsf_free(backend, ptr);
}

KS_POOL_UNCHECKED void MemoryPoolTlsf::flushCache() const {
    if (!cacheHeads) return;
    for (u32 i = 0; i < CacheClasses; ++i) {
        while (void* p = cacheHeads[i]) {
            auto* words = static_cast<uintptr_t*>(p);
            cacheHeads[i] = reinterpret_cast<void*>(words[0]);
            words[1] = 0;
            ks::tlsf::tlsf_free(backend, p);
        }
    }
    ks::tlsf::tlsf_free(backend, cacheHeads);
    cacheHeads = nullptr;
    cachedBytes = 0;
}

void* MemoryPoolTlsf::allocate(u64 size, u32 alignment) {
    lockPool();
    void* p = MemoryPoolTlsf::doAllocate(size, alignment);
    unlockPool();
    return p;
}

bool MemoryPoolTlsf::free(void* ptr) {
    lockPool();
    MemoryPoolTlsf::doFree(ptr);
    unlockPool();
    return ptr != nullptr;
}

void* MemoryPoolTlsf::doReallocate(void* ptr, u64 size) {
    if (!backend) return nullptr;
    const u64 before = ks::tlsf::tlsf_block_size(ptr);
    void* p = ks::tlsf::tlsf_realloc(backend, ptr, size);
    if (!p && size != 0 && cacheHeads) {
        flushCache();
        p = ks::tlsf::tlsf_realloc(backend, ptr, size);
    }
    if (p && p == ptr) {
        // In place: grown into free space, or the tail split off and freed.
        const u64 after = ks::tlsf::tlsf_block_size(p);
        if (after > before)
            handOut(p);
        else
            poisonFreeBytes(static_cast<u8*>(p) + after, before - after);
    } else if (p || (ptr && size == 0)) {
        // Moved, made, or released.
        if (p) handOut(p);
        poisonFreeBytes(ptr, before);
    }
    if (!ptr && p) ++allocationCount;
    if (ptr && size == 0 && allocationCount) --allocationCount;
    return p;
}

void MemoryPoolTlsf::doFree(void* ptr) {
    if (!ptr || !backend) return;
    if (allocationCount) --allocationCount;
    const u64 bytes = ks::tlsf::tlsf_block_size(ptr);
    cacheOrRelease(ptr);
    poisonFreeBytes(ptr, bytes);
}

// A pool made again over the same memory (or reset) hands out the places cached blocks had: their
// marks must go, or the first release of a block its user never wrote past 8 bytes into would be
// taken for a second release of the cached one.
KS_POOL_UNCHECKED void MemoryPoolTlsf::forgetCache() {
    if (!cacheHeads) return;
    for (u32 i = 0; i < CacheClasses; ++i)
        for (void* p = cacheHeads[i]; p;) {
            auto* words = static_cast<uintptr_t*>(p);
            p = reinterpret_cast<void*>(words[0]);
            words[1] = 0;
        }
    cacheHeads = nullptr;
    cachedBytes = 0;
}

void MemoryPoolTlsf::doFreeAll() {
    forgetCache();
    tlsfPool = nullptr;
    cacheLimit = static_cast<u32>(size >> CacheShareShift < CacheMaxBytes ? size >> CacheShareShift : CacheMaxBytes);
    unpoisonLiveBytes(base, size);
    backend = ks::tlsf::tlsf_create_with_pool(base, size, &tlsfPool);
    if (backend) ks::tlsf::tlsf_walk_pool(tlsfPool, poisonFreeBlock, nullptr);
}

void MemoryPoolTlsf::doWalk() {
    lockPool();
    flushCache();
    if (backend) ks::tlsf::tlsf_walk_pool(tlsfPool, ignoreBlock, nullptr);
    unlockPool();
}

int MemoryPoolTlsf::checkBackend() const {
    lockPool();
    const int status = backend ? ks::tlsf::tlsf_check(backend) + ks::tlsf::tlsf_check_pool(tlsfPool) : 0;
    unlockPool();
    return status;
}

} // namespace ks::memory
