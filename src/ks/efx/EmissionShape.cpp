#include "ks/efx/EmissionShape.h"

#include <cmath>
#include <cstring>

#include "ks/efx/BuiltinTables.h"
#include "ks/efx/ByteLoad.h"
#include "ks/efx/MeshSource.h"
#include "ks/efx/Random.h"
#include "ks/efx/Transform.h"
#include "ks/gfx/model/Model.h"
#include "ks/math/Math.h"

namespace ks::efx {

const ShapeInfo ShapeTable[ShapeTypeCount] = {
    {"point", 0, 0x0},        {"circle", 1, 0x11B},   {"sphere", 1, 0x117},     {"box", 3, 0x111},
    {"cylinder", 2, 0x11B},   {"rect", 2, 0x119},     {"mesh", 0, 0x290},       {"circle_div", 1, 0x1FB},
    {"sphere_div", 1, 0x1B7}, {"line", 1, 0x119},     {"line_div", 1, 0x1B9},   {"moving_sphere", 1, 0x10011},
};

namespace {

constexpr f32 DegToRad = 0.017453294f;

void plane(i32 axis, f32 a, f32 b, f32 out[3]) {
    if (axis == 0) {
        out[0] = 0.0f;
        out[1] = a;
        out[2] = b;
    } else if (axis == 1) {
        out[0] = a;
        out[1] = 0.0f;
        out[2] = b;
    } else {
        out[0] = a;
        out[1] = b;
        out[2] = 0.0f;
    }
}

void onAxis(i32 axis, f32 h, f32 out[3]) {
    out[0] = out[1] = out[2] = 0.0f;
    out[axis == 0 ? 0 : (axis == 1 ? 1 : 2)] = h;
}

f32 clampUnit(f32 v) {
    return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
}

void sphereDirection(f32 theta, f32 phi, f32 out[3]) {
    const f32 st = ks::math::fastSin(theta);
    out[0] = st * ks::math::fastSin(phi);
    out[1] = ks::math::fastCos(theta);
    out[2] = st * ks::math::fastCos(phi);
    const f32 l = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    if (l > 0.0f)
        for (int i = 0; i < 3; ++i)
            out[i] /= l;
}

} // namespace

u32 chooseIndex(bool closed, u32 n, u32 count, i32 order, u32& seed) {
    if (count == 0) return 0;
    const u32 d = closed ? count : count - 1;
    switch (order) {
    case 0: return n % count;
    case 1: return d - n % count;
    case 2:
    case 3: {
        // A one-element open shape has no way back and forth.
        if (d == 0) return 0;
        const u32 m = n % d;
        const bool even = ((n / d) & 1u) == 0;
        return (even == (order == 2)) ? m : d - m;
    }
    case 4: {
        const u32 k = static_cast<u32>(nextUnit(seed) * static_cast<f32>(count));
        return k < count ? k : count - 1;
    }
    default: return 0;
    }
}

const SphereSet* sphereSetForShape(const u8* record) {
    i32 div = i32At(record, ShapeRecordLayout::Divisions);
    if (div < 4) div = 4;
    const u32 rows = sphereSetCount();
    if (rows == 0) return nullptr;
    if (static_cast<u32>(div) >= rows) div = static_cast<i32>(rows - 1);
    return getSphereSet(static_cast<u32>(div));
}

namespace {

void normalise(f32 v[3]) {
    const f32 l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0.0f)
        for (int i = 0; i < 3; ++i)
            v[i] /= l;
}

// A start point on the shape model: a vertex, a triangle's centre, an edge's middle, a node, or a
// random point on a triangle or an edge; placed with the world matrix of the mesh's node.
void sampleMesh(const ShapeInputs& in, i32 order, u32& seed, ShapeResult& out) {
    const MeshSource* mesh = in.mesh;
    if (in.model == nullptr || mesh == nullptr || mesh->empty()) return;
    ks::gfx::Model& model = const_cast<ks::gfx::Model&>(*in.model);
    // Pinned for the sample.
    model.addReference();
    const u8* r = in.record;
    const i32 kind = i32At(r, ShapeRecordLayout::MeshElement);
    const bool wantNormal = i32At(r, ShapeRecordLayout::MeshNormal) == 1;
    const u32 triangles = mesh->info.indexCount;
    const u32 count = kind == 0 ? mesh->info.vertexCount : kind == 3 ? model.getNodeCount() : triangles;
    if (count == 0 || (kind >= 1 && kind != 3 && kind <= 5 && mesh->indexData == nullptr) || kind < 0 || kind > 5) {
        model.releaseReference();
        return;
    }
    const u32 k = chooseIndex(false, in.spawnCounter, count, order, seed);
    f32 n[3] = {0, 0, 0};
    bool hasNormal = false;
    auto corner = [&](u32 c, f32 pos[3], f32 nrm[3]) {
        const u32 v = mesh->corner(k / 3, c % 3);
        mesh->position(v, pos);
        return mesh->normal(v, nrm);
    };
    if (kind == 0) {
        mesh->position(k, out.point);
        hasNormal = mesh->normal(k, n);
    } else if (kind == 3) {
        const f32* m = model.getNodeWorldMatrix(k);
        for (int i = 0; i < 3; ++i)
            out.point[i] = m[12 + i];
    } else if (kind == 1 || kind == 4) {
        f32 a[3], b[3], c[3], na[3], nb[3], nc[3];
        // Every corner is read, whether or not an earlier one has a normal.
        const bool normalA = corner(0, a, na), normalB = corner(1, b, nb), normalC = corner(2, c, nc);
        hasNormal = normalA && normalB && normalC;
        f32 v = 1.0f / 3.0f, w = 1.0f / 3.0f;
        if (kind == 4) {
            v = nextUnit(seed);
            w = nextUnit(seed);
            if (v + w >= 1.0f) v = 1.0f - v, w = 1.0f - w;
        }
        for (int i = 0; i < 3; ++i) {
            out.point[i] = kind == 1 ? (a[i] + b[i] + c[i]) / 3.0f : a[i] + (b[i] - a[i]) * v + (c[i] - a[i]) * w;
            n[i] = (na[i] + nb[i] + nc[i]) / 3.0f;
        }
    } else {
        f32 a[3], b[3], na[3], nb[3];
        const u32 e = k % 3;
        const bool normalA = corner(e, a, na), normalB = corner(e + 1, b, nb);
        hasNormal = normalA && normalB;
        const f32 t = kind == 2 ? 0.5f : nextUnit(seed);
        for (int i = 0; i < 3; ++i) {
            out.point[i] = a[i] + (b[i] - a[i]) * t;
            n[i] = na[i] + nb[i];
        }
    }
    if (kind != 3) {
        const ks::gfx::mdl::DrawUnit* unit = model.getDrawUnitCount() != 0 ? model.getDrawUnit(0) : nullptr;
        const u16 node = unit != nullptr ? unit->nodeIndex : 0;
        if (node < model.getNodeCount()) {
            out.matrix = model.getNodeWorldMatrix(node);
            out.useMatrix = 1;
        }
        if (wantNormal && hasNormal) {
            normalise(n);
            std::memcpy(out.normal, n, sizeof n);
            out.hasNormal = 1;
        }
    }
    model.releaseReference();
}

} // namespace

void sampleShape(const ShapeInputs& in, ShapeResult& out) {
    out = ShapeResult{};
    if (in.record == nullptr || in.seed == nullptr) return;
    const u8* r = in.record;
    u32& seed = *in.seed;
    const f32 p = in.inner;
    const i32 axis = i32At(r, ShapeRecordLayout::Axis);
    const f32 radius = f32At(r, ShapeRecordLayout::Radius);
    const f32 start = f32At(r, ShapeRecordLayout::AngleStart), end = f32At(r, ShapeRecordLayout::AngleEnd);
    const i32 order = i32At(r, ShapeRecordLayout::Order);
    auto u = [&] { return nextUnit(seed); };
    auto drawnRadius = [&](f32 rho) { return std::sqrt(p + (1.0f - p) * u()) * rho; };
    switch (i32At(r, ShapeRecordLayout::Type)) {
    case ShapeCircle: {
        const f32 a = (start + (end - start) * u()) * DegToRad;
        const f32 rr = drawnRadius(radius);
        plane(axis, rr * ks::math::fastCos(a), rr * ks::math::fastSin(a), out.point);
        break;
    }
    case ShapeSphere: {
        const f32 latStart = f32At(r, ShapeRecordLayout::LatitudeStart);
        const f32 latEnd = f32At(r, ShapeRecordLayout::LatitudeEnd);
        f32 theta;
        if (latEnd - latStart >= 180.0f) {
            theta = std::acos(clampUnit(1.0f - 2.0f * u()));
        } else {
            const f32 cE = std::cos(latEnd * DegToRad);
            if (latStart <= 0.0f)
                theta = std::acos(clampUnit(1.0f - (1.0f - cE) * u()));
            else
                theta = std::acos(clampUnit(cE - u() * (cE - std::cos(latStart * DegToRad))));
        }
        const f32 phi = (start + (end - start) * u()) * DegToRad;
        f32 dir[3];
        sphereDirection(theta, phi, dir);
        const f32 rr = drawnRadius(radius);
        for (int i = 0; i < 3; ++i)
            out.point[i] = dir[i] * rr;
        break;
    }
    case ShapeBox: {
        const f32 u1 = u(), u2 = u(), u3 = u(), u4 = u(), u5 = u();
        const f32 a = u1 - 0.5f, b = u2 - 0.5f;
        const f32 depth = (u3 <= 0.5f ? 0.5f : -0.5f) * (p + (1.0f - p) * u4);
        const f32 sx = f32At(r, ShapeRecordLayout::Size), sy = f32At(r, ShapeRecordLayout::Size + 4),
                  sz = f32At(r, ShapeRecordLayout::Size + 8);
        const i32 face = static_cast<i32>(u5 * 3.0f);
        if (face == 2) {
            out.point[0] = a * sx, out.point[1] = b * sy, out.point[2] = depth * sz;
        } else if (face == 1) {
            out.point[0] = a * sx, out.point[1] = depth * sy, out.point[2] = b * sz;
        } else {
            out.point[0] = depth * sx, out.point[1] = a * sy, out.point[2] = b * sz;
        }
        break;
    }
    case ShapeCylinder: {
        const f32 a = (start + (end - start) * u()) * DegToRad;
        const f32 rr = drawnRadius(radius);
        const f32 h = f32At(r, ShapeRecordLayout::Size + 4) * u();
        const f32 c = rr * ks::math::fastCos(a), s = rr * ks::math::fastSin(a);
        if (axis == 0) {
            out.point[0] = h, out.point[1] = c, out.point[2] = s;
        } else if (axis == 1) {
            out.point[0] = c, out.point[1] = h, out.point[2] = s;
        } else {
            out.point[0] = c, out.point[1] = s, out.point[2] = h;
        }
        break;
    }
    case ShapeRect: {
        const f32 u1 = u(), u2 = u(), u3 = u(), u4 = u();
        const f32 a = u1 - 0.5f;
        const f32 depth = (u2 <= 0.5f ? 0.5f : -0.5f) * (p + (1.0f - p) * u3);
        const bool side = static_cast<i32>(2.0f * u4) != 0;
        const f32 sx = f32At(r, ShapeRecordLayout::Size), sy = f32At(r, ShapeRecordLayout::Size + 4);
        plane(axis, sx * (side ? a : depth), sy * (side ? depth : a), out.point);
        break;
    }
    case ShapeMesh:
        sampleMesh(in, order, seed, out);
        break;
    case ShapeCircleDiv: {
        i32 div = i32At(r, ShapeRecordLayout::Divisions);
        if (div < 1) div = 1;
        const u32 k = chooseIndex(true, in.spawnCounter, static_cast<u32>(div), order, seed);
        f32 deg = (end - start) / static_cast<f32>(div) * static_cast<f32>(k) + start + f32At(r, ShapeRecordLayout::AngleOffset);
        const f32 jitter = f32At(r, ShapeRecordLayout::Jitter);
        if (jitter != 0.0f) deg += jitter * (2.0f * u() - 1.0f);
        const f32 a = deg * DegToRad;
        const f32 rr = drawnRadius(radius);
        plane(axis, rr * ks::math::fastCos(a), rr * ks::math::fastSin(a), out.point);
        break;
    }
    case ShapeSphereDiv: {
        const SphereSet* set = in.sphereSet;
        if (set == nullptr || set->count == 0 || set->points == nullptr) break;
        const u32 k = chooseIndex(false, in.spawnCounter, set->count, order, seed);
        const f32 rr = drawnRadius(radius);
        for (int i = 0; i < 3; ++i)
            out.point[i] = set->points[3 * k + i] * rr;
        break;
    }
    case ShapeLine:
    case ShapeLineDiv: {
        f32 e;
        if (i32At(r, ShapeRecordLayout::Type) == ShapeLine) {
            e = p + (1.0f - p) * u();
        } else {
            i32 div = i32At(r, ShapeRecordLayout::Divisions);
            if (div < 1) div = 1;
            const u32 k = chooseIndex(false, in.spawnCounter, static_cast<u32>(div) + 1, order, seed);
            e = p + (1.0f - p) / static_cast<f32>(div) * static_cast<f32>(k);
        }
        const f32 h = radius * e - radius * f32At(r, ShapeRecordLayout::LineOrigin);
        onAxis(axis, h, out.point);
        break;
    }
    case ShapeMovingSphere: {
        const f32 theta = std::acos(clampUnit(1.0f - 2.0f * u()));
        const f32 phi = u() * 360.0f * DegToRad;
        f32 dir[3];
        sphereDirection(theta, phi, dir);
        const f32 rr = drawnRadius(radius);
        const f32 v = u();
        for (int i = 0; i < 3; ++i) {
            const f32 base = in.transform != nullptr
                                 ? in.transform->worldMatrix[12 + i] - in.transform->movement[i] * v
                                 : 0.0f;
            out.point[i] = dir[i] * rr + base;
        }
        out.worldSpace = 1;
        break;
    }
    default: break;
    }
}

} // namespace ks::efx
