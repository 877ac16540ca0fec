#pragma once
// Picture data as the dynamic textures read it: little-endian loads with bounds, the
// decompression of stored picture blocks and the conversion of indexed images.
#include <memory>

#include "common/Types.h"

namespace Kivo::Application {

// Little-endian reads of `size` bytes at `at`; false (and `out` untouched) when they would
// run past `limit`.
bool ReadLE16(const u8* base, u64 limit, u64 at, u16& out);
bool ReadLE32(const u8* base, u64 limit, u64 at, u32& out);
bool ReadLE64(const u8* base, u64 limit, u64 at, u64& out);
void WriteLE32(u8* base, u64 at, u32 value);

// Header of a stored picture block.
struct PictureBlockHeader {
    static constexpr u32 Size = 16;
    u32 storedSize = 0;       // the whole block, header included
    u32 decompressedSize = 0;
    u8 method = 0;            // 0 stored, 1 run-length, 2 sliding window
    u8 distanceBits = 0;      // s, for method 2
};

enum : u8 {
    PictureMethodStored = 0,
    PictureMethodRunLength = 1,
    PictureMethodWindow = 2,
};

struct PictureDecodeResult {
    u64 written = 0;   // bytes written to the destination
    bool complete = false; // the whole declared decompressed size was written
};

// Reads the header from the first segment (or across both when the first is short).
bool ReadPictureBlockHeader(const u8* first, u64 firstLength, const u8* second, u64 secondLength,
                            PictureBlockHeader& header);

// Decompresses a stored picture block into `destination` (room for `capacity` bytes). The block
// may come in two segments: its first L bytes (L = min(stored size, firstLength)) from `first`,
// every later byte from `second` at (offset - L). Decoding stops at the declared decompressed
// size, at the destination's end, at the end of the stored block or of the given bytes, and at
// a window distance that reaches before the start of the output; the result says how far it got.
PictureDecodeResult DecompressPicture(u8* destination, u64 capacity, const u8* first, u64 firstLength,
                                      const u8* second = nullptr, u64 secondLength = 0);

// A converted image: pixels ready for the graphics device.
struct ConvertedImage {
    u32 format = 0; // 2 RGBA8, 5 one index byte per pixel
    u32 width = 0;
    u32 height = 0;
    u32 pitch = 0;
    const u8* pixels = nullptr;
    u64 size = 0; // bytes behind `pixels`
    std::shared_ptr<u8[]> buffer; // set when the conversion made a new buffer
};

// A palette of 32-bit colours (bytes R, G, B, A), `count` entries.
struct PaletteView {
    const u8* colors = nullptr;
    u32 count = 0;
};

// Widths and heights above this are refused as damaged.
inline constexpr u32 MaxPictureSide = 4096;

// Converts 4-, 8- or 32-bit pixels. `dataSize` is the number of bytes readable at `pixels`; no
// read goes past it and pixels whose bytes lie beyond stay 0. 32-bit pixels are not copied. 4- and 8-bit pixels go into a new zero-filled buffer, as
// indices (format 5) or looked up in `palette` (format 2). Tiled data is stored in 128-byte
// tiles of 8 rows of 16 bytes; only whole tiles are converted. False for another depth, an empty
// image, a side above MaxPictureSide or when memory is short.
bool ConvertIndexedImage(u32 width, u32 height, u32 bitsPerPixel, const u8* pixels, bool tiled,
                         const PaletteView* palette, u64 dataSize, ConvertedImage& out);

} // namespace Kivo::Application
