#pragma once
// Where a shop's pictures and character sprites are in game file 500, and the reading of a
// sprite file's offset header.
#include "common/Types.h"

namespace Kivo::Application {

inline constexpr u16 ShopFileId = 500;
inline constexpr u32 ShopFileFlags = 32;

// The loads of one shop: the portrait and background pictures, sprite files A-C and D-F.
enum class ShopLoad : u8 { Portrait, Background, SpriteA, SpriteB, SpriteC, SpriteDF };
// The file index of a load for a kind; -1 for sprite file C outside kind 16. `leaderAlt`
// picks sprite file A's second look.
i32 ShopFileIndex(i32 kind, ShopLoad load, bool leaderAlt);

// One sprite's texture pack and animation data inside its sprite file.
struct ShopSpriteParts {
    const u8* texturePack = nullptr;
    u64 texturePackSize = 0;
    const u8* animation = nullptr;
    u64 animationSize = 0;
};
// Sprite `k` of a file of `count` sprites (1 for files A-C, 3 for file D-F); false when the
// header is cut short or an offset lies inside it or past the file. A part runs to the next
// offset above it or to the file's end.
bool ReadShopSpriteFile(const u8* file, u64 size, u32 count, u32 k, ShopSpriteParts& out);

} // namespace Kivo::Application
