#pragma once
// The menu resources of game file 500, read once at start-up: layout archives and the table of
// layout names, parts layouts, chip and common texture packs, text presets and the font-set
// preset. Textures, presets and layouts go to the layout resource manager; the blobs stay
// loaded for the life of the program.
#include <map>
#include <memory>
#include <string>

#include "common/Types.h"

namespace ks::lyt {
class ResourceManager;
}
namespace Ov::Graphics {
class Texture;
}

namespace Kivo::Framework {

// A pack of file 500: u32 (not read), i32 entry count n, n + 1 u32 offsets from the pack's
// start; entry i spans offsets i to i + 1.
struct MenuPackEntry {
    const u8* data = nullptr;
    u32 size = 0;
};

// The entries of a pack whose offsets lie inside it; false (no entries) for a pack too short
// for its header or its offset table. An entry whose offsets run backwards or past the pack
// is handed over as empty.
class MenuPack {
public:
    bool Parse(const u8* data, u64 size);
    u32 GetCount() const { return count; }
    MenuPackEntry GetEntry(u32 i) const;

private:
    const u8* data = nullptr;
    u64 size = 0;
    u32 count = 0;
};

// A byte array that grows by doubling (from 1) in the menu area; a value is held once.
struct UniqueByteArray {
    u8* data = nullptr;
    u32 count = 0;
    u32 capacity = 0;
};
void AddUniqueByte(UniqueByteArray& array, u8 value);

// The global layout tag settings the menu resource start-up sets: the enable byte, the text
// language and the bytes the menus' tags use.
struct LayoutTagSettings {
    u8 enabled = 0;
    u8 language = 0;
    UniqueByteArray uniqueBytes;
};
inline LayoutTagSettings g_layoutTagSettings;

class MenuResourceManager {
public:
    static constexpr u16 FileId = 500;
    static constexpr u16 CommonDataIndex = 10242;
    static constexpr u16 PartsDataIndex = 10257;
    static constexpr u16 TexturePackIndex = 10259;
    static constexpr u16 TextPresetIndex0 = 10261;
    static constexpr u16 TextPresetIndex1 = 10262;
    static constexpr u16 FontsetPresetIndex = 10263;
    static constexpr int ChipPackCount = 26;
    static constexpr int FixedLayoutCount = 19;
    static constexpr int LayoutNameCapacity = 256;
    // The common data's slots: entries past them are not used.
    static constexpr int LayoutCapacity = 69;
    // Texture-pack slots: the texture blocks of the game data fill the first 27 (the common
    // slot last of them).
    static constexpr int SlotCount = 64;
    static constexpr int CommonSlot = 26;
    static constexpr int TextureCapacity = 4096;
    // The resident-resource record: 19 words, eleven of them the name hashes the resident packs
    // are keyed by in the 64-entry keyed resource table.
    static constexpr int IdTableSize = 19;
    static constexpr int KeyedResourceCapacity = 64;

    // The file 500 index of chip pack `pack` (0-25); packs 19-25 add the text language.
    static u16 ChipPackIndex(int pack, int language);
    // Every index Load reads for `language`, in reading order.
    static constexpr int PackIndexCount = 32;
    static int PackIndices(int language, u16 out[PackIndexCount]);

    struct Blob {
        const u8* data = nullptr;
        u64 size = 0;
    };
    struct LayoutEntry {
        const void* data = nullptr;
        u32 size = 0;
    };
    struct LayoutName {
        const char* name = nullptr;
        i32 id = -1;
    };
    // A keyed resource: `count` packs from `packs`, released together.
    struct KeyedResource {
        u32 id = 0;
        Blob* packs = nullptr;
        int count = 0;
    };
    struct Slot {
        i32 id = -1;
        std::map<std::string, const void*> entries;
        void* resource = nullptr;
        std::shared_ptr<void> reference;
    };

    MenuResourceManager();
    ~MenuResourceManager();
    MenuResourceManager(const MenuResourceManager&) = delete;
    MenuResourceManager& operator=(const MenuResourceManager&) = delete;

    // The start-up reset before Load: slots freed, the layout tag settings set, packs
    // forgotten; `language` picks the chip packs 19-25.
    void Reset(int language);
    // Reads every pack of file 500 through the game file layer and registers it with
    // `resources` (the layout resource manager; nothing is registered without one). A pack
    // that cannot be read is empty, and a log line names its file id and index.
    void Load(ks::lyt::ResourceManager* resources);
    // The game's teardown: every chip texture and parts pack, the resident pack codes, the
    // common data slots, then the resources of every non-zero word of the record.
    void ReleaseAll();

    // Word `word` of the resident-resource record (0 outside it).
    u32 GetResourceId(int word) const { return word >= 0 && word < IdTableSize ? idTable[word] : 0; }
    // The resource keyed by `id`; null for 0 or an id nothing is keyed by.
    const KeyedResource* FindResource(u32 id) const;
    // Enters `count` packs under `id` (false when the id is 0, taken or the table is full).
    bool AddResource(u32 id, Blob* packs, int count);
    // Frees the packs keyed by `id` and empties its entry; false when nothing is keyed by it.
    bool ReleaseResource(u32 id);
    int CountResidentWords() const;
    int CountResidentPacks() const;

    Blob readChipTexturePack(u16 index, u32 area);
    Blob readTextPresetPack(u16 index);
    Blob readFontsetPresetPack(u16 index);
    Blob readPartsData(const char* name);
    Blob readTexturePack();
    Blob readCommonData(const char* name);

    int GetLayoutIdByName(const char* name) const;
    // The package name of layout `id`; "none" when the package table has no entry for it.
    const char* GetLayoutName(int id) const;
    const LayoutEntry* GetLayout(int id) const;
    int GetSlot(int index, bool common) const { return common ? index + CommonSlot : index; }
    void ReleaseSlot(Slot& slot, bool clearMap);
    // The kind word of the texture a slot points to (2: coordinates in quarter units); 0 for a
    // free slot or one without a texture.
    static int GetSlotKind(const Slot* slot);
    void ReleaseAllSlots();
    Slot& SlotAt(int i) { return slots[i]; }

    // The font-set entry of the font-set preset pack, once read.
    MenuPackEntry GetFontSet() const { return fontSet; }
    int GetLanguage() const { return language; }

    // The texture made for a texture id by FindResourceIdByName; null for a free id.
    std::shared_ptr<Ov::Graphics::Texture> GetTexture(i32 id) const;
    // Makes a texture of BTX data (inflated first when it is a compressed block); -1 when it
    // cannot be made.
    i32 CreateTexture(const char* name, const void* data, u32 size);
    void ReleaseTexture(i32 id);

private:
    Blob ReadPack(u16 index);
    void ReadIndex(u16 index);
    void RegisterTextures(const Blob& pack);

    ks::lyt::ResourceManager* resources = nullptr;
    int language = 0;
    Blob commonData, partsData, texturePack, textPresets[2], fontsetPreset, chipPacks[ChipPackCount];
    LayoutEntry layouts[LayoutCapacity];
    LayoutName layoutNames[LayoutNameCapacity + 1];
    MenuPackEntry parts[LayoutNameCapacity];
    MenuPackEntry fontSet;
    Slot slots[SlotCount];
    u32 idTable[IdTableSize] = {};
    KeyedResource keyed[KeyedResourceCapacity];
    // Each pack read by Load under a word of the record.
    void EnterResidentPacks();
    // TextureCapacity ids, made by the first texture made here.
    std::shared_ptr<Ov::Graphics::Texture>* textures = nullptr;
    bool MakeTextureTable();
};

inline MenuResourceManager* g_menuResourceManager = nullptr;

// The texture id of a named texture of the layout resource manager, made on first use; every
// look-up counts one more use. -1 when the name is not there.
int FindResourceIdByName(ks::lyt::ResourceManager* resources, const char* name);
int GetLayoutIdByName(const char* name);

} // namespace Kivo::Framework
