#include "nn/os/Memory.h"

#include <sys/mman.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "nn/os/Results.h"

namespace nn::os {

namespace {

std::atomic<std::size_t> g_heapSize{0};
std::atomic<std::size_t> g_blockBytes{0};
int g_argc = 0;
char** g_argv = nullptr;

bool IsValidBlockSize(std::size_t size) {
    return size != 0 && size % MemoryBlockUnitSize == 0;
}

// Resident bytes of this process, from /proc; 0 when unreadable.
std::size_t ResidentBytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return 0;
    unsigned long long total = 0, resident = 0;
    int n = std::fscanf(f, "%llu %llu", &total, &resident);
    std::fclose(f);
    if (n != 2) return 0;
    long page = sysconf(_SC_PAGESIZE);
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(page > 0 ? page : 4096);
}

} // namespace

void QueryMemoryInfo(MemoryInfo* info) {
    if (info == nullptr) return;
    *info = MemoryInfo{};
    struct sysinfo si {};
    if (sysinfo(&si) == 0) {
        info->totalAvailableMemorySize = static_cast<i64>(static_cast<u64>(si.totalram) * si.mem_unit);
    }
    std::size_t used = ResidentBytes();
    // Used can never exceed what is available, so available − used stays meaningful.
    if (info->totalAvailableMemorySize > 0 && used > static_cast<std::size_t>(info->totalAvailableMemorySize)) {
        used = static_cast<std::size_t>(info->totalAvailableMemorySize);
    }
    info->totalUsedMemorySize = used;
    info->totalMemoryHeapSize = g_heapSize.load(std::memory_order_relaxed);
    info->allocatedMemoryHeapSize = g_blockBytes.load(std::memory_order_relaxed);
    info->programSize = 0;
    info->totalThreadStackSize = 0;
    info->threadCount = 1;
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof(line), f) != nullptr) {
            int threads = 0;
            if (std::sscanf(line, "Threads: %d", &threads) == 1) {
                if (threads > 0) info->threadCount = threads;
                break;
            }
        }
        std::fclose(f);
    }
}

Result SetMemoryHeapSize(std::size_t size) {
    // The host's heap is the process's own; the size is only recorded.
    if (size % MemoryBlockUnitSize != 0) return ResultInvalidParameter();
    g_heapSize.store(size, std::memory_order_relaxed);
    return ResultSuccess();
}

Result AllocateMemoryBlock(uintptr_t* address, std::size_t size) {
    if (address == nullptr) return ResultInvalidParameter();
    *address = 0;
    if (!IsValidBlockSize(size)) return ResultInvalidParameter();
    // Reserve one unit more and trim, so the block starts on a unit boundary like the console's.
    std::size_t reserve = size + MemoryBlockUnitSize;
    if (reserve < size) return ResultOutOfMemory();
    void* p = mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return ResultOutOfMemory();
    uintptr_t raw = reinterpret_cast<uintptr_t>(p);
    uintptr_t aligned = (raw + MemoryBlockUnitSize - 1) & ~(static_cast<uintptr_t>(MemoryBlockUnitSize) - 1);
    std::size_t head = aligned - raw;
    std::size_t tail = reserve - head - size;
    if (head != 0) munmap(p, head);
    if (tail != 0) munmap(reinterpret_cast<void*>(aligned + size), tail);
    *address = aligned;
    g_blockBytes.fetch_add(size, std::memory_order_relaxed);
    return ResultSuccess();
}

void FreeMemoryBlock(uintptr_t address, std::size_t size) {
    if (address == 0 || !IsValidBlockSize(size) || address % MemoryBlockUnitSize != 0) return;
    if (munmap(reinterpret_cast<void*>(address), size) == 0) {
        g_blockBytes.fetch_sub(size, std::memory_order_relaxed);
    }
}

int GetHostArgc() {
    return g_argc;
}
char** GetHostArgv() {
    return g_argv;
}

void SetHostArgs(int argc, char** argv) {
    g_argc = argc;
    g_argv = argv;
}

} // namespace nn::os
