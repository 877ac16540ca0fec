#pragma once
// The colour matrix shaders apply to a colour (as a column vector with 1 in w): brightness
// scales, contrast stretches about mid-grey, saturation blends with the luminance and the hue
// turns about the grey axis.
#include "common/Types.h"

namespace ks::gfx {

// Row-major 4x4; 1, 1, 1, 0 gives the identity.
void buildColorMatrix(f32 out[16], f32 brightness, f32 contrast, f32 saturation, f32 hueAngle);

} // namespace ks::gfx
