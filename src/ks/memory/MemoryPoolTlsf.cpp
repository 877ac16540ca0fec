#include "ks/memory/MemoryPoolTlsf.h"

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

} // namespace

MemoryPoolTlsf::MemoryPoolTlsf(const char* name, void* base, u64 size, u32 attributes, MemoryPool* parent)
    : MemoryPoolBase(name, base, size, attributes, parent) {}

MemoryPoolTlsf::~MemoryPoolTlsf() {
    // The state lives inside the pool's own block; nothing is handed back.
    tlsfPool = nullptr;
    discardBackend();
}

// The walks follow block sizes through the range, so they hold the pool's lock: a split on another
// thread could otherwise send them into the middle of a payload.
u64 MemoryPoolTlsf::getMaxFreeSize() const {
    FreeSizes sizes;
    lockPool();
    if (backend) ks::tlsf::tlsf_walk_pool(tlsfPool, collectFree, &sizes);
    unlockPool();
    return sizes.largest;
}

u64 MemoryPoolTlsf::getTotalFreeSize() const {
    FreeSizes sizes;
    lockPool();
    if (backend) ks::tlsf::tlsf_walk_pool(tlsfPool, collectFree, &sizes);
    unlockPool();
    return sizes.total;
}

void* MemoryPoolTlsf::doAllocate(u64 size, u32 alignment) {
    if (!backend) return nullptr;
    void* p;
    if (alignment <= ks::tlsf::tlsf_align_size()) {
        p = ks::tlsf::tlsf_malloc(backend, size);
    } else {
        // A caller's bad alignment is refused here instead of tripping the allocator's assertion.
        if ((alignment & (alignment - 1)) != 0) return nullptr;
        p = ks::tlsf::tlsf_memalign(backend, alignment, size);
    }
    if (p) ++allocationCount;
    return p;
}

void* MemoryPoolTlsf::doReallocate(void* ptr, u64 size) {
    if (!backend) return nullptr;
    void* p = ks::tlsf::tlsf_realloc(backend, ptr, size);
    if (!ptr && p) ++allocationCount;
    if (ptr && size == 0 && allocationCount) --allocationCount;
    return p;
}

void MemoryPoolTlsf::doFree(void* ptr) {
    if (!ptr || !backend) return;
    if (allocationCount) --allocationCount;
    ks::tlsf::tlsf_free(backend, ptr);
}

void MemoryPoolTlsf::doFreeAll() {
    tlsfPool = nullptr;
    backend = ks::tlsf::tlsf_create_with_pool(base, size, &tlsfPool);
}

void MemoryPoolTlsf::doWalk() {
    lockPool();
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
