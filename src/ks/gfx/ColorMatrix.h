#pragma once
// The colour transform of the framework's geometry renderer: contrast about mid-grey, then
// brightness, saturation towards the luminance and a hue turn about the grey axis.
#include "common/Types.h"

namespace ks::gfx {

// Row-major 4x4 made as Hue x Saturation x Brightness x Contrast, each step combining the rows
// of the one before; row 3 carries the contrast's offset. 1, 1, 0, 1 give the identity.
void makeColorTransform(f32 out[16], f32 brightness, f32 contrast, f32 hueAngle, f32 saturation);

} // namespace ks::gfx
