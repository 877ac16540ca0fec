#include "ks/lyt/RootParam.h"
#include "ks/lyt/TextureUnit.h"

#include <cstring>
#include <new>

#include "ks/gfx/TextureDb.h"
#include "ks/lyt/ResourceManager.h"
#include "ks/memory/MemoryPool.h"
#include "ks/util/LittleEndian.h"

namespace ks::lyt {

using ks::util::loadLE32;
using ks::util::loadLE64;
using ks::util::loadLEF32;
using ks::util::storeLE32;
using ks::util::storeLE64;

u32 AnimTableEntry::getId() const {
    return loadLE32(bytes);
}
f32 AnimTableEntry::getStartFrame() const {
    return loadLEF32(bytes + 4);
}
i32 AnimTableEntry::getPlayMode() const {
    return static_cast<i32>(loadLE32(bytes + 8));
}

RootParam* RootParam::create(ks::memory::MemoryPool* pool) {
    void* p = pool != nullptr ? pool->allocate(sizeof(RootParam), 16) : nullptr;
    return p != nullptr ? ::new (p) RootParam(pool) : nullptr;
}

RootParam::RootParam(ks::memory::MemoryPool* pool) : PaneParamKind(pool, nullptr, nullptr) {
    setRootSelf(this);
    record.serial = 1;
    for (TextureSource& s : textureSources)
        s = {-1, 0};
}

RootParam::~RootParam() {
    destroyChildren();
    if (ownsAssets != 0) releaseManagedAssets();
    clearTail();
}

void RootParam::releaseManagedAssets() {
    ResourceManager* resources = ResourceManager::getInstance();
    if (resources == nullptr) return;
    ks::gfx::TextureDb* db = resources->getTextureDb();
    for (u32 l = 0; l < AssetListCount; ++l)
        for (u32 i = 0; i < assetCounts[l]; ++i) {
            ResourceManager::ResourceTextureCache* cache = resources->findPartsTexture(assets[l][i].name);
            if (cache == nullptr) continue;
            const i32 id = cache->releaseUse();
            if (id != -1 && db != nullptr) ks::gfx::releaseTextureInstanceIn(*db, id, 1);
        }
}

namespace {
bool treeUsesTexture(const PaneParamBase* block, const TextureRef& ref) {
    for (const PaneParamBase* c = block->getFirstChild(); c != nullptr; c = c->getNext())
        if (c->usesTexture(ref) || treeUsesTexture(c, ref)) return true;
    return false;
}

// The file name of a path without its folders, drive and extension.
void nameFromPath(const char* path, char* name, u32 capacity) {
    const char* start = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\' || *p == ':') start = p + 1;
    const char* end = std::strrchr(start, '.');
    if (end == nullptr) end = start + std::strlen(start);
    u32 n = static_cast<u32>(end - start);
    if (n >= capacity) n = capacity - 1;
    std::memset(name, 0, capacity);
    std::memcpy(name, start, n);
}
} // namespace

void RootParam::collectTextureRefs() {
    if (textureRefs != nullptr) allocator->free(textureRefs);
    textureRefs = nullptr;
    textureRefCount = 0;
    u32 total = 0;
    for (u32 l = 0; l < 3; ++l)
        total += assetCounts[l];
    if (total == 0) return;
    textureRefs = static_cast<TextureRef*>(allocator->allocate(sizeof(TextureRef) * u64(total), alignof(TextureRef)));
    if (textureRefs == nullptr) return;
    for (u32 l = 0; l < 3; ++l)
        for (u32 i = 0; i < assetCounts[l]; ++i) {
            const TextureRef ref{static_cast<i32>(l), static_cast<i32>(i)};
            if (treeUsesTexture(this, ref)) textureRefs[textureRefCount++] = ref;
        }
}

bool RootParam::usesTexture(const TextureRef& ref) const {
    if (ref.index < 0 || ref.kind < 0 || ref.kind > 2) return false;
    for (u32 i = 0; i < textureRefCount; ++i)
        if (textureRefs[i].kind == ref.kind && textureRefs[i].index == ref.index) return true;
    return false;
}

void RootParam::prepareSave(ParamStreamContext& context) {
    PaneParamBase::prepareSave(context);
    constexpr u32 NameSize = 260;
    for (u32 l = 0; l < AssetListCount; ++l)
        for (u32 i = 0; i < assetCounts[l]; ++i) {
            char* name = assets[l][i].name;
            const char* path = name + NameSize;
            if (path[0] != '\0') nameFromPath(path, name, NameSize);
        }
}

void RootParam::clearTail() {
    clearAssets();
    clearGroupsAndTables();
    if (textureRefs != nullptr) allocator->free(textureRefs);
    textureRefs = nullptr;
    textureRefCount = 0;
}

TextureAsset* RootParam::makeAssets(u32 n) {
    auto* list = static_cast<TextureAsset*>(allocator->allocate(sizeof(TextureAsset) * u64(n), alignof(TextureAsset)));
    if (list == nullptr) return nullptr;
    for (u32 i = 0; i < n; ++i)
        ::new (&list[i]) TextureAsset();
    return list;
}

void RootParam::clearAssets() {
    for (u32 l = 0; l < AssetListCount; ++l) {
        for (u32 i = 0; i < assetCounts[l]; ++i)
            assets[l][i].~TextureAsset();
        if (assets[l] != nullptr) allocator->free(assets[l]);
        assets[l] = nullptr;
        assetCounts[l] = 0;
    }
}

void RootParam::clearGroupsAndTables() {
    if (groups != nullptr) {
        for (u32 i = 0; i < groupCount; ++i) {
            if (groups[i].entries != nullptr) allocator->free(groups[i].entries);
        }
        allocator->free(groups);
    }
    groups = nullptr;
    groupCount = 0;
    if (tables != nullptr) {
        for (u32 i = 0; i < tableCount; ++i) {
            if (tables[i].values != nullptr) allocator->free(tables[i].values);
        }
        allocator->free(tables);
    }
    tables = nullptr;
    tableCount = 0;
}

void RootParam::copyFrom(const PaneParamBase& source, u32 flags, u64 channelMask) {
    if (&source == this || source.getType() != PaneType::Root) return;
    const auto& src = static_cast<const RootParam&>(source);
    constexpr u32 recordMask = 0x01 | 0x04 | 0x08 | 0x10 | 0x80;
    if ((flags & recordMask) != 0) {
        const u32 serial = data->serial;
        copyCommonRecord(*data, *src.data, static_cast<i32>(flags));
        data->serial = serial;
        std::memcpy(body, src.body, BodySize);
    }
    copyTailFrom(src, (flags & 0x10) != 0);
    if ((flags & 0x01) != 0) {
        destroyChildren();
        for (const PaneParamBase* s = src.getFirstChild(); s != nullptr; s = s->getNext()) {
            PaneParamBase* c = addChild(static_cast<u32>(s->getType()));
            if (c != nullptr) c->copyFrom(*s, ~0u, channelMask);
        }
    }
}

// A copied asset keeps the source's stored words only: the texture it drew with belongs to
// the source and is looked for again. List 3 is never copied.
void RootParam::copyTailFrom(const RootParam& src, bool withAssets) {
    if (withAssets) {
        clearAssets();
        for (u32 l = 0; l < 3; ++l) {
            const u32 n = src.assetCounts[l];
            if (n == 0) continue;
            assets[l] = makeAssets(n);
            if (assets[l] == nullptr) continue;
            for (u32 i = 0; i < n; ++i) {
                const TextureAsset& from = src.assets[l][i];
                TextureAsset& to = assets[l][i];
                to.word0 = from.word0;
                std::memcpy(to.name, from.name, sizeof to.name);
                to.word1 = from.word1;
                std::memcpy(to.values, from.values, sizeof to.values);
                to.textureId = -1;
                to.ownTexture = -1;
            }
            assetCounts[l] = n;
        }
    }
    clearGroupsAndTables();
    if (src.groupCount != 0) {
        groups = static_cast<LayoutGroup*>(allocator->allocateZeroed(sizeof(LayoutGroup) * u64(src.groupCount), 8));
    }
    for (u32 i = 0; groups != nullptr && i < src.groupCount; ++i) {
        const LayoutGroup& from = src.groups[i];
        LayoutGroup& to = groups[groupCount++];
        to = from;
        to.entries = nullptr;
        if (from.entries == nullptr || from.entryCount == 0) continue;
        // The entries go with the group so that a save of the copy writes what the source would.
        const u64 bytes = u64(from.entryCount) * kGroupEntryContentSize;
        to.entries = static_cast<u8*>(allocator->allocate(bytes, 4));
        if (to.entries != nullptr)
            std::memcpy(to.entries, from.entries, bytes);
        else
            to.entryCount = 0;
    }
    if (src.tableCount != 0) {
        tables =
            static_cast<AnimTableEntry*>(allocator->allocateZeroed(sizeof(AnimTableEntry) * u64(src.tableCount), 8));
    }
    for (u32 i = 0; tables != nullptr && i < src.tableCount; ++i) {
        const AnimTableEntry& from = src.tables[i];
        AnimTableEntry& to = tables[tableCount++];
        std::memcpy(to.bytes, from.bytes, sizeof to.bytes);
        to.values = nullptr;
        to.valueCount = 0;
        if (from.valueCount == 0) continue;
        to.values = static_cast<u32*>(allocator->allocate(sizeof(u32) * u64(from.valueCount), 4));
        if (to.values == nullptr) continue;
        std::memcpy(to.values, from.values, sizeof(u32) * u64(from.valueCount));
        to.valueCount = from.valueCount;
    }
}

void RootParam::load(ParamStreamContext& context) {
    PaneParamBase::load(context);
    if (context.failed == 0) loadTail(context);
}

void RootParam::loadTail(ParamStreamContext& context) {
    clearTail();
    const u8* header = context.take(kTextureAssetHeaderSize, "texture asset header");
    if (header == nullptr) return;
    for (u32 l = 0; l < AssetListCount; ++l) {
        const i32 n = static_cast<i32>(loadLE32(header + 4 * l));
        if (n < 0) {
            context.take(~u64(0), "texture asset count");
            return;
        }
        const u8* src = context.take(u64(n) * kTextureAssetSize, "texture assets");
        if (src == nullptr) return;
        if (n == 0) continue;
        assets[l] = makeAssets(static_cast<u32>(n));
        if (assets[l] == nullptr) continue;
        for (i32 i = 0; i < n; ++i) {
            const u8* r = src + u64(i) * kTextureAssetSize;
            TextureAsset& a = assets[l][i];
            a.word0 = loadLE32(r);
            std::memcpy(a.name, r + 4, sizeof a.name);
            a.name[sizeof a.name - 1] = '\0';
            a.word1 = loadLE32(r + 524);
            for (u32 k = 0; k < 4; ++k)
                a.values[k] = loadLE64(r + 528 + 8 * k);
            a.textureId = -1;
            a.ownTexture = -1;
        }
        assetCounts[l] = static_cast<u32>(n);
    }

    const u8* gc = context.take(kRootTailCountSize, "group count");
    if (gc == nullptr) return;
    const u32 groupsInFile = loadLE32(gc);
    // Each group takes at least one header of the stream: the count is bounded before any
    // memory is taken for it.
    if (u64(groupsInFile) * kGroupRecordSize > context.remaining()) {
        context.take(~u64(0), "group count");
        return;
    }
    if (groupsInFile != 0) {
        groups = static_cast<LayoutGroup*>(allocator->allocateZeroed(sizeof(LayoutGroup) * u64(groupsInFile), 8));
    }
    for (u32 i = 0; i < groupsInFile; ++i) {
        const u8* g = context.take(kGroupRecordSize, "group");
        if (g == nullptr) return;
        const u32 entries = loadLE32(g + 4);
        if (groups != nullptr) {
            LayoutGroup& out = groups[groupCount++];
            out.id = loadLE32(g);
            out.entryCount = entries;
            std::memcpy(out.name, g + 8, sizeof out.name);
            out.name[sizeof out.name - 1] = '\0';
            std::memcpy(out.stored, g + 136, sizeof out.stored);
        }
        const u8* content = context.take(u64(entries) * kGroupRecordSize, "group entries");
        if (content == nullptr) return;
        LayoutGroup* kept = groups != nullptr ? &groups[groupCount - 1] : nullptr;
        if (kept == nullptr || entries == 0) continue;
        kept->entries = static_cast<u8*>(allocator->allocate(u64(entries) * kGroupEntryContentSize, 4));
        if (kept->entries == nullptr) {
            kept->entryCount = 0; // what a save can write back
            continue;
        }
        for (u32 e = 0; e < entries; ++e) {
            std::memcpy(kept->entries + u64(e) * kGroupEntryContentSize, content + u64(e) * kGroupRecordSize,
                        kGroupEntryContentSize);
        }
    }

    const u8* tc = context.take(kRootTailCountSize, "animation table count");
    if (tc == nullptr) return;
    const u32 tablesInFile = loadLE32(tc);
    if (u64(tablesInFile) * kAnimTableEntrySize > context.remaining()) {
        context.take(~u64(0), "animation table count");
        return;
    }
    if (tablesInFile != 0) {
        tables = static_cast<AnimTableEntry*>(allocator->allocateZeroed(sizeof(AnimTableEntry) * u64(tablesInFile), 8));
    }
    for (u32 i = 0; i < tablesInFile; ++i) {
        const u8* e = context.take(kAnimTableEntrySize, "animation table");
        if (e == nullptr) return;
        const u32 valueCount = loadLE32(e + 0x0C);
        const u8* slots = context.take(u64(valueCount) * kAnimTableValueSize, "animation table values");
        if (slots == nullptr || tables == nullptr) return;
        AnimTableEntry& out = tables[tableCount++];
        std::memcpy(out.bytes, e, sizeof out.bytes);
        out.bytes[sizeof out.bytes - 1] = '\0';
        if (valueCount == 0) continue;
        out.values = static_cast<u32*>(allocator->allocate(sizeof(u32) * u64(valueCount), 4));
        if (out.values == nullptr) continue;
        for (u32 v = 0; v < valueCount; ++v)
            out.values[v] = loadLE32(slots + u64(v) * kAnimTableValueSize);
        out.valueCount = valueCount;
    }
}

u64 RootParam::tailSaveSize() const {
    u64 n = kTextureAssetHeaderSize + 2 * kRootTailCountSize;
    for (u32 l = 0; l < AssetListCount; ++l)
        n += u64(assetCounts[l]) * kTextureAssetSize;
    for (u32 i = 0; i < groupCount; ++i)
        n += kGroupRecordSize * (1 + u64(groups[i].entryCount));
    for (u32 i = 0; i < tableCount; ++i)
        n += kAnimTableEntrySize + kAnimTableValueSize * u64(tables[i].valueCount);
    return n;
}

u64 RootParam::calcSaveSize(ParamStreamContext& context) {
    return PaneParamBase::calcSaveSize(context) + tailSaveSize();
}

void RootParam::save(ParamStreamContext& context) {
    PaneParamBase::save(context);
    if (context.failed == 0) saveTail(context);
}

void RootParam::saveTail(ParamStreamContext& context) {
    u8* header = context.put(kTextureAssetHeaderSize);
    if (header == nullptr) return;
    for (u32 l = 0; l < AssetListCount; ++l)
        storeLE32(header + 4 * l, assetCounts[l]);
    for (u32 l = 0; l < AssetListCount; ++l) {
        for (u32 i = 0; i < assetCounts[l]; ++i) {
            u8* r = context.put(kTextureAssetSize);
            if (r == nullptr) return;
            const TextureAsset& a = assets[l][i];
            storeLE32(r, a.word0);
            std::memcpy(r + 4, a.name, sizeof a.name);
            storeLE32(r + 524, a.word1);
            for (u32 k = 0; k < 4; ++k)
                storeLE64(r + 528 + 8 * k, a.values[k]);
        }
    }
    u8* gc = context.put(kRootTailCountSize);
    if (gc == nullptr) return;
    storeLE32(gc, groupCount);
    for (u32 i = 0; i < groupCount; ++i) {
        const LayoutGroup& g = groups[i];
        u8* r = context.put(kGroupRecordSize * (1 + u64(g.entryCount)));
        if (r == nullptr) return;
        storeLE32(r, g.id);
        storeLE32(r + 4, g.entryCount);
        std::memcpy(r + 8, g.name, sizeof g.name);
        std::memcpy(r + 136, g.stored, sizeof g.stored);
        for (u32 e = 0; e < g.entryCount && g.entries != nullptr; ++e) {
            std::memcpy(r + kGroupRecordSize * (1 + u64(e)), g.entries + u64(e) * kGroupEntryContentSize,
                        kGroupEntryContentSize);
        }
    }
    u8* tc = context.put(kRootTailCountSize);
    if (tc == nullptr) return;
    storeLE32(tc, tableCount);
    for (u32 i = 0; i < tableCount; ++i) {
        const AnimTableEntry& e = tables[i];
        u8* r = context.put(kAnimTableEntrySize + kAnimTableValueSize * u64(e.valueCount));
        if (r == nullptr) return;
        std::memcpy(r, e.bytes, sizeof e.bytes);
        storeLE32(r + 0x0C, e.valueCount); // the values kept are the values written
        for (u32 v = 0; v < e.valueCount; ++v)
            storeLE32(r + kAnimTableEntrySize + kAnimTableValueSize * u64(v), e.values[v]);
    }
}

u64 RootParam::calcStreamSize() {
    ParamStreamContext context;
    context.root = this;
    return calcSaveSize(context);
}

u64 RootParam::saveStream(u8* out, u64 capacity) {
    ParamStreamContext context;
    context.root = this;
    prepareSave(context);
    const u64 size = calcSaveSize(context);
    if (out == nullptr || size > capacity) return 0;
    std::memset(out, 0, size);
    context.base = out;
    context.cursor = out;
    context.end = out + size;
    context.output = out;
    save(context);
    return context.failed == 0 ? context.offset() : 0;
}

namespace {
void postLoadTree(PaneParamBase* block) {
    for (PaneParamBase* c = block->getFirstChild(); c != nullptr; c = c->getNext()) {
        c->postLoad(-1);
        postLoadTree(c);
    }
}
} // namespace

void RootParam::runPostLoad() {
    postLoadTree(this);
    collectTextureRefs();
}

} // namespace ks::lyt

namespace ks::lyt {

void RootParam::keepOnlyChild(u32 position) {
    if (position >= childCount) return;
    PaneParamBase* c = firstChild;
    for (u32 i = 0; c != nullptr; ++i) {
        PaneParamBase* following = c->getNext();
        if (i != position) {
            unlinkChild(c);
            RootParam::destroy(c);
        }
        c = following;
    }
}

} // namespace ks::lyt
