#pragma once
// Named memory areas: fixed budgets, each one block from the operating system with one pool
// laid over it. Declared once at start-up; ids index the area table.
#include "common/Types.h"

namespace ks::memory {

class MemoryPool;

// Declaration flags; the area table and the pool's attributes carry the same word plus
// AreaFlagRegistered.
constexpr u32 AreaFlagDefault = 0x01;
constexpr u32 AreaFlagFirst = 0x02;
constexpr u32 AreaFlagTemporary = 0x04;
constexpr u32 AreaFlagThreadSafe = 0x20;
constexpr u32 AreaFlagVram = 0x400;
constexpr u32 AreaFlagCHeap = 0x2000;
constexpr u32 AreaFlagRegistered = 0x1000000;

constexpr int MemoryAreaCount = 128;
constexpr u64 MemoryAreaBlockUnit = 0x200000;

struct MemoryAreaDesc {
    i32 id = -1;
    const char* name = nullptr;
    u64 size = 0;
    u32 kind = 0;
    u32 flags = 0;
};

struct MemoryAreaDescTable {
    MemoryAreaDesc entries[64];
    u64 count = 0;
};

struct MemoryArea {
    u64 block = 0;
    const char* name = nullptr;
    i32 id = -1;
    i32 parentId = -1;
    MemoryPool* pool = nullptr;
    u64 reservedSize = 0;
    const char* label = nullptr;
    u32 flags = 0;
};

// The 128-entry table, indexed by area id. Built on first use; at exit it returns every
// area's block to the operating system.
MemoryArea* GetMemoryAreaTable();

// The pool of area `areaId`, or null for -1, an id outside the table or an area without pool.
MemoryPool* GetAreaPool(const int& areaId);

// Fills `table` with the system's 28 area declarations, in declaration order.
void BuildMemoryAreaDescTable(MemoryAreaDescTable& table);

// The operating-system block for a budget: budget + 256 rounded up to 2 MiB.
constexpr u64 areaBlockSize(u64 budget) {
    return (budget + 256 + MemoryAreaBlockUnit - 1) & ~(MemoryAreaBlockUnit - 1);
}

} // namespace ks::memory

// Declares the system's memory areas (once, from the program entry).
void SetupMemoryAreas();
