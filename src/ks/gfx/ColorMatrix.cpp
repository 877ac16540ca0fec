#include "ks/gfx/ColorMatrix.h"

#include <cmath>
#include <cstring>

#include "ks/math/Math.h"

namespace ks::gfx {

namespace {

// out = a x b for row-major arrays (the math library's product reads them as columns).
void multiply(f32 out[16], const f32 a[16], const f32 b[16]) {
    ks::math::mulMatrix44(out, b, a);
}

} // namespace

void makeColorTransform(f32 out[16], f32 brightness, f32 contrast, f32 hueAngle, f32 saturation) {
    const f32 c = contrast, k = (1.0f - c) * 0.5f;
    f32 m[16] = {c, 0, 0, 0, 0, c, 0, 0, 0, 0, c, 0, k, k, k, 1};
    const f32 b = brightness;
    const f32 bright[16] = {b, 0, 0, 0, 0, b, 0, 0, 0, 0, b, 0, 0, 0, 0, 1};
    multiply(m, bright, m);
    const f32 s = saturation, t = 1.0f - s;
    const f32 r = 0.3086f * t, g = 0.6094f * t, u = 0.082f * t;
    const f32 sat[16] = {r + s, r, r, 0, g, g + s, g, 0, u, u, u + s, 0, 0, 0, 0, 1};
    multiply(m, sat, m);
    // Rodrigues' rotation by the hue angle about the grey axis.
    constexpr f32 a = 0.57735026f;
    const f32 cs = std::cos(hueAngle), sn = std::sin(hueAngle), v = (1.0f - cs) * a * a;
    const f32 hue[16] = {cs + v,      v - sn * a, v + sn * a, 0, v + sn * a, cs + v, v - sn * a, 0,
                         v - sn * a,  v + sn * a, cs + v,     0, 0,          0,      0,          1};
    multiply(out, hue, m);
}

} // namespace ks::gfx
