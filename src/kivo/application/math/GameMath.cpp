#include "kivo/application/math/GameMath.h"

#include <cmath>
#include <cstring>

namespace Kivo::Application {

namespace {

f32 RowDot(const Mat4& M, int r, const Vec4& p) {
    return M.m[r] * p.x + M.m[4 + r] * p.y + M.m[8 + r] * p.z + M.m[12 + r] * p.w;
}

} // namespace

void CopyInt4(i32* dst, const i32* src) {
    for (int i = 0; i < 4; ++i)
        dst[i] = src[i];
}

void Vec4Add(Vec4* out, const Vec4& a, const Vec4& b) {
    *out = {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}

void Vec4Sub(Vec4* out, const Vec4& a, const Vec4& b) {
    *out = {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}

f32 Vec3Dot(const Vec4& a, const Vec4& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

void Vec3Cross(Vec4* out, const Vec4& a, const Vec4& b) {
    *out = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

f32 Vec3Length(const Vec4& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

void Vec3Normalize(Vec4* out, const Vec4& v) {
    const f32 len = std::sqrt((v.x * v.x + v.y * v.y) + v.z * v.z);
    const f32 scale = len > 1.1920929e-7f ? 1.0f / len : len;
    *out = {v.x * scale, v.y * scale, v.z * scale, v.w};
}

void Mat4MulVec4(Vec4* out, const Mat4& M, const Vec4& v) {
    f32 r[4];
    for (int i = 0; i < 4; ++i) {
        f32 acc = M.m[i] * v.x;
        acc = std::fma(M.m[4 + i], v.y, acc);
        acc = std::fma(M.m[8 + i], v.z, acc);
        r[i] = std::fma(M.m[12 + i], v.w, acc);
    }
    *out = {r[0], r[1], r[2], r[3]};
}

void Mat4TransformPoint(Vec4* out, const Mat4& M, const Vec4& p) {
    const f32 t = 1.0f / RowDot(M, 3, p);
    *out = {RowDot(M, 0, p) * t, RowDot(M, 1, p) * t, RowDot(M, 2, p) * t, t};
}

} // namespace Kivo::Application
