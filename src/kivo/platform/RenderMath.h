#pragma once
// Small math helpers the game's renderers share. Matrices are four rows of four floats, used with
// row vectors (translation in the last row).
#include "common/Types.h"

namespace Kivo::Platform {

// Per channel: above 1 gives 255, below 0 gives 0, else value x 255 truncated; red in the low
// byte, alpha in the high byte.
u32 PackColor(const f32 rgba[4]);
void MakePerspective(f32 out[16], f32 fovY, f32 aspect, f32 nearZ, f32 farZ);
void MakeLookAt(f32 out[16], const f32 eye[3], const f32 target[3], const f32 up[3]);
// A unit quaternion (x, y, z, w).
void MakeRotationFromQuaternion(f32 out[16], const f32 q[4]);
// The rotation of `angle` radians about the view axis.
void MakeRotation(f32 out[16], f32 angle);
void CopyMatrix(f32 dst[16], const f32 src[16]);

// The start-up constant matrices: the identity, the cubic Hermite basis for (p0, m0, m1, p1)
// with rows by power of t, the zero matrix and clip space to texture space.
struct ConstantMatrices {
    f32 identity[16];
    f32 hermite[16];
    f32 zero[16];
    f32 clipToTexture[16];
};
const ConstantMatrices& GetConstantMatrices();

} // namespace Kivo::Platform
