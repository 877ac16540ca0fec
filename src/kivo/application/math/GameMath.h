#pragma once
// Small vector and matrix operations on four-float vectors that the battle camera, the map
// drawing and the menus share. Matrices are column-major: element (row r, column c) is m[4c + r].
#include "common/Types.h"
#include "kivo/application/math/Vec4.h"

namespace Kivo::Application {

struct Mat4 {
    f32 m[16] = {};
};
static_assert(sizeof(Mat4) == 64);

void CopyInt4(i32* dst, const i32* src);
void Vec4Add(Vec4* out, const Vec4& a, const Vec4& b);
void Vec4Sub(Vec4* out, const Vec4& a, const Vec4& b);
f32 Vec3Dot(const Vec4& a, const Vec4& b);
// out.w = 0.
void Vec3Cross(Vec4* out, const Vec4& a, const Vec4& b);
f32 Vec3Length(const Vec4& v);
// A vector no longer than 2^-23 is scaled by its own length instead of divided by it; w is kept.
void Vec3Normalize(Vec4* out, const Vec4& v);
// The columns weighted by v's components, accumulated with fused multiply-adds.
void Mat4MulVec4(Vec4* out, const Mat4& M, const Vec4& v);
// Rows 0-2 dotted with p, each divided by row 3 dotted with p (p.w enters the products);
// out.w = 1 / (row 3 dotted with p).
void Mat4TransformPoint(Vec4* out, const Mat4& M, const Vec4& p);

// dst = the rotation by `angle` (radians) after src, in the x-y plane (yaw), the z-x plane
// (pitch) or the y-z plane (roll); dst may alias src. The world map's models use them too.
void RotateMatrixYaw(f32 dst[16], const f32 src[16], f32 angle);
void RotateMatrixPitch(f32 dst[16], const f32 src[16], f32 angle);
void RotateMatrixRoll(f32 dst[16], const f32 src[16], f32 angle);

} // namespace Kivo::Application
