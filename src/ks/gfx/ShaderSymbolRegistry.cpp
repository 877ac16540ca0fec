#include "ks/gfx/ShaderSymbolRegistry.h"

#include <initializer_list>
#include <new>

#include "ks/memory/MemoryPool.h"

namespace ks::gfx {

ShaderSymbolRegistry::~ShaderSymbolRegistry() {
    finalize();
}

bool ShaderSymbolRegistry::initialize(ks::memory::MemoryPool* p, u32 slots) {
    finalize();
    if (p == nullptr || slots == 0 || slots > 0x1000000) return false;
    pool = p;
    slotsPerKind = slots;
    for (Table& t : tables) {
        t.slots = static_cast<ks::fnd::IntrusiveRefCounter**>(pool->allocateZeroed(sizeof(void*) * u64{slots}, 8));
        t.identities = static_cast<u64*>(pool->allocateZeroed(sizeof(u64) * u64{slots}, 8));
        t.mapped = static_cast<u8*>(pool->allocateZeroed(slots, 8));
        if (t.slots == nullptr || t.identities == nullptr || t.mapped == nullptr || !t.used.initialize(slots, pool)) {
            finalize();
            return false;
        }
    }
    return true;
}

void ShaderSymbolRegistry::finalize() {
    if (pool == nullptr) return;
    for (Table& t : tables) {
        if (t.slots != nullptr)
            for (u32 i = slotsPerKind; i-- > 0;)
                if (t.slots[i] != nullptr) t.slots[i]->releaseReference();
        for (void* m : {static_cast<void*>(t.slots), static_cast<void*>(t.identities), static_cast<void*>(t.mapped)})
            if (m != nullptr) pool->free(m);
        t.slots = nullptr;
        t.identities = nullptr;
        t.mapped = nullptr;
        // Its words go back to the pool.
        t.used.~DynamicBitSet();
        ::new (&t.used) ks::fnd::DynamicBitSet();
    }
    pool = nullptr;
    slotsPerKind = 0;
}

u32 ShaderSymbolRegistry::registerSymbol(ks::fnd::IntrusiveRefCounter* symbol, u32 kind, u64 identity) {
    if (pool == nullptr || symbol == nullptr || kind >= KindCount) return InvalidId;
    Table& t = tables[kind];
    const ks::fnd::BitSet::SearchResult r = t.used.findFirstZero(0);
    if (!r.found || r.index >= slotsPerKind) return InvalidId;
    t.used.set(r.index);
    symbol->addReference();
    t.slots[r.index] = symbol;
    t.identities[r.index] = identity;
    t.mapped[r.index] = 1;
    return makeId(kind, r.index);
}

bool ShaderSymbolRegistry::locate(u32 id, Table** table, u32* slot) const {
    if (pool == nullptr || id == InvalidId || (id & 0xF0000000u) != IdBit) return false;
    const u32 kind = (id >> 24) & 0xF;
    const u32 s = id & 0xFFFFFF;
    if (s >= slotsPerKind || !tables[kind].used.test(s)) return false;
    *table = const_cast<Table*>(&tables[kind]);
    *slot = s;
    return true;
}

void ShaderSymbolRegistry::unmapSymbol(u32 id) {
    Table* t = nullptr;
    u32 slot = 0;
    if (locate(id, &t, &slot)) t->mapped[slot] = 0;
}

void ShaderSymbolRegistry::releaseSymbolId(u32* id) {
    if (id == nullptr || *id == InvalidId) return;
    Table* t = nullptr;
    u32 slot = 0;
    if (locate(*id, &t, &slot)) {
        t->mapped[slot] = 0;
        ks::fnd::IntrusiveRefCounter* s = t->slots[slot];
        t->slots[slot] = nullptr;
        t->used.reset(slot);
        if (s != nullptr) s->releaseReference();
    }
    *id = InvalidId;
}

ks::fnd::IntrusiveRefCounter* ShaderSymbolRegistry::getSymbol(u32 id) const {
    Table* t = nullptr;
    u32 slot = 0;
    return locate(id, &t, &slot) ? t->slots[slot] : nullptr;
}

u32 ShaderSymbolRegistry::findId(u64 identity) const {
    if (pool == nullptr) return InvalidId;
    for (u32 k = 0; k < KindCount; ++k)
        for (u32 i = 0; i < slotsPerKind; ++i)
            if (tables[k].mapped[i] && tables[k].identities[i] == identity) return makeId(k, i);
    return InvalidId;
}

} // namespace ks::gfx
