#include "kivo/application/battle/MapIconSet.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "kivo/application/battle/MapSprite.h"
#include "kivo/application/battle/UnitSpriteAnim.h"
#include "kivo/application/data/AshBlock.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/GameDataTextures.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/hud/MenuGaugeIcon.h"
#include "kivo/application/texture/MenuDynamicTexture.h"
#include "kivo/application/unit/UnitVisuals.h"
#include "ov/graphics/CommandContext.h"

namespace Kivo::Application {

namespace {

void EmptySlot(MapIconSet::Slot& slot) {
    slot.id = -1;
    slot.resource = nullptr;
    slot.reference.reset();
    slot.entries.clear();
}

// The first texture of a slot, bound with its palette 0 when it has one.
const MenuDynamicTexture* BindSlotTexture(const MapIconSet::Slot& slot, Ov::Graphics::CommandContext& context) {
    const MenuDynamicTexture* t = TexturePackTexture(slot, 0);
    if (t == nullptr) return nullptr;
    (void)t->LoadClut(context, 0);
    return t->BindBackEnd(context) ? t : nullptr;
}

} // namespace

MapIconSet::MapIconSet() {
    for (auto& b : iconOf)
        std::fill(std::begin(b), std::end(b), -1);
    g_mapIconSet = this;
}

MapIconSet::~MapIconSet() {
    if (g_mapIconSet == this) g_mapIconSet = nullptr;
    for (Slot& s : holders)
        EmptySlot(s);
}

void MapIconSet::SetSources(const OffsetBlock& icons, const OffsetBlock& textures) {
    // The cached icons came from the old block.
    Release();
    iconBlock = icons;
    textureBlock = textures;
}

void MapIconSet::Release() {
    for (u32 b = 0; b < BankCount; ++b) {
        for (u32 i = 0; i < BankSlots; ++i) {
            EmptySlot(CacheSlot(b, i));
            used[b][i] = 0;
            iconOf[b][i] = -1;
        }
        decode[b].reset();
    }
}

void MapIconSet::ClearUsed() {
    std::fill(std::begin(used[bank]), std::end(used[bank]), u8{0});
}

DataRow MapIconSet::EntryOf(const OffsetBlock& block, int n, u64& length) {
    length = 0;
    if (n < 0) return {};
    const DataRow entry = block.Entry(static_cast<u32>(n));
    if (!entry.valid()) return {};
    length = entry.available();
    const DataRow next = block.Entry(static_cast<u32>(n) + 1);
    if (next.valid() && next.data() > entry.data())
        length = std::min<u64>(length, static_cast<u64>(next.data() - entry.data()));
    return entry;
}

MapIconSet::Slot* MapIconSet::GetIcon(int n) {
    for (u32 i = 0; i < BankSlots; ++i) {
        if (iconOf[bank][i] == n && CacheSlot(bank, i).resource != nullptr) {
            used[bank][i] = 1;
            return &CacheSlot(bank, i);
        }
    }
    u32 free = BankSlots;
    for (u32 i = 0; i < BankSlots && free == BankSlots; ++i)
        if (used[bank][i] == 0) free = i;
    if (free == BankSlots) return nullptr;

    u64 length = 0;
    const DataRow entry = EntryOf(iconBlock, n, length);
    if (!entry.valid() || length == 0) return nullptr;
    if (!decode[bank]) decode[bank].reset(new (std::nothrow) u8[BankSlots * DecodeAreaSize]);
    if (!decode[bank]) return nullptr;
    u8* area = decode[bank].get() + free * DecodeAreaSize;
    u64 size = 0;
    if (IsAshBlock(entry.data(), length)) {
        size = DecompressAshBlock(area, DecodeAreaSize, entry.data(), length);
    } else {
        size = std::min<u64>(length, DecodeAreaSize);
        std::memcpy(area, entry.data(), size);
    }
    Slot& slot = CacheSlot(bank, free);
    if (size == 0 || !LoadTexturePack(slot, area, size, "map_icon", n)) {
        EmptySlot(slot);
        iconOf[bank][free] = -1;
        return nullptr;
    }
    used[bank][free] = 1;
    iconOf[bank][free] = n;
    return &slot;
}

bool MapIconSet::BindPalette(Ov::Graphics::CommandContext& context, int n) const {
    u64 length = 0;
    const DataRow entry = EntryOf(iconBlock, 0, length);
    if (!entry.valid() || length == 0 || n < 0) return false;
    // The holder may write into what it reads, so it gets its own copy.
    std::vector<u8> bytes;
    if (IsAshBlock(entry.data(), length)) {
        bytes.resize(DecodeAreaSize);
        bytes.resize(DecompressAshBlock(bytes.data(), bytes.size(), entry.data(), length));
    } else {
        bytes.assign(entry.data(), entry.data() + length);
    }
    MenuDynamicTexture holder;
    const bool bound = !bytes.empty() && holder.SetData(bytes.data(), bytes.size(), "map_icon_palette", 0) &&
                       holder.LoadClut(context, static_cast<u32>(n));
    holder.Release();
    return bound;
}

bool MapIconSet::BindIcon(int slot, int n) {
    if (slot < 0 || slot >= static_cast<int>(HolderCount)) return false;
    u64 length = 0;
    const DataRow entry = EntryOf(textureBlock, n, length);
    if (!entry.valid() || length == 0) return false;
    return LoadTexturePack(holders[slot], entry.data(), length, "map_icon", n);
}

bool DrawSheetCell(const ObjectDisplay& sprite, Ov::Graphics::CommandContext& context, const Vec4& position, int slot,
                   u32 base, u32 index) {
    Framework::MenuResourceManager* menu = Framework::g_menuResourceManager;
    if (menu == nullptr || slot < 0 || slot >= Framework::MenuResourceManager::SlotCount) return false;
    const MenuDynamicTexture* t = BindSlotTexture(menu->SlotAt(slot), context);
    if (t == nullptr) return false;
    const SheetCellOrigin at = SheetCell(base + index);
    return DrawSpriteAnimFrame(sprite, context, position, static_cast<i32>(t->GetWidth()),
                               static_cast<i32>(t->GetHeight()), at.u, at.v) != 0;
}

namespace {

const MenuDynamicTexture* SlotTexture(int i, bool language) {
    Framework::MenuResourceManager* menu = Framework::g_menuResourceManager;
    if (menu == nullptr) return nullptr;
    const int index = menu->GetSlot(i, language);
    if (index < 0 || index >= Framework::MenuResourceManager::SlotCount) return nullptr;
    return TexturePackTexture(menu->SlotAt(index), 0);
}

// The language sheet and sheet 0 of the menu's texture packs.
constexpr int LanguageSheetSlot = Framework::MenuResourceManager::CommonSlot;
constexpr int FirstSheetSlot = 0;

} // namespace

u32 GetSlotWidth(int i, bool language) {
    const MenuDynamicTexture* t = SlotTexture(i, language);
    return t != nullptr ? t->GetWidth() : 0;
}

u32 GetSlotHeight(int i, bool language) {
    const MenuDynamicTexture* t = SlotTexture(i, language);
    return t != nullptr ? t->GetHeight() : 0;
}

namespace {

// The item icon pictures, looked up once found and kept: the draw's command list refers to them
// until the frame has been drawn.
const GaugeImage& ItemIconImage(u16 icon, u16 variant) {
    static std::map<u32, GaugeImage> images;
    static const GaugeImage none;
    const u32 key = (static_cast<u32>(variant) << 16) | icon;
    auto found = images.find(key);
    if (found != images.end()) return found->second;
    const u16 pair[2] = {icon, variant};
    GaugeImage image = LayoutTextureImage(GetItemIconName(pair));
    if (!image.Valid()) return none;
    return images.emplace(key, std::move(image)).first->second;
}

} // namespace

bool DrawOverheadIcon(const OverheadIcon& icon, Ov::Graphics::CommandContext& context, const Vec4& position) {
    // Bytes 2-5 of the frame record are its scale values; at 1 or below the icon is not shown.
    const u8* frame = SpriteFrameRecord(icon.sprite);
    if (frame == nullptr || std::all_of(frame + 2, frame + 6, [](u8 v) { return v <= 1; })) return false;
    // The icon sits above the position by its own offsets, in sprite pixels.
    const Vec4 at{position.x, position.y, position.z, 1.0f};
    switch (icon.kind) {
    case 0: {
        MapIconSet* set = g_mapIconSet;
        MapIconSet::Slot* slot = set != nullptr ? set->GetIcon(icon.value) : nullptr;
        const MenuDynamicTexture* t = slot != nullptr ? TexturePackTexture(*slot, 0) : nullptr;
        if (t == nullptr || !t->BindBackEnd(context)) return false;
        (void)set->BindPalette(context, icon.second);
        ObjectDisplay shown = icon.sprite;
        shown.offsetX += icon.offsetX - static_cast<f32>(t->GetWidth()) * 0.5f;
        shown.offsetY += icon.offsetY - static_cast<f32>(t->GetHeight());
        return DrawSpriteAnimFrame(shown, context, at, static_cast<i32>(t->GetWidth()),
                                   static_cast<i32>(t->GetHeight())) != 0;
    }
    case 1: {
        const GaugeImage& image = ItemIconImage(icon.value, icon.second);
        if (!image.Valid()) return false;
        context.PushTextureSlot(0, image.texture);
        return DrawSpriteAnimFrame(icon.sprite, context, at, static_cast<i32>(image.width),
                                   static_cast<i32>(image.height)) != 0;
    }
    case 2:
        return DrawSheetCell(icon.sprite, context, at, LanguageSheetSlot, 2, icon.value);
    case 3:
        return icon.value != 0 && DrawSheetCell(icon.sprite, context, at, FirstSheetSlot, 0, icon.value - 1u);
    default:
        return false;
    }
}

void SpriteAnimInit(UnitSpriteAnim& anim, int set, u32 motion, u32 flags) {
    const u32 entry = set < 0 ? BATTLE_DATA_MANAGER::SpriteAnimationSets : static_cast<u32>(set);
    anim.SetData(g_battleDataManager.SpriteAnimationSet(entry), g_battleDataManager.SpriteAnimationSetSize(entry));
    anim.tableSet = static_cast<i16>(set);
    anim.flags = static_cast<u16>(anim.flags | flags);
    anim.SetMotion(static_cast<u8>(motion & 0xFF), static_cast<i8>((motion >> 8) & 0xFF), true);
}

void SpriteAnimToLastFrame(UnitSpriteAnim& anim) {
    SetMotionLastFrame(anim);
}

} // namespace Kivo::Application
