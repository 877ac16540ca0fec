// Shader archive registration and the shader clock; kept with the archive code it searches.
#include <cmath>
#include <cstring>
#include <new>

#include "ks/gfx/ShaderDb.h"
#include "ks/memory/MemoryPool.h"

namespace ks::gfx {

void ShaderClock::advance(f32 deltaSeconds, f32 timeScale) {
    constexpr f32 kWrap = 100000.0f;
    f32 c = clock + deltaSeconds * timeScale;
    // A non-finite step would never wrap, and a huge one would take ages one step at a time.
    if (!std::isfinite(c)) c = 0.0f;
    if (c < -kWrap * 4 || c > kWrap * 4) c = std::fmod(c, kWrap);
    while (c < 0.0f)
        c += kWrap;
    while (c > kWrap)
        c -= kWrap;
    clock = c;
    lastDelta = deltaSeconds;
}

ShaderDb::~ShaderDb() {
    finalize();
    while (AdoptedArchive* a = adopted) {
        adopted = a->next;
        archivePool->free(a);
    }
    adoptedCount = 0;
}

void* ShaderDb::allocateArchive(u64 size) {
    ks::memory::MemoryPool* p = pool != nullptr ? pool : archivePool;
    if (p == nullptr || size > ~u64{0} - sizeof(AdoptedArchive)) return nullptr;
    void* block = p->allocate(sizeof(AdoptedArchive) + size, 16);
    if (block == nullptr) return nullptr;
    archivePool = p;
    auto* a = static_cast<AdoptedArchive*>(block);
    a->next = nullptr;
    return a + 1;
}

void ShaderDb::discardArchive(void* bytes) {
    if (bytes != nullptr) archivePool->free(static_cast<AdoptedArchive*>(bytes) - 1);
}

bool ShaderDb::adoptArchive(u32 kind, void* bytes, u64 size, bool instantiate) {
    if (bytes == nullptr) return false;
    bool kept = false;
    if (registerArchive(kind, bytes, 0, instantiate, size)) {
        // Registered under its name only when the map entry is this archive's.
        ks::archive::FoundEntry sarc{};
        ks::archive::findByTypeAndId(bytes, sarc, ks::archive::kTypeSARC, 0, 0, size);
        // A selector past the kind's maps files the archive in a later kind's map, as
        // registerArchive indexes them: look there, or the bytes would be freed under the entry.
        const u64 flat = u64(kind) * kMapsPerKind + static_cast<const u8*>(sarc.data)[kMapSelectorOffset];
        const ArchiveEntry* e =
            find(u32(flat / kMapsPerKind), u32(flat % kMapsPerKind), static_cast<const char*>(sarc.data));
        kept = e != nullptr && e->archive == bytes;
    }
    if (!kept) {
        discardArchive(bytes);
        return false;
    }
    auto* a = static_cast<AdoptedArchive*>(bytes) - 1;
    a->next = adopted;
    adopted = a;
    ++adoptedCount;
    return true;
}

bool ShaderDb::initialize(ks::memory::MemoryPool* p, u32 kindCount, u32 bucketCount, u32 namesPerMap) {
    finalize();
    if (p == nullptr || kindCount == 0 || kindCount > 0xFFFFFFFFu / kMapsPerKind) return false;
    const u32 count = kindCount * kMapsPerKind;
    void* block = p->allocate(sizeof(Map) * u64(count), 16);
    if (block == nullptr) return false;
    pool = p;
    maps = static_cast<Map*>(block);
    for (u32 i = 0; i < count; ++i)
        new (&maps[i]) Map();
    mapCount = count;
    for (u32 i = 0; i < count; ++i) {
        if (!maps[i].initialize(p, bucketCount, namesPerMap)) {
            finalize();
            return false;
        }
    }
    return true;
}

void ShaderDb::finalize() {
    if (maps == nullptr) return;
    for (u32 i = 0; i < mapCount; ++i) {
        maps[i].forEach([this](Map::Node& n) {
            ShaderGroupRef* g = n.value.group;
            n.value.group = nullptr;
            release(g);
        });
        maps[i].~Map();
    }
    pool->free(maps);
    maps = nullptr;
    mapCount = 0;
    pool = nullptr;
}

bool ShaderDb::registerArchive(u32 kind, const void* archive, u64 value, bool instantiate, u64 archiveSize) {
    ks::archive::FoundEntry sarc{};
    if (maps == nullptr ||
        ks::archive::findByTypeAndId(archive, sarc, ks::archive::kTypeSARC, 0, 0, archiveSize) == nullptr)
        return false;
    // The selector byte and the group name must lie inside the payload.
    if (sarc.size <= kMapSelectorOffset) return false;
    const char* groupName = static_cast<const char*>(sarc.data);
    if (std::memchr(groupName, 0, sarc.size) == nullptr) return false;
    const u8 selector = static_cast<const u8*>(sarc.data)[kMapSelectorOffset];
    const u64 mapIndex = u64(kind) * kMapsPerKind + selector;
    if (mapIndex >= mapCount) return false;
    Map& map = maps[mapIndex];

    // A name already there keeps its archive, so nothing is built for the newcomer.
    if (map.find(groupName) != nullptr) return true;
    const bool tried = instantiate && instantiateGroup != nullptr;
    ShaderGroupRef* group = tried ? instantiateGroup(instantiateContext, kind, archive, archiveSize) : nullptr;
    const ArchiveEntry entry{sarc.data, value, archive, archiveSize, group, tried && group == nullptr};
    // The map keeps the reference only when the entry went in.
    if (map.insert(groupName, entry).node == nullptr) release(group);
    return true;
}

ShaderGroupRef* ShaderDb::findGroup(u32 kind, const char* groupName, u32 variant) {
    if (maps == nullptr || groupName == nullptr || variant >= kMapsPerKind || kind >= mapCount / kMapsPerKind)
        return nullptr;
    auto* node = maps[kind * kMapsPerKind + variant].find(groupName);
    if (node == nullptr) return nullptr;
    ArchiveEntry& e = node->value;
    // A refused archive would be refused again on every draw.
    if (e.group == nullptr && !e.refused && instantiateGroup != nullptr) {
        e.group = instantiateGroup(instantiateContext, kind, e.archive, e.archiveSize);
        e.refused = e.group == nullptr;
    }
    return e.group;
}

void ShaderDb::release(ShaderGroupRef* group) const {
    if (group == nullptr) return;
    if (releaseGroup != nullptr)
        releaseGroup(group);
    else
        group->releaseReference();
}

const ShaderDb::ArchiveEntry* ShaderDb::find(u32 kind, u32 map, const char* groupName) const {
    if (maps == nullptr || map >= kMapsPerKind || kind >= mapCount / kMapsPerKind) return nullptr;
    const auto* node = maps[kind * kMapsPerKind + map].find(groupName);
    return node != nullptr ? &node->value : nullptr;
}

} // namespace ks::gfx
