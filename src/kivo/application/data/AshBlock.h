#pragma once
// "ash" blocks: packed entries of the game data. The block is the tag "ash\0", the u32 size of
// the unpacked bytes, then one zlib stream of them.
#include "common/Types.h"

namespace Kivo::Application {

constexpr u32 AshHeaderSize = 8;

// Whether the bytes begin with the "ash" tag (the first three bytes).
bool IsAshBlock(const u8* data, u64 length);
// Unpacks the block into `destination` (room for `capacity` bytes). The bytes unpacked; 0 for a
// block that is not "ash", is damaged, or unpacks to more than `capacity`.
u64 DecompressAshBlock(u8* destination, u64 capacity, const u8* source, u64 length);

} // namespace Kivo::Application
