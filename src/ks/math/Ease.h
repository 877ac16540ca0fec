#pragma once
// Easing curves for pane, effect and transition animations.
#include "common/Types.h"

namespace ks::math {

// Curve numbers 1-25: sine, quadratic, cubic, exponential, bounce, circular, elastic and back, each
// as in / out / in-out, then 25, a step at the end. Any other number is linear. Every curve gives 0
// for t <= 0 and 1 for t >= 1.
inline constexpr int kEaseCurveCount = 25;

f32 ease(int type, f32 t);

} // namespace ks::math
