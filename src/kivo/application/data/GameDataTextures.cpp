#include "kivo/application/data/GameDataTextures.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/texture/MenuDynamicTexture.h"
#include "ks/gfx/BtxImage.h"
#include "ks/util/LittleEndian.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

using Slot = Framework::MenuResourceManager::Slot;

// What a filled slot owns: its textures, the first one the slot's resource.
struct SlotTextures {
    std::vector<MenuDynamicTexture> textures;
    // Palette blobs, copied whole; `palettes` points at each.
    std::vector<std::vector<u8>> paletteData;
    std::vector<const u8*> palettes;
};

bool IsBtx(const u8* data, u64 size) {
    return data != nullptr && size >= 4 && std::memcmp(data, "btx", 3) == 0;
}

// A palette blob: u32 total length, u32 colour-data length, u32 colour-data offset, the colours
// (32-bit RGBA). Its lengths must hold inside the entry.
bool IsPalette(const u8* data, u64 size) {
    if (data == nullptr || size < 12 || IsBtx(data, size)) return false;
    const u32 total = ks::util::loadLE32(data), length = ks::util::loadLE32(data + 4),
              offset = ks::util::loadLE32(data + 8);
    return total >= 12 && total <= size && offset >= 12 && offset <= total && length <= total - offset &&
           length % 4 == 0;
}

void AddPalette(SlotTextures& out, const u8* data) {
    const u32 total = ks::util::loadLE32(data);
    out.paletteData.emplace_back(data, data + total);
}

// The bytes one BTX image spans: its header, name and whole mip chain; 0 when it does not fit.
u64 BtxExtent(const u8* data, u64 available) {
    ks::gfx::BtxImage image;
    if (!image.parse(data, available, nullptr)) return 0;
    const u32 last = image.levelCount() - 1;
    const u8* end = image.levelData(last, image.faceCount() - 1) + image.levelSize(last) * image.levelDepth(last);
    return static_cast<u64>(end - data);
}

bool AddTexture(SlotTextures& out, const u8* data, u64 available, const char* name, i32 index) {
    const u64 size = BtxExtent(data, available);
    if (size == 0) return false;
    MenuDynamicTexture& t = out.textures.emplace_back();
    // The holder copies a BTX image; the game data stays as it is.
    if (t.SetData(const_cast<u8*>(data), size, name, index)) return true;
    out.textures.pop_back();
    return false;
}

} // namespace

bool LoadTexturePack(Slot& slot, const u8* data, u64 available, const char* name, i32 index) {
    slot.id = -1;
    slot.resource = nullptr;
    slot.reference.reset();
    slot.entries.clear();
    auto owned = std::make_shared<SlotTextures>();
    if (IsBtx(data, available)) {
        AddTexture(*owned, data, available, name, index);
    } else {
        Framework::MenuPack pack;
        if (pack.Parse(data, available)) {
            owned->textures.reserve(pack.GetCount());
            for (u32 i = 0; i < pack.GetCount(); ++i) {
                const Framework::MenuPackEntry e = pack.GetEntry(i);
                if (IsBtx(e.data, e.size))
                    AddTexture(*owned, e.data, e.size, name, index);
                else if (IsPalette(e.data, e.size))
                    AddPalette(*owned, e.data);
            }
        }
    }
    if (owned->textures.empty() && owned->paletteData.empty()) return false;
    for (MenuDynamicTexture& t : owned->textures)
        slot.entries[t.name] = &t;
    for (const std::vector<u8>& p : owned->paletteData)
        owned->palettes.push_back(p.data());
    // A slot of palettes alone is filled too: its resource is the set it keeps.
    slot.resource = owned->textures.empty() ? static_cast<void*>(owned.get()) : &owned->textures.front();
    slot.reference = std::move(owned);
    return true;
}

u32 TexturePackTextureCount(const Slot& slot) {
    const auto* owned = static_cast<const SlotTextures*>(slot.reference.get());
    return slot.resource != nullptr && owned != nullptr ? static_cast<u32>(owned->textures.size()) : 0;
}

u32 TexturePackPaletteCount(const Slot& slot) {
    const auto* owned = static_cast<const SlotTextures*>(slot.reference.get());
    return slot.resource != nullptr && owned != nullptr ? static_cast<u32>(owned->palettes.size()) : 0;
}

const u8* const* TexturePackPalettes(const Slot& slot) {
    if (TexturePackPaletteCount(slot) == 0) return nullptr;
    return static_cast<const SlotTextures*>(slot.reference.get())->palettes.data();
}

const MenuDynamicTexture* TexturePackTexture(const Slot& slot, u32 n) {
    if (n >= TexturePackTextureCount(slot)) return nullptr;
    return &static_cast<const SlotTextures*>(slot.reference.get())->textures[n];
}

const MenuDynamicTexture* GetDynamicTexture(int slot) {
    Framework::MenuResourceManager* menu = Framework::g_menuResourceManager;
    if (menu == nullptr || slot < 0 || slot >= Framework::MenuResourceManager::SlotCount) return nullptr;
    return TexturePackTexture(menu->SlotAt(slot), 0);
}

const MenuDynamicTexture* BindMenuDynamicTexture(Ov::Graphics::CommandContext& context, int index, int palette) {
    const MenuDynamicTexture* holder = GetDynamicTexture(index);
    if (holder == nullptr || !holder->BindBackEnd(context, 0)) return nullptr;
    if (palette != -1) (void)holder->LoadClut(context, static_cast<u32>(palette));
    return holder;
}

int LoadGameDataTexturePacks(const BATTLE_DATA_MANAGER& data, Framework::MenuResourceManager& menu, int language) {
    using Menu = Framework::MenuResourceManager;
    menu.ReleaseAllSlots();
    int filled = 0;
    const OffsetBlock common = data.CommonTextureBlock();
    for (u32 i = 0; i < common.Count() && i < static_cast<u32>(Menu::CommonSlot); ++i) {
        const DataRow e = common.Entry(i);
        if (!e.valid()) continue;
        // An entry ends where the next begins: an empty one leaves its slot empty rather than
        // reading the next entry's texture.
        u64 size = e.available();
        if (const DataRow next = common.Entry(i + 1); next.valid() && next.data() >= e.data())
            size = std::min<u64>(size, static_cast<u64>(next.data() - e.data()));
        if (size != 0 && LoadTexturePack(menu.SlotAt(menu.GetSlot(static_cast<int>(i), false)), e.data(), size,
                                         nullptr, -1))
            ++filled;
    }
    const DataRow sheet = data.LanguageTextureBlock(language).Entry(0);
    if (sheet.valid() && LoadTexturePack(menu.SlotAt(menu.GetSlot(0, true)), sheet.data(), sheet.available(), nullptr, -1))
        ++filled;
    const bool sheetLoaded = menu.SlotAt(Menu::CommonSlot).resource != nullptr;
    const int lang = BATTLE_DATA_MANAGER::TextureLanguage(language);
    if (sheetLoaded)
        nn::diag::LogVerbose(1, "kivo: game data texture packs: %d of %u language-independent entries in slots 0-25; "
                             "language %d's sheet in slot 26", filled - 1, common.Count(), lang);
    else
        nn::diag::LogVerbose(1, "kivo: game data texture packs: %d of %u language-independent entries in slots 0-25; "
                             "no sheet for language %d", filled, common.Count(), lang);
    return filled;
}

} // namespace Kivo::Application
