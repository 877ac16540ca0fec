#pragma once
#include "common/Types.h"

namespace sonk {

// The six fade shapes shared by ramps and point curves; any other shape keeps the value at the
// segment start.
f32 ApplyCurveShape(i32 shape, f32 t);

} // namespace sonk
