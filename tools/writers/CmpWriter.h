#pragma once
// Builds "cmp" compressed blocks: a 16-byte header ("cmp\0", tag, unused word, decompressed
// size) and the compressed stream.
#include <span>
#include <string_view>

#include "writers/ArcBytes.h"

namespace kivo::tools {

// Header and stream as given; the decompressed size is whatever the caller claims.
Bytes cmpBlock(std::string_view tag, u32 decompressedSize, std::span<const u8> stream);

// zlib-wrapped deflate stream.
Bytes cmpZlib(std::span<const u8> data, int level = 6);
// gzip-wrapped deflate stream (tag "zlib"; readers recognise the gzip header).
Bytes cmpGzip(std::span<const u8> data, int level = 6);
// Tag "lzma": 5 property bytes (lc=3 lp=0 pb=2 and the dictionary size), then a raw LZMA stream.
Bytes cmpLzma(std::span<const u8> data, u32 dictionarySize = 1u << 20, u32 preset = 6);

// The bare streams, for readers tested without the header.
Bytes deflateStream(std::span<const u8> data, int windowBits, int level = 6);
Bytes lzmaStream(std::span<const u8> data, u32 dictionarySize = 1u << 20, u32 preset = 6);

} // namespace kivo::tools
