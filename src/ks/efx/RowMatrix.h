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

// Normalised a q1 + b q2 (identity when it vanishes).
inline void nlerpQuaternion(const f32 q1[4], f32 a, const f32 q2[4], f32 b, f32 out[4]) {
    f32 r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = a * q1[i] + b * q2[i];
    const f32 l = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3]);
    if (!(l > 0.0f)) {
        out[0] = out[1] = out[2] = 0.0f, out[3] = 1.0f;
        return;
    }
    for (int i = 0; i < 4; ++i)
        out[i] = r[i] / l;
}

// Spherical interpolation the shorter way; nearly equal quaternions interpolate linearly.
inline void slerpQuaternion(const f32 q1[4], const f32 q2[4], f32 t, f32 out[4]) {
    f32 b[4] = {q2[0], q2[1], q2[2], q2[3]};
    f32 d = q1[0] * b[0] + q1[1] * b[1] + q1[2] * b[2] + q1[3] * b[3];
    if (d < 0.0f) {
        for (f32& v : b)
            v = -v;
        d = -d;
    }
    if (d > 0.9995f) {
        nlerpQuaternion(q1, 1.0f - t, b, t, out);
        return;
    }
    const f32 angle = std::acos(d), sn = std::sin(angle);
    nlerpQuaternion(q1, std::sin((1.0f - t) * angle) / sn, b, std::sin(t * angle) / sn, out);
}

// Conjugate over the squared norm.
inline void inverseQuaternion(const f32 q[4], f32 out[4]) {
    const f32 n = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    const f32 k = n > 0.0f ? 1.0f / n : 0.0f;
    out[0] = -q[0] * k, out[1] = -q[1] * k, out[2] = -q[2] * k, out[3] = q[3] * k;
}

// The quaternion of a rotation (rows as in quaternionMatrix); the trace method, or the largest
// diagonal element when the trace is 0.01 or less.
inline void matrixQuaternion(const f32 m[16], f32 q[4]) {
    const f32 trace = m[0] + m[5] + m[10];
    if (trace > 0.01f) {
        const f32 s = std::sqrt(trace + 1.0f) * 2.0f;
        q[3] = 0.25f * s;
        q[0] = (m[6] - m[9]) / s;
        q[1] = (m[8] - m[2]) / s;
        q[2] = (m[1] - m[4]) / s;
    } else if (m[0] > m[5] && m[0] > m[10]) {
        const f32 s = std::sqrt(1.0f + m[0] - m[5] - m[10]) * 2.0f;
        q[3] = (m[6] - m[9]) / s;
        q[0] = 0.25f * s;
        q[1] = (m[1] + m[4]) / s;
        q[2] = (m[8] + m[2]) / s;
    } else if (m[5] > m[10]) {
        const f32 s = std::sqrt(1.0f + m[5] - m[0] - m[10]) * 2.0f;
        q[3] = (m[8] - m[2]) / s;
        q[0] = (m[1] + m[4]) / s;
        q[1] = 0.25f * s;
        q[2] = (m[6] + m[9]) / s;
    } else {
        const f32 s = std::sqrt(1.0f + m[10] - m[0] - m[5]) * 2.0f;
        q[3] = (m[1] - m[4]) / s;
        q[0] = (m[8] + m[2]) / s;
        q[1] = (m[6] + m[9]) / s;
        q[2] = 0.25f * s;
    }
}

// v turned by the quaternion.
inline void rotateByQuaternion(const f32 q[4], const f32 v[3], f32 out[3]) {
    f32 m[16];
    quaternionMatrix(q, m);
    const f32 r[3] = {v[0] * m[0] + v[1] * m[4] + v[2] * m[8], v[0] * m[1] + v[1] * m[5] + v[2] * m[9],
                      v[0] * m[2] + v[1] * m[6] + v[2] * m[10]};
    std::memcpy(out, r, sizeof r);
}

// v turned about the unit axis by `angle` radians (Rodrigues).
inline void rotateAboutAxis(const f32 v[3], const f32 axis[3], f32 angle, f32 out[3]) {
    const f32 c = std::cos(angle), s = std::sin(angle), d = dot3(axis, v);
    const f32 x[3] = {axis[1] * v[2] - axis[2] * v[1], axis[2] * v[0] - axis[0] * v[2], axis[0] * v[1] - axis[1] * v[0]};
    f32 r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = v[i] * c + x[i] * s + axis[i] * d * (1.0f - c);
    std::memcpy(out, r, sizeof r);
}

} // namespace ks::efx
