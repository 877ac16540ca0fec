#include "ov/util/Transform.h"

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

} // namespace Ov
