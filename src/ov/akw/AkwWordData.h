#pragma once
// The plain form of a word-data block (one per text language), all values little-endian:
//   u32 marker, u16 word count W, u16 ignorable counts A and B, u16 mapping count M,
//   W word records {u8 UTF-16 length, u8 UTF-8 length, u8 scramble byte, u8 match kind},
//   the W UTF-8 words back to back, padding to an even offset,
//   two character tables {u16 count, entries {u16 character, u16 n, n x u16}},
//   A then B u16 ignorable characters,
//   M mapping records {u16 n, u16 low, u16 high, n x u16 from, n x u16 to}.
// Only plain blocks are used on this host; the word data is written plain by our tools.
#include <cstddef>

#include "common/Types.h"
#include "ks/util/LittleEndian.h"

namespace Ov::AKW {

using ks::util::loadLE16;
using ks::util::loadLE32;

constexpr u32 AkwPlainMarker = 0x574B4150; // "PAKW"
constexpr std::size_t AkwHeaderSize = 12;
constexpr std::size_t AkwWordRecordSize = 4;
constexpr u8 AkwMatchKindCount = 4;

enum AkwMatchKind : u8 {
    AkwMatchWhole = 0,
    AkwMatchPrefix = 1,
    AkwMatchSuffix = 2,
    AkwMatchAnywhere = 3,
};

struct AkwWordRecord {
    u8 utf16Length;
    u8 utf8Length;
    u8 scrambleByte;
    u8 matchKind;
};
static_assert(sizeof(AkwWordRecord) == 4);

// Offsets of a block's sections, found by walking it once with every count and length
// checked against the block's size.
struct AkwBlockLayout {
    u16 wordCount = 0;
    u16 ignorableCountA = 0;
    u16 ignorableCountB = 0;
    u16 mappingCount = 0;
    std::size_t recordsOffset = 0;
    std::size_t wordsOffset = 0;
    std::size_t firstTableOffset = 0;
    std::size_t secondTableOffset = 0;
    std::size_t ignorableOffsetA = 0;
    std::size_t ignorableOffsetB = 0;
    std::size_t mappingsOffset = 0;
    std::size_t endOffset = 0;
};

// False for a block that is not plain, is cut short, or holds a match kind above 3.
bool ParseAkwBlock(const u8* data, std::size_t length, AkwBlockLayout& layout);

} // namespace Ov::AKW
