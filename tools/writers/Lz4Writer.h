#pragma once
// Builds LZ4 packed entries: a u32 the reader ignores, the u32 decoded size, then one LZ4 block.
#include <span>

#include "writers/ArcBytes.h"

namespace kivo::tools {

Bytes lz4Entry(std::span<const u8> data, u32 firstWord = 0);

// The bare LZ4 block.
Bytes lz4Block(std::span<const u8> data);

} // namespace kivo::tools
