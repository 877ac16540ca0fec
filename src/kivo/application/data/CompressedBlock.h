#pragma once
// The game's own compressed blocks (the shop's pictures): a 16-byte header, then an LZ stream.
//
// Header (little-endian): bytes 4-7 the block's total length, 8-11 the decoded size, byte 12
// the method (2), byte 13 the distance width w (8-12); bytes 0-3 and 14-15 are not read.
// Stream from byte 16: groups of a flag byte and eight tokens, bit 0 of the flag first. A clear
// bit is one literal byte; a set bit is a back reference, a 16-bit word whose low w bits hold
// the distance - 1 and whose high 16 - w bits the length - 3. A length field with every bit set
// is followed by one byte more that adds to the length. The stream ends with the decoded size.
#include "common/Types.h"

namespace Kivo::Application {

inline constexpr u32 CompressedBlockHeaderSize = 16;
inline constexpr u8 CompressedBlockMethodLz = 2;
inline constexpr u8 CompressedBlockMinWidth = 8, CompressedBlockMaxWidth = 12;
// No picture decodes to more: a larger stated size is damage, not a picture.
inline constexpr u32 CompressedBlockMaxDecoded = 32u << 20;

// The decoded size the header states; 0 when the header is not that of a method-2 block that
// fits `srcLen` bytes, or states more than the cap.
u32 CompressedBlockDecodedSize(const void* src, u32 srcLen);

// Decodes the block into dst (dstCapacity bytes). `src2` continues a block split in two; this
// program's callers never split one and a second part is refused. False, with dst's contents
// undefined, for a bad header, a decoded size above dstCapacity, a stream that ends early or a
// reference before the start of the output.
bool DecompressBlock(void* dst, u32 dstCapacity, const void* src, const void* src2, u32 srcLen);

} // namespace Kivo::Application
