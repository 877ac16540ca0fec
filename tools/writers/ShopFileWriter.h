#pragma once
// The shop's files: its pictures (a compressed block of the game's LZ method around a BTX pack)
// and its sprite files (an offset header, then each sprite's texture pack and animation data).
#include <span>
#include <vector>

#include "writers/ArcBytes.h"

namespace kivo::tools {

// The method-2 block of `data` with distance width `width` (8-12): header, then the LZ stream.
// `maxChain` 0 writes literals only (a block any reader must take, for tests).
Bytes lzCompressedBlock(std::span<const u8> data, u8 width = 12, u32 maxChain = 32);

struct ShopSprite {
    Bytes texturePack;
    Bytes animation;
};
// Bytes 0-7 a tag, then per sprite the u32 offsets of its texture pack and animation data from
// the file start; the data follow, each part 16-aligned. One sprite for files A-C, three for D-F.
Bytes shopSpriteFile(const std::vector<ShopSprite>& sprites);

} // namespace kivo::tools
