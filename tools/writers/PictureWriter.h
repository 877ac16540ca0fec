#pragma once
// Builds the picture data of dynamic textures: bare images, image records with palettes,
// "pak" packs, BTX-marked blocks, stored picture blocks (stored, run-length and sliding-window
// coding) and raw unit graphics.
#include <optional>
#include <span>
#include <vector>

#include "writers/ArcBytes.h"

namespace kivo::tools {

// A bare image: 40-byte header {+4 pixel size, +8 pixel offset, +12 layout-word offset,
// +20/22/24 width, height, bits per pixel, +32 64-bit id}, the layout word (bit 0 tiled) at 40,
// the pixels at 44.
struct PictureImage {
    u16 width = 0;
    u16 height = 0;
    u16 bitsPerPixel = 8;
    u64 id = 0;
    bool tiled = false;
    Bytes pixels;
    std::optional<u32> declaredPixelSize; // the pixel size field; pixels.size() when not given
};
inline constexpr u64 kPictureImageHeaderSize = 40;
inline constexpr u64 kPictureImagePixelsAt = 44;
Bytes pictureImage(const PictureImage& image);

// An image record file: a prefix whose u16 at byte 10 gives the record start, then the record
// {+4 image offset, +8 palette area, +12 palette offset table, +16 i16 palette count, +20 and
// +24 two kept values}, the offset table, the image and the palette area. Palettes are
// {+4 colour byte size, +8 colour offset (12)} followed by RGBA8 colours (red in the low byte).
struct ImageRecordSpec {
    u16 recordStart = 16;
    std::optional<PictureImage> image;
    std::vector<std::vector<u32>> palettes;
    u32 values[2] = {};
    bool imageAtPaletteArea = false; // image offset field = palette-area offset ("no image")
};
Bytes imageRecord(const ImageRecordSpec& spec);
// Where the record's fields lie in a file built from `spec`, for tests that read or damage them.
inline u64 imageRecordField(const ImageRecordSpec& spec, u64 field) { return spec.recordStart + field; }

// "pak" and a byte 0, i32 entry count N, N u32 entry offsets, one zero word, the u32 kind at
// 12 + 4N, then the entries (each at a 4-byte boundary).
inline constexpr u32 kPackKindPicture = 0x1FF10000;
inline constexpr u32 kPackKindLayered = 0x1FF10001;
Bytes picturePack(u32 kind, const std::vector<Bytes>& entries);

// "btx" and 0, then the body as given.
Bytes btxBlock(std::span<const u8> body);

// Stored picture blocks: {u32 0, u32 stored size (header included), u32 decompressed size,
// u8 method, u8 distance bits s, 2 zero bytes} and the coded data from byte 16.
inline constexpr u8 kPictureStored = 0;
inline constexpr u8 kPictureRunLength = 1;
inline constexpr u8 kPictureWindow = 2;
// Codes `data` with the method (0, 1 or 2); s (0-15) sets the window's distance bits.
Bytes pictureBlock(u8 method, std::span<const u8> data, u8 distanceBits = 12);
// A header around coded bytes given by hand; the sizes are whatever the caller claims.
Bytes pictureBlockRaw(u8 method, u8 distanceBits, u32 decompressedSize, std::span<const u8> coded);
// The coders alone.
Bytes runLengthCode(std::span<const u8> data);
Bytes windowCode(std::span<const u8> data, u8 distanceBits);

// A raw unit graphic: {+8 ready-picture offset, +12 compressed block offset, +16 end offset of
// that block}, the ready picture, then the compressed block.
Bytes rawUnitGraphic(const Bytes& readyPicture, const Bytes& compressedBlock);

} // namespace kivo::tools
