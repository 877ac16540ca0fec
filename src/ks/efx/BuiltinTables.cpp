#include "ks/efx/BuiltinTables.h"
#include "ks/efx/Sys.h"
#include "ks/gfx/GpuBuffer.h"

#include <cstring>

#include "ks/efx/ByteLoad.h"
#include "ks/efx/EffectLoader.h"
#include "ks/memory/MemoryPool.h"

namespace ks::efx {

namespace {

struct Tables {
    u8* copy = nullptr;
    u64 capacity = 0;
    ks::memory::MemoryPool* pool = nullptr;
    SphereSet* sets = nullptr;
    u32 setCapacity = 0;
    u32 rows = 0;
};
Tables tables;

struct GridFractions {
    f32 values[GridFractionTableSize] = {};
    u32 start[GridMaxDivisions + 1] = {};
    GridFractions() {
        for (u32 n = 1; n <= GridMaxDivisions; ++n) {
            start[n] = n * (n + 1) / 2;
            for (u32 k = 0; k <= n; ++k)
                values[start[n] + k] = static_cast<f32>(k) / static_cast<f32>(n);
        }
    }
};
const GridFractions gridTable;

struct SortBias {
    f32 values[SortBiasCount];
    SortBias() {
        for (u32 i = 0; i < SortBiasCount; ++i)
            values[i] = 0.005f - 0.0005f * static_cast<f32>(i);
    }
};
const SortBias sortBias;

} // namespace

const f32 (&SortBiasTable)[SortBiasCount] = sortBias.values;

const void* findSymbol(u8* container, u64 size, const char* name, u32* dataSize) {
    return findContainerSymbol(container, size, name, dataSize);
}

void loadBuiltinTables(const u8* bytes, u64 size, ks::memory::MemoryPool* pool) {
    if (pool == nullptr) return;
    if (tables.capacity < size) {
        if (tables.copy != nullptr) tables.pool->free(tables.copy);
        tables.copy = static_cast<u8*>(pool->allocate(size, 16));
        tables.capacity = tables.copy != nullptr ? size : 0;
        tables.pool = pool;
        if (tables.copy == nullptr) return;
    }
    std::memcpy(tables.copy, bytes, size);
    if (relocateContainer(tables.copy, size) != nullptr) return;
    u32 dataSize = 0;
    const void* data = findSymbol(tables.copy, size, "s_SphereTbl", &dataSize);
    if (data == nullptr) return;
    const u32 rows = dataSize / 16;
    if (rows > tables.setCapacity) {
        auto* sets = static_cast<SphereSet*>(pool->allocateZeroed(u64{rows} * sizeof(SphereSet), 8));
        if (sets == nullptr) return;
        if (tables.sets != nullptr) tables.pool->free(tables.sets);
        tables.sets = sets;
        tables.setCapacity = rows;
    }
    const u8* row = static_cast<const u8*>(data);
    for (u32 i = 0; i < rows; ++i) {
        u64 ref;
        std::memcpy(&ref, row + 16 * i, 8);
        SphereSet& s = tables.sets[i];
        s.count = load32(row + 16 * i + 8);
        s.elementSize = 12;
        s.points = reinterpret_cast<const f32*>(static_cast<uintptr_t>(ref));
        // A reference outside the copy would be read as points: leave such a row empty.
        const uintptr_t lo = reinterpret_cast<uintptr_t>(tables.copy);
        const uintptr_t p = static_cast<uintptr_t>(ref);
        if (p < lo || p > lo + size || u64{s.count} * 12 > lo + size - p) {
            s.count = 0;
            s.points = nullptr;
        }
    }
    tables.rows = rows;
    // One storage buffer a row, so the GPU path reads the same points.
    SysLock lock;
    for (u32 i = 0; i < rows; ++i) {
        SphereSet& s = tables.sets[i];
        ks::gfx::releaseSsbo(s.secondBuffer);
        ks::gfx::releaseSsbo(s.buffer);
        if (s.points == nullptr || s.count == 0) continue;
        ks::gfx::SsboDesc d;
        d.size = s.count * 12;
        d.stride = 4;
        d.data = s.points;
        s.buffer = ks::gfx::createSsbo(d, pool);
    }
}

u32 sphereSetBufferCount() {
    u32 n = 0;
    for (u32 i = 0; i < tables.rows; ++i)
        n += tables.sets[i].buffer != nullptr ? 1 : 0;
    return n;
}

void releaseBuiltinTables() {
    if (tables.sets != nullptr) {
        SysLock lock;
        for (u32 i = tables.rows; i-- > 0;) {
            ks::gfx::releaseSsbo(tables.sets[i].secondBuffer);
            ks::gfx::releaseSsbo(tables.sets[i].buffer);
        }
    }
    if (tables.pool != nullptr) {
        if (tables.sets != nullptr) tables.pool->free(tables.sets);
        if (tables.copy != nullptr) tables.pool->free(tables.copy);
    }
    tables = Tables{};
}

const SphereSet* getSphereSet(u32 row) {
    return row < tables.rows ? &tables.sets[row] : nullptr;
}

u32 sphereSetCount() {
    return tables.rows;
}

const f32* gridFractions(u32 divisions) {
    if (divisions < 1) divisions = 1;
    if (divisions > GridMaxDivisions) divisions = GridMaxDivisions;
    return gridTable.values + gridTable.start[divisions];
}

} // namespace ks::efx
