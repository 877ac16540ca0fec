#include "nvn/Graphics.h"

#include <cstdint>

namespace nv {

namespace {

struct Allocator {
    AllocateFunction allocate = nullptr;
    FreeFunction free = nullptr;
    ReallocateFunction reallocate = nullptr;
    void* user = nullptr;
};

Allocator g_allocator;
Allocator g_devtools;
void* g_memory = nullptr;
std::size_t g_size = 0;

} // namespace

void SetGraphicsAllocator(AllocateFunction allocate, FreeFunction free, ReallocateFunction reallocate, void* user) {
    g_allocator = {allocate, free, reallocate, user};
}

void SetGraphicsDevtoolsAllocator(AllocateFunction allocate, FreeFunction free, ReallocateFunction reallocate,
                                  void* user) {
    g_devtools = {allocate, free, reallocate, user};
}

bool InitializeGraphics(void* memory, std::size_t size) {
    if (memory == nullptr || size < (std::size_t{1} << 20) || reinterpret_cast<std::uintptr_t>(memory) % 4096 != 0)
        return false;
    g_memory = memory;
    g_size = size;
    return true;
}

void FinalizeGraphics() {
    g_memory = nullptr;
    g_size = 0;
    g_allocator = {};
    g_devtools = {};
}

bool IsGraphicsInitialized() {
    return g_memory != nullptr;
}

void* GetGraphicsMemory() {
    return g_memory;
}

std::size_t GetGraphicsMemorySize() {
    return g_size;
}

} // namespace nv
