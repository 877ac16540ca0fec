#include "kivo/platform/RenderMath.h"

#include <cmath>
#include <cstring>

namespace Kivo::Platform {

namespace {

u8 Channel(f32 c) {
    if (c > 1.0f) return 255;
    if (!(c >= 0.0f)) return 0;
    return static_cast<u8>(c * 255.0f);
}

void Normalise(f32 v[3]) {
    const f32 length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; ++i)
        v[i] = length > 0.0f ? v[i] / length : 0.0f;
}

void Cross(const f32 a[3], const f32 b[3], f32 out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

f32 Dot(const f32 a[3], const f32 b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Sine and cosine of an angle reduced to [-pi, pi], by odd and even polynomials.
void SinCos(f32 angle, f32* s, f32* c) {
    constexpr f32 pi = 3.14159265358979f;
    constexpr f32 turn = 2.0f * pi;
    f32 x = angle - turn * std::floor((angle + pi) / turn);
    // Fold into [-pi/2, pi/2]; the cosine changes sign there.
    f32 sign = 1.0f;
    if (x > pi / 2) {
        x = pi - x;
        sign = -1.0f;
    } else if (x < -pi / 2) {
        x = -pi - x;
        sign = -1.0f;
    }
    const f32 x2 = x * x;
    *s = x * (1.0f + x2 * (-1.0f / 6 + x2 * (1.0f / 120 + x2 * (-1.0f / 5040 +
                                                                 x2 * (1.0f / 362880 + x2 * (-1.0f / 39916800))))));
    *c = sign * (1.0f + x2 * (-0.5f + x2 * (1.0f / 24 + x2 * (-1.0f / 720 +
                                                              x2 * (1.0f / 40320 + x2 * (-1.0f / 3628800))))));
}

ConstantMatrices MakeConstants() {
    ConstantMatrices m{};
    static constexpr f32 identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    static constexpr f32 hermite[16] = {2, 1, 1, -2, -3, -2, -1, 3, 0, 1, 0, 0, 1, 0, 0, 0};
    static constexpr f32 clip[16] = {0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1};
    std::memcpy(m.identity, identity, sizeof identity);
    std::memcpy(m.hermite, hermite, sizeof hermite);
    std::memcpy(m.clipToTexture, clip, sizeof clip);
    return m;
}

const ConstantMatrices g_constantMatrices = MakeConstants();

} // namespace

u32 PackColor(const f32 rgba[4]) {
    return u32(Channel(rgba[0])) | u32(Channel(rgba[1])) << 8 | u32(Channel(rgba[2])) << 16 |
           u32(Channel(rgba[3])) << 24;
}

void MakePerspective(f32 out[16], f32 fovY, f32 aspect, f32 nearZ, f32 farZ) {
    const f32 c = std::cos(fovY * 0.5f) / std::sin(fovY * 0.5f);
    std::memset(out, 0, 16 * sizeof(f32));
    out[0] = c / aspect;
    out[5] = c;
    out[10] = (nearZ + farZ) / (nearZ - farZ);
    out[11] = -1.0f;
    out[14] = 2.0f * farZ * nearZ / (nearZ - farZ);
}

void MakeLookAt(f32 out[16], const f32 eye[3], const f32 target[3], const f32 up[3]) {
    f32 forward[3] = {eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]};
    Normalise(forward);
    f32 right[3];
    Cross(up, forward, right);
    Normalise(right);
    f32 trueUp[3];
    Cross(forward, right, trueUp);
    for (int i = 0; i < 3; ++i) {
        out[4 * i + 0] = right[i];
        out[4 * i + 1] = trueUp[i];
        out[4 * i + 2] = forward[i];
        out[4 * i + 3] = 0.0f;
    }
    out[12] = -Dot(right, eye);
    out[13] = -Dot(trueUp, eye);
    out[14] = -Dot(forward, eye);
    out[15] = 1.0f;
}

void MakeRotationFromQuaternion(f32 out[16], const f32 q[4]) {
    const f32 x = q[0], y = q[1], z = q[2], w = q[3];
    const f32 m[16] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),     0,
                       2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),     0,
                       2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y), 0,
                       0,                       0,                       0,                       1};
    std::memcpy(out, m, sizeof m);
}

void MakeRotation(f32 out[16], f32 angle) {
    f32 s = 0.0f, c = 1.0f;
    SinCos(angle, &s, &c);
    const f32 m[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(out, m, sizeof m);
}

void CopyMatrix(f32 dst[16], const f32 src[16]) {
    std::memcpy(dst, src, 16 * sizeof(f32));
}

const ConstantMatrices& GetConstantMatrices() {
    return g_constantMatrices;
}

} // namespace Kivo::Platform
