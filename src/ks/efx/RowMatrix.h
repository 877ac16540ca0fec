#pragma once
// 4 x 4 matrices of row vectors as sixteen floats, the form the emitters, particles and
// transforms keep.
#include <cstring>

#include "common/Types.h"

namespace ks::efx {

inline void identity(f32 m[16]) {
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// out = a x b; out may be a or b.
inline void multiply(f32 out[16], const f32 a[16], const f32 b[16]) {
    f32 r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            f32 s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += a[4 * i + k] * b[4 * k + j];
            r[4 * i + j] = s;
        }
    std::memcpy(out, r, sizeof r);
}

// The rotation of a unit quaternion (x, y, z, w); row i is the image of axis i.
inline void quaternionMatrix(const f32 q[4], f32 m[16]) {
    const f32 x = q[0], y = q[1], z = q[2], w = q[3];
    identity(m);
    m[0] = 1 - 2 * (y * y + z * z);
    m[1] = 2 * (x * y + z * w);
    m[2] = 2 * (x * z - y * w);
    m[4] = 2 * (x * y - z * w);
    m[5] = 1 - 2 * (x * x + z * z);
    m[6] = 2 * (y * z + x * w);
    m[8] = 2 * (x * z + y * w);
    m[9] = 2 * (y * z - x * w);
    m[10] = 1 - 2 * (x * x + y * y);
}

} // namespace ks::efx
