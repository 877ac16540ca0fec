#pragma once
// What layouts share across instances: common and parts textures by name, text presets, parts
// layouts, the archives registered as layout resources with their layout entries and texture
// handles. Listeners hear of every layout entry of an archive that goes away.
#include "common/Types.h"
#include "ks/archive/NameMap.h"
#include "ks/fnd/Singleton.h"
#include "ks/fnd/UnCopyable.h"
#include "ks/lyt/PointerMap.h"
#include "ks/lyt/RootParam.h"
#include "ks/util/EventTransactor.h"

namespace ks::memory {
class MemoryPool;
}
namespace ks::gfx {
class TextureDb;
}

namespace ks::lyt {

class ResourceEventHandler : public ks::util::IEventListener<ResourceEventHandler> {
public:
    // A layout entry of an archive that is being unloaded (its payload pointer).
    virtual void onResourceRemoved(const void* data) = 0;

protected:
    ~ResourceEventHandler() = default;
};

class ResourceManager : public ks::fnd::SingletonPtr<ResourceManager>, public ks::fnd::UnCopyable {
public:
    explicit ResourceManager(ks::memory::MemoryPool* pool);
    ~ResourceManager() override;
    static void operator delete(void* p);

    ks::memory::MemoryPool* getPool() const { return pool; }

    ks::util::EventTransactor<ResourceEventHandler>& getEvents() { return events; }

    // What the menu resources register: textures of common texture archives by name, the
    // archives themselves, text preset archives and parts layouts. The texture instances are
    // made by whoever takes the first use of a cache (id -1 until then); registrations and uses
    // are counted apart, so registering an archive twice does not keep a texture alive.
    struct ResourceTextureCache {
        const void* data = nullptr;
        u32 size = 0;
        i32 useCount = 0; // further registrations of the name and holders of its texture instance
        i32 textureId = -1;

        // Drops one use; when it was the last, answers the instance to destroy (the cache then
        // names none), else -1. A cache without uses answers -1 and stays as it is.
        i32 releaseUse() {
            if (useCount <= 0) return -1;
            if (--useCount != 0) return -1;
            const i32 id = textureId;
            textureId = -1;
            return id;
        }
    };
    struct ArchiveRef {
        const void* data = nullptr;
        u64 size = 0;
    };
    struct PartsDataRecord {
        ArchiveRef archive;
        char name[512];
    };
    static constexpr u32 TextureBuckets = 4096;
    static constexpr u32 TextureCapacity = 4096;
    static constexpr u32 PartsTextureBuckets = 256;
    static constexpr u32 PartsTextureCapacity = 1024;
    static constexpr u32 ArchiveCapacity = 1024;
    static constexpr u32 PresetCapacity = 64;
    static constexpr u32 PartsCapacity = 256;
    static constexpr u32 PointerBuckets = 1024;

    // Every "tex" entry of a valid archive gets a cache under its name (a name already there
    // keeps its first data); the archive is listed even when it is no archive. Answers the
    // textures newly entered.
    u32 addCommonTextureResource(const void* archive, u64 size);
    ResourceTextureCache* findCommonTexture(const char* name);
    // The payload of the archive's "tex" entry whose file name is `name` (its size into
    // `size` when given); null when the data is no archive or has no such entry.
    static const void* findArchiveTexture(const void* archive, u64 archiveSize, const char* name, u32* size = nullptr);
    u32 getCommonTextureCount() const { return menu != nullptr ? menu->textures.getCount() : 0; }
    u32 getCommonArchiveCount() const { return menu != nullptr ? menu->archiveCount : 0; }
    bool addTextPresetResource(const void* archive, u64 size);
    // Hands the font set of the archive's entry named "fontset" to the text font provider;
    // false (nothing changes) without a provider, without the entry, or when it does not read.
    bool addFontsetResource(const void* archive, u64 size);
    u32 getTextPresetCount() const { return menu != nullptr ? menu->presetCount : 0; }
    // The record of the archive's first "lyt" entry of the lowest type index; false when it
    // has none.
    bool addLayoutPartsResource(const void* archive, u64 size);
    const PartsDataRecord* getPartsData(u32 i) const {
        return menu != nullptr && i < menu->partsCount ? &menu->parts[i] : nullptr;
    }
    u32 getPartsDataCount() const { return menu != nullptr ? menu->partsCount : 0; }

    // Archives registered as layout resources: each "lyt" entry's payload is entered in the
    // layout entry map, and the archive gets one texture-database handle that its instances
    // share. Removal tells the listeners of every "lyt" entry of the archive (its payload
    // pointer), whether or not it was registered, erases the entries and the handle, then
    // drops every registration of that archive.
    bool addInstanceResource(const void* archive, u64 size);
    void removeInstanceResources(const void* archive, u64 size);
    u32 getInstanceResourceCount() const { return menu != nullptr ? menu->instanceArchiveCount : 0; }
    // The archive a registered layout entry payload belongs to; null when it is none.
    const ArchiveRef* findLayoutEntry(const void* payload) { return layoutEntries.find(payload); }
    // The texture handle of an archive registered as layout resource; null when it has none.
    const TextureSource* findArchiveTextures(const void* archive) { return archiveTextures.find(archive); }

    // A text preset archive: each entry under its file name without the extension (the first
    // of a name wins), with the first "lpj" entry of the payload when that is an archive.
    struct PresetInfo {
        char name[256];
        const void* data;
        u32 size;
        const void* layout;
        u32 layoutSize;
    };
    struct TextPresetResourceInfo {
        ArchiveRef archive;
        PresetInfo* presets = nullptr; // the entries, in directory order
        u32 presetCount = 0;
        ks::archive::NameMap<PresetInfo*> byName;
        const PresetInfo* find(const char* name) const {
            auto* n = byName.find(name);
            return n != nullptr ? n->value : nullptr;
        }
    };
    static constexpr u32 PresetBuckets = 1024;
    const TextPresetResourceInfo* getTextPreset(u32 i) const {
        return menu != nullptr && i < menu->presetCount ? menu->presets[i] : nullptr;
    }

    // The textures of layouts loaded with their own textures: every "tex" entry of the
    // archive under its name (a name already there keeps its first data). Answers the
    // textures newly entered.
    u32 addPartsTextureResource(const void* archive, u64 size);
    ResourceTextureCache* findPartsTexture(const char* name);
    u32 getPartsTextureCount() const { return menu != nullptr ? menu->partsTextures.getCount() : 0; }

    // The database that layouts register their archives with as texture sources.
    void setTextureDb(ks::gfx::TextureDb* db) { textureDb = db; }
    ks::gfx::TextureDb* getTextureDb() const { return textureDb; }

private:
    struct MenuStore {
        ks::archive::NameMap<ResourceTextureCache> textures;
        ks::archive::NameMap<ResourceTextureCache> partsTextures;
        ArchiveRef archives[ArchiveCapacity];
        u32 archiveCount = 0;
        TextPresetResourceInfo* presets[PresetCapacity] = {};
        u32 presetCount = 0;
        ArchiveRef instanceArchives[ArchiveCapacity];
        u32 instanceArchiveCount = 0;
        PartsDataRecord parts[PartsCapacity];
        u32 partsCount = 0;
    };
    MenuStore* menuStore();
    void releaseMenuStore();
    TextPresetResourceInfo* makeTextPreset(const void* archive, u64 size);
    void destroyTextPreset(TextPresetResourceInfo* info);
    MenuStore* menu = nullptr;

    // The first entry's file name, for messages about an archive.
    static const char* describeArchive(const void* archive, u64 size);
    void releaseArchiveTextures(const void* archive);

    ks::memory::MemoryPool* pool;
    ks::gfx::TextureDb* textureDb = nullptr;
    ks::util::EventTransactor<ResourceEventHandler> events;
    PointerMap<ArchiveRef> layoutEntries;
    PointerMap<TextureSource> archiveTextures;
};

// The common texture entry of that name of the published resource manager; null when there is
// no manager or no such entry.
ResourceManager::ResourceTextureCache* findCommonTexture(const char* name);

} // namespace ks::lyt
