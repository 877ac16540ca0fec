#include "ks/memory/MemoryArea.h"

#include "ks/memory/CHeap.h"
#include "ks/memory/MemoryPool.h"
#include "ks/memory/MemorySys.h"
#include "ks/memory/PoolRegistry.h"
#include "nn/diag/Abort.h"
#include "nn/os/Memory.h"

namespace ks::memory {
namespace {

constexpr u64 CHeapAreaBlockSize = 4096;

struct MemoryAreaTable {
    MemoryArea areas[MemoryAreaCount];

    // The registry is made first so that it is torn down after the table: the table's exit-time
    // teardown takes its pools out of it, whichever of the two was asked for first.
    MemoryAreaTable() { getPoolRangeMap(); }

    ~MemoryAreaTable() {
        for (MemoryArea& a : areas) {
            a.id = -1;
            if (!a.pool) continue;
            MemoryPool* pool = a.pool;
            a.pool = nullptr;
            const auto start = reinterpret_cast<unsigned long>(pool->getBase());
            // The pool object goes with its block: take it out of the registry first so that
            // late releases never reach it.
            if (!pool->getParent() && (pool->getAttributes() & PoolAttrRegistered))
                getPoolRangeMap().remove(start, start + pool->getSize());
            if (a.flags & AreaFlagCHeap) {
                cheap::Free(reinterpret_cast<void*>(a.block));
            } else {
                retireAddressRange(a.block, a.block + a.reservedSize);
                nn::os::FreeMemoryBlock(a.block, areaBlockSize(a.reservedSize - PoolObjectSize));
            }
        }
    }
};

MemoryPool* createArea(const MemoryAreaDesc& desc) {
    // Ids outside the table have nowhere to go.
    if (desc.id < 0 || desc.id >= MemoryAreaCount) return nullptr;
    MemoryArea& entry = GetMemoryAreaTable()[desc.id];

    u64 block = 0;
    if (desc.flags & AreaFlagCHeap) {
        block = reinterpret_cast<u64>(cheap::Malloc(CHeapAreaBlockSize));
    } else {
        uintptr_t address = 0;
        const nn::Result result = nn::os::AllocateMemoryBlock(&address, areaBlockSize(desc.size));
        if (result.IsFailure()) nn::diag::detail::AbortImpl("", "", "", 0, result);
        block = address;
    }
    if (block == 0) return entry.pool;

    entry.block = block;
    entry.name = desc.name;
    entry.id = desc.id;
    entry.parentId = -1;
    entry.reservedSize = desc.size + PoolObjectSize;
    entry.label = desc.name;
    entry.flags = desc.flags | AreaFlagRegistered;

    MemoryPoolDesc poolDesc;
    poolDesc.memory = reinterpret_cast<void*>(block);
    poolDesc.size = desc.size + PoolObjectSize;
    poolDesc.name = desc.name;
    poolDesc.parent = nullptr;
    poolDesc.kind = static_cast<i32>(desc.kind);
    poolDesc.flags = desc.flags | AreaFlagRegistered;
    entry.pool = createMemoryPool(poolDesc);
    return entry.pool;
}

bool hasPool(const MemoryAreaDesc& desc) {
    return desc.id >= 0 && desc.id < MemoryAreaCount && GetMemoryAreaTable()[desc.id].pool != nullptr;
}

struct AreaDecl {
    i32 id;
    const char* name;
    u64 size;
    u32 flags;
};

constexpr u64 MiB = 0x100000;

// SOUND_LIB holds the sound engine's own memory; its mix rows' reverbs (the FDN's rings alone
// are 6.9 MiB) need about 13 MiB of it.
constexpr AreaDecl SystemAreas[] = {
    {0, "sys", 220 * MiB, 0x21},     {1, "BATTLE", 30 * MiB, 0},     {2, "OBJECT", 188 * MiB, 0x20},
    {3, "BG", 140 * MiB, 0},         {5, "EFFRAM", 10 * MiB, 0},     {6, "EFFROM", 20 * MiB, 0},
    {7, "EFFMGC", 36 * MiB, 0},      {8, "MENU", 200 * MiB, 0},      {9, "FONT", 20 * MiB, 0x20},
    {10, "RING", 38 * MiB, 0},       {11, "SOUND", 15 * MiB, 0},     {12, "SOUND_LIB", 16 * MiB, 0x20},
    {13, "FILESYSTEM", 32 * MiB, 0}, {14, "STAGE", 1 * MiB, 0},      {15, "EVENT", 40 * MiB, 0},
    {16, "NETWORK", 1 * MiB, 0},     {17, "TEXT", 10 * MiB, 0},      {18, "SAVELOAD", 40 * MiB, 0x20},
    {19, "GRAPHICS", 16 * MiB, 0},   {20, "DEBUG", 10 * MiB, 0},     {21, "DEBUG_MENU", 4 * MiB, 0},
    {22, "gfx", 320 * MiB, 0x20},    {23, "vram", 984 * MiB, 0x400}, {24, "layout", 360 * MiB, 0},
    {25, "collision", 8 * MiB, 0},   {26, "movie", 110 * MiB, 0x20}, {27, "temp", 36 * MiB, 0x24},
    {28, "debug", 48 * MiB, 0x22},
};
static_assert(sizeof(SystemAreas) / sizeof(SystemAreas[0]) == 28);

} // namespace

MemoryArea* GetMemoryAreaTable() {
    static MemoryAreaTable table;
    return table.areas;
}

MemoryPool* GetAreaPool(const int& areaId) {
    if (areaId < 0 || areaId >= MemoryAreaCount) return nullptr;
    return GetMemoryAreaTable()[areaId].pool;
}

void BuildMemoryAreaDescTable(MemoryAreaDescTable& table) {
    for (MemoryAreaDesc& d : table.entries)
        d = MemoryAreaDesc{};
    table.count = 0;
    for (const AreaDecl& a : SystemAreas) {
        MemoryAreaDesc& d = table.entries[table.count++];
        d.id = a.id;
        d.name = a.name;
        d.size = a.size;
        d.kind = MemoryPoolKindDl;
        d.flags = a.flags;
    }
}

void MemorySys::setupAreas(const MemoryAreaDescTable& table) {
    areasEnabled = 1;
    const u64 count = table.count < 64 ? table.count : 64;

    for (u64 i = 0; i < count; ++i) {
        if (table.entries[i].flags & AreaFlagFirst) {
            // The area made ahead of all others is the debug area.
            if (createArea(table.entries[i]) != nullptr) areaIds.debugAreaId = table.entries[i].id;
            break;
        }
    }
    for (u64 i = 0; i < count; ++i)
        if (!hasPool(table.entries[i])) createArea(table.entries[i]);

    for (u64 i = 0; i < count; ++i) {
        const MemoryAreaDesc& d = table.entries[i];
        if (!hasPool(d)) continue;
        if (d.flags & AreaFlagDefault) areaIds.defaultAreaId = d.id;
        if (d.flags & AreaFlagTemporary) areaIds.tempAreaId = d.id;
    }
}

} // namespace ks::memory

void SetupMemoryAreas() {
    ks::memory::MemoryAreaDescTable table;
    ks::memory::BuildMemoryAreaDescTable(table);
    ks::memory::MemorySys::getInstance().setupAreas(table);
}
