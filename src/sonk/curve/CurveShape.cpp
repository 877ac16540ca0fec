#include "sonk/curve/CurveShape.h"

#include <cmath>

namespace sonk {

f32 ApplyCurveShape(i32 shape, f32 t) {
    switch (shape) {
    case 0:
        return t;
    case 1: {
        const f32 u = 1.0f - t * t;
        return 1.0f - u * u * u;
    }
    case 2: {
        const f32 u = 1.0f - t;
        return 1.0f - u * u;
    }
    case 3:
        return t * t;
    case 4:
        return std::exp2(t) - 1.0f;
    case 5:
        return 2.0f - std::exp2(1.0f - t);
    default:
        return 0.0f;
    }
}

} // namespace sonk
