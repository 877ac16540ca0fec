#pragma once
// Icons over units and actors on the battle map: the game data's map icon textures with a small
// cache of decoded icons, cells of the menu's texture-pack sheets, and the set-up of sprite
// animations from the game data's animation sets.
#include <memory>

#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/data/GameDataTable.h"
#include "kivo/framework/MenuResourceManager.h"

namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Application {

class UnitSpriteAnim;

class MapIconSet {
public:
    using Slot = Framework::MenuResourceManager::Slot;
    static constexpr u32 BankCount = 2;
    static constexpr u32 BankSlots = 6;
    // One general holder, then the two banks.
    static constexpr u32 HolderCount = 1 + BankCount * BankSlots;
    static constexpr u64 DecodeAreaSize = 0x50000;

    // Publishes the set as g_mapIconSet.
    MapIconSet();
    ~MapIconSet();
    MapIconSet(const MapIconSet&) = delete;
    MapIconSet& operator=(const MapIconSet&) = delete;

    // The icon block (game data word 3) and the texture block (word 4) the icons come from.
    void SetSources(const OffsetBlock& icons, const OffsetBlock& textures);
    // Empties the twelve cache slots and frees both decode buffers.
    void Release();

    // Icon n from the current bank: the slot holding it, else the first free slot loaded from
    // entry n of the icon block ("ash" entries unpacked into the slot's decode area). Null when
    // every slot of the bank is used or the entry gives no texture.
    Slot* GetIcon(int n);
    // Palette n of entry 0 of the icon block as the draw's palette; false without one.
    bool BindPalette(Ov::Graphics::CommandContext& context, int n) const;
    // Holder `slot` made from entry n of the texture block.
    bool BindIcon(int slot, int n);

    // The owner's side of the cache: clears the used flags of the current bank, or switches to
    // the other bank.
    void ClearUsed();
    void SwitchBank() { bank = (bank + 1) % BankCount; }

    Slot holders[HolderCount];
    u8 used[BankCount][BankSlots] = {};
    i32 iconOf[BankCount][BankSlots] = {};
    std::unique_ptr<u8[]> decode[BankCount]; // BankSlots areas each, made on first use
    u32 bank = 0;
    OffsetBlock iconBlock;
    OffsetBlock textureBlock;

private:
    Slot& CacheSlot(u32 b, u32 i) { return holders[1 + b * BankSlots + i]; }
    // Entry n of a block with its length (up to the next entry's start).
    static DataRow EntryOf(const OffsetBlock& block, int n, u64& length);
};

inline MapIconSet* g_mapIconSet = nullptr;

// An icon shown over a unit or actor.
struct OverheadIcon {
    ObjectDisplay sprite;
    u8 kind = 0; // 0 a map icon, 1 an item icon, 2 a language-sheet cell, 3 a cell of sheet 0
    u16 value = 0;
    u16 second = 0;
    i8 lift = 0;
    f32 offsetX = 0.0f;
    f32 offsetY = 0.0f;
    u32 blend = 0;
};

// Draws the icon at `position`; nothing while all four scale values of its frame (bytes 2-5 of
// the frame record) are at 1 or below. Answers whether it drew.
bool DrawOverheadIcon(const OverheadIcon& icon, Ov::Graphics::CommandContext& context, const Vec4& position);

// Cells of a texture-pack sheet are 64 x 64 texels, eight to a row.
constexpr u32 SheetCellSize = 64;
constexpr u32 SheetCellsPerRow = 8;
struct SheetCellOrigin {
    i32 u = 0;
    i32 v = 0;
};
constexpr SheetCellOrigin SheetCell(u32 n) {
    return {static_cast<i32>(n % SheetCellsPerRow * SheetCellSize), static_cast<i32>(n / SheetCellsPerRow * SheetCellSize)};
}
// Cell base + index of the menu's texture-pack slot `slot`, with its palette when it has one, as
// the sprite's current frame at `position`. Answers whether it drew.
bool DrawSheetCell(const ObjectDisplay& sprite, Ov::Graphics::CommandContext& context, const Vec4& position, int slot,
                   u32 base, u32 index);

// Width and height of texture-pack slot i (slot i + 26 with `language`); 0 for an empty slot.
u32 GetSlotWidth(int i, bool language);
u32 GetSlotHeight(int i, bool language);

// Binds the animation to entry `set` of the game data's animation sets and starts `motion`
// (low byte the motion, next byte the facing) from its first tick; `flags` join the display
// flags. The set is kept in the record.
void SpriteAnimInit(UnitSpriteAnim& anim, int set, u32 motion, u32 flags);
// The current motion from its last tick.
void SpriteAnimToLastFrame(UnitSpriteAnim& anim);

} // namespace Kivo::Application
