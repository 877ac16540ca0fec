#pragma once
// The one blend of two packed colours that the fades, the map and the menus share. Colours are
// RGBA with red in the low byte.
#include "common/Types.h"

namespace Kivo::Graphics {

// Each channel as a fraction of 255 from `from` towards `to` by t, clamped to 0..1, then x 255
// and truncated; t outside 0..1 goes past the two colours but never wraps a channel.
u32 LerpColor(u32 from, u32 to, f32 t);

} // namespace Kivo::Graphics
