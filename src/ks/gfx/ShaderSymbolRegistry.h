#pragma once
// The shader database's registry of shared symbols: per symbol kind a table of counted slots.
// A symbol's id is 0x80000000 | kind << 24 | slot; its 64-bit identity value maps to the id.
#include "common/Types.h"
#include "ks/fnd/BitSet.h"
#include "ks/fnd/IntrusiveRefCounter.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::gfx {

class ShaderSymbolRegistry {
public:
    static constexpr u32 KindCount = 16;
    static constexpr u32 IdBit = 0x80000000u;
    static constexpr u32 InvalidId = 0xFFFFFFFFu;

    ShaderSymbolRegistry() = default;
    ~ShaderSymbolRegistry();
    ShaderSymbolRegistry(const ShaderSymbolRegistry&) = delete;
    ShaderSymbolRegistry& operator=(const ShaderSymbolRegistry&) = delete;

    // Tables of `slotsPerKind` slots for every kind, from `pool`.
    bool initialize(ks::memory::MemoryPool* pool, u32 slotsPerKind);
    void finalize();

    // The first free slot of the kind's table holds a counted reference; InvalidId when the
    // table is full or the kind is out of range.
    u32 registerSymbol(ks::fnd::IntrusiveRefCounter* symbol, u32 kind, u64 identity);
    // Forgets the id's identity; the slot and its reference stay. Unknown ids change nothing.
    void unmapSymbol(u32 id);
    // Unmaps the id, frees its slot (dropping the reference) and sets it to InvalidId.
    void releaseSymbolId(u32* id);

    ks::fnd::IntrusiveRefCounter* getSymbol(u32 id) const;
    // The id the identity maps to, or InvalidId.
    u32 findId(u64 identity) const;

    static u32 makeId(u32 kind, u32 slot) { return IdBit | kind << 24 | (slot & 0xFFFFFF); }

private:
    struct Table {
        ks::fnd::IntrusiveRefCounter** slots = nullptr;
        u64* identities = nullptr;
        u8* mapped = nullptr;
        ks::fnd::DynamicBitSet used;
    };
    // The table and slot of an id, or false.
    bool locate(u32 id, Table** table, u32* slot) const;

    ks::memory::MemoryPool* pool = nullptr;
    u32 slotsPerKind = 0;
    Table tables[KindCount];
};

} // namespace ks::gfx
