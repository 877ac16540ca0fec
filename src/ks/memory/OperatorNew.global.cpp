// The program's global operator new and delete. After the memory areas are set up, new takes
// blocks from the default area; before that (and after shutdown) from the C heap. Every delete
// is a release by address. An exhausted area ends the program from the throwing forms, naming
// the area and the size asked, since their callers never check for null; the nothrow forms
// return null.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "ks/memory/Allocation.h"
#include "ks/memory/CHeap.h"
#include "ks/memory/MemoryPool.h"
#include "ks/memory/MemorySys.h"
#include "nn/diag/Log.h"

namespace {

ks::memory::MemoryPool* currentPool() {
    ks::memory::MemorySys& sys = ks::memory::MemorySys::getInstance();
    if (sys.areAreasEnabled() && sys.getDefaultAreaId() != -1) return sys.getCurrentAreaPool();
    return nullptr;
}

void* allocateBlock(std::size_t size, std::size_t alignment) {
    if (size == 0) size = 1; // every new gives a distinct block
    if (ks::memory::MemoryPool* pool = currentPool()) {
        if (alignment > 0xFFFFFFFFu) return nullptr;
        return pool->allocate(size, static_cast<u32>(alignment < 16 ? 16 : alignment));
    }
    if (alignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) return ks::memory::cheap::Malloc(size);
    return ks::memory::cheap::AlignedAlloc(alignment, size);
}

void* allocateOrEnd(std::size_t size, std::size_t alignment) {
    if (void* p = allocateBlock(size, alignment)) return p;
    ks::memory::MemoryPool* pool = currentPool();
    const char* area = pool ? pool->getName() : "C heap";
    nn::diag::LogVerbose(0, "operator new: area \"%s\" cannot supply %zu bytes (alignment %zu)",
                         area && *area ? area : "?", size, alignment);
    std::abort();
}

} // namespace

void* operator new(std::size_t size) {
    return allocateOrEnd(size, 16);
}
void* operator new[](std::size_t size) {
    return allocateOrEnd(size, 16);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocateBlock(size, 16);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocateBlock(size, 16);
}
void* operator new(std::size_t size, std::align_val_t al) {
    return allocateOrEnd(size, static_cast<std::size_t>(al));
}
void* operator new[](std::size_t size, std::align_val_t al) {
    return allocateOrEnd(size, static_cast<std::size_t>(al));
}
void* operator new(std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
    return allocateBlock(size, static_cast<std::size_t>(al));
}
void* operator new[](std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
    return allocateBlock(size, static_cast<std::size_t>(al));
}

void operator delete(void* ptr) noexcept {
    ks::memory::free(ptr);
}
void operator delete[](void* ptr) noexcept {
    ks::memory::free(ptr);
}
void operator delete(void* ptr, std::size_t) noexcept {
    ks::memory::free(ptr);
}
void operator delete[](void* ptr, std::size_t) noexcept {
    ks::memory::free(ptr);
}
void operator delete(void* ptr, const std::nothrow_t&) noexcept {
    ks::memory::free(ptr);
}
void operator delete[](void* ptr, const std::nothrow_t&) noexcept {
    ks::memory::free(ptr);
}
void operator delete(void* ptr, std::align_val_t) noexcept {
    ks::memory::free(ptr);
}
void operator delete[](void* ptr, std::align_val_t) noexcept {
    ks::memory::free(ptr);
}
void operator delete(void* ptr, std::size_t, std::align_val_t) noexcept {
    ks::memory::free(ptr);
}
void operator delete[](void* ptr, std::size_t, std::align_val_t) noexcept {
    ks::memory::free(ptr);
}
void operator delete(void* ptr, std::align_val_t, const std::nothrow_t&) noexcept {
    ks::memory::free(ptr);
}
void operator delete[](void* ptr, std::align_val_t, const std::nothrow_t&) noexcept {
    ks::memory::free(ptr);
}
