#include "sonk/effect/RealFft.h"

#include <cmath>
#include <utility>

namespace sonk {
namespace {

// cos and sin of 2 pi i / n from the quarter-wave table q (cos(2 pi t / n) at q[t * stride]).
struct Twiddles {
    const f32* q;
    i32 quarter;
    i32 stride;
    f32 At(i32 t) const { return t >= quarter ? 0.0f : q[t * stride]; }
    void Get(i32 i, f32* c, f32* s) const {
        const i32 quadrant = i / quarter;
        const i32 r = i - quadrant * quarter;
        const f32 a = At(r), b = At(quarter - r);
        switch (quadrant & 3) {
        case 0:
            *c = a, *s = b;
            break;
        case 1:
            *c = -b, *s = a;
            break;
        case 2:
            *c = -a, *s = -b;
            break;
        default:
            *c = b, *s = -a;
            break;
        }
    }
};

// In-place complex FFT of m points (interleaved re, im) with kernel exp(sign i 2 pi j k / m).
void ComplexFft(f32* z, i32 m, f32 sign, const Twiddles& tw) {
    for (i32 i = 1, j = 0; i < m; ++i) {
        i32 bit = m >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j |= bit;
        if (i < j) {
            std::swap(z[2 * i], z[2 * j]);
            std::swap(z[2 * i + 1], z[2 * j + 1]);
        }
    }
    // Twiddle index step in units of 2 pi / n, n = 2m.
    for (i32 len = 2; len <= m; len <<= 1) {
        const i32 half = len >> 1;
        const i32 step = 2 * m / len;
        for (i32 k = 0; k < half; ++k) {
            f32 c, s;
            tw.Get(k * step, &c, &s);
            s *= sign;
            for (i32 p = k; p < m; p += len) {
                f32* u = z + 2 * p;
                f32* v = z + 2 * (p + half);
                const f32 vr = v[0] * c - v[1] * s;
                const f32 vi = v[0] * s + v[1] * c;
                v[0] = u[0] - vr;
                v[1] = u[1] - vi;
                u[0] += vr;
                u[1] += vi;
            }
        }
    }
}

} // namespace

void RealFft(i32 n, i32 direction, f32* a, i32* work, f32* table) {
    if (n == 2) {
        const f32 x0 = a[0], x1 = a[1];
        a[0] = x0 + x1;
        a[1] = x0 - x1;
        if (direction < 0) a[0] *= 0.5f, a[1] *= 0.5f;
        return;
    }
    if (n == 4 && direction >= 0) {
        const f32 x0 = a[0], x1 = a[1], x2 = a[2], x3 = a[3];
        a[0] = x0 + x1 + x2 + x3;
        a[1] = x0 - x1 + x2 - x3;
        a[2] = x0 - x2;
        a[3] = x1 - x3;
        return;
    }
    if (n == 4) {
        const f32 r0 = a[0], r2 = a[1], r1 = a[2], i1 = a[3];
        a[0] = 0.5f * (r0 + r2) + r1;
        a[1] = 0.5f * (r0 - r2) + i1;
        a[2] = 0.5f * (r0 + r2) - r1;
        a[3] = 0.5f * (r0 - r2) - i1;
        return;
    }
    const i32 quarter = n / 4;
    if (quarter > work[0]) {
        for (i32 t = 0; t < quarter; ++t)
            table[t] = f32(std::cos(6.283185307179586 * double(t) / double(n)));
        work[0] = quarter;
        work[1] = quarter;
    }
    const Twiddles tw{table, quarter, work[0] / quarter};
    const i32 m = n / 2;
    if (direction >= 0) {
        ComplexFft(a, m, 1.0f, tw);
        // Split the half-length transform into the real spectrum, pairs (k, m - k) at once.
        const f32 e0 = a[0], o0 = a[1];
        a[0] = e0 + o0;
        a[1] = e0 - o0;
        for (i32 k = 1; k <= m / 2; ++k) {
            const i32 l = m - k;
            const f32 zr = a[2 * k], zi = a[2 * k + 1], wr = a[2 * l], wi = -a[2 * l + 1];
            const f32 er = 0.5f * (zr + wr), ei = 0.5f * (zi + wi);
            // O = (Zc[k] - conj(Zc[m - k])) / 2i
            const f32 orr = 0.5f * (zi - wi), oi = -0.5f * (zr - wr);
            f32 c, s;
            tw.Get(k, &c, &s);
            const f32 tr = c * orr - s * oi, ti = c * oi + s * orr;
            a[2 * k] = er + tr;
            a[2 * k + 1] = ei + ti;
            if (l != k) {
                // Z[m - k] = conj(E[k]) - exp(-i 2 pi k / n) conj(O[k])
                a[2 * l] = er - (c * orr - s * oi);
                a[2 * l + 1] = -ei + (c * oi + s * orr);
            }
        }
        return;
    }
    const f32 r0 = a[0], rm = a[1];
    a[0] = 0.5f * (r0 + rm);
    a[1] = 0.5f * (r0 - rm);
    for (i32 k = 1; k <= m / 2; ++k) {
        const i32 l = m - k;
        const f32 zr = a[2 * k], zi = a[2 * k + 1], wr = a[2 * l], wi = -a[2 * l + 1];
        const f32 er = 0.5f * (zr + wr), ei = 0.5f * (zi + wi);
        const f32 dr = 0.5f * (zr - wr), di = 0.5f * (zi - wi);
        f32 c, s;
        tw.Get(k, &c, &s);
        // O[k] = D exp(-i 2 pi k / n); Zc[k] = E + i O
        const f32 orr = dr * c + di * s, oi = di * c - dr * s;
        a[2 * k] = er - oi;
        a[2 * k + 1] = ei + orr;
        if (l != k) {
            // E[m - k] = conj(E[k]), O[m - k] = conj(O[k]): Zc[m - k] = conj(E) + i conj(O)
            a[2 * l] = er + oi;
            a[2 * l + 1] = -ei + orr;
        }
    }
    ComplexFft(a, m, -1.0f, tw);
}

} // namespace sonk
