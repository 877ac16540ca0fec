#pragma once
// Joining sixteen screen captures (4 x 4 tiles, column by column) into one large picture.
#include "common/Types.h"

namespace Ov::Graphics {

enum class TileCopy { Copied, OutsidePicture, Short };

// Copies tile `index` (0-15) of a captured BMP file (`file`, `fileSize` bytes: the 128-byte
// header, then w x h four-byte pixels) into the four-byte pixels of a W x H picture: tile i goes
// to column i / 4 and row i % 4, rows and columns clipped to the picture. A file shorter than a
// whole tile is not read at all (Short); a tile that starts past the picture's right edge, or a
// zero screen height, copies nothing (OutsidePicture).
TileCopy CopyCaptureTile(const u8* file, u64 fileSize, u32 index, u32 w, u32 h, u8* pixels, u32 W, u32 H);

} // namespace Ov::Graphics
