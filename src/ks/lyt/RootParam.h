#pragma once
// The root parameter block of a layout: the root record, the root tail (texture assets,
// groups, animation tables) and the facts of the archive the layout came from.
#include "ks/lyt/PaneParam.h"

namespace ks::lyt {

class RootParam;

// A layout asset of the root tail: its record and image data it may carry itself.
class Asset {
public:
    Asset() = default;
    Asset(const Asset&) = delete;
    Asset& operator=(const Asset&) = delete;
    // Frees owned data.
    virtual ~Asset();

    virtual u32 getKind() const = 0;
    // Frees owned data; size and ownership cleared.
    virtual void release();
    // Gives back what the asset holds, then carries a copy of `data` from `pool` and lets the
    // kind use it. False when the copy has no room: the asset then carries nothing. A null
    // `data` only releases.
    virtual bool setData(const void* data, u32 size, ks::memory::MemoryPool* pool);
    virtual void onDataSet(ks::memory::MemoryPool*) {}
    // Gives back what it holds, then takes the name and where it came from; it must be
    // resolved again.
    virtual void copyFrom(const Asset& source);
    virtual u32 getSaveSize() const;
    virtual void resolve(const RootParam&) {}

    u32 word0 = 0;
    char name[520] = {}; // the name, then where it came from
    u32 word1 = 0;
    u64 values[4] = {};
    void* data = nullptr;
    u32 dataSize = 0;
    u8 ownsData = 0;
    ks::memory::MemoryPool* dataPool = nullptr;

protected:
    void freeData();
};

// A texture asset; image blocks pick one by list and index.
class TextureAsset final : public Asset {
public:
    ~TextureAsset() override;
    u32 getKind() const override { return 0; }
    // Its uses of shared textures and its own texture, then its data.
    void release() override;
    // A texture of its own from the data (unpacked first when compressed); the texture id stays
    // -1 when the data makes none.
    void onDataSet(ks::memory::MemoryPool* pool) override;
    // Finds the texture once: the layout's own archive, then the common textures, then the parts
    // textures of the resource manager. A name found nowhere is logged once.
    void resolve(const RootParam& root) override;

    // The texture the layout draws with, one the asset made and must release, uses of the
    // resource manager's common (A) or parts (B) textures, and whether it was looked for.
    i32 textureId = -1;
    i32 ownTexture = -1;
    u8 inMapA = 0;
    u8 inMapB = 0;
    u8 resolved = 0;

private:
    void releaseTextures();
};

struct LayoutGroup {
    u32 id;
    u32 entryCount; // 176-byte entries that follow the header in the stream
    char name[128];
    u8 stored[32]; // header bytes 136-167
    u8* entries;   // entryCount x 164 content bytes, kept so a save writes them back
};
constexpr u32 kGroupEntryContentSize = 164;

struct AnimTableEntry {
    u8 bytes[kAnimTableEntrySize]; // stored whole
    u32* values;
    u32 valueCount;

    u32 getId() const;
    f32 getStartFrame() const;
    i32 getPlayMode() const;
    const char* getName() const { return reinterpret_cast<const char*>(bytes + 0x10); }
};

struct TextureSource {
    i32 resourceId; // texture-database resource, -1 = none
    u32 flags;
};

class RootParam final : public PaneParamKind<PaneType::Root, 704> {
public:
    static constexpr u32 AssetListCount = 4;
    static constexpr u32 MaxTextureSources = 8;

    // From the allocator (alignment 16); null when it has no room.
    static RootParam* create(ks::memory::MemoryPool* pool);
    // Returns a block made by any factory of this module to the pool it came from.
    static void destroy(PaneParamBase* block);

    explicit RootParam(ks::memory::MemoryPool* pool);
    ~RootParam() override;

    // The root record, its trailer and the root tail.
    void load(ParamStreamContext& context) override;
    u64 calcSaveSize(ParamStreamContext& context) override;
    void save(ParamStreamContext& context) override;
    // Takes over another root block: its record under the copy mask (the root keeps its own
    // serial), its assets of lists 0 to 2 (flag 0x10), its children (flag 0x01), and always its
    // groups and animation tables. State overrides, animations and the template id stay.
    void copyFrom(const PaneParamBase& source, u32 flags, u64 channelMask) override;
    // The root block answers no difference; its children are compared one by one.
    bool differs(const PaneParamBase&) const override { return false; }
    bool differsFromDefault() const override {
        (void)PaneParamBase::differsFromDefault(); // builds the shared defaults
        return false;
    }

    // The base's, then each asset that came from a path takes that file's name without its
    // extension.
    void prepareSave(ParamStreamContext& context) override;
    // Whether a pane of the layout names that texture (kinds 0 to 2 only).
    bool usesTexture(const TextureRef& ref) const override;
    u32 getTextureRefCount() const { return textureRefCount; }

    // The size of the whole stream a save writes.
    u64 calcStreamSize();
    // Prepares and writes the whole stream into `out` (zeroed first); the bytes written, or 0
    // when `capacity` is too small.
    u64 saveStream(u8* out, u64 capacity);
    // Keeps the child at `position` and destroys the others; nothing when it has no such child.
    void keepOnlyChild(u32 position);
    // postLoad(-1) on every descendant.
    void runPostLoad();

    // The next serial handed to a block made at run time.
    u32 takeNextSerial() {
        const u32 s = idCounter;
        idCounter += idStep;
        return s;
    }
    u32 getIdCounter() const { return idCounter; }
    void setIdCounter(u32 v) { idCounter = v; }

    u32 getAssetCount(u32 list) const { return list < AssetListCount ? assetCounts[list] : 0; }
    const TextureAsset* getAsset(u32 list, u32 index) const {
        return list < AssetListCount && index < assetCounts[list] ? &assets[list][index] : nullptr;
    }
    TextureAsset* getMutableAsset(u32 list, u32 index) {
        return list < AssetListCount && index < assetCounts[list] ? &assets[list][index] : nullptr;
    }
    u32 getGroupCount() const { return groupCount; }
    const LayoutGroup* getGroup(u32 i) const { return i < groupCount ? &groups[i] : nullptr; }
    u32 getAnimTableCount() const { return tableCount; }
    const AnimTableEntry* getAnimTable(u32 i) const { return i < tableCount ? &tables[i] : nullptr; }

    const void* archive = nullptr;
    u64 archiveSize = 0;
    u32 textureSourceCount = 0;
    TextureSource textureSources[MaxTextureSources];
    // 1 for the content of a parts pane: its textures were registered as parts textures for
    // it, so its end gives back the use each asset's name took.
    u8 ownsAssets = 0;
    u32 rootTag = 0;
    // Counts the blocks of the tree destroyed so far; a cached block pointer is good while the
    // count it was taken at stands.
    u32 destroyedBlocks = 0;

private:
    void loadTail(ParamStreamContext& context);
    void saveTail(ParamStreamContext& context);
    u64 tailSaveSize() const;
    void clearTail();
    void clearAssets();
    // `n` constructed assets from the allocator, or null.
    TextureAsset* makeAssets(u32 n);
    void clearGroupsAndTables();
    void copyTailFrom(const RootParam& source, bool withAssets);
    // The asset references of lists 0 to 2 that a pane of the tree uses.
    void collectTextureRefs();
    void releaseManagedAssets();

    TextureAsset* assets[AssetListCount] = {};
    u32 assetCounts[AssetListCount] = {};
    LayoutGroup* groups = nullptr;
    u32 groupCount = 0;
    AnimTableEntry* tables = nullptr;
    u32 tableCount = 0;
    TextureRef* textureRefs = nullptr;
    u32 textureRefCount = 0;
    u32 idCounter = 2;
    u32 idStep = 1;
};

} // namespace ks::lyt
