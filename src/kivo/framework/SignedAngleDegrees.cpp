#include "kivo/framework/SignedAngleDegrees.h"

#include <cmath>

namespace Kivo::Framework {

f64 SignedAngleDegrees(const AngleVector& a, const AngleVector& b) {
    const f64 la = std::sqrt(static_cast<f64>(a.x) * a.x + static_cast<f64>(a.y) * a.y);
    const f64 lb = std::sqrt(static_cast<f64>(b.x) * b.x + static_cast<f64>(b.y) * b.y);
    const f64 dot = static_cast<f64>(a.x) * b.x + static_cast<f64>(a.y) * b.y;
    // Rounding can take the cosine of parallel directions just past 1, where acos gives NaN.
    const f64 cosine = std::fmax(-1.0, std::fmin(1.0, dot / std::fabs(la * lb)));
    // The single-precision pi, as the controller code has it.
    const f64 degrees = std::acos(cosine) * 180.0 / static_cast<f64>(3.1415927410125732f);
    return a.x * b.y - b.x * a.y >= 0.0f ? degrees : -degrees;
}

} // namespace Kivo::Framework
