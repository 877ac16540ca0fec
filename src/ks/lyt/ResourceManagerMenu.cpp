// The menu resources of the layout resource manager: texture caches by name and the lists of
// archives, presets and parts layouts.
#include <cstdio>
#include <cstring>
#include <new>

#include "ks/archive/ArchiveAccessor.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/TextureDb.h"
#include "ks/lyt/FontManager.h"
#include "ks/lyt/FontSet.h"
#include "ks/lyt/ResourceManager.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "nn/diag/Log.h"

namespace ks::lyt {

namespace {

// Visits every "tex" entry; accepts none.
class TextureVisitor : public ks::archive::ArchiveAccessor::Traverser {
public:
    TextureVisitor(ks::archive::NameMap<ResourceManager::ResourceTextureCache>& map) : map(map) {}
    bool match(const ks::archive::ArchiveRecord& record, const ks::archive::ArchiveEntryHeader& header) override {
        if (record.type != ks::archive::kTypeTex || record.name == nullptr) return false;
        if (auto* known = map.find(record.name)) {
            // A name registered again keeps its first data and counts as one more use.
            ++known->value.useCount;
            return false;
        }
        ResourceManager::ResourceTextureCache cache;
        cache.data = header.payload;
        cache.size = header.size;
        if (map.insert(record.name, cache).node != nullptr) ++added;
        return false;
    }

    ks::archive::NameMap<ResourceManager::ResourceTextureCache>& map;
    u32 added = 0;
};

constexpr u32 TypeLyt = ks::archive::makeTypeTag('l', 'y', 't', 0);
constexpr u32 TypeLpj = ks::archive::makeTypeTag('l', 'p', 'j', 0);

// Calls `f(payload)` for every "lyt" entry.
template <class F> class LayoutEntryVisitor : public ks::archive::ArchiveAccessor::Traverser {
public:
    explicit LayoutEntryVisitor(F& f) : f(f) {}
    bool match(const ks::archive::ArchiveRecord& record, const ks::archive::ArchiveEntryHeader& header) override {
        if (record.type == TypeLyt) f(header.payload);
        return false;
    }
    F& f;
};

// Every entry with its name, in directory order.
class PresetVisitor : public ks::archive::ArchiveAccessor::Traverser {
public:
    PresetVisitor(ResourceManager::PresetInfo* out, u32 capacity) : out(out), capacity(capacity) {}
    bool match(const ks::archive::ArchiveRecord& record, const ks::archive::ArchiveEntryHeader& header) override {
        if (out == nullptr || count >= capacity || record.name == nullptr) return false;
        ResourceManager::PresetInfo& p = out[count++];
        std::memset(&p, 0, sizeof p);
        std::strncpy(p.name, record.name, sizeof p.name - 1);
        if (char* dot = std::strrchr(p.name, '.')) *dot = '\0';
        p.data = header.payload;
        p.size = header.size;
        if (ks::archive::isValidArchive(header.payload, header.size)) {
            ks::archive::Traverser_type_index firstLpj(TypeLpj, 0, 0);
            ks::archive::FoundEntry found;
            if (ks::archive::ArchiveAccessor::find(header.payload, found, firstLpj, header.size) != nullptr) {
                p.layout = found.data;
                p.layoutSize = found.size;
            }
        }
        return false;
    }
    ResourceManager::PresetInfo* out;
    u32 capacity;
    u32 count = 0;
};

} // namespace

const char* ResourceManager::describeArchive(const void* archive, u64 size) {
    if (archive == nullptr || !ks::archive::isValidArchive(archive, size)) return "(not an archive)";
    // Its first layout entry names it best, else its first entry.
    ks::archive::FoundEntry found{};
    ks::archive::Traverser_type_index firstLayout(TypeLyt, 0, 0);
    if (ks::archive::ArchiveAccessor::find(archive, found, firstLayout, size) != nullptr && found.name != nullptr)
        return found.name;
    class First : public ks::archive::ArchiveAccessor::Traverser {
    public:
        bool match(const ks::archive::ArchiveRecord&, const ks::archive::ArchiveEntryHeader&) override { return true; }
    } first;
    if (ks::archive::ArchiveAccessor::find(archive, found, first, size) == nullptr || found.name == nullptr)
        return "(empty archive)";
    return found.name;
}

ResourceManager::MenuStore* ResourceManager::menuStore() {
    if (menu != nullptr || pool == nullptr) return menu;
    void* block = pool->allocateZeroed(sizeof(MenuStore), 16);
    if (block == nullptr) return nullptr;
    MenuStore* store = ::new (block) MenuStore();
    if (!store->textures.initialize(pool, TextureBuckets, TextureCapacity) ||
        !store->partsTextures.initialize(pool, PartsTextureBuckets, PartsTextureCapacity)) {
        store->~MenuStore();
        pool->free(block);
        return nullptr;
    }
    menu = store;
    return menu;
}

u32 ResourceManager::addCommonTextureResource(const void* archive, u64 size) {
    MenuStore* store = menuStore();
    if (store == nullptr) return 0;
    u32 added = 0;
    if (archive != nullptr && ks::archive::isValidArchive(archive, size)) {
        TextureVisitor visitor(store->textures);
        ks::archive::FoundEntry found;
        ks::archive::ArchiveAccessor::find(archive, found, visitor, size);
        added = visitor.added;
    }
    if (store->archiveCount < ArchiveCapacity)
        store->archives[store->archiveCount++] = {archive, size};
    else
        nn::diag::LogVerbose(0, "kivo: lyt: common texture archive %s not listed: the list holds %u archives",
                             describeArchive(archive, size), ArchiveCapacity);
    return added;
}

namespace {
class NamedTextureVisitor : public ks::archive::ArchiveAccessor::Traverser {
public:
    explicit NamedTextureVisitor(const char* name) : name(name) {}
    bool match(const ks::archive::ArchiveRecord& record, const ks::archive::ArchiveEntryHeader&) override {
        return record.type == ks::archive::kTypeTex && record.name != nullptr && std::strcmp(record.name, name) == 0;
    }
    const char* name;
};
} // namespace

const void* ResourceManager::findArchiveTexture(const void* archive, u64 archiveSize, const char* name, u32* size) {
    if (size != nullptr) *size = 0;
    if (archive == nullptr || name == nullptr || !ks::archive::isValidArchive(archive, archiveSize)) return nullptr;
    NamedTextureVisitor visitor(name);
    ks::archive::FoundEntry found{};
    if (ks::archive::ArchiveAccessor::find(archive, found, visitor, archiveSize) == nullptr) return nullptr;
    if (size != nullptr) *size = found.size;
    return found.data;
}

ResourceManager::ResourceTextureCache* ResourceManager::findCommonTexture(const char* name) {
    if (menu == nullptr) return nullptr;
    auto* node = menu->textures.find(name);
    return node != nullptr ? &node->value : nullptr;
}

u32 ResourceManager::addPartsTextureResource(const void* archive, u64 size) {
    MenuStore* store = menuStore();
    if (store == nullptr || archive == nullptr || !ks::archive::isValidArchive(archive, size)) return 0;
    TextureVisitor visitor(store->partsTextures);
    ks::archive::FoundEntry found;
    ks::archive::ArchiveAccessor::find(archive, found, visitor, size);
    return visitor.added;
}

ResourceManager::ResourceTextureCache* ResourceManager::findPartsTexture(const char* name) {
    if (menu == nullptr) return nullptr;
    auto* node = menu->partsTextures.find(name);
    return node != nullptr ? &node->value : nullptr;
}

void ResourceManager::releaseMenuStore() {
    if (menu == nullptr) return;
    while (menu->instanceArchiveCount != 0)
        removeInstanceResources(menu->instanceArchives[0].data, menu->instanceArchives[0].size);
    for (u32 i = 0; i < menu->presetCount; ++i)
        destroyTextPreset(menu->presets[i]);
    menu->presetCount = 0;
    // A cache whose uses never all came back still holds its texture instance.
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::gfx::TextureDb* db = gfx != nullptr && gfx->getTextureDb() != nullptr ? gfx->getTextureDb() : textureDb;
    auto releaseTexture = [db](ks::archive::NameMap<ResourceTextureCache>::Node& node) {
        ResourceTextureCache& cache = node.value;
        if (cache.textureId != -1 && db != nullptr) ks::gfx::releaseTextureInstanceIn(*db, cache.textureId, 1);
        cache.textureId = -1;
    };
    menu->textures.forEach(releaseTexture);
    menu->partsTextures.forEach(releaseTexture);
    menu->~MenuStore();
    pool->free(menu);
    menu = nullptr;
}

ResourceManager::TextPresetResourceInfo* ResourceManager::makeTextPreset(const void* archive, u64 size) {
    void* block = pool->allocateZeroed(sizeof(TextPresetResourceInfo), 16);
    if (block == nullptr) return nullptr;
    auto* info = ::new (block) TextPresetResourceInfo();
    info->archive = {archive, size};
    if (archive == nullptr || !ks::archive::isValidArchive(archive, size)) return info;
    ks::archive::Traverser_counter counter;
    ks::archive::FoundEntry found;
    ks::archive::ArchiveAccessor::find(archive, found, counter, size);
    if (counter.count == 0) return info;
    info->presets = static_cast<PresetInfo*>(pool->allocateZeroed(u64(counter.count) * sizeof(PresetInfo), 16));
    if (info->presets == nullptr || !info->byName.initialize(pool, PresetBuckets, counter.count)) return info;
    PresetVisitor visitor(info->presets, counter.count);
    ks::archive::ArchiveAccessor::find(archive, found, visitor, size);
    info->presetCount = visitor.count;
    for (u32 i = 0; i < info->presetCount; ++i)
        info->byName.insert(info->presets[i].name, &info->presets[i]); // a second of a name is dropped
    return info;
}

void ResourceManager::destroyTextPreset(TextPresetResourceInfo* info) {
    if (info == nullptr) return;
    info->byName.finalize();
    if (info->presets != nullptr) pool->free(info->presets);
    info->~TextPresetResourceInfo();
    pool->free(info);
}

bool ResourceManager::addTextPresetResource(const void* archive, u64 size) {
    MenuStore* store = menuStore();
    if (store == nullptr) return false;
    if (store->presetCount >= PresetCapacity) {
        nn::diag::LogVerbose(0, "kivo: lyt: text preset archive %s refused: the list holds %u archives",
                             describeArchive(archive, size), PresetCapacity);
        return false;
    }
    TextPresetResourceInfo* info = makeTextPreset(archive, size);
    if (info == nullptr) return false;
    store->presets[store->presetCount++] = info;
    return true;
}

bool ResourceManager::addFontsetResource(const void* archive, u64 size) {
    TextFontProvider* provider = TextFontProvider::getInstance();
    if (provider == nullptr || pool == nullptr || archive == nullptr || !ks::archive::isValidArchive(archive, size))
        return false;
    ks::archive::Traverser_filename byName("fontset", ks::archive::calcNameHash("fontset"), 0, true);
    ks::archive::FoundEntry found{};
    if (ks::archive::ArchiveAccessor::find(archive, found, byName, size) == nullptr) return false;
    auto* set = new (pool, 16u) FontSet(pool);
    if (set == nullptr) return false;
    if (!set->read(found.data, found.size)) {
        set->~FontSet();
        ks::memory::free(set);
        return false;
    }
    provider->setFontSet(set);
    return true;
}

bool ResourceManager::addInstanceResource(const void* archive, u64 size) {
    MenuStore* store = menuStore();
    if (store == nullptr) return false;
    if (store->instanceArchiveCount >= ArchiveCapacity) {
        nn::diag::LogVerbose(0, "kivo: lyt: layout archive %s refused: the list holds %u archives",
                             describeArchive(archive, size), ArchiveCapacity);
        return false;
    }
    store->instanceArchives[store->instanceArchiveCount++] = {archive, size};
    if (archive == nullptr || !ks::archive::isValidArchive(archive, size)) return true;
    auto enter = [this, archive, size](const void* payload) {
        layoutEntries.insert(payload, ArchiveRef{archive, size});
    };
    LayoutEntryVisitor<decltype(enter)> visitor(enter);
    ks::archive::FoundEntry found;
    ks::archive::ArchiveAccessor::find(archive, found, visitor, size);
    // One handle for the archive, which the loaders of its layouts hand to their instances.
    if (textureDb != nullptr && archiveTextures.find(archive) == nullptr) {
        const auto reg = textureDb->addResource(archive, size, false);
        if (reg.id != -1 && archiveTextures.insert(archive, TextureSource{reg.id, reg.flags}) == nullptr)
            textureDb->releaseResource(reg.id);
    }
    return true;
}

void ResourceManager::releaseArchiveTextures(const void* archive) {
    const TextureSource* handle = archiveTextures.find(archive);
    if (handle == nullptr) return;
    if (textureDb != nullptr && handle->resourceId != -1) textureDb->releaseResource(handle->resourceId);
    archiveTextures.erase(archive);
}

void ResourceManager::removeInstanceResources(const void* archive, u64 size) {
    if (archive != nullptr && ks::archive::isValidArchive(archive, size)) {
        auto notify = [this](const void* payload) {
            events.dispatch([&](ResourceEventHandler& h) { h.onResourceRemoved(payload); });
            layoutEntries.erase(payload);
        };
        LayoutEntryVisitor<decltype(notify)> visitor(notify);
        ks::archive::FoundEntry found;
        ks::archive::ArchiveAccessor::find(archive, found, visitor, size);
    }
    releaseArchiveTextures(archive);
    if (menu == nullptr) return;
    u32 kept = 0;
    for (u32 i = 0; i < menu->instanceArchiveCount; ++i) {
        const ArchiveRef& r = menu->instanceArchives[i];
        if (r.data == archive && r.size == size) continue;
        menu->instanceArchives[kept++] = r;
    }
    menu->instanceArchiveCount = kept;
}

bool ResourceManager::addLayoutPartsResource(const void* archive, u64 size) {
    MenuStore* store = menuStore();
    if (store == nullptr || archive == nullptr || !ks::archive::isValidArchive(archive, size)) return false;
    if (store->partsCount >= PartsCapacity) {
        nn::diag::LogVerbose(0, "kivo: lyt: parts layout archive %s refused: the list holds %u layouts",
                             describeArchive(archive, size), PartsCapacity);
        return false;
    }
    // The first "lyt" entry by type index (the record's group byte), 0, 1, ... as far as the
    // archive has entries.
    ks::archive::Traverser_counter counter;
    ks::archive::FoundEntry found;
    ks::archive::ArchiveAccessor::find(archive, found, counter, size);
    bool any = false;
    for (u32 index = 0; index < counter.count && index < 256 && !any; ++index) {
        ks::archive::Traverser_type_index first(TypeLyt, 0, static_cast<u8>(index));
        any = ks::archive::ArchiveAccessor::find(archive, found, first, size) != nullptr && found.name != nullptr;
    }
    if (!any) return false;
    PartsDataRecord& r = store->parts[store->partsCount++];
    r.archive = {archive, size};
    std::strncpy(r.name, found.name, sizeof r.name - 1);
    r.name[sizeof r.name - 1] = '\0';
    return true;
}

ResourceManager::ResourceTextureCache* findCommonTexture(const char* name) {
    ResourceManager* m = ResourceManager::getInstance();
    return m != nullptr && name != nullptr ? m->findCommonTexture(name) : nullptr;
}

} // namespace ks::lyt
