#pragma once
#include "common/Types.h"
#include "nn/Result.h"

namespace nn::os {

// Memory blocks are handed out in multiples of this size.
constexpr std::size_t MemoryBlockUnitSize = 0x200000;

struct MemoryInfo {
    i64 totalAvailableMemorySize;
    std::size_t totalUsedMemorySize;
    std::size_t totalMemoryHeapSize;
    std::size_t allocatedMemoryHeapSize;
    std::size_t programSize;
    std::size_t totalThreadStackSize;
    int threadCount;
};

void QueryMemoryInfo(MemoryInfo* info);
Result SetMemoryHeapSize(std::size_t size);

// Reserves address space only: pages are committed on first touch.
Result AllocateMemoryBlock(uintptr_t* address, std::size_t size);
void FreeMemoryBlock(uintptr_t address, std::size_t size);

int GetHostArgc();
char** GetHostArgv();
// Called by the host's main before the start-up hook.
void SetHostArgs(int argc, char** argv);

} // namespace nn::os
