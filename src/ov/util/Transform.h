#pragma once
#include "common/Types.h"

namespace Ov {

struct TransformRecord {
    f32 scale[4];    // x, y, z and an unused fourth value
    f32 rotation[4]; // quaternion x, y, z, w
    f32 translation[3];
};

// m[row][column], column vectors: a point p maps to M * (p, 1).
struct Matrix44 {
    f32 m[4][4];
};

// M = T * R * S; the last row is (0, 0, 0, 1).
void ComposeTransform(Matrix44& out, const TransformRecord& transform);

// The same transform as a column-major array (column j is the image of basis vector j).
void TransformToMatrix(f32 out[16], const f32 scale[3], const f32 rotation[4], const f32 translation[3]);

// Within this of parallel, rotations blend linearly: the arc's sine would divide by almost 0.
constexpr f32 QuaternionParallelEpsilon = 1e-5f;

// From a towards b by t along the shorter arc, normalised.
void QuaternionSlerp(f32 out[4], const f32 a[4], const f32 b[4], f32 t);

} // namespace Ov
