#include "qs/QsEffTrack.h"

#include <cmath>
#include <cstring>

namespace {

QsEffRandomState g_random = {123456789u, 362436069u, 521288629u, 88675123u};

struct Key {
    i32 frame;
    u32 bits;
    f32 f() const {
        f32 v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    i32 i() const { return static_cast<i32>(bits); }
};

inline Key KeyAt(const u8* keys, u32 k) {
    Key key;
    std::memcpy(&key, keys + 8ull * k, 8);
    return key;
}

inline i32 WrapFrame(i32 frame, u16 loop) {
    if (loop != 0 && frame > loop) frame %= loop;
    return frame;
}

// Linear or quadratic B-spline over the keys; T is f32 or i32.
template <class T> T ValueOf(const Key& k) {
    if constexpr (sizeof(T) == 4 && static_cast<T>(0.5) != 0)
        return k.f();
    else
        return k.i();
}

template <class T> T Lerp(const Key& a, const Key& b, i32 t) {
    if constexpr (static_cast<T>(0.5) != 0) {
        const f32 y0 = a.f(), y1 = b.f();
        return y0 + (y1 - y0) * static_cast<f32>(static_cast<i64>(t) - a.frame) /
                        static_cast<f32>(static_cast<i64>(b.frame) - a.frame);
    } else {
        const i64 y0 = a.i(), y1 = b.i();
        const i64 d = static_cast<i64>(b.frame) - a.frame;
        if (d == 0) return static_cast<i32>(y1);
        return static_cast<i32>(y0 + (static_cast<i64>(t) - a.frame) * (y1 - y0) / d);
    }
}

template <class T> T EvalKeys(const u8* keys, u32 n, u16 loop, u8 mode, i32 frame) {
    frame = WrapFrame(frame, loop);
    if (mode == 0 || (mode == 1 && n < 3)) {
        if (n == 0) return T(0);
        Key prev = KeyAt(keys, 0);
        if (frame < prev.frame) return ValueOf<T>(prev);
        for (u32 k = 0; k < n; ++k) {
            const Key key = KeyAt(keys, k);
            if (key.frame == frame) return ValueOf<T>(key);
            if (key.frame > frame) return k == 0 ? ValueOf<T>(key) : Lerp<T>(prev, key, frame);
            prev = key;
        }
        return ValueOf<T>(prev);
    }
    if (mode != 1) return T(0);
    const Key first = KeyAt(keys, 0), last = KeyAt(keys, n - 1);
    if (frame <= first.frame) return ValueOf<T>(first);
    if (frame > last.frame) return ValueOf<T>(last);
    u32 i = 1;
    while (i < n - 1 && KeyAt(keys, i).frame < frame)
        ++i;
    const Key ki = KeyAt(keys, i), kp = KeyAt(keys, i - 1);
    const i32 mid = static_cast<i32>(kp.frame + (static_cast<i64>(ki.frame) - kp.frame) / 2);
    Key p0, p1, p2;
    if (frame <= mid) {
        if (i == 1) return Lerp<T>(kp, ki, frame);
        p0 = KeyAt(keys, i - 2), p1 = kp, p2 = ki;
    } else {
        if (i == n - 1) return Lerp<T>(kp, ki, frame);
        p0 = kp, p1 = ki, p2 = KeyAt(keys, i + 1);
    }
    const f32 f0 = static_cast<f32>(p0.frame), f1 = static_cast<f32>(p1.frame), f2 = static_cast<f32>(p2.frame);
    const f32 t = static_cast<f32>(frame);
    const f32 a = f0 - 2.0f * f1 + f2;
    f32 u;
    if (a == 0.0f) {
        u = (2.0f * t - f0 - f1) / (f2 - f0);
    } else {
        u = (std::sqrt((f1 - f0) * (f1 - f0) - a * (f0 + f1 - 2.0f * t)) - (f1 - f0)) / a;
        if (u == 2.0f) u = (2.0f * t - f0 - f1) / (f2 - f0);
    }
    f32 y0, y1, y2;
    if constexpr (static_cast<T>(0.5) != 0) {
        y0 = p0.f(), y1 = p1.f(), y2 = p2.f();
    } else {
        y0 = static_cast<f32>(p0.i()), y1 = static_cast<f32>(p1.i()), y2 = static_cast<f32>(p2.i());
    }
    const f32 v = y0 * 0.5f * (1.0f - u) * (1.0f - u) + y1 * (u * (1.0f - u) + 0.5f) + y2 * 0.5f * u * u;
    if constexpr (static_cast<T>(0.5) != 0)
        return v;
    else
        return QsEffRoundToInt(v);
}

template <class T> T Curve(const QsEffTrack& t, i32 frame, int which) {
    return which == 0 ? EvalKeys<T>(t.base, t.baseCount, t.baseLoop, t.baseInterp, frame)
                      : EvalKeys<T>(t.range, t.rangeCount, t.rangeLoop, t.rangeInterp, frame);
}

inline i32 Wrap(i64 v) {
    return static_cast<i32>(static_cast<u32>(static_cast<u64>(v)));
}

// The variation of one value by a range and a mode (steps 3-4 of a scalar track).
f32 Vary(f32 base, f32 range, u8 mode) {
    if (range == 0.0f && mode != 5) return base;
    switch (mode) {
    case 1:
        return base + range * QsEffRandomFloat();
    case 2:
        return base - range * QsEffRandomFloat();
    case 3:
        return base + 2.0f * range * QsEffRandomFloat() - range;
    case 4:
        return base + base * range * QsEffRandomFloat();
    case 5:
        if (range - base == 0.0f) return base;
        return base + (range - base) * QsEffRandomFloat();
    default:
        return base;
    }
}

i32 VaryInt(i32 base, i32 range, u8 mode) {
    if (range == 0 && mode != 5) return base;
    switch (mode) {
    case 1:
        return Wrap(static_cast<i64>(base) + QsEffTruncToInt(static_cast<f32>(range) * QsEffRandomFloat()));
    case 2:
        return Wrap(static_cast<i64>(base) - QsEffTruncToInt(static_cast<f32>(range) * QsEffRandomFloat()));
    case 3: {
        const f32 r = QsEffRandomFloat();
        return Wrap(static_cast<i64>(base) - range + QsEffTruncToInt(r * 2.0f * static_cast<f32>(range)));
    }
    case 4:
        return Wrap(base + static_cast<i64>(base) * QsEffTruncToInt(QsEffRandomFloat() * static_cast<f32>(range)));
    case 5:
        if (static_cast<i64>(range) - base == 0) return base;
        return Wrap(base + static_cast<i64>(
                               QsEffTruncToInt(static_cast<f32>(static_cast<i64>(range) - base) * QsEffRandomFloat())));
    default:
        return base;
    }
}

// A shared draw applied to one member (modes 1-4); mode 5 draws per member.
f32 ApplyShared(f32 member, f32 range, f32 amount, u8 mode) {
    switch (mode) {
    case 1:
        return member + amount;
    case 2:
        return member - amount;
    case 3:
        return member + 2.0f * amount - range;
    case 4:
        return member + member * amount;
    case 5:
        if (range - member == 0.0f) return member;
        return member + (range - member) * QsEffRandomFloat();
    default:
        return member;
    }
}

i32 ApplySharedInt(i32 c, i32 range, f32 r, u8 mode) {
    switch (mode) {
    case 1:
        return Wrap(static_cast<i64>(c) + QsEffTruncToInt(static_cast<f32>(range) * r));
    case 2:
        return Wrap(static_cast<i64>(c) - QsEffTruncToInt(static_cast<f32>(range) * r));
    case 3:
        return Wrap(static_cast<i64>(c) - range + QsEffTruncToInt(r * 2.0f * static_cast<f32>(range)));
    case 4:
        return Wrap(c + static_cast<i64>(c) * QsEffTruncToInt(r * static_cast<f32>(range)));
    case 5:
        if (static_cast<i64>(range) - c == 0) return c;
        return Wrap(
            c + static_cast<i64>(QsEffTruncToInt(static_cast<f32>(static_cast<i64>(range) - c) * QsEffRandomFloat())));
    default:
        return c;
    }
}

u8 PackChannel(i32 v) {
    return static_cast<u8>(static_cast<u32>(v > 255 ? 255 : v) & 0xff);
}

} // namespace

QsEffRandomState QsEffRandomGetState() {
    return g_random;
}

void QsEffRandomSetState(const QsEffRandomState& state) {
    g_random = state;
}

f32 QsEffRandomFloat() {
    QsEffRandomState& s = g_random;
    const u32 r = s.x + s.w;
    const u32 t = s.y << 9;
    s.z ^= s.x;
    s.w ^= s.y;
    s.y ^= s.z;
    s.x ^= s.w;
    s.z ^= t;
    s.w = (s.w << 11) | (s.w >> 21);
    const u32 bits = (r >> 4) | 0x3F800000u;
    f32 f;
    std::memcpy(&f, &bits, 4);
    return f - 1.0f;
}

void QsEffReseed(u32 seed) {
    g_random = {seed != 0 ? seed : 123456789u, 362436069u, 521288629u, 88675123u};
    for (int i = 0; i < 4; ++i)
        (void)QsEffRandomFloat();
}

i32 QsEffRoundToInt(f32 v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0f) return 2147483647;
    if (v <= -2147483648.0f) return static_cast<i32>(-2147483647 - 1);
    return static_cast<i32>(std::lround(v));
}

i32 QsEffTruncToInt(f32 v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0f) return 2147483647;
    if (v <= -2147483648.0f) return static_cast<i32>(-2147483647 - 1);
    return static_cast<i32>(v);
}

f32 QsEffEvalCurve(const QsEffTrack& track, i32 frame, int which) {
    return Curve<f32>(track, frame, which);
}

i32 QsEffEvalIntCurve(const QsEffTrack& track, i32 frame, int which) {
    return Curve<i32>(track, frame, which);
}

f32 QsEffEvalTrack(const QsEffTrack& t, i32 frame) {
    const f32 base = t.baseCount == 0 ? 0.0f : t.baseCount == 1 ? KeyAt(t.base, 0).f() : Curve<f32>(t, frame, 0);
    if (t.rangeCount == 0) return base;
    const f32 range = t.rangeCount == 1 ? KeyAt(t.range, 0).f() : Curve<f32>(t, frame, 1);
    return Vary(base, range, t.randomMode);
}

i32 QsEffEvalIntTrack(const QsEffTrack& t, i32 frame) {
    const i32 base = t.baseCount == 0 ? 0 : t.baseCount == 1 ? KeyAt(t.base, 0).i() : Curve<i32>(t, frame, 0);
    if (t.rangeCount == 0) return base;
    const i32 range = t.rangeCount == 1 ? KeyAt(t.range, 0).i() : Curve<i32>(t, frame, 1);
    return VaryInt(base, range, t.randomMode);
}

QsVec4 QsEffEvalVecTrack(const QsEffVecTrack& t, i32 frame) {
    if (t.constant == 0) return {0, 0, 0, 1};
    if (t.constant == 1) return {1, 1, 1, 1};
    const QsEffTrack* a = t.axis;
    if (t.shareBase == 0 && t.shareRandom == 0)
        return {QsEffEvalTrack(a[0], frame), QsEffEvalTrack(a[1], frame), QsEffEvalTrack(a[2], frame), 1.0f};
    if (t.shareBase != 0 && t.baseSharing == 0 && t.shareRandom != 0 && t.randomSharing == 0) {
        const f32 v = Vary(QsEffEvalCurve(a[0], frame, 0), QsEffEvalCurve(a[0], frame, 1), a[0].randomMode);
        return {v, v, v, 1.0f};
    }
    f32 v[3];
    if (t.shareBase != 0) {
        switch (t.baseSharing) {
        case 0:
            v[0] = v[1] = v[2] = QsEffEvalCurve(a[0], frame, 0);
            break;
        case 1:
            v[0] = v[1] = QsEffEvalCurve(a[0], frame, 0), v[2] = QsEffEvalCurve(a[2], frame, 0);
            break;
        case 2:
            v[0] = v[2] = QsEffEvalCurve(a[0], frame, 0), v[1] = QsEffEvalCurve(a[1], frame, 0);
            break;
        case 3:
            v[1] = v[2] = QsEffEvalCurve(a[1], frame, 0), v[0] = QsEffEvalCurve(a[0], frame, 0);
            break;
        default:
            v[0] = v[1] = v[2] = 0.0f;
            break;
        }
    } else {
        for (int i = 0; i < 3; ++i)
            v[i] = QsEffEvalCurve(a[i], frame, 0);
    }
    if (t.shareRandom == 0) {
        for (int i = 0; i < 3; ++i)
            v[i] = Vary(v[i], QsEffEvalCurve(a[i], frame, 1), a[i].randomMode);
        return {v[0], v[1], v[2], 1.0f};
    }
    if (t.randomSharing > 3) return {v[0], v[1], v[2], 1.0f};
    // Members of the shared group in x, y, z order, the member with its own draw last.
    static constexpr int Groups[4][3] = {{0, 1, 2}, {0, 1, -1}, {0, 2, -1}, {1, 2, -1}};
    static constexpr int Unshared[4] = {-1, 2, 1, 0};
    const int* group = Groups[t.randomSharing];
    const QsEffTrack& lead = a[group[0]];
    const f32 range = QsEffEvalCurve(lead, frame, 1);
    const u8 mode = lead.randomMode;
    if (range != 0.0f) {
        const f32 amount = range * QsEffRandomFloat();
        for (int k = 0; k < 3 && group[k] >= 0; ++k)
            v[group[k]] = ApplyShared(v[group[k]], range, amount, mode);
    } else if (mode == 5) {
        for (int k = 0; k < 3 && group[k] >= 0; ++k)
            v[group[k]] = ApplyShared(v[group[k]], 0.0f, 0.0f, 5);
    }
    const int own = Unshared[t.randomSharing];
    if (own >= 0) {
        f32 r = QsEffEvalCurve(a[own], frame, 1);
        if (r != 0.0f) r *= QsEffRandomFloat();
        v[own] = Vary(v[own], r, a[own].randomMode);
    }
    return {v[0], v[1], v[2], 1.0f};
}

u32 QsEffEvalColorTrack(const QsEffColorTrack& t, i32 frame) {
    if (t.constant != 0) return t.stored;
    const QsEffTrack* ch = t.channel;
    i32 c[3];
    if (t.shareBase == 0 && t.shareRandom == 0) {
        for (int i = 0; i < 3; ++i)
            c[i] = QsEffEvalIntTrack(ch[i], frame);
    } else {
        for (int i = 0; i < 3; ++i)
            c[i] = QsEffEvalIntCurve(ch[t.shareBase != 0 ? 0 : i], frame, 0);
        if (t.shareRandom != 0) {
            const i32 range = QsEffEvalIntCurve(ch[0], frame, 1);
            const u8 mode = ch[0].randomMode;
            if (range != 0) {
                const f32 r = QsEffRandomFloat();
                for (i32& v : c)
                    v = ApplySharedInt(v, range, r, mode);
            } else if (mode == 5) {
                for (i32& v : c)
                    v = ApplySharedInt(v, 0, 0.0f, 5);
            }
        } else {
            for (int i = 0; i < 3; ++i)
                c[i] = VaryInt(c[i], QsEffEvalIntCurve(ch[i], frame, 1), ch[i].randomMode);
        }
    }
    const i32 alpha = QsEffEvalIntTrack(ch[3], frame);
    if (t.hsv == 0)
        return PackChannel(c[0]) | (PackChannel(c[1]) << 8) | (static_cast<u32>(PackChannel(c[2])) << 16) |
               (static_cast<u32>(PackChannel(alpha)) << 24);
    const i32 h = c[0] > 359 ? 0 : c[0];
    const f32 s = static_cast<f32>(c[1] < 255 ? c[1] : 255) / 255.0f;
    const f32 v = static_cast<f32>(c[2] < 255 ? c[2] : 255) / 255.0f;
    f32 rgb[3];
    if (s == 0.0f) {
        rgb[0] = rgb[1] = rgb[2] = v;
    } else {
        const f32 hf = static_cast<f32>(h) / 60.0f;
        const f32 fi = std::floor(hf);
        const f32 f = hf - fi;
        const f32 p = v * (1.0f - s), q = v * (1.0f - s * f), tt = v * (1.0f - s * (1.0f - f));
        switch (static_cast<int>(fi)) {
        case 1:
            rgb[0] = q, rgb[1] = v, rgb[2] = p;
            break;
        case 2:
            rgb[0] = p, rgb[1] = v, rgb[2] = tt;
            break;
        case 3:
            rgb[0] = p, rgb[1] = q, rgb[2] = v;
            break;
        case 4:
            rgb[0] = tt, rgb[1] = p, rgb[2] = v;
            break;
        case 5:
            rgb[0] = v, rgb[1] = p, rgb[2] = q;
            break;
        default:
            rgb[0] = v, rgb[1] = tt, rgb[2] = p;
            break;
        }
    }
    u32 out = 0xFF000000u;
    for (int i = 0; i < 3; ++i)
        out |= (static_cast<u32>(QsEffTruncToInt(rgb[i] * 255.0f)) & 0xff) << (8 * i);
    return out;
}

void QsEffScaleVecTrack(QsEffVecTrack& track, f32 factor) {
    for (QsEffTrack& t : track.axis) {
        for (int which = 0; which < 2; ++which) {
            u8* keys = const_cast<u8*>(which == 0 ? t.base : t.range);
            const u32 n = which == 0 ? t.baseCount : t.rangeCount;
            for (u32 k = 0; k < n; ++k) {
                f32 v;
                std::memcpy(&v, keys + 8ull * k + 4, 4);
                v *= factor;
                std::memcpy(keys + 8ull * k + 4, &v, 4);
            }
        }
    }
}
