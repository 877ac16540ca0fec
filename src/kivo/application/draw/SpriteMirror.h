#pragma once
// The horizontal mirror of a sprite and the display rectangle that follows it.
#include "common/Types.h"
#include "kivo/application/draw/DrawHelpers.h"

namespace Kivo::Application {

inline constexpr u32 SpriteMirrorMessage = 28;

// The sprite's size as its frame table gives it: a 24-bit little-endian word at byte 5, width in
// bits 0-11 and height in bits 12-23. False when the sprite has no frame table that long.
bool GetSpriteFrameSize(const Sprite& sprite, u32* width, u32* height);

// The rectangle from the sprite's position and its frame-table size. A mirrored axis puts the
// far edge on the other side of the position, as the frame draw does. False (rectangle kept)
// without a frame size.
bool UpdateSpriteDisplayRect(Sprite& sprite);

// Tells the owner (message 28, value 1 for mirrored), sets or clears the horizontal mirror and
// recomputes the display rectangle. Answers whether the rectangle could be recomputed.
bool SetSpriteMirror(Sprite& sprite, bool mirror);

} // namespace Kivo::Application
