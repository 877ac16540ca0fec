#pragma once
// 4 x 4 matrices of row vectors as sixteen floats, the form the emitters, particles and
// transforms keep.
#include <cmath>
#include <cstring>

#include "common/Types.h"

namespace ks::efx {

inline f32 length3(const f32 v[3]) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}
inline f32 dot3(const f32 a[3], const f32 b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
// The unit vector along v; zero for a zero vector.
inline void normalise(const f32 v[3], f32 out[3]) {
    const f32 l = length3(v);
    for (int i = 0; i < 3; ++i)
        out[i] = l > 0.0f ? v[i] / l : 0.0f;
}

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
