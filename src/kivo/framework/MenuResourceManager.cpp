#include "kivo/framework/MenuResourceManager.h"

#include <cstring>
#include <new>

#include "kivo/framework/MenuChipTexture.h"
#include "kivo/framework/MenuResourceSlot.h"
#include "kivo/platform/GameFileRead.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/PixelTexture.h"
#include "ks/archive/ArchiveAccessor.h"
#include "ks/archive/CompressibleData.h"
#include "ks/archive/NameHash.h"
#include "ks/lyt/ResourceManager.h"
#include "ks/lyt/TextureUnit.h"
#include "ks/memory/MemoryArea.h"
#include "ks/util/LittleEndian.h"
#include "nn/diag/Log.h"
#include "ov/memory/Memory.h"

namespace Kivo::Framework {

namespace {

constexpr const char* SourceFile = "Framework/Menu/MenuResource";
constexpr u32 ReadFlags = 32;
constexpr u32 TypeLyt = ks::archive::makeTypeTag('l', 'y', 't', 0);

constexpr u16 ChipIndices[MenuResourceManager::ChipPackCount] = {
    10260, 10264, 10266, 10267, 10268, 10269, 10270, 10265, 10271, 10272, 10274, 10275, 10276,
    10277, 10278, 10279, 10280, 10281, 10273, 10282, 10290, 10298, 10306, 10322, 10314, 10330,
};

// Common data entries 0-18 keep their own index as layout id: the archives from 19 on take
// their entry index too, so the two kinds share one range without meeting.
constexpr i32 FixedLayoutIds[MenuResourceManager::FixedLayoutCount] = {0,  1,  2,  3,  4,  5,  6,  7,  8, 9,
                                                                       10, 11, 12, 13, 14, 15, 16, 17, 18};

// The resident-resource record: eleven words name the resident packs (the 64-bit hashes low
// word first), the others stay 0.
constexpr u32 ResidentResourceHashes[MenuResourceManager::IdTableSize] = {
    0xEB84A04Cu, 0x19FC370Eu, 0x4809C7B1u, 0x92138055u, 0x7B55745Bu, 0x6CE06225u, 0x3DDAE994u, 0, 0, 0, 0, 0,
    0x6964DA6Cu, 0xDF16C0E9u, 0x2C38FA91u, 0x1583D30Fu, 0, 0, 0,
};
// The chip packs that follow the text language begin here.
constexpr int LanguageChipPacks = 19;

struct ReadTarget {
    u8* data = nullptr;
    u64 size = 0;
    bool received = false;
};

void* AllocatePack(u64 size, void* user) {
    auto* t = static_cast<ReadTarget*>(user);
    if (t->data != nullptr || size == 0) return nullptr;
    t->data = static_cast<u8*>(Ov::Memory::Allocate(size, 16, Ov::Memory::MS_MENU, SourceFile, 0));
    t->size = t->data != nullptr ? size : 0;
    return t->data;
}

void ReceivePack(void* data, u64 size, void* user) {
    auto* t = static_cast<ReadTarget*>(user);
    t->received = data == t->data && size <= t->size;
    if (t->received) t->size = size;
}

bool IsArchive(const MenuPackEntry& e) {
    return e.data != nullptr && ks::archive::isValidArchive(e.data, e.size);
}

// The name of the archive's first "lyt" entry by type index 0, 1, ... up to its entry count.
const char* FirstLayoutName(const MenuPackEntry& e) {
    ks::archive::Traverser_counter counter;
    ks::archive::FoundEntry found;
    ks::archive::ArchiveAccessor::find(e.data, found, counter, e.size);
    for (u32 i = 0; i < counter.count; ++i) {
        ks::archive::Traverser_type_index t(TypeLyt, static_cast<u16>(i), 0);
        if (ks::archive::ArchiveAccessor::find(e.data, found, t, e.size) != nullptr && found.name != nullptr)
            return found.name;
    }
    return nullptr;
}

} // namespace

bool MenuPack::Parse(const u8* d, u64 s) {
    data = nullptr;
    size = 0;
    count = 0;
    if (d == nullptr || s < 8) return false;
    const i32 n = static_cast<i32>(ks::util::loadLE32(d + 4));
    if (n <= 0) return n == 0;
    // The offset table must fit: n + 1 words after the header.
    if (static_cast<u64>(n) + 1 > (s - 8) / 4) return false;
    data = d;
    size = s;
    count = static_cast<u32>(n);
    return true;
}

MenuPackEntry MenuPack::GetEntry(u32 i) const {
    if (i >= count) return {};
    const u64 begin = ks::util::loadLE32(data + 8 + 4 * u64(i));
    const u64 end = ks::util::loadLE32(data + 8 + 4 * (u64(i) + 1));
    if (begin > end || end > size) return {};
    return {data + begin, static_cast<u32>(end - begin)};
}

u16 MenuResourceManager::ChipPackIndex(int pack, int lang) {
    if (pack < 0 || pack >= ChipPackCount) return 0;
    const int l = lang >= 0 && lang <= 7 ? lang : 0;
    return static_cast<u16>(ChipIndices[pack] + (pack >= 19 ? l : 0));
}

int MenuResourceManager::PackIndices(int lang, u16 out[32]) {
    int n = 0;
    out[n++] = TextPresetIndex0;
    out[n++] = TextPresetIndex1;
    out[n++] = FontsetPresetIndex;
    for (int i = 0; i < ChipPackCount; ++i)
        out[n++] = ChipPackIndex(i, lang);
    out[n++] = PartsDataIndex;
    out[n++] = CommonDataIndex;
    out[n++] = TexturePackIndex;
    return n;
}

MenuResourceManager::MenuResourceManager() = default;

bool MenuResourceManager::MakeTextureTable() {
    if (textures != nullptr) return true;
    void* block = Ov::Memory::Allocate(sizeof(std::shared_ptr<Ov::Graphics::Texture>) * TextureCapacity, 16,
                                       Ov::Memory::MS_MENU, SourceFile, 0);
    if (block == nullptr) return false;
    textures = static_cast<std::shared_ptr<Ov::Graphics::Texture>*>(block);
    for (int i = 0; i < TextureCapacity; ++i)
        ::new (&textures[i]) std::shared_ptr<Ov::Graphics::Texture>();
    return true;
}

MenuResourceManager::~MenuResourceManager() {
    const bool published = g_menuResourceManager == this;
    if (published) g_menuResourceManager = nullptr;
    ReleaseAll();
    if (textures != nullptr) {
        for (int i = 0; i < TextureCapacity; ++i)
            textures[i].~shared_ptr();
        Ov::Memory::Free(textures);
    }
    // The game's manager takes the tag settings' bytes with it: they live in the menu area,
    // which outlives a start-up.
    if (published) {
        Ov::Memory::Free(g_layoutTagSettings.uniqueBytes.data);
        g_layoutTagSettings = LayoutTagSettings{};
    }
}

void MenuResourceManager::Reset(int lang) {
    language = lang >= 0 && lang <= 7 ? lang : 0;
    // Every slot starts free; the texture blocks of the game data fill the first ones.
    for (Slot& s : slots)
        ReleaseSlot(s, true);
    // The layout tag settings: on, in the text language, with the bytes the menus' tags use.
    g_layoutTagSettings.enabled = 1;
    g_layoutTagSettings.language = static_cast<u8>(language);
    for (u8 b : {0, 5, 6, 7})
        AddUniqueByte(g_layoutTagSettings.uniqueBytes, b);
    for (Blob* b : {&commonData, &partsData, &texturePack, &textPresets[0], &textPresets[1], &fontsetPreset})
        *b = Blob{};
    for (Blob& b : chipPacks)
        b = Blob{};
    for (LayoutEntry& l : layouts)
        l = LayoutEntry{};
    for (LayoutName& n : layoutNames)
        n = LayoutName{};
    for (MenuPackEntry& p : parts)
        p = MenuPackEntry{};
    fontSet = {};
    for (KeyedResource& k : keyed)
        k = KeyedResource{};
    for (u32& id : idTable)
        id = 0;
}

MenuResourceManager::Blob MenuResourceManager::ReadPack(u16 index) {
    ReadTarget target;
    const bool read = Kivo::Platform::ReadGameFile({FileId, index, ReadFlags, 1}, AllocatePack, ReceivePack, &target);
    if (!read || !target.received) {
        Ov::Memory::Free(target.data);
        nn::diag::LogVerbose(0, "kivo: menu pack %u/%u could not be read; it is taken as empty", FileId, index);
        return {};
    }
    MenuPack pack;
    if (!pack.Parse(target.data, target.size))
        nn::diag::LogVerbose(0, "kivo: menu pack %u/%u is damaged (%llu bytes); it is taken as empty", FileId, index,
                             static_cast<unsigned long long>(target.size));
    return {target.data, target.size};
}

void MenuResourceManager::RegisterTextures(const Blob& blob) {
    MenuPack pack;
    if (!pack.Parse(blob.data, blob.size) || resources == nullptr) return;
    for (u32 i = 0; i < pack.GetCount(); ++i) {
        const MenuPackEntry e = pack.GetEntry(i);
        resources->addCommonTextureResource(e.data, e.size);
    }
}

MenuResourceManager::Blob MenuResourceManager::readChipTexturePack(u16 index, u32) {
    // The area the chip reader names is always MENU, where every pack lives.
    const Blob b = ReadPack(index);
    RegisterTextures(b);
    return b;
}

MenuResourceManager::Blob MenuResourceManager::readTextPresetPack(u16 index) {
    const Blob b = ReadPack(index);
    MenuPack pack;
    if (pack.Parse(b.data, b.size) && resources != nullptr)
        for (u32 i = 0; i < pack.GetCount(); ++i) {
            const MenuPackEntry e = pack.GetEntry(i);
            resources->addTextPresetResource(e.data, e.size);
        }
    return b;
}

MenuResourceManager::Blob MenuResourceManager::readFontsetPresetPack(u16) {
    // One font-set preset whatever is asked.
    const Blob b = ReadPack(FontsetPresetIndex);
    MenuPack pack;
    if (!pack.Parse(b.data, b.size) || pack.GetCount() == 0) return b;
    const MenuPackEntry e = pack.GetEntry(0);
    if (!IsArchive(e)) return b;
    ks::archive::FoundEntry found;
    ks::archive::Traverser_filename byName("fontset", ks::archive::calcNameHash("fontset"), 0, true);
    if (ks::archive::ArchiveAccessor::find(e.data, found, byName, e.size) != nullptr) {
        fontSet = {static_cast<const u8*>(found.data), found.size};
        // The layouts' text fonts choose their engine fonts through it.
        const bool taken = resources != nullptr && resources->addFontsetResource(e.data, e.size);
        nn::diag::LogVerbose(taken ? 1 : 0, "kivo: font set of menu pack %u/%u (%u bytes) %s", FileId,
                             FontsetPresetIndex, found.size,
                             taken ? "read" : "not taken: damaged, or no text font provider");
    }
    return b;
}

MenuResourceManager::Blob MenuResourceManager::readPartsData(const char*) {
    const Blob b = ReadPack(PartsDataIndex);
    MenuPack pack;
    if (!pack.Parse(b.data, b.size)) return b;
    for (u32 i = 0; i < pack.GetCount(); ++i) {
        const MenuPackEntry e = pack.GetEntry(i);
        if (i < static_cast<u32>(LayoutNameCapacity)) parts[i] = e;
        if (IsArchive(e) && resources != nullptr) resources->addLayoutPartsResource(e.data, e.size);
    }
    return b;
}

MenuResourceManager::Blob MenuResourceManager::readTexturePack() {
    const Blob b = ReadPack(TexturePackIndex);
    RegisterTextures(b);
    return b;
}

MenuResourceManager::Blob MenuResourceManager::readCommonData(const char*) {
    const Blob b = ReadPack(CommonDataIndex);
    MenuPack pack;
    if (!pack.Parse(b.data, b.size)) return b;
    int names = 0;
    for (u32 i = 0; i < pack.GetCount(); ++i) {
        if (i >= static_cast<u32>(LayoutCapacity)) {
            nn::diag::LogVerbose(0, "kivo: menu pack %u/%u has more than %d entries; entry %u on is not used", FileId,
                                 CommonDataIndex, LayoutCapacity, i);
            break;
        }
        const MenuPackEntry e = pack.GetEntry(i);
        // The layouts are layout resources: their instances share one texture handle each.
        if (IsArchive(e) && resources != nullptr) resources->addInstanceResource(e.data, e.size);
        if (i < static_cast<u32>(FixedLayoutCount)) {
            layouts[FixedLayoutIds[i]] = {e.data, e.size};
            continue;
        }
        layouts[i] = {e.data, e.size};
        if (!IsArchive(e)) continue;
        if (const char* name = FirstLayoutName(e)) layoutNames[names++] = {name, static_cast<i32>(i)};
    }
    return b;
}

void MenuResourceManager::ReadIndex(u16 index) {
    switch (index) {
    case TextPresetIndex0:
    case TextPresetIndex1:
        textPresets[index - TextPresetIndex0] = readTextPresetPack(index);
        return;
    case FontsetPresetIndex:
        fontsetPreset = readFontsetPresetPack(index);
        return;
    case PartsDataIndex:
        partsData = readPartsData("parts");
        return;
    case CommonDataIndex:
        commonData = readCommonData("common");
        return;
    case TexturePackIndex:
        texturePack = readTexturePack();
        return;
    default:
        for (int i = 0; i < ChipPackCount; ++i)
            if (ChipPackIndex(i, language) == index) {
                chipPacks[i] = readChipTexturePack(index, Ov::Memory::MS_MENU);
                return;
            }
    }
}

void MenuResourceManager::Load(ks::lyt::ResourceManager* resourceManager) {
    resources = resourceManager;
    for (int i = 0; i < IdTableSize; ++i)
        idTable[i] = ResidentResourceHashes[i];
    u16 order[PackIndexCount];
    const int n = PackIndices(language, order);
    for (int i = 0; i < n; ++i)
        ReadIndex(order[i]);
    EnterResidentPacks();
}

void MenuResourceManager::EnterResidentPacks() {
    // Words 6, 14 and 15 name resources this content does not have.
    const struct {
        int word;
        Blob* packs;
        int count;
    } pairs[] = {
        {0, &textPresets[0], 1},
        {1, &textPresets[1], 1},
        {2, &fontsetPreset, 1},
        {3, &partsData, 1},
        {4, &commonData, 1},
        {5, &texturePack, 1},
        {12, &chipPacks[0], LanguageChipPacks},
        {13, &chipPacks[LanguageChipPacks], ChipPackCount - LanguageChipPacks},
    };
    for (const auto& p : pairs)
        if (!AddResource(idTable[p.word], p.packs, p.count))
            nn::diag::LogVerbose(0, "menu resources: word %d of the resident record (%08x) keys nothing", p.word, idTable[p.word]);
}

const MenuResourceManager::KeyedResource* MenuResourceManager::FindResource(u32 id) const {
    if (id == 0) return nullptr;
    for (const KeyedResource& k : keyed)
        if (k.id == id) return &k;
    return nullptr;
}

bool MenuResourceManager::AddResource(u32 id, Blob* packs, int count) {
    if (id == 0 || FindResource(id) != nullptr) return false;
    for (KeyedResource& k : keyed)
        if (k.id == 0) {
            k = {id, packs, count};
            return true;
        }
    return false;
}

bool MenuResourceManager::ReleaseResource(u32 id) {
    for (KeyedResource& k : keyed) {
        if (id == 0 || k.id != id) continue;
        for (int i = 0; i < k.count; ++i) {
            Ov::Memory::Free(const_cast<u8*>(k.packs[i].data));
            k.packs[i] = Blob{};
        }
        k = KeyedResource{};
        return true;
    }
    return false;
}

int MenuResourceManager::CountResidentWords() const {
    int n = 0;
    for (u32 id : idTable)
        n += id != 0 ? 1 : 0;
    return n;
}

int MenuResourceManager::CountResidentPacks() const {
    int n = 0;
    for (const KeyedResource& k : keyed)
        for (int i = 0; i < k.count; ++i)
            n += k.packs[i].data != nullptr ? 1 : 0;
    return n;
}

void MenuResourceManager::ReleaseAll() {
    ReleaseMenuTables();
    ReleaseAllMenuResources();
    for (int i = 0; i < FixedLayoutCount; ++i)
        layouts[i] = LayoutEntry{};
    // The layout resources may already be gone at the end of the program.
    MenuPack common;
    ks::lyt::ResourceManager* layoutResources = ks::lyt::ResourceManager::getInstance();
    if (layoutResources != nullptr && common.Parse(commonData.data, commonData.size))
        for (u32 i = 0; i < common.GetCount(); ++i) {
            const MenuPackEntry e = common.GetEntry(i);
            if (IsArchive(e)) layoutResources->removeInstanceResources(e.data, e.size);
        }
    // The resident packs go through the record: whatever a non-zero word keys.
    for (u32& id : idTable) {
        if (id != 0) (void)ReleaseResource(id);
        id = 0;
    }
    // Whatever pointed into the freed files goes with them.
    for (LayoutEntry& l : layouts)
        l = LayoutEntry{};
    for (LayoutName& name : layoutNames)
        name = LayoutName{};
    for (MenuPackEntry& p : parts)
        p = MenuPackEntry{};
    fontSet = {};
}

int MenuResourceManager::GetLayoutIdByName(const char* name) const {
    if (name == nullptr) return -1;
    for (int i = 0; i < LayoutNameCapacity; ++i) {
        const LayoutName& n = layoutNames[i];
        if (n.name == nullptr || n.id < 0) return -1;
        if (std::strcmp(n.name, name) == 0) return n.id;
    }
    return -1;
}

const char* MenuResourceManager::GetLayoutName(int id) const {
    for (int i = 0; i < LayoutNameCapacity; ++i) {
        const LayoutName& n = layoutNames[i];
        if (n.name == nullptr || n.id < 0) break;
        if (n.id == id) return n.name;
    }
    return "none";
}

const MenuResourceManager::LayoutEntry* MenuResourceManager::GetLayout(int id) const {
    if (id < 0 || id >= LayoutCapacity || layouts[id].data == nullptr) return nullptr;
    return &layouts[id];
}

void MenuResourceManager::ReleaseSlot(Slot& slot, bool clearMap) {
    slot.id = -1;
    slot.resource = nullptr;
    slot.reference.reset();
    if (clearMap) slot.entries.clear();
}

void MenuResourceManager::ReleaseAllSlots() {
    for (int i = 0; i <= CommonSlot; ++i)
        ReleaseSlot(slots[i], true);
}

void AddUniqueByte(UniqueByteArray& array, u8 value) {
    for (u32 i = 0; i < array.count; ++i)
        if (array.data[i] == value) return;
    if (array.count == array.capacity) {
        const u32 grown = array.capacity == 0 ? 1 : array.capacity * 2;
        auto* block = static_cast<u8*>(Ov::Memory::Allocate(grown, 1, Ov::Memory::MS_MENU, SourceFile, 0));
        if (block == nullptr) return;
        if (array.count != 0) std::memcpy(block, array.data, array.count);
        Ov::Memory::Free(array.data);
        array.data = block;
        array.capacity = grown;
    }
    array.data[array.count++] = value;
}

std::shared_ptr<Ov::Graphics::Texture> MenuResourceManager::GetTexture(i32 id) const {
    if (textures == nullptr || id < 0 || id >= TextureCapacity) return {};
    return textures[id];
}

i32 MenuResourceManager::CreateTexture(const char* name, const void* data, u32 size) {
    const Ov::Graphics::GraphicsManager* graphics = Ov::Graphics::GraphicsManager::GetInstance();
    // Only a run without the texture database keeps textures here.
    if (graphics == nullptr || data == nullptr || !MakeTextureTable()) return -1;
    i32 id = -1;
    for (i32 i = 0; i < TextureCapacity && id < 0; ++i)
        if (!textures[i]) id = i;
    if (id < 0) return -1;
    // A compressed block is inflated into a temporary buffer first; it goes with `source`.
    ks::archive::CompressibleData source({data, size}, true, ks::memory::GetAreaPool(Ov::Memory::MS_temp));
    if (ks::archive::CompressibleData::isCompressedBlock({data, size}) && !source.isDecompressed()) return -1;
    std::shared_ptr<Ov::Graphics::Texture> texture =
        graphics->CreateBtxBlockTexture(name, static_cast<const u8*>(source.getData()), source.getDataSize());
    if (!texture) return -1;
    textures[id] = std::move(texture);
    return id;
}

void MenuResourceManager::ReleaseTexture(i32 id) {
    if (textures != nullptr && id >= 0 && id < TextureCapacity) textures[id].reset();
}

int FindResourceIdByName(ks::lyt::ResourceManager* resources, const char* name) {
    if (resources == nullptr || name == nullptr) return -1;
    ks::lyt::ResourceManager::ResourceTextureCache* cache = resources->findCommonTexture(name);
    if (cache == nullptr) return -1;
    ++cache->useCount;
    // The texture database's instance, the one the layouts draw with the same name.
    if (ks::lyt::hasTextureDatabase()) return ks::lyt::acquireCacheTexture(*cache, name);
    // Without a graphics core only the processor-side stand-in can be made; no layout draws then.
    if (cache->textureId == -1 && g_menuResourceManager != nullptr) {
        const i32 id = g_menuResourceManager->CreateTexture(name, cache->data, cache->size);
        if (id != -1 && id != cache->textureId) {
            if (cache->textureId != -1) g_menuResourceManager->ReleaseTexture(cache->textureId);
            cache->textureId = id;
        }
    }
    return cache->textureId;
}

int GetLayoutIdByName(const char* name) {
    return g_menuResourceManager != nullptr ? g_menuResourceManager->GetLayoutIdByName(name) : -1;
}

} // namespace Kivo::Framework
