#pragma once
// The menu's resident tables of parts packs and chip textures. A parts pack is a loaded
// parts-data block; a chip texture is one texture of a pack's chip list, keyed by its code
// (pack id << 16 | chip number), with the palettes its sprites are drawn with. Look-ups that
// find nothing answer a shared empty entry, never null; callers test the loaded bit.
#include <map>
#include <memory>

#include "common/Types.h"
#include "kivo/framework/MenuPartsData.h"

namespace Ov::Graphics {
class Texture;
}

namespace Kivo::Framework {

struct ChipTexture {
    enum : u8 { Loaded = 0x1, LoadPending = 0x2 };
    // A palette block owned by the entry: `count` packed colours.
    struct Block {
        u32* words = nullptr;
        u32 count = 0;
    };

    std::shared_ptr<Ov::Graphics::Texture> texture; // the texture holder
    std::map<u32, Block> blocks;                    // palettes by palette number
    u32 code = 0;
    i16 refCount = 0;
    u8 flags = 0;
    u8 palette = 0; // the palette the next draw uses, set by the draw objects
    // Texel size the sprite coordinates are divided by, and the texture kind (kind 2 holds
    // its sprite rectangles in quarter units).
    u16 width = 0;
    u16 height = 0;
    u8 kind = 0;
    // The file a load request read the texture from (area MENU), owned while the entry lives.
    u8* buffer = nullptr;
    u64 bufferSize = 0;

    bool IsLoaded() const { return (flags & Loaded) != 0; }
    const Block* FindPalette(u32 number) const;
};

struct PartsPack {
    enum : u8 { InUse = 0x1, HasChips = 0x2, HasSprites = 0x4, Loading = 0x8 };

    u8* data = nullptr; // the block, owned (area MENU)
    u64 size = 0;
    PartsData parts;
    u32 code = 0;
    i16 refCount = 0;
    i8 chipUseCount = 0;
    u8 flags = 0;

    bool IsUsed() const { return (flags & InUse) != 0; }
};

inline constexpr int ChipTextureCount = 64;
inline constexpr int PartsPackCount = 64;
inline constexpr int ResidentPackCount = 19;

ChipTexture& EmptyChipTexture();
PartsPack& EmptyPartsPack();
ChipTexture& ChipTextureAt(int i);
PartsPack& PartsPackAt(int i);
// Codes of the packs the menu keeps a reference on (0 = none).
u32 GetResidentPackCode(int i);
void SetResidentPackCode(int i, u32 code);

// The first loaded chip entry with the code; the shared empty entry when none.
ChipTexture* FindChipTexture(u32 code);
// The first used pack entry with the code; the shared empty entry when none.
PartsPack* FindPartsPack(u32 code);

// A chip record of a pack's block; false as well for a pack entry not in use.
bool GetChipRecord(const PartsPack& resource, i32 id, int index, int sub, PartsSprite& out);

// Takes a parts-data block (allocated in area MENU; the entry frees it) into a free pack
// entry. A block that does not parse is freed and the empty entry answered, as when all 64
// entries are in use.
PartsPack* AddPartsPack(u32 code, u8* block, u64 size);
// Enters a loaded chip texture: a second load of a loaded code counts one more user of the
// entry there. The empty entry when all 64 are taken.
ChipTexture* AddChipTexture(u32 code, std::shared_ptr<Ov::Graphics::Texture> texture, u16 width, u16 height, u8 kind);
// Copies a palette of `count` colours into the chip entry under `number`; false without
// memory or for the empty entry.
bool AddChipPalette(ChipTexture& chip, u32 number, const u32* words, u32 count);

// Visits the pack's chip list: with `force` a chip whose load is pending is cleared;
// otherwise each chip's count drops by one and a chip whose count falls below 0 is cleared.
void ReleasePackChips(PartsPack& pack, bool force);
// One user less; true when that freed the block and cleared the entry.
bool ReleasePartsPack(PartsPack& pack);
// Releases the texture, frees every block and empties the map.
void ClearChipTexture(ChipTexture& chip);
// Every chip entry cleared, every pack freed, the resident codes cleared.
void ReleaseMenuTables();

} // namespace Kivo::Framework
