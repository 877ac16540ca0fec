#pragma once
// The C heap: the engine's malloc family over the host's standard allocator, which the program
// entry installs over its 16 MiB block. Until one is installed (static initialisers, test
// processes) the functions use the process allocator, so host libraries keep working. Failures
// set errno to ENOMEM and return null.
#include "common/Types.h"

namespace nn::mem {
class StandardAllocator;
}

namespace ks::memory::cheap {

// Installs the allocator every C-heap call uses from now on (null: back to the process
// allocator). Returns the previous one.
nn::mem::StandardAllocator* Install(nn::mem::StandardAllocator* allocator);
nn::mem::StandardAllocator* GetInstalled();

void* Malloc(u64 size);
void* Calloc(u64 count, u64 size);
void* AlignedAlloc(u64 alignment, u64 size);
void* Realloc(void* ptr, u64 size);
// Null is ignored. Blocks of the installed allocator go back to it, all others to the process.
void Free(void* ptr);

} // namespace ks::memory::cheap
