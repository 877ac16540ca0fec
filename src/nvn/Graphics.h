#pragma once
// The graphics runtime's own memory: the engine hands it an allocator and one block at start-up.
// The host's driver allocates for itself, so the block is only kept (and checked) here.
#include <cstddef>

namespace nv {

using AllocateFunction = void* (*)(std::size_t size, std::size_t alignment, void* user);
using FreeFunction = void (*)(void* block, void* user);
using ReallocateFunction = void* (*)(void* block, std::size_t size, void* user);

void SetGraphicsAllocator(AllocateFunction allocate, FreeFunction free, ReallocateFunction reallocate, void* user);
void SetGraphicsDevtoolsAllocator(AllocateFunction allocate, FreeFunction free, ReallocateFunction reallocate,
                                  void* user);
// False for a null block, a size under 1 MiB or a block not aligned to 4096.
bool InitializeGraphics(void* memory, std::size_t size);
void FinalizeGraphics();

bool IsGraphicsInitialized();
void* GetGraphicsMemory();
std::size_t GetGraphicsMemorySize();

} // namespace nv
