#include "ks/fio/FileIOSys.h"

#include <cstring>

#include "ks/fio/FileDevice.h"
#include "ks/memory/CHeap.h"
#include "ks/memory/MemoryPool.h"
#include "nn/diag/Abort.h"
#include "nn/fs/Mount.h"
#include "nn/os/Thread.h"

namespace ks::fio {

namespace {

alignas(64) u8 g_fileIOMemory[FileIOSys::FileIOMemorySize];
ks::memory::MemoryPool* g_fileIOPool = nullptr;
void* g_romCache = nullptr;
std::size_t g_romCacheSize = 0;

ks::memory::MemoryPool* createPool(void* memory, u64 size, const char* name) {
    ks::memory::MemoryPoolDesc desc;
    desc.memory = memory;
    desc.size = size;
    desc.name = name;
    desc.parent = nullptr;
    desc.kind = ks::memory::MemoryPoolKindDl;
    desc.flags = 0;
    return ks::memory::createMemoryPool(desc);
}

void* fsAllocate(std::size_t size) {
    ks::memory::MemoryPool* pool = g_fileIOPool;
    return pool != nullptr ? pool->allocate(size, 16) : nullptr;
}

void fsDeallocate(void* address, std::size_t) {
    if (address == nullptr) return;
    ks::memory::MemoryPool* pool = g_fileIOPool;
    if (pool != nullptr && pool->contains(address))
        pool->free(address);
    else
        ks::memory::cheap::Free(address);
}

void endFileIOPool() {
    if (g_fileIOPool == nullptr) return;
    g_fileIOPool->~MemoryPool();
    g_fileIOPool = nullptr;
    g_romCache = nullptr;
    g_romCacheSize = 0;
}

} // namespace

FileIOSys::PoolEnd::~PoolEnd() {
    if (pool != nullptr) {
        pool->~MemoryPool();
        pool = nullptr;
    }
}

FileIOSys::FileIOSys()
    : callbackPool((std::memset(callbackPoolMemory, 0, sizeof(callbackPoolMemory)),
                    createPool(callbackPoolMemory, CallbackPoolMemorySize, "fileio callback pool"))),
      poolEnd{callbackPool}, events(callbackPool) {}

FileIOSys::~FileIOSys() = default;

void FileIOSys::deriveMountName(const char* prefix, char* out, std::size_t capacity) {
    if (capacity == 0) return;
    out[0] = '\0';
    if (prefix == nullptr) return;
    std::size_t n = std::strcspn(prefix, ":/");
    if (n == 0) n = std::strlen(prefix);
    if (n > capacity - 1) n = capacity - 1;
    std::memcpy(out, prefix, n);
    out[n] = '\0';
}

void FileIOSys::initialize(const ks::system::SystemInitParam&) {
    // A second initialise starts over rather than building a pool over live memory.
    if (mounted != 0) finalize();
    endFileIOPool();

    std::memset(g_fileIOMemory, 0, sizeof(g_fileIOMemory));
    g_fileIOPool = createPool(g_fileIOMemory, sizeof(g_fileIOMemory), "fileio memory pool");
    nn::fs::SetAllocator(fsAllocate, fsDeallocate);

    std::size_t cacheSize = 0;
    nn::Result result = nn::fs::QueryMountRomCacheSize(&cacheSize);
    if (result.IsFailure()) nn::diag::detail::AbortImpl("", "", "", 0, result);
    void* cache = g_fileIOPool != nullptr ? g_fileIOPool->allocate(cacheSize != 0 ? cacheSize : 1, 16) : nullptr;
    if (cache == nullptr) nn::diag::detail::AbortImpl("", "", "", 0);
    std::memset(cache, 0, cacheSize);
    g_romCache = cache;
    g_romCacheSize = cacheSize;

    const FileDevice* device = findFileDevice(FileDeviceRom);
    deriveMountName(device != nullptr && device->mountPrefix != nullptr ? device->mountPrefix : RomMountPrefix,
                    mountName, sizeof(mountName));
    result = nn::fs::MountRom(mountName, cache, cacheSize);
    if (result.IsFailure()) nn::diag::detail::AbortImpl("", "", "", 0, result);
    mounted = 1;
}

void FileIOSys::update() {}

void FileIOSys::finalize() {
    if (mounted != 0) {
        nn::fs::Unmount(mountName);
        mounted = 0;
    }
    if (g_romCache != nullptr) {
        if (g_fileIOPool != nullptr) g_fileIOPool->free(g_romCache);
        g_romCache = nullptr;
        g_romCacheSize = 0;
    }
}

void FileIOSys::lockAllocation() {
    u8 expected = 0;
    while (!allocationLock.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
        expected = 0;
        nn::os::YieldThread();
    }
}

void FileIOSys::unlockAllocation() {
    allocationLock.store(0, std::memory_order_release);
}

ks::memory::MemoryPool* FileIOSys::getMemoryPool() {
    return g_fileIOPool;
}
void* FileIOSys::getRomCache() {
    return g_romCache;
}
std::size_t FileIOSys::getRomCacheSize() {
    return g_romCacheSize;
}

} // namespace ks::fio
