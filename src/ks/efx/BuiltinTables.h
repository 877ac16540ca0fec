#pragma once
// The tables the effect runtime carries in its own read-only data: the relocatable container of
// sphere point sets (emitters spread particles evenly over a sphere with them), the fractions
// of flipbook grids and the sort-bias steps of the renderers.
#include "common/Types.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::gfx {
class Ssbo;
}

namespace ks::efx {

constexpr u32 BuiltinTableContainerSize = 31220;
// Generated at build time.
extern const u8 BuiltinTableContainer[BuiltinTableContainerSize];

// The symbol `name` of a relocated container, by its hash and then its text.
const void* findSymbol(u8* container, u64 size, const char* name, u32* dataSize);

struct SphereSet {
    u32 count = 0;
    u32 elementSize = 12;
    const f32* points = nullptr; // count x (x, y, z)
    // The same points for the GPU path (null when the buffer could not be made).
    ks::gfx::Ssbo* buffer = nullptr;
    ks::gfx::Ssbo* secondBuffer = nullptr;
};
// Rows whose points also sit in a storage buffer.
u32 sphereSetBufferCount();

// Copies the container, relocates it and builds one sphere set per row of "s_SphereTbl".
void loadBuiltinTables(const u8* bytes, u64 size, ks::memory::MemoryPool* pool);
void releaseBuiltinTables();
// Null for a row the table does not have.
const SphereSet* getSphereSet(u32 row);
u32 sphereSetCount();

constexpr u32 GridFractionTableSize = 4096;
constexpr u32 GridMaxDivisions = 63;
// The n + 1 values k / n of n divisions, for n = 1..63.
const f32* gridFractions(u32 divisions);

constexpr u32 SortBiasCount = 21;
// 0.005 down to -0.005 in steps of 0.0005.
extern const f32 (&SortBiasTable)[SortBiasCount];

} // namespace ks::efx
