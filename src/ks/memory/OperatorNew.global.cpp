// The program's global operator new and delete. After the memory areas are set up, new takes
// blocks from the default area; before that (and after shutdown) from the C heap. Every delete
// is a release by address. None of them throws: an exhausted pool yields null.
#include <new>

#include "ks/memory/Allocation.h"
#include "ks/memory/CHeap.h"
#include "ks/memory/MemoryPool.h"
#include "ks/memory/MemorySys.h"

namespace {

void* allocateBlock(std::size_t size, std::size_t alignment) {
    ks::memory::MemorySys& sys = ks::memory::MemorySys::getInstance();
    if (sys.areAreasEnabled() && sys.getDefaultAreaId() != -1) {
        if (ks::memory::MemoryPool* pool = sys.getCurrentAreaPool()) {
            if (alignment > 0xFFFFFFFFu) return nullptr;
            return pool->allocate(size, static_cast<u32>(alignment < 16 ? 16 : alignment));
        }
    }
    if (alignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) return ks::memory::cheap::Malloc(size);
    return ks::memory::cheap::AlignedAlloc(alignment, size);
}

} // namespace

void* operator new(std::size_t size) {
    return allocateBlock(size, 16);
}
void* operator new[](std::size_t size) {
    return allocateBlock(size, 16);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocateBlock(size, 16);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocateBlock(size, 16);
}
void* operator new(std::size_t size, std::align_val_t al) {
    return allocateBlock(size, static_cast<std::size_t>(al));
}
void* operator new[](std::size_t size, std::align_val_t al) {
    return allocateBlock(size, static_cast<std::size_t>(al));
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
