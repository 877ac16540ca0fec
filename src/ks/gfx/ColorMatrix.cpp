#include "ks/gfx/ColorMatrix.h"

#include <cmath>
#include <cstring>

namespace ks::gfx {

namespace {

void multiply3(f32 out[9], const f32 a[9], const f32 b[9]) {
    f32 r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
    std::memcpy(out, r, sizeof r);
}

} // namespace

void buildColorMatrix(f32 out[16], f32 brightness, f32 contrast, f32 saturation, f32 hueAngle) {
    // Luminance weights of the sRGB primaries.
    constexpr f32 lr = 0.2126f, lg = 0.7152f, lb = 0.0722f;
    const f32 s = saturation;
    const f32 sat[9] = {lr + (1 - lr) * s, lg - lg * s, lb - lb * s, lr - lr * s,      lg + (1 - lg) * s,
                        lb - lb * s,       lr - lr * s, lg - lg * s, lb + (1 - lb) * s};
    // Rotation about the normalised grey axis (1, 1, 1) / sqrt(3).
    const f32 c = std::cos(hueAngle), n = std::sin(hueAngle);
    const f32 k = (1 - c) / 3.0f, q = n / std::sqrt(3.0f);
    const f32 hue[9] = {c + k, k - q, k + q, k + q, c + k, k - q, k - q, k + q, c + k};
    f32 m[9];
    multiply3(m, hue, sat);
    const f32 scale = brightness * contrast;
    const f32 offset = 0.5f * (1 - contrast) * brightness;
    std::memset(out, 0, 16 * sizeof(f32));
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            out[i * 4 + j] = m[i * 3 + j] * scale;
        out[i * 4 + 3] = offset;
    }
    out[15] = 1.0f;
}

} // namespace ks::gfx
