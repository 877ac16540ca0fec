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

} // namespace ks::efx
