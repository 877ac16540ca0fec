#include "ks/memory/CHeap.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "nn/mem/StandardAllocator.h"

namespace ks::memory::cheap {
namespace {

std::atomic<nn::mem::StandardAllocator*> g_heap{nullptr};

void* failed() {
    errno = ENOMEM;
    return nullptr;
}

bool isPowerOfTwo(u64 v) {
    return v != 0 && (v & (v - 1)) == 0;
}

} // namespace

nn::mem::StandardAllocator* Install(nn::mem::StandardAllocator* allocator) {
    return g_heap.exchange(allocator, std::memory_order_acq_rel);
}

nn::mem::StandardAllocator* GetInstalled() {
    return g_heap.load(std::memory_order_acquire);
}

void* Malloc(u64 size) {
    nn::mem::StandardAllocator* heap = GetInstalled();
    void* p = heap ? heap->Allocate(size) : std::malloc(size);
    return p ? p : failed();
}

void* Calloc(u64 count, u64 size) {
    u64 bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes)) return failed();
    void* p = Malloc(bytes);
    if (p) std::memset(p, 0, bytes);
    return p;
}

void* AlignedAlloc(u64 alignment, u64 size) {
    if (!isPowerOfTwo(alignment)) return failed();
    nn::mem::StandardAllocator* heap = GetInstalled();
    void* p = nullptr;
    if (heap) {
        p = heap->Allocate(size, alignment);
    } else if (posix_memalign(&p, alignment < sizeof(void*) ? sizeof(void*) : alignment, size) != 0) {
        p = nullptr;
    }
    return p ? p : failed();
}

void* Realloc(void* ptr, u64 size) {
    nn::mem::StandardAllocator* heap = GetInstalled();
    void* p = nullptr;
    if (heap && (!ptr || heap->Owns(ptr)))
        p = heap->Reallocate(ptr, size);
    else
        p = std::realloc(ptr, size);
    if (!p && size != 0) return failed();
    return p;
}

void Free(void* ptr) {
    if (!ptr) return;
    nn::mem::StandardAllocator* heap = GetInstalled();
    if (heap && heap->Owns(ptr))
        heap->Free(ptr);
    else
        std::free(ptr);
}

} // namespace ks::memory::cheap
