#include "ov/util/Transform.h"

#include <cmath>

namespace Ov {

void ComposeTransform(Matrix44& out, const TransformRecord& t) {
    const f32 x = t.rotation[0], y = t.rotation[1], z = t.rotation[2], w = t.rotation[3];
    const f32 r[3][3] = {
        {1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
        {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
        {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)},
    };
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            out.m[row][col] = r[row][col] * t.scale[col];
        out.m[row][3] = t.translation[row];
    }
    out.m[3][0] = 0;
    out.m[3][1] = 0;
    out.m[3][2] = 0;
    out.m[3][3] = 1;
}

void TransformToMatrix(f32 out[16], const f32 scale[3], const f32 rotation[4], const f32 translation[3]) {
    TransformRecord t{{scale[0], scale[1], scale[2], 0}, {rotation[0], rotation[1], rotation[2], rotation[3]},
                      {translation[0], translation[1], translation[2]}};
    Matrix44 m;
    ComposeTransform(m, t);
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row)
            out[4 * col + row] = m.m[row][col];
}

void QuaternionSlerp(f32 out[4], const f32 a[4], const f32 b[4], f32 t) {
    f32 d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    const f32 sign = d < 0.0f ? -1.0f : 1.0f;
    d = std::fmin(d * sign, 1.0f);
    f32 wa = 1.0f - t, wb = t * sign;
    if (1.0f - d > QuaternionParallelEpsilon) {
        const f32 angle = std::acos(d), s = std::sin(angle);
        wa = std::sin((1.0f - t) * angle) / s;
        wb = std::sin(t * angle) / s * sign;
    }
    f32 l = 0.0f;
    for (int i = 0; i < 4; ++i) {
        out[i] = wa * a[i] + wb * b[i];
        l += out[i] * out[i];
    }
    l = std::sqrt(l);
    if (l <= 0.0f) {
        out[0] = out[1] = out[2] = 0.0f;
        out[3] = 1.0f;
        return;
    }
    for (int i = 0; i < 4; ++i)
        out[i] /= l;
}

} // namespace Ov
