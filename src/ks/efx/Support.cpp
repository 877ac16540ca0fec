#include "ks/efx/Support.h"

#include <cmath>
#include <cstring>

#include "ks/efx/EffectUtility.h"
#include "ks/efx/ResourceManager.h"
#include "ks/efx/RowMatrix.h"
#include "ks/efx/Sys.h"
#include "ks/efx/Transform.h"
#include "ks/math/Math.h"

namespace ks::efx {

namespace {

void cross(f32 out[3], const f32 a[3], const f32 b[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

void normalise(f32 v[3]) {
    const f32 l = length3(v);
    if (l == 0.0f) {
        v[0] = v[1] = v[2] = 0.0f;
        return;
    }
    v[0] /= l;
    v[1] /= l;
    v[2] /= l;
}

// The word the graphics core completes sampler states with.
constexpr u32 DefaultSamplerWord = 0;

VertexLayout buildLayout(const u8 (*attributes)[4], u32 count, u64 word) {
    VertexLayout l;
    u32 offset = 0;
    for (u32 i = 0; i < count; ++i) {
        l.attributes[i] =
            VertexAttribute{attributes[i][0], attributes[i][1], attributes[i][2], attributes[i][3], offset};
        offset += attributes[i][2];
    }
    l.count = count;
    l.stride = offset;
    l.word = word;
    return l;
}

} // namespace

const BlendModeRow BlendModeTable[5] = {
    {1, 0xFFFFFFEFu, 3, 0x2E}, {1, 0xFFFFFFFFu, 3, 0x2E}, {0, 0xFFFFFFFFu, 1, 0x3E},
    {0, 0xFFFFFFFFu, 1, 0x3E}, {0, 0xFFFFFFFFu, 1, 0x3E},
};

const u8 MaterialTable[21][3] = {
    {1, 0, 1}, {0, 0, 0}, {1, 0, 1}, {1, 0, 1}, {1, 1, 0}, {1, 1, 1}, {1, 1, 1},
    {1, 1, 0}, {1, 1, 0}, {1, 1, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0},
    {0, 0, 0}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 1, 1}, {0, 0, 1},
};

void coordinateFrame(f32 out[16], f32 outScale[3], i32 mode, const f32 nodeWorld[16], const f32 contextMatrix[16]) {
    identity(out);
    switch (mode) {
    case 1:
        std::memcpy(out, nodeWorld, 64);
        matrixScale(nodeWorld, outScale);
        break;
    case 2:
        out[12] = nodeWorld[12];
        out[13] = nodeWorld[13];
        out[14] = nodeWorld[14];
        break;
    case 3:
        std::memcpy(out, contextMatrix, 64);
        break;
    default:
        break;
    }
}

void matrixScale(const f32 m[16], f32 out[3]) {
    for (int c = 0; c < 3; ++c)
        out[c] = length3(m + 4 * c);
}

void orthonormalFrame(f32 out[12], const f32 in[16]) {
    f32 x[3] = {in[0], in[1], in[2]};
    const f32 y0[3] = {in[4], in[5], in[6]};
    f32 z[3];
    cross(z, x, y0);
    normalise(z);
    f32 y[3];
    cross(y, z, x);
    normalise(y);
    normalise(x);
    std::memcpy(out, x, 12);
    std::memcpy(out + 3, y, 12);
    std::memcpy(out + 6, z, 12);
    out[9] = in[12];
    out[10] = in[13];
    out[11] = in[14];
}

void rotateEuler(f32 out[16], const f32 in[16], const f32 angles[3]) {
    f32 r[16];
    identity(r);
    eulerToMatrix(angles, r);
    ks::math::mulMatrix44(out, in, r);
}

void rotationFromMatrix(const f32 m[16], f32 out[3]) {
    f32 s[3];
    matrixScale(m, s);
    auto at = [&](int row, int col) { return s[col] != 0.0f ? m[4 * col + row] / s[col] : 0.0f; };
    // Inverse of R = Rz Ry Rx.
    const f32 r20 = at(2, 0);
    out[1] = std::asin(r20 < -1.0f ? 1.0f : (r20 > 1.0f ? -1.0f : -r20));
    out[0] = std::atan2(at(2, 1), at(2, 2));
    out[2] = std::atan2(at(1, 0), at(0, 0));
}

void clampLength(f32 out[3], const f32 in[3], f32 limit) {
    const f32 sq = in[0] * in[0] + in[1] * in[1] + in[2] * in[2];
    if (sq > limit * limit && sq >= 9.9999994e-11f) {
        const f32 k = limit / std::sqrt(sq);
        out[0] = in[0] * k;
        out[1] = in[1] * k;
        out[2] = in[2] * k;
        return;
    }
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
}

void emissionOffset(f32 out[3], const EmissionFrame& f, const f32 point[3]) {
    if (f.orientationMode == 1) {
        f32 m[3] = {f.movement[0], f.movement[1], f.movement[2]};
        if (f.coordinateMode != 0 && f.contextMatrix != nullptr) {
            const f32* c = f.contextMatrix;
            for (int r = 0; r < 3; ++r)
                m[r] = c[r] * f.movement[0] + c[4 + r] * f.movement[1] + c[8 + r] * f.movement[2];
        }
        for (int i = 0; i < 3; ++i)
            out[i] = point[i] - m[i];
        return;
    }
    const f32* source = f.coordinateMode != 0 ? f.parentMatrix : f.nodeMatrix;
    f32 frame[16];
    identity(frame);
    if (source != nullptr) {
        f32 o[12];
        orthonormalFrame(o, source);
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                frame[4 * c + r] = o[3 * c + r];
    }
    f32 rotated[16];
    rotateEuler(rotated, frame, f.eulerAngles);
    const f32 length = f.velocityLength ? length3(f.velocity) : 1.0f;
    f32 axis[3] = {rotated[8] * length, rotated[9] * length, rotated[10] * length};
    for (int i = 0; i < 3; ++i)
        out[i] = point[i] - (point[i] - axis[i]);
}

void clampedVelocity(f32 out[3], const f32 velocity[3], f32 speedLimit) {
    if (speedLimit > 0.0f) {
        clampLength(out, velocity, speedLimit);
        return;
    }
    std::memcpy(out, velocity, 12);
}

f32 dampedSum(f32 v, f32 a, f32 c, f32 b, i32 n) {
    const f32 f = a * b;
    if (f != 1.0f) v = v * ks::math::powFast(f, static_cast<f32>(n));
    if (c == 0.0f) return v;
    if ((a == 1.0f && b == 1.0f) || n <= 1) return v + c * static_cast<f32>(n);
    f32 sum = 0.0f;
    for (i32 k = n - 1; k > 0; --k)
        sum += ks::math::powFast(f, static_cast<f32>(k));
    return (v + c) + c * b * sum;
}

void splinePoint(f32 out[3], const f32 p0[3], const f32 p1[3], const f32 p2[3], const f32 p3[3], f32 t) {
    const ks::math::HermiteEntry* table = ks::math::getHermiteTable();
    i32 i = static_cast<i32>(std::lround(t * 4096.0f));
    if (i < 0) i = 0;
    if (i > 4096) i = 4096;
    const ks::math::HermiteEntry& w = table[i];
    for (int k = 0; k < 3; ++k)
        out[k] = p1[k] * w.h00 + p2[k] * w.h01 + (p2[k] - p0[k]) * w.h10 / 2.0f + (p3[k] - p1[k]) * w.h11 / 2.0f;
}

u32 blendFlag(const DrawSettings& s) {
    return s.blendMode >= 0 && s.blendMode < 5 ? BlendModeTable[s.blendMode].flag : 0;
}

u64 blendWord(const DrawSettings& s) {
    const Sys* sys = Sys::getInstance();
    if (blendFlag(s) != 0 && s.blendWordIndex >= 0 && s.blendWordIndex < i32(Sys::StencilPresetCount) && sys != nullptr)
        return sys->stencilPresets[s.blendWordIndex].word;
    return 0xFF000100u;
}

u64 blendMask(const DrawSettings& s) {
    if (s.secondBlendWord != 0 || blendFlag(s) != 0) return ~u64(0);
    return 0xFFFFFFFFFF00FFFFull;
}

LayerPair drawLayer(const DrawSettings& s, LayerPair requested) {
    if (requested.layer < 4 || requested.layer > 10 || s.blendMode < 0 || s.blendMode > 4) return requested;
    LayerPair r = requested;
    const bool decal = s.rendererType == 7;
    switch (s.blendMode) {
    case 3:
        r.layer = 9;
        break;
    case 4:
        r.layer = 10;
        break;
    case 2: {
        if ((s.renderByte & (1u << 5)) != 0) {
            r.layer = 9;
            break;
        }
        const u8 byte3 = s.headerByte3 != 0 ? s.headerByte3 : s.ownerHeaderByte3;
        const bool material = s.materialIndex >= 0 && s.materialIndex < 21 && MaterialTable[s.materialIndex][2] != 0;
        r.layer = (!(decal && s.decalIndex >= 0) && byte3 == 2 && material) ? 8 : 7;
        break;
    }
    default:
        r.layer = decal ? 5 : 4;
        break;
    }
    return r;
}

bool checkEmitterGate(u32 rootFlags, i32 cameraFadeResult, u8 emitterHeaderByte2, i32 timeLinkMode) {
    return (rootFlags & 0x6u) == 0 && cameraFadeResult == 0 && emitterHeaderByte2 == 0 && timeLinkMode != 1;
}

Bounds3 vectorFieldBounds(const TextureFrameHolder& field) {
    Bounds3 b;
    std::memcpy(b.pairs, field.frame, sizeof(b.pairs));
    return b;
}

SamplerState samplerFromReference(const u32 v[4]) {
    SamplerState s{};
    s.bytes[0] = static_cast<u8>(v[0]);
    s.bytes[1] = static_cast<u8>(v[1]);
    s.bytes[2] = 0;
    s.bytes[4] = static_cast<u8>(v[2]);
    s.bytes[5] = static_cast<u8>(v[3]);
    s.bytes[6] = static_cast<u8>(v[2]);
    s.bytes[7] = 0;
    s.zero = 0;
    s.defaultWord = DefaultSamplerWord;
    return s;
}

const VertexLayout& particleVertexLayoutA() {
    static const VertexLayout layout = [] {
        const u8 a[11][4] = {{0, 3, 12, 0},  {0, 4, 16, 6},  {0, 4, 16, 19}, {0, 4, 16, 7},
                             {0, 4, 16, 8},  {0, 4, 16, 9},  {0, 4, 16, 10}, {0, 4, 16, 13},
                             {0, 4, 16, 14}, {0, 4, 16, 15}, {3, 4, 4, 16}};
        return buildLayout(a, 11, 0x40F002241ull);
    }();
    return layout;
}

const VertexLayout& particleVertexLayoutB() {
    static const VertexLayout layout = [] {
        const u8 semantics[12] = {0, 1, 2, 3, 4, 5, 11, 12, 6, 19, 7, 8};
        u8 a[12][4];
        for (int i = 0; i < 12; ++i) {
            a[i][0] = 0;
            a[i][1] = 4;
            a[i][2] = 16;
            a[i][3] = semantics[i];
        }
        return buildLayout(a, 12, 0);
    }();
    return layout;
}

const EmissionShapeRow* emissionShape(u32 shape) {
    static constexpr EmissionShapeRow table[EmissionShapeCount] = {
        {"point", 0, 0x0},        {"circle", 1, 0x11B}, {"sphere", 1, 0x117},   {"box", 3, 0x111},
        {"cylinder", 2, 0x11B},   {"rect", 2, 0x119},   {"mesh", 0, 0x290},     {"circle_div", 1, 0x1FB},
        {"sphere_div", 1, 0x1B7}, {"line", 1, 0x119},   {"line_div", 1, 0x1B9}, {"moving_sphere", 1, 0x10011},
    };
    return shape < EmissionShapeCount ? &table[shape] : nullptr;
}

const u8* colorProductTable() {
    static const u8* table = [] {
        static u8 t[256 * 256];
        for (u32 x = 0; x < 256; ++x)
            for (u32 y = 0; y < 256; ++y)
                t[x * 256 + y] = static_cast<u8>(x * y / 256);
        return t;
    }();
    return table;
}

} // namespace ks::efx
