#pragma once
// The controller-input angle between two directions.
#include "common/Types.h"

namespace Kivo::Framework {

struct AngleVector {
    f32 x = 0.0f;
    f32 y = 0.0f;
};

// Degrees between a and b, positive when b lies counter-clockwise of a (a.x * b.y - b.x * a.y
// at least 0). A zero-length direction gives 0.
f64 SignedAngleDegrees(const AngleVector& a, const AngleVector& b);

} // namespace Kivo::Framework
