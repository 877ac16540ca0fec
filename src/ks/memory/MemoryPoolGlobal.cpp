#include "ks/memory/MemoryPoolGlobal.h"

#include "ks/memory/CHeap.h"

namespace ks::memory {

MemoryPoolGlobal::MemoryPoolGlobal(const char* name, void* base, u64 size, u32 attributes, MemoryPool* parent)
    : MemoryPoolBase(name, base, size, attributes, parent) {}

MemoryPoolGlobal::~MemoryPoolGlobal() {
    // Child-map nodes came from the C heap; return them while this is still a C-heap pool.
    children.clear();
}

void* MemoryPoolGlobal::doAllocate(u64 size, u32) {
    return cheap::Malloc(size);
}

void* MemoryPoolGlobal::doReallocate(void* ptr, u64 size) {
    return cheap::Realloc(ptr, size);
}

void MemoryPoolGlobal::doFree(void* ptr) {
    cheap::Free(ptr);
}

} // namespace ks::memory
