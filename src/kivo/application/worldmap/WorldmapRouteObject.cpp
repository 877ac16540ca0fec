#include "kivo/application/worldmap/WorldmapRouteObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kivo/application/texture/MenuDynamicTexture.h"
#include "kivo/application/worldmap/BasePointObject.h"
#include "kivo/application/worldmap/WorldmapObjectLayer.h"
#include "ov/graphics/CommandContext.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

namespace {

constexpr f32 HalfWidth = 0.05f;
constexpr u32 ShadowColour = 0x88000000;

struct UV {
    f32 u, v;
};
using Shape = UV[10];

constexpr Shape SSoftVertical = {
    {0, 0},          {0.0302f, 0.171f}, {0.117f, 0.3214f}, {0.25f, 0.433f}, {0.4132f, 0.4924f}, {0.5868f, 0.5076f},
    {0.75f, 0.567f}, {0.883f, 0.6786f}, {0.9698f, 0.829f}, {1, 1}};
constexpr Shape SHardVertical = {
    {0, 0},       {0, 0.1429f}, {0, 0.2857f}, {0, 0.4286f}, {0.3333f, 0.4286f}, {0.6667f, 0.4286f},
    {1, 0.4286f}, {1, 0.5714f}, {1, 0.7143f}, {1, 0.8571f}};
constexpr Shape SSoftHorizontal = {
    {0, 0},          {0.171f, 0.0302f}, {0.3214f, 0.117f}, {0.433f, 0.25f}, {0.4924f, 0.4132f}, {0.5076f, 0.5868f},
    {0.567f, 0.75f}, {0.6786f, 0.883f}, {0.829f, 0.9698f}, {1, 1}};
constexpr Shape SHardHorizontal = {
    {0, 0},       {0.1429f, 0}, {0.2857f, 0}, {0.4286f, 0}, {0.4286f, 0.3333f}, {0.4286f, 0.6667f},
    {0.4286f, 1}, {0.5714f, 1}, {0.7143f, 1}, {0.8571f, 1}};
constexpr Shape LSoftVertical = {
    {0, 0},         {0.0152f, 0.1736f}, {0.0603f, 0.342f},  {0.134f, 0.5f}, {0.234f, 0.6428f}, {0.3572f, 0.766f},
    {0.5f, 0.866f}, {0.658f, 0.9397f},  {0.8264f, 0.9848f}, {1, 1}};
constexpr Shape LHardVertical = {{0, 0},     {0, 0.25f}, {0, 0.5f}, {0, 0.75f}, {0, 0.95f},
                                 {0.05f, 1}, {0.25f, 1}, {0.5f, 1}, {0.75f, 1}, {1, 1}};
constexpr Shape LSoftHorizontal = {
    {0, 0},         {0.1736f, 0.0152f}, {0.342f, 0.0603f},  {0.5f, 0.134f}, {0.6428f, 0.234f}, {0.766f, 0.3572f},
    {0.866f, 0.5f}, {0.9397f, 0.658f},  {0.9848f, 0.8264f}, {1, 1}};
constexpr Shape LHardHorizontal = {{0, 0},     {0.25f, 0}, {0.5f, 0}, {0.75f, 0}, {0.95f, 0},
                                   {1, 0.05f}, {1, 0.25f}, {1, 0.5f}, {1, 0.75f}, {1, 1}};

int Axis(int digit) {
    return ((digit - 1) / 2) % 2;
}

template <typename T> T Load(const u8* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

f32 Distance3(const f32 a[4], const f32 b[4]) {
    const f32 dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

u16 RouteRecordView::From() const {
    return Load<u16>(bytes);
}
u16 RouteRecordView::To() const {
    return Load<u16>(bytes + 2);
}
void RouteRecordView::SetEnds(u16 from, u16 to) const {
    std::memcpy(bytes, &from, 2);
    std::memcpy(bytes + 2, &to, 2);
}
f32 RouteRecordView::X(u32 i) const {
    return Load<f32>(bytes + 12 + 4 * i);
}
f32 RouteRecordView::Z(u32 i) const {
    return Load<f32>(bytes + 52 + 4 * i);
}
void RouteRecordView::SetPoint(u32 i, f32 x, f32 z) const {
    std::memcpy(bytes + 12 + 4 * i, &x, 4);
    std::memcpy(bytes + 52 + 4 * i, &z, 4);
}

u32 UsablePointCount(const RouteRecordView& record) {
    return std::min<u32>(record.PointCount(), RouteRecordView::PackPoints);
}

WorldmapRouteObject::WorldmapRouteObject(MenuDynamicTexture* const textures[4], u8* recordBytes, bool generated,
                                         const BasePointObjectLayer* points)
    : WorldmapImageObject(textures != nullptr ? textures[0] : nullptr), record{recordBytes}, points(points) {
    if (textures != nullptr) std::copy(textures, textures + 4, variants);
    if (generated && record.From() != 0 && record.To() != 0) Shape();
}

WorldmapRouteObject::~WorldmapRouteObject() {
    if (vertices != nullptr) Ov::Memory::Free(vertices);
    if (coefficients != nullptr) Ov::Memory::Free(coefficients);
    vertices = coefficients = nullptr;
    record.bytes = nullptr;
}

bool WorldmapRouteObject::EndPositions(f32 from[4], f32 to[4]) const {
    if (points == nullptr) return false;
    const BasePointObject* f = points->PointAt(record.From());
    const BasePointObject* t = points->PointAt(record.To());
    if (f == nullptr || t == nullptr) return false;
    std::copy(f->world, f->world + 4, from);
    std::copy(t->world, t->world + 4, to);
    return true;
}

void WorldmapRouteObject::Shape() {
    f32 F[4], T[4];
    if (!EndPositions(F, T)) return;
    const u32 n = record.PointCount();
    const int code = record.DirectionCode();
    if (n < 2 && code != 0) {
        const int a = Axis(code / 10), b = Axis(code % 10);
        const UV* soft;
        const UV* hard;
        if (a == b) {
            record.SetDensity(2);
            soft = a == 0 ? SSoftVertical : SSoftHorizontal;
            hard = a == 0 ? SHardVertical : SHardHorizontal;
        } else {
            record.SetDensity(std::max<u8>(record.Density(), 2));
            soft = a == 0 ? LSoftVertical : LSoftHorizontal;
            hard = a == 0 ? LHardVertical : LHardHorizontal;
        }
        const int k = std::min<int>(record.Curvature(), 200);
        UV D[10];
        for (int i = 0; i < 10; ++i)
            D[i] = {static_cast<f32>(i) / 9.0f, static_cast<f32>(i) / 9.0f};
        const UV* A = k <= 100 ? D : soft;
        const UV* B = k <= 100 ? soft : hard;
        const f32 t = k <= 100 ? static_cast<f32>(k) / 100.0f : static_cast<f32>(k - 100) / 100.0f;
        for (u32 i = 0; i < 10; ++i) {
            const f32 u = A[i].u + t * (B[i].u - A[i].u), v = A[i].v + t * (B[i].v - A[i].v);
            record.SetPoint(i, F[0] + (T[0] - F[0]) * u, F[2] + (T[2] - F[2]) * v);
        }
        record.SetPointCount(10);
        return;
    }
    if (n < 2) {
        const f32 fractions[4] = {0.0f, 0.333f, 0.666f, 1.0f};
        for (u32 i = 0; i < 4; ++i)
            record.SetPoint(i, F[0] + (T[0] - F[0]) * fractions[i], F[2] + (T[2] - F[2]) * fractions[i]);
        record.SetPointCount(4);
        return;
    }
    // Explicit points are minimap coordinates between the two ends: at most 8 fit.
    const u32 m = std::min(n, RouteRecordView::GeneratedPoints);
    for (u32 i = m; i > 0; --i)
        record.SetPoint(i, record.X(i - 1) * 0.005f, record.Z(i - 1) * 0.005f);
    record.SetPoint(0, F[0], F[2]);
    record.SetPoint(m + 1, T[0], T[2]);
    record.SetPointCount(static_cast<u8>(m + 2));
}

void WorldmapRouteObject::Setup() {
    const u32 n = UsablePointCount(record);
    if (n == 0) return;
    spacing = HalfWidth / static_cast<f32>(record.Density() + 1);
    f32 p[RouteRecordView::PackPoints][4];
    for (u32 i = 0; i < n; ++i) {
        p[i][0] = record.X(i);
        p[i][1] = 0.0f;
        p[i][2] = record.Z(i);
        p[i][3] = 1.0f;
    }
    f32 L0 = 0.0f;
    for (u32 i = 1; i < n; ++i)
        L0 += Distance3(p[i - 1], p[i]);
    const f32 steps = std::trunc(L0 / spacing);
    // A damaged point (no number, or off to infinity) gives no length to sample: no ribbon.
    const u32 samples = !std::isfinite(steps) || steps <= 0.0f   ? 0u
                        : steps >= static_cast<f32>(MaxSamples) ? MaxSamples
                                                                : static_cast<u32>(steps);
    pointCount = n;

    if (vertices != nullptr) Ov::Memory::Free(vertices);
    if (coefficients != nullptr) Ov::Memory::Free(coefficients);
    vertices = coefficients = nullptr;
    vertexCount = sampleCount = segmentCount = 0;
    // A curve shorter than two samples has no ribbon and is not drawn.
    if (n >= 2 && samples >= 2) {
        coefficients =
            static_cast<f32*>(Ov::Memory::Allocate(sizeof(f32) * 12 * n, 16, Ov::Memory::MS_RING,
                                                   "Application/Worldmap/Object/Detail/WorldmapImageObject", 2014));
        vertices = static_cast<f32*>(WorldmapMemory::Allocate(sizeof(f32) * VertexFloats * 2 * samples, 2041));
    }
    if (coefficients != nullptr && vertices != nullptr) {
        // Natural cubic spline, one parameter unit per segment, per coordinate.
        for (int axis = 0; axis < 3; ++axis) {
            f32 c[RouteRecordView::PackPoints] = {};
            f32 diag[RouteRecordView::PackPoints] = {}, rhs[RouteRecordView::PackPoints] = {};
            for (u32 i = 1; i + 1 < n; ++i) {
                diag[i] = 4.0f;
                rhs[i] = 3.0f * (p[i - 1][axis] - 2.0f * p[i][axis] + p[i + 1][axis]);
            }
            for (u32 i = 2; i + 1 < n; ++i) {
                const f32 w = 1.0f / diag[i - 1];
                diag[i] -= w;
                rhs[i] -= w * rhs[i - 1];
            }
            for (u32 i = n - 1; i-- > 1;)
                c[i] = (rhs[i] - (i + 2 < n ? c[i + 1] : 0.0f)) / diag[i];
            for (u32 i = 0; i < n; ++i) {
                f32* e = coefficients + 12 * i + 4 * axis;
                const f32 next = i + 1 < n ? p[i + 1][axis] : p[i][axis];
                const f32 cn = i + 1 < n ? c[i + 1] : 0.0f;
                e[0] = p[i][axis];
                e[1] = (next - p[i][axis]) - (2.0f * c[i] + cn) / 3.0f;
                e[2] = c[i];
                e[3] = (cn - c[i]) / 3.0f;
            }
        }
        f32 sample[MaxSamples][3];
        for (u32 j = 0; j < samples; ++j) {
            const f32 t = static_cast<f32>(j) / static_cast<f32>(samples - 1);
            const f32 span = static_cast<f32>(n - 1) * t;
            const u32 s = std::min<u32>(static_cast<u32>(std::max(0.0f, std::trunc(span))), n - 2);
            const f32 u = span - static_cast<f32>(s);
            for (int axis = 0; axis < 3; ++axis) {
                const f32* e = coefficients + 12 * s + 4 * axis;
                sample[j][axis] = e[0] + u * (e[1] + u * (e[2] + u * e[3]));
            }
            if (s >= segmentCount) {
                segments[s] = {static_cast<u16>(j), 0};
                segmentCount = s + 1;
            }
            ++segments[s].count;
        }
        for (u32 j = 0; j < samples; ++j) {
            const u32 k = std::max<u32>(j, 1);
            f32 d[3] = {sample[k][0] - sample[k - 1][0], 0.0f, sample[k][2] - sample[k - 1][2]};
            const f32 len = std::sqrt(d[0] * d[0] + d[2] * d[2]);
            if (len > 0.0f) d[0] /= len, d[2] /= len;
            // direction x up, normalised, at the half width.
            f32 side[3] = {-d[2], 0.0f, d[0]};
            const f32 sl = std::sqrt(side[0] * side[0] + side[2] * side[2]);
            if (sl > 0.0f) side[0] *= HalfWidth / sl, side[2] *= HalfWidth / sl;
            const f32 u = static_cast<f32>(j + 1) / 1.5f;
            f32* left = vertices + VertexFloats * 2 * j;
            f32* right = left + VertexFloats;
            const f32 l[5] = {u, 0.0f, sample[j][0] - side[0], 0.0f, sample[j][2] - side[2]};
            const f32 r[5] = {u, 1.0f, sample[j][0] + side[0], 0.0f, sample[j][2] + side[2]};
            std::memcpy(left, l, sizeof l);
            std::memcpy(right, r, sizeof r);
        }
        sampleCount = samples;
        vertexCount = 2 * samples;
    } else {
        if (vertices != nullptr) Ov::Memory::Free(vertices);
        if (coefficients != nullptr) Ov::Memory::Free(coefficients);
        vertices = coefficients = nullptr;
    }
    // The walked polyline: [from, points, to].
    f32 F[4] = {0, 0, 0, 1}, T[4] = {0, 0, 0, 1};
    (void)EndPositions(F, T);
    std::copy(F, F + 4, control[0]);
    for (u32 i = 0; i < n; ++i)
        std::copy(p[i], p[i] + 4, control[i + 1]);
    std::copy(T, T + 4, control[n + 1]);
    length = 0.0f;
    for (u32 i = 1; i < n + 2; ++i)
        length += Distance3(control[i - 1], control[i]);
}

void WorldmapRouteObject::StripPass(Ov::Graphics::CommandContext& context, int base) {
    int bound = -1;
    for (u32 k = 0; k < segmentCount; ++k) {
        const Segment& s = segments[k];
        if (s.count == 0) continue;
        const int slot = base + (record.Variant(k) != 0 ? 1 : 0);
        if (slot != bound) {
            BindWorldmapTexture(context, variants[slot], 0);
            bound = slot;
        }
        context.SetState2A(0x22);
        context.SetVertexData(vertices + VertexFloats * 2 * s.first);
        // Each strip reaches the next segment's first sample, so the ribbon has no gap at the
        // route's points.
        const u32 joined = s.first + s.count < sampleCount ? s.count + 1 : s.count;
        context.Draw(4, static_cast<i32>(2 * joined));
    }
}

void WorldmapRouteObject::Draw(Ov::Graphics::CommandContext& context) {
    if (visible == 0 || pointCount == 0 || vertices == nullptr || sampleCount < 2) return;
    static constexpr f32 Zero[4] = {0, 0, 0, 0};
    const int m = WorldmapCameraInWorldSet() && WorldmapZoomRatio() > 0.5f ? 2 : 0;
    f32 matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0.025f, 1};
    context.SetColor(ShadowColour);
    context.SetMatrix(matrix);
    context.SetStateFlag(128, true);
    context.SetTexture(4, Zero, Zero);
    StripPass(context, m);
    context.SetColor(g_worldmapRouteColours[highlighted != 0 ? 1 : 0]);
    matrix[14] = 0.0f;
    context.SetMatrix(matrix);
    StripPass(context, m);
    context.SetDepthValue(0);
}

void WorldmapRouteObject::PointAtDistance(f32 position[4], f32 direction[4], int fromIndex, f32 distance) const {
    const u32 count = pointCount + 2;
    const bool forward = fromIndex == record.From();
    auto at = [&](u32 i) { return control[forward ? i : count - 1 - i]; };
    f32 walked = 0.0f;
    for (u32 i = 0; i + 1 < count; ++i) {
        const f32* a = at(i);
        const f32* b = at(i + 1);
        for (int k = 0; k < 4; ++k)
            direction[k] = b[k] - a[k];
        const f32 segment = Distance3(a, b);
        if (walked + segment > distance && segment > 0.0f) {
            const f32 f = (distance - walked) / segment;
            for (int k = 0; k < 4; ++k)
                position[k] = a[k] + direction[k] * f;
            return;
        }
        walked += segment;
    }
    std::copy(at(count - 1), at(count - 1) + 4, position);
}

void RecordRouteNeighbours(const RouteObjectLayer& routes, BasePointObjectLayer& points) {
    constexpr f32 Pi = 3.14159265f;
    for (u32 r = 0; r < routes.capacity; ++r) {
        const auto* route = static_cast<const WorldmapRouteObject*>(routes.GetObject(r));
        if (route == nullptr || route->visible == 0) continue;
        const u16 fi = route->record.From(), ti = route->record.To();
        BasePointObject* f = points.PointAt(fi);
        BasePointObject* t = points.PointAt(ti);
        if (f == nullptr || t == nullptr || f->record.bytes == nullptr || t->record.bytes == nullptr) continue;
        const u32 n = UsablePointCount(route->record);
        if (n == 0) continue;
        const f32 d = Distance3(f->world, t->world);
        auto keep = [&](BasePointObject* p, f32 a, f32 shift, u16 other) {
            const int dir = static_cast<int>(std::trunc(a * 2.0f / Pi + shift)) & 3;
            if (d < p->neighbourDistance[dir]) {
                p->neighbourDistance[dir] = d;
                p->neighbour[dir] = other;
            }
        };
        const f32 a0 = std::atan2(route->record.X(0) - f->world[0], -(route->record.Z(0) - f->world[2]));
        keep(f, a0, -4.5f, ti);
        const f32 a1 = std::atan2(route->record.X(n - 1) - t->world[0], -(route->record.Z(n - 1) - t->world[2]));
        keep(t, a1, 4.5f, fi);
    }
}

} // namespace Kivo::Application
