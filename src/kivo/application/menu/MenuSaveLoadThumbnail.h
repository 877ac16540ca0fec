#pragma once
// The save thumbnail's encode step: the captured RGBA pixels as a JPEG that fits the save's
// 102,400 bytes. Read-back from the graphics layer delivers rows bottom-up; they are turned
// upright first.
#include "common/Types.h"

namespace Kivo::Application::MenuSaveLoad {

// Reverses the order of `height` rows of `pitch` bytes in place.
void FlipRowsUpright(u8* pixels, u32 pitch, u32 height);
// Encodes a 384x216 RGBA image (pitch 1536) into `out`; the JPEG's size, or -1 when there is
// no codec or the image does not fit `capacity` bytes (nothing is written past it).
int EncodeThumbnail(const u8* pixels, u32 pixelBytes, u8* out, u32 capacity);

} // namespace Kivo::Application::MenuSaveLoad
