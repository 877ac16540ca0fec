#pragma once
// Builds the packed file entries of the game file layer: zip local file entries (stored or
// raw deflate) and LZ4 blocks with their 8-byte header.
#include <span>
#include <string_view>

#include "writers/ArcBytes.h"

namespace kivo::tools {

enum class ZipMethod : u16 { Stored = 0, Deflate = 8 };

// A 30-byte local file header, the name, the extra field, then the data.
Bytes zipLocalEntry(std::span<const u8> data, ZipMethod method, std::string_view name = "file.bin",
                    std::span<const u8> extra = {});

// The entry as the game content stores it: zipLocalEntry, then scrambled in place by the
// transform the file layer undoes on its read thread.
Bytes scrambledZipLocalEntry(std::span<const u8> data, ZipMethod method, std::string_view name = "file.bin",
                             std::span<const u8> extra = {});
// Scrambles (or descrambles: the transform is its own inverse) a whole block in place.
void scrambleBlock(Bytes& block);

constexpr u64 kZipLocalHeaderSize = 30;
constexpr u64 kZipCompressedSizeAt = 18;
constexpr u64 kZipUncompressedSizeAt = 22;
constexpr u64 kZipNameLengthAt = 26;
constexpr u64 kZipExtraLengthAt = 28;

} // namespace kivo::tools
