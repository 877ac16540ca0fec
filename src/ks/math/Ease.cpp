#include "ks/math/Ease.h"

#include <cmath>

#include "ks/math/Math.h"

namespace ks::math {

namespace {

constexpr f32 kHalfPi = 1.57079637f;
constexpr f32 kTwoPi = 6.28318548f;

f32 bounce(f32 v) {
    constexpr f32 k = 7.5625f;
    if (v < 1.0f / 2.75f) return k * v * v;
    if (v < 2.0f / 2.75f) {
        const f32 d = v - 1.5f / 2.75f;
        return k * d * d + 0.75f;
    }
    if (v < 2.5f / 2.75f) {
        const f32 d = v - 2.25f / 2.75f;
        return k * d * d + 0.9375f;
    }
    const f32 d = v - 2.625f / 2.75f;
    return k * d * d + 0.984375f;
}

f32 elastic(f32 v) {
    return -exp2f(10.0f * (v - 1.0f)) * fastSin(kTwoPi * (v - 1.0f - 0.075f) / 0.3f);
}

f32 back(f32 v) {
    return v * v * (2.70158f * v - 1.70158f);
}

f32 circle(f32 v) {
    return std::sqrt(1.0f - v * v);
}

f32 expo(f32 v) {
    return powFast(2.0f, 10.0f * (v - 1.0f));
}

} // namespace

f32 ease(int type, f32 t) {
    if (t <= 0.0f) return 0.0f;
    if (t >= 1.0f) return 1.0f;

    const f32 u = 1.0f - t;
    const f32 a = 2.0f * t;
    const f32 b = 2.0f - 2.0f * t;
    const bool firstHalf = t < 0.5f;

    switch (type) {
    case 1:
        return 1.0f - fastCos(t * kHalfPi);
    case 2:
        return fastCos(u * kHalfPi);
    case 3:
        return firstHalf ? (1.0f - fastCos(a * kHalfPi)) / 2.0f : fastCos(b * kHalfPi) / 2.0f + 0.5f;
    case 4:
        return t * t;
    case 5:
        return 1.0f - u * u;
    case 6:
        return firstHalf ? a * a / 2.0f : (1.0f - b * b) / 2.0f + 0.5f;
    case 7:
        return t * t * t;
    case 8:
        return 1.0f - u * u * u;
    case 9:
        return firstHalf ? a * a * a / 2.0f : (1.0f - b * b * b) / 2.0f + 0.5f;
    case 10:
        return expo(t);
    case 11:
        return 1.0f - expo(u);
    case 12:
        if (firstHalf) return a == 0.0f ? 0.0f : expo(a) / 2.0f;
        return b == 0.0f ? 1.0f : (1.0f - expo(b)) / 2.0f + 0.5f;
    case 13:
        return 1.0f - bounce(u);
    case 14:
        return bounce(t);
    case 15:
        return firstHalf ? (1.0f - bounce(1.0f - a)) / 2.0f : bounce(a - 1.0f) / 2.0f + 0.5f;
    case 16:
        return 1.0f - circle(t);
    case 17:
        return circle(u);
    case 18:
        return firstHalf ? (1.0f - circle(a)) / 2.0f : circle(b) / 2.0f + 0.5f;
    case 19:
        return elastic(t);
    case 20:
        return 1.0f - elastic(u);
    case 21:
        return firstHalf ? elastic(a) / 2.0f : (1.0f - elastic(b)) / 2.0f + 0.5f;
    case 22:
        return back(t);
    case 23:
        return 1.0f - back(u);
    case 24:
        return firstHalf ? back(a) / 2.0f : (1.0f - back(b)) / 2.0f + 0.5f;
    case 25:
        return 0.0f;
    default:
        return t;
    }
}

} // namespace ks::math
