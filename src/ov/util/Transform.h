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

} // namespace Ov
