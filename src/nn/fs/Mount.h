#pragma once
#include <cstddef>
#include <string>
#include "nn/Result.h"
#include "nn/fs/FsResult.h"

namespace nn::fs {

using AllocateFunction = void* (*)(std::size_t size);
using DeallocateFunction = void (*)(void* address, std::size_t size);

// Kept for the caller's benefit; the host's own bookkeeping uses the process allocator.
void SetAllocator(AllocateFunction allocate, DeallocateFunction deallocate);
AllocateFunction GetAllocateFunction();
DeallocateFunction GetDeallocateFunction();

// Longest mount name accepted (letters, digits, '_' and '-').
constexpr std::size_t MountNameLengthMax = 15;

// The cache the content mount wants; the host does not use it but insists on getting it.
Result QueryMountRomCacheSize(std::size_t* outSize);

// Mounts the read-only content directory (host::GetContentDirectory). Paths "<name>:/..."
// then address it.
Result MountRom(const char* name, void* cache, std::size_t cacheSize);

// Unmounts a content or save mount. Handles opened through it become invalid; a save mount
// drops every change made since its last commit.
void Unmount(const char* name);

// Whether a mount of that name exists (host helper, for tests and diagnostics).
bool IsMounted(const char* name);

} // namespace nn::fs

namespace nn::fs::host {

// The host directory behind the content mount, without a trailing slash: --data DIR, or
// Data/ beside the executable.
std::string GetContentDirectory();

// Mounts "<name>:/" over the program's settings directory, where config.ini lives: the
// --save directory when one is given, else the working directory. Readable and writable.
Result MountSettingsDirectory(const char* name);

// Mounts "<name>:/" over the --capture-dir directory (made when missing); path not found
// without --capture-dir.
Result MountCaptureDirectory(const char* name);

} // namespace nn::fs::host
