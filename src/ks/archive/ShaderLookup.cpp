// Shader archive registration and the shader clock; kept with the archive code it searches.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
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

const char* shaderKindName(u32 kind) {
    switch (kind) {
    case shader_kind_builtin:
        return "builtin";
    case shader_kind_builtin_pbr:
        return "builtin_pbr";
    case shader_kind_custom:
        return "custom";
    default:
        return "unkown";
    }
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

void ShaderDb::keepArchive(void* bytes) {
    if (bytes == nullptr) return;
    auto* a = static_cast<AdoptedArchive*>(bytes) - 1;
    a->next = adopted;
    adopted = a;
    ++adoptedCount;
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

bool ShaderDb::initialize(ks::memory::MemoryPool* p, u32 kindCount, u32 bucketCount, u32 namesPerMap,
                          u32 customGroupCapacity) {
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
        const bool custom = i / kMapsPerKind == shader_kind_custom && customGroupCapacity != 0;
        if (!maps[i].initialize(p, bucketCount, custom ? customGroupCapacity : namesPerMap)) {
            finalize();
            return false;
        }
    }
    // Without room for them the groups still work; their shaders just get no ids.
    dataToId = static_cast<DataNode**>(p->allocateZeroed(sizeof(DataNode*) * kDataBuckets, 16));
    for (u32 kind : {0u, 1u, 8u})
        makeRegistries(kind);
    return true;
}

void ShaderDb::finalize() {
    if (maps == nullptr) return;
    // The registries point into the groups released below.
    releaseRegistries();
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

bool ShaderDb::makeRegistries(u32 kind) {
    if (kind >= kShaderKindLimit || pool == nullptr) return false;
    if (registries[kind][0] != nullptr) return true;
    Registry* made[kShaderStageCount] = {};
    for (u32 stage = 0; stage < kShaderStageCount; ++stage) {
        made[stage] = static_cast<Registry*>(pool->allocateZeroed(sizeof(Registry), 16));
        if (made[stage] == nullptr) {
            for (Registry* r : made)
                if (r != nullptr) pool->free(r);
            return false;
        }
        made[stage]->variantMask = 0xFFFFFFFFu;
    }
    for (u32 stage = 0; stage < kShaderStageCount; ++stage)
        registries[kind][stage] = made[stage];
    return true;
}

void ShaderDb::releaseRegistries() {
    for (auto& kind : registries) {
        for (Registry*& r : kind) {
            if (r == nullptr) continue;
            for (IndexNode* head : r->byIndex) {
                while (IndexNode* n = head) {
                    head = n->next;
                    pool->free(n);
                }
            }
            pool->free(r);
            r = nullptr;
        }
    }
    if (dataToId != nullptr) {
        for (u32 b = 0; b < kDataBuckets; ++b) {
            while (DataNode* n = dataToId[b]) {
                dataToId[b] = n->next;
                pool->free(n);
            }
        }
        pool->free(dataToId);
        dataToId = nullptr;
    }
}

namespace {

u64 addressHash(const void* data) {
    const u64 a = reinterpret_cast<std::uintptr_t>(data);
    return a + a / 8;
}

} // namespace

ShaderId ShaderDb::findShaderId(const void* data) const {
    if (dataToId == nullptr || data == nullptr) return kNoShaderId;
    const u64 h = addressHash(data);
    for (const DataNode* n = dataToId[h % kDataBuckets]; n != nullptr; n = n->next)
        if (n->hash == h && n->address == reinterpret_cast<std::uintptr_t>(data)) return n->id;
    return kNoShaderId;
}

bool ShaderDb::addShader(const ShaderId& id, Shader* shader, const void* data) {
    const u32 kind = id >> 28, stage = (id >> 24) & 0xF;
    if (shader == nullptr || stage >= kShaderStageCount || !makeRegistries(kind)) return false;
    Registry& r = *registries[kind][stage];
    const u32 index = id & 0xFFFFFFu;
    IndexNode*& bucket = r.byIndex[index % kIndexBuckets];
    IndexNode** tail = &bucket;
    bool present = false;
    for (; *tail != nullptr; tail = &(*tail)->next)
        present = present || (*tail)->index == index;
    if (!present) {
        auto* node = static_cast<IndexNode*>(pool->allocate(sizeof(IndexNode), 16));
        if (node == nullptr) return false;
        *node = IndexNode{nullptr, index, shader};
        *tail = node;
        ++r.count;
    }
    if (index < kDirectSlots) {
        r.slots[index] = shader;
        r.used[index / 64] |= u64{1} << (index % 64);
    }
    if (dataToId != nullptr && data != nullptr && findShaderId(data) == kNoShaderId) {
        if (auto* node = static_cast<DataNode*>(pool->allocate(sizeof(DataNode), 16))) {
            const u64 h = addressHash(data);
            *node = DataNode{dataToId[h % kDataBuckets], h, reinterpret_cast<std::uintptr_t>(data), id};
            dataToId[h % kDataBuckets] = node;
        }
    }
    return true;
}

ShaderId ShaderDb::registerShader(u32 kind, u32 stage, u32 variantKey, const void* data, Shader* shader) {
    if (shader == nullptr || stage >= kShaderStageCount) return kNoShaderId;
    if (kind == shader_kind_builtin || kind == shader_kind_builtin_pbr) {
        const ShaderId known = findShaderId(data);
        if (known != kNoShaderId) return known;
        const ShaderId id = makeShaderId(kind, stage, variantKey);
        return addShader(id, shader, data) ? id : kNoShaderId;
    }
    if (kind != shader_kind_custom) return kNoShaderId;
    Registry* r = registry(kind, stage);
    if (r == nullptr) return kNoShaderId;
    for (u32 w = 0; w < kDirectSlots / 64; ++w) {
        if (r->used[w] == ~u64{0}) continue;
        const u32 index = w * 64 + static_cast<u32>(__builtin_ctzll(~r->used[w]));
        const ShaderId id = makeShaderId(kind, stage, index);
        return addShader(id, shader, data) ? id : kNoShaderId;
    }
    return kNoShaderId;
}

Shader* ShaderDb::getShader(ShaderId id) const {
    if (id == kNoShaderId) return nullptr;
    const Registry* r = registry(id >> 28, (id >> 24) & 0xF);
    if (r == nullptr) return nullptr;
    const u32 index = id & r->variantMask & 0xFFFFFFu;
    // Unused direct slots are null.
    if (index < kDirectSlots) return r->slots[index];
    for (const IndexNode* n = r->byIndex[index % kIndexBuckets]; n != nullptr; n = n->next)
        if (n->index == index) return n->shader;
    return nullptr;
}

u32 ShaderDb::getVariantMask(u32 kind, u32 stage) const {
    const Registry* r = registry(kind, stage);
    return r != nullptr ? r->variantMask : 0xFFFFFFFFu;
}

void ShaderDb::setVariantMask(u32 kind, u32 stage, u32 mask) {
    if (Registry* r = registry(kind, stage)) r->variantMask = mask;
}

u32 ShaderDb::getShaderCount(u32 kind, u32 stage) const {
    const Registry* r = registry(kind, stage);
    return r != nullptr ? r->count : 0;
}

u32 ShaderDb::getShaderCount() const {
    u32 n = 0;
    for (u32 kind = 0; kind < kShaderKindLimit; ++kind)
        for (u32 stage = 0; stage < kShaderStageCount; ++stage)
            n += getShaderCount(kind, stage);
    return n;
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
