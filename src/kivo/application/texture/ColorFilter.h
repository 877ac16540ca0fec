#pragma once
// Colour transforms of the menu unit pictures' palettes. Colours are packed RGBA8 with red in
// the lowest byte.
#include "common/Types.h"
#include "kivo/graphics/LerpColor.h"

namespace Kivo::Application {

// Channel i (0 red ... 3 alpha) of a packed colour.
inline u32 ColorChannel(u32 rgba, int i) {
    return (rgba >> (8 * i)) & 0xFF;
}
// A 0-255 float as a channel byte: truncated, NaN and negatives 0, 255 at most.
inline u32 ClampColorChannel(f32 v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<u32>(v);
}

// Per-channel linear interpolation from one colour to another, each channel clamped to 0-255
// and truncated.
using Kivo::Graphics::LerpColor;

// Sepia: lum = 0.299 R + 0.587 G + 0.114 B, then red lum + 20.03, green lum - 2.17, blue
// lum - 40.22, each clamped to 0-255 and truncated; alpha kept.
u32 ApplyColorFilter(u32 rgba);

// Greyed: 60 % of the way towards the channel average, then 10 off red, 30 off green and 10
// off blue (not below 0); alpha kept.
u32 GreyColor(u32 rgba);

} // namespace Kivo::Application
