#include "kivo/application/menu/MenuEase.h"

#include <cmath>

namespace Kivo::Application {

f32 CalcEaseRate(int type, i32 duration, i32 elapsed) {
    if (duration == 0 || elapsed >= duration) return 1.0f;
    if (type < 0 || type > 2) return 1.0f;
    if (elapsed <= 0) return 0.0f;
    const f32 t = static_cast<f32>(elapsed) / static_cast<f32>(duration);
    constexpr f32 HalfPi = 1.57079632679f;
    switch (type) {
    case 1:
        return std::sin(t * HalfPi);
    case 2:
        return 1.0f - std::sin((t * 0.5f + 0.5f) * 2.0f * HalfPi);
    default:
        return t;
    }
}

} // namespace Kivo::Application
