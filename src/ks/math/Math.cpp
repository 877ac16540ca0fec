#include "ks/math/Math.h"

#include <cmath>
#include <cstring>

namespace ks::math {

namespace {

SinCosEntry sSinCosTable[kSinCosTableSize];
HermiteEntry sHermiteTable[kHermiteTableSize];

f32 tableAngle(int i) {
    return static_cast<f32>(i) * 0.00390625f * 6.2831854820251465f;
}

bool buildSinCosTable() {
    for (int i = 0; i < kSinCosTableSize; ++i) {
        const f32 a0 = tableAngle(i);
        const f32 a1 = tableAngle(i + 1);
        const f32 s0 = sinf(a0);
        const f32 c0 = cosf(a0);
        sSinCosTable[i] = {s0, sinf(a1) - s0, c0, cosf(a1) - c0};
    }
    return true;
}

bool buildHermiteTable() {
    for (int i = 0; i < kHermiteTableSize; ++i) {
        const f32 t = static_cast<f32>(i) / 4096.0f;
        const f32 t2 = t * t;
        const f32 t3 = t2 * t;
        sHermiteTable[i] = {2.0f * t3 - 3.0f * t2 + 1.0f, 3.0f * t2 - 2.0f * t3, t3 - 2.0f * t2 + t, t3 - t2};
    }
    return true;
}

// Float to i64 toward zero, saturating like the console's conversion instruction (NaN gives 0), so
// huge or non-finite angles stay defined.
i64 toI64Saturating(f32 x) {
    if (std::isnan(x)) return 0;
    if (x >= 9223372036854775808.0f) return INT64_MAX;
    if (x <= -9223372036854775808.0f) return INT64_MIN;
    return static_cast<i64>(x);
}

i32 toI32Saturating(f32 x) {
    if (std::isnan(x)) return 0;
    if (x >= 2147483648.0f) return INT32_MAX;
    if (x <= -2147483648.0f) return INT32_MIN;
    return static_cast<i32>(x);
}

struct SinCos {
    f32 sin;
    f32 cos;
};

SinCos lookup(f32 angle) {
    const SinCosEntry* table = getSinCosTable();
    const i64 n = toI64Saturating(angle * 683565248.0f);
    const SinCosEntry& e = table[(n >> 24) & 0xFF];
    const f32 fraction = static_cast<f32>(n & 0xFFFFFF) * (1.0f / 16777216.0f);
    return {e.sin + e.sinDelta * fraction, e.cos + e.cosDelta * fraction};
}

inline f32& at(f32 m[16], int row, int col) {
    return m[col * 4 + row];
}

void setIdentity(f32 m[16]) {
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

} // namespace

void initSinCosTable() {
    static const bool built = buildSinCosTable();
    (void)built;
}

void initHermiteTable() {
    static const bool built = buildHermiteTable();
    (void)built;
}

const SinCosEntry* getSinCosTable() {
    initSinCosTable();
    return sSinCosTable;
}

const HermiteEntry* getHermiteTable() {
    initHermiteTable();
    return sHermiteTable;
}

f32 fastSin(const f32& angle) {
    return lookup(angle).sin;
}

f32 fastCos(const f32& angle) {
    return lookup(angle).cos;
}

f32 powFast(f32 x, f32 y) {
    const f32 b = std::fabs(y);
    // Integer part; beyond 2^32 the squarings have long saturated anyway (NaN takes 0).
    u32 k = 0;
    if (b >= 4294967296.0f)
        k = 0xFFFFFFFFu;
    else if (b >= 1.0f)
        k = static_cast<u32>(b);

    f32 p = 1.0f;
    f32 square = x;
    for (u32 bits = k; bits != 0; bits >>= 1) {
        if (bits & 1) p *= square;
        square *= square;
    }

    // Fractional power from the float's bit pattern, which is roughly a scaled log2.
    const f32 f = b - static_cast<f32>(k);
    u32 xBits;
    std::memcpy(&xBits, &x, sizeof xBits);
    const i32 logBits = static_cast<i32>(xBits - 0x3F800000u);
    const u32 qBits = static_cast<u32>(toI32Saturating(static_cast<f32>(logBits) * f + 1065353216.0f));
    f32 q;
    std::memcpy(&q, &qBits, sizeof q);

    const f32 r = p * q;
    return y < 0.0f ? 1.0f / r : r;
}

void mulMatrix44(f32 out[16], const f32 a[16], const f32 b[16]) {
    f32 r[16];
    for (int j = 0; j < 4; ++j) {
        const f32* bc = b + j * 4;
        for (int row = 0; row < 4; ++row) {
            f32 acc = a[row] * bc[0];
            acc = std::fmaf(a[4 + row], bc[1], acc);
            acc = std::fmaf(a[8 + row], bc[2], acc);
            acc = std::fmaf(a[12 + row], bc[3], acc);
            r[j * 4 + row] = acc;
        }
    }
    std::memcpy(out, r, sizeof r);
}

void Matrix44::Inverse(f32 out[16], const f32 in[16]) {
    // The adjugate has room of its own, so out may alias in.
    f32 adjugate[16];
    const f32 det = cofactorMatrix44(adjugate, in);
    if (!(det >= 1e-5f || det <= -1e-5f)) {
        for (int i = 0; i < 16; ++i)
            out[i] = i % 5 == 0 ? 1.0f : 0.0f;
        return;
    }
    const f32 r = 1.0f / det;
    for (int i = 0; i < 16; ++i)
        out[i] = adjugate[i] * r;
}

f32 cofactorMatrix44(f32 inv[16], const f32 m[16]) {
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] -
              m[8] * m[2] * m[5];
    return m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
}

void InvertRigidMatrix(f32 out[16], const f32 m[16]) {
    f32 inv[16];
    const f32 det = cofactorMatrix44(inv, m);
    if (det == 0.0f) {
        std::memset(out, 0, 16 * sizeof(f32));
        return;
    }
    // A rough reciprocal made exact enough by two Newton steps, r = r (2 - det r).
    f32 r = 1.0f / det;
    r = r * (2.0f - det * r);
    r = r * (2.0f - det * r);
    for (int i = 0; i < 16; ++i)
        out[i] = inv[i] * r;
}

void inverse(f32 out[16], const f32 in[16]) {
    f32 m[16];
    f32 inv[16];
    std::memcpy(m, in, sizeof m);
    setIdentity(inv);

    for (int i = 0; i < 4; ++i) {
        int pivot = i;
        for (int r = i + 1; r < 4; ++r)
            if (std::fabs(at(m, r, i)) > std::fabs(at(m, pivot, i))) pivot = r;
        if (pivot != i) {
            for (int c = 0; c < 4; ++c) {
                f32 t = at(m, i, c);
                at(m, i, c) = at(m, pivot, c);
                at(m, pivot, c) = t;
                t = at(inv, i, c);
                at(inv, i, c) = at(inv, pivot, c);
                at(inv, pivot, c) = t;
            }
        }

        f32 recip = 1.0f / at(m, i, i);
        if (std::isinf(recip)) {
            // Singular: keep the numbers finite rather than fill the result with infinities.
            recip = 100000.0f;
            setIdentity(inv);
        }
        for (int c = 0; c < 4; ++c) {
            at(m, i, c) *= recip;
            at(inv, i, c) *= recip;
        }

        for (int r = 0; r < 4; ++r) {
            if (r == i) continue;
            const f32 factor = at(m, r, i);
            for (int c = 0; c < 4; ++c) {
                at(m, r, c) -= factor * at(m, i, c);
                at(inv, r, c) -= factor * at(inv, i, c);
            }
        }
    }
    std::memcpy(out, inv, sizeof inv);
}

void rotateX(f32 dst[16], const f32 src[16], const f32& angle) {
    const f32 c = cosf(angle);
    const f32 s = sinf(angle);
    for (int v = 0; v < 4; ++v) {
        const f32 y = src[v * 4 + 1];
        const f32 z = src[v * 4 + 2];
        dst[v * 4 + 0] = src[v * 4 + 0];
        dst[v * 4 + 1] = c * y - s * z;
        dst[v * 4 + 2] = s * y + c * z;
        dst[v * 4 + 3] = src[v * 4 + 3];
    }
}

void rotateY(f32 dst[16], const f32 src[16], const f32& angle) {
    const f32 c = cosf(angle);
    const f32 s = sinf(angle);
    for (int v = 0; v < 4; ++v) {
        const f32 x = src[v * 4 + 0];
        const f32 z = src[v * 4 + 2];
        dst[v * 4 + 0] = c * x + s * z;
        dst[v * 4 + 1] = src[v * 4 + 1];
        dst[v * 4 + 2] = c * z - s * x;
        dst[v * 4 + 3] = src[v * 4 + 3];
    }
}

void orthoFromRect(f32 out[16], const OrthoRect& r) {
    for (int i = 0; i < 16; ++i)
        out[i] = 0.0f;
    out[0] = 2.0f / (r.right - r.left);
    out[5] = 2.0f / (r.top - r.bottom);
    out[12] = r.offsetX - (r.left + r.right) / (r.right - r.left);
    out[13] = r.offsetY - (r.top + r.bottom) / (r.top - r.bottom);
    out[14] = r.depth;
    out[15] = 1.0f;
}

void makeOrthographic(f32 p[16], const f32 v[8]) {
    const f32 top = v[0], bottom = v[1], left = v[2], right = v[3], n = v[4], f = v[5];
    for (int i = 0; i < 16; ++i)
        p[i] = 0.0f;
    p[0] = 2 / (right - left);
    p[5] = 2 / (top - bottom);
    p[10] = 1 / (n - f);
    p[12] = v[6] - (right + left) / (right - left);
    p[13] = v[7] - (top + bottom) / (top - bottom);
    p[14] = n / (n - f);
    p[15] = 1;
}

void rotationFromY(f32 q[4], const f32 d[3]) {
    if (d[1] > 0.99999f) {
        q[0] = q[1] = q[2] = 0.0f, q[3] = 1.0f;
    } else if (d[1] < -0.99999f) {
        q[0] = 1.0f, q[1] = q[2] = q[3] = 0.0f; // half a turn about X
    } else {
        const f32 s = sqrtf(2.0f * d[1] + 2.0f);
        q[0] = d[2] / s, q[1] = 0.0f, q[2] = -d[0] / s, q[3] = s / 2;
    }
}

namespace {

void normalised(f32 v[3]) {
    const f32 len = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; ++i)
        v[i] = len > 0.0f ? v[i] / len : 0.0f;
}

void cross(const f32 a[3], const f32 b[3], f32 out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

} // namespace

void lookAt(f32 m[16], const f32 eye[3], const f32 target[3], const f32 up[3]) {
    f32 z[3] = {eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]};
    normalised(z);
    f32 x[3], y[3];
    cross(up, z, x);
    normalised(x);
    cross(z, x, y);
    for (int i = 0; i < 3; ++i) {
        m[i * 4 + 0] = x[i];
        m[i * 4 + 1] = y[i];
        m[i * 4 + 2] = z[i];
        m[i * 4 + 3] = 0.0f;
    }
    m[12] = -(x[0] * eye[0] + x[1] * eye[1] + x[2] * eye[2]);
    m[13] = -(y[0] * eye[0] + y[1] * eye[1] + y[2] * eye[2]);
    m[14] = -(z[0] * eye[0] + z[1] * eye[1] + z[2] * eye[2]);
    m[15] = 1.0f;
}

void quatToEuler(f32 out[3], const f32 (&q)[4]) {
    const f32 x = q[0], y = q[1], z = q[2], w = q[3];
    f32 s = 2.0f * (x * w - y * z);
    s = s > 1.0f ? 1.0f : s < -1.0f ? -1.0f : s;
    out[0] = asinf(s);
    // The threshold keeps the two other angles apart short of the poles; NaN takes the pole form.
    if (s >= -0.99995f && s <= 0.99995f) {
        out[1] = atan2f(2.0f * (x * z + y * w), 1.0f - 2.0f * x * x - 2.0f * y * y);
        out[2] = atan2f(2.0f * (x * y + z * w), 1.0f - 2.0f * x * x - 2.0f * z * z);
    } else {
        out[1] = atan2f(2.0f * (y * w - x * z), 1.0f - 2.0f * y * y - 2.0f * z * z);
        out[2] = 0.0f;
    }
}

void rotateZ(f32 dst[16], const f32 src[16], const f32& angle) {
    const f32 c = cosf(angle);
    const f32 s = sinf(angle);
    for (int v = 0; v < 4; ++v) {
        const f32 x = src[v * 4 + 0];
        const f32 y = src[v * 4 + 1];
        dst[v * 4 + 0] = c * x - s * y;
        dst[v * 4 + 1] = s * x + c * y;
        dst[v * 4 + 2] = src[v * 4 + 2];
        dst[v * 4 + 3] = src[v * 4 + 3];
    }
}

void Aabb::grow(const f32 by[3]) {
    for (u32 i = 0; i < 3; ++i) {
        min[i] -= by[i];
        max[i] += by[i];
    }
    repair();
}

void Aabb::repair() {
    for (u32 i = 0; i < 3; ++i)
        if (min[i] > max[i]) min[i] = max[i] = (min[i] + max[i]) * 0.5f;
}

Aabb makeProjectorBox(const f32 size[3], u32 axisKind, const f32 growth[3]) {
    const f32 w = size[0] * 0.5f, h = size[1] * 0.5f, d = size[2];
    Aabb box;
    box.min[0] = -w;
    box.max[0] = w;
    const u32 depthAxis = axisKind == 0 ? 1 : 2, heightAxis = axisKind == 0 ? 2 : 1;
    box.min[depthAxis] = -d;
    box.max[depthAxis] = 0.0f;
    box.min[heightAxis] = -h;
    box.max[heightAxis] = h;
    box.grow(growth);
    return box;
}

} // namespace ks::math
