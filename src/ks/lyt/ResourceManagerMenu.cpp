// The menu resources of the layout resource manager: texture caches by name and the lists of
// archives, presets and parts layouts.
#include <cstring>
#include <new>

#include "ks/archive/ArchiveAccessor.h"
#include "ks/lyt/ResourceManager.h"
#include "ks/memory/MemoryPool.h"

namespace ks::lyt {

namespace {

// Visits every "tex" entry; accepts none.
class TextureVisitor : public ks::archive::ArchiveAccessor::Traverser {
public:
    TextureVisitor(ks::archive::NameMap<ResourceManager::ResourceTextureCache>& map) : map(map) {}
    bool match(const ks::archive::ArchiveRecord& record, const ks::archive::ArchiveEntryHeader& header) override {
        if (record.type != ks::archive::kTypeTex || record.name == nullptr) return false;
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

} // namespace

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
    if (store->archiveCount < ArchiveCapacity) store->archives[store->archiveCount++] = {archive, size};
    return added;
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

bool ResourceManager::addTextPresetResource(const void* archive, u64 size) {
    MenuStore* store = menuStore();
    if (store == nullptr || store->presetCount >= PresetCapacity) return false;
    store->presets[store->presetCount++] = {archive, size};
    return true;
}

bool ResourceManager::addPartsDataResource(const void* archive, u64 size) {
    MenuStore* store = menuStore();
    if (store == nullptr || store->partsCount >= PartsCapacity) return false;
    if (archive == nullptr || !ks::archive::isValidArchive(archive, size)) return false;
    ks::archive::Traverser_type_index first(TypeLyt, 0, 0);
    ks::archive::FoundEntry found;
    if (ks::archive::ArchiveAccessor::find(archive, found, first, size) == nullptr || found.name == nullptr)
        return false;
    PartsDataRecord& r = store->parts[store->partsCount++];
    r.archive = {archive, size};
    std::strncpy(r.name, found.name, sizeof r.name - 1);
    r.name[sizeof r.name - 1] = '\0';
    return true;
}

} // namespace ks::lyt
