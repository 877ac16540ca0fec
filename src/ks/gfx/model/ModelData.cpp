#include "ks/gfx/model/ModelData.h"

#include <cstring>
#include <new>

#include "ks/archive/ArchiveAccessor.h"
#include "ks/gfx/model/Model.h"
#include "ks/gfx/model/ModelFormat.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "ks/util/LittleEndian.h"
#include "nn/diag/Log.h"

namespace ks::gfx {

namespace {

using ks::util::loadLE16;
using ks::util::loadLE32;

bool headerIs(const void* resource, u64 size, u32 kind) {
    if (resource == nullptr || size < mdl::kResourceHeaderSize) return false;
    const u8* p = static_cast<const u8*>(resource);
    return loadLE32(p) == kind && loadLE32(p + 4) == mdl::kVersion104;
}

bool testArchive(const void* resource, u64 size) {
    return headerIs(resource, size, mdl::kTagBMAR) &&
           ks::archive::isValidArchive(static_cast<const u8*>(resource) + 8, size - 8);
}

bool readArchive(const void* resource, u64 size, const char* name, mdl::ModelData& out) {
    const u8* arc = static_cast<const u8*>(resource) + 8;
    const u64 arcSize = size - 8;
    u64 found = 0;
    const u8* block = mdl::findTypedEntry(arc, arcSize, mdl::kTagBML, &found);
    if (block == nullptr || found < mdl::kResourceHeaderSize || loadLE32(block) != mdl::kTagBML ||
        loadLE32(block + 4) != mdl::kVersion104) {
        nn::diag::LogVerbose(1, "gfx: model %s: no model block of version 104 in the archive", name);
        return false;
    }
    out.block = block;
    out.blockSize = found;
    // The texture pack: an 8-byte head whose word at 4 is the alignment of the ARC after it.
    if (const u8* pack = mdl::findTypedEntry(arc, arcSize, mdl::kTagBMT, &found); pack != nullptr && found >= 8) {
        const u32 alignment = loadLE16(pack + 4) != 0 ? loadLE16(pack + 4) : 1u;
        const u64 start = (8 + alignment - 1) / alignment * alignment;
        if (start < found && ks::archive::isValidArchive(pack + start, found - start)) {
            out.textures = pack + start;
            out.texturesSize = found - start;
        }
    }
    out.overrides = mdl::findTypedEntry(arc, arcSize, mdl::kTagBMD, &out.overridesSize);
    out.animation = mdl::findTypedEntry(arc, arcSize, mdl::kTagBMA, &out.animationSize);
    return true;
}

bool testBlock(const void* resource, u64 size) {
    return headerIs(resource, size, mdl::kTagBML);
}

bool readBlock(const void* resource, u64 size, const char*, mdl::ModelData& out) {
    out.block = static_cast<const u8*>(resource);
    out.blockSize = size;
    return true;
}

const ModelDataReader* readers(u32* count) {
    static const ModelDataReader list[] = {{"archive", testArchive, readArchive}, {"block", testBlock, readBlock}};
    *count = sizeof list / sizeof list[0];
    return list;
}

} // namespace

bool findModelDataReader(const void* resource, u64 size, const char* name, mdl::ModelData& out) {
    u32 n = 0;
    const ModelDataReader* list = readers(&n);
    for (u32 i = 0; i < n; ++i) {
        if (!list[i].test(resource, size)) continue;
        out = mdl::ModelData{};
        out.reader = list[i].name;
        out.resource = resource;
        out.resourceSize = size;
        return list[i].read(resource, size, name != nullptr ? name : "", out);
    }
    return false;
}

ModelDataBase::ModelDataBase(ks::memory::MemoryPool* p, u32 wanted) : pool(p) {
    if (p != nullptr && wanted != 0 && names.initialize(p, wanted)) reserve(wanted);
}

ModelDataBase::~ModelDataBase() {
    keys.clear();
    if (entries != nullptr) {
        for (u32 i = 0; i < capacity; ++i) {
            if (used.test(i) && entries[i].name != nullptr) names.erase(entries[i].name);
            ks::memory::free(const_cast<char*>(entries[i].name));
            entries[i].~Entry();
        }
        ks::memory::free(entries);
    }
    entries = nullptr;
}

bool ModelDataBase::reserve(u32 wanted) {
    if (wanted <= capacity) return true;
    if (pool == nullptr) return false;
    void* block = pool->allocate(sizeof(Entry) * u64{wanted}, 16);
    if (block == nullptr || !used.initialize(wanted, pool)) {
        ks::memory::free(block);
        return false;
    }
    if (entries != nullptr) {
        for (u32 i = 0; i < capacity; ++i) {
            if (entries[i].name != nullptr) names.erase(entries[i].name);
            ks::memory::free(const_cast<char*>(entries[i].name));
            entries[i].~Entry();
        }
        ks::memory::free(entries);
    }
    entries = static_cast<Entry*>(block);
    for (u32 i = 0; i < wanted; ++i)
        ::new (&entries[i]) Entry();
    capacity = wanted;
    // The key table's nodes grow with the entries.
    keys.clear();
    return keys.initialize(pool, wanted, wanted);
}

i32 ModelDataBase::acquire(const void* resource, u64 size, const char* name) {
    if (const i32 id = findByKey(resource); id >= 0) {
        ++entries[id].useCount;
        return id;
    }
    u32 slot = 0;
    while (slot < capacity && used.test(slot))
        ++slot;
    if (slot == capacity) return -1;
    mdl::ModelData data;
    if (!findModelDataReader(resource, size, name, data)) return -1;
    if (!keys.insert(reinterpret_cast<uintptr_t>(resource), slot)) return -1;
    Entry& e = entries[slot];
    e.data = data;
    e.id = static_cast<i32>(slot);
    e.useCount = 1;
    // The name outlives the caller's string.
    if (name != nullptr)
        if (char* copy = static_cast<char*>(pool->allocate(std::strlen(name) + 1, 1))) {
            std::memcpy(copy, name, std::strlen(name) + 1);
            e.name = copy;
            if (names.find(copy) == nullptr) names.insert(copy, &e);
        }
    used.set(slot);
    return e.id;
}

bool ModelDataBase::release(i32& id) {
    const i32 at = id;
    id = -1;
    if (at < 0 || static_cast<u32>(at) >= capacity || !used.test(static_cast<u32>(at))) return false;
    Entry& e = entries[at];
    if (--e.useCount > 0) return false;
    keys.erase(reinterpret_cast<uintptr_t>(e.data.resource));
    const bool named = e.name != nullptr && names.find(e.name) == &e;
    if (named) names.erase(e.name);
    used.reset(static_cast<u32>(at));
    // Another entry of the name is found by it from now on.
    if (named)
        for (u32 i = 0; i < capacity; ++i)
            if (used.test(i) && entries[i].name != nullptr && std::strcmp(entries[i].name, e.name) == 0) {
                names.insert(entries[i].name, &entries[i]);
                break;
            }
    ks::memory::free(const_cast<char*>(e.name));
    e = Entry{};
    return true;
}

const ModelDataBase::Entry* ModelDataBase::get(i32 id) const {
    return id >= 0 && static_cast<u32>(id) < capacity && used.test(static_cast<u32>(id)) ? &entries[id] : nullptr;
}

i32 ModelDataBase::findByKey(const void* resource) const {
    const ModelKeyTable::Found f = resource != nullptr ? keys.find(reinterpret_cast<uintptr_t>(resource))
                                                       : ModelKeyTable::Found{nullptr, nullptr};
    return f.node != nullptr ? static_cast<i32>(f.node->value) : -1;
}

i32 ModelDataBase::findByName(const char* name) const {
    const auto* e = static_cast<const Entry*>(names.find(name));
    return e != nullptr ? e->id : -1;
}

} // namespace ks::gfx
