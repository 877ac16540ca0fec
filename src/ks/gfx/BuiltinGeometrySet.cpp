#include "ks/gfx/BuiltinGeometrySet.h"

#include <cstring>
#include <new>

#include "ks/gfx/Primitive.h"
#include "ks/memory/MemoryPool.h"

namespace ks::gfx {

namespace {

constexpr u8 kWhite[4] = {0xFF, 0xFF, 0xFF, 0xFF};
constexpr u8 kTransparentWhite[4] = {0xFF, 0xFF, 0xFF, 0x00};
constexpr u8 kTransparentBlack[4] = {0, 0, 0, 0};

// The unit sphere: the poles and three rings of eight from +Z towards -X.
void sphereVertices(PositionVertex out[26]) {
    constexpr f32 rings[3][2] = {{0.64f, 0.7684f}, {0.0f, 1.0f}, {-0.64f, 0.7684f}};
    // cos and sin of the eight 45-degree steps.
    constexpr f32 c[8] = {1.0f, 0.70710678f, 0.0f, -0.70710678f, -1.0f, -0.70710678f, 0.0f, 0.70710678f};
    constexpr f32 s[8] = {0.0f, 0.70710678f, 1.0f, 0.70710678f, 0.0f, -0.70710678f, -1.0f, -0.70710678f};
    out[0] = {{0.0f, 1.0f, 0.0f}};
    for (u32 k = 0; k < 3; ++k)
        for (u32 i = 0; i < 8; ++i)
            out[1 + 8 * k + i] = {{-rings[k][1] * s[i], rings[k][0], rings[k][1] * c[i]}};
    out[25] = {{0.0f, -1.0f, 0.0f}};
}

// The 48 triangles of the sphere.
u32 sphereIndices(u16* out) {
    u32 n = 0;
    auto ring = [](u32 k, u32 i) { return static_cast<u16>(1 + 8 * k + i % 8); };
    auto tri = [&](u16 a, u16 b, u16 c) {
        out[n++] = a;
        out[n++] = b;
        out[n++] = c;
    };
    for (u32 i = 0; i < 8; ++i)
        tri(0, ring(0, i), ring(0, i + 1));
    for (u32 k = 0; k < 2; ++k)
        for (u32 i = 0; i < 8; ++i) {
            tri(ring(k, i), ring(k + 1, i), ring(k + 1, i + 1));
            tri(ring(k, i), ring(k + 1, i + 1), ring(k, i + 1));
        }
    for (u32 i = 0; i < 8; ++i)
        tri(ring(2, i), 25, ring(2, i + 1));
    return n;
}

constexpr PositionVertex kPyramid[5] = {
    {{0, 0, 0}}, {{1, 1, 1}}, {{-1, 1, 1}}, {{-1, -1, 1}}, {{1, -1, 1}},
};
constexpr u16 kPyramidIndices[24] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 1, 4, 2, 2, 4, 3,
                                     // the diagonals of entry 6
                                     0, 1, 3, 0, 2, 4};
constexpr PositionVertex kQuad[4] = {{{1, 1, 0}}, {{-1, 1, 0}}, {{-1, -1, 0}}, {{1, -1, 0}}};
constexpr u16 kQuadIndices[6] = {0, 3, 1, 1, 3, 2};
constexpr u16 kBoxIndices[36] = {0, 2, 1, 1, 2, 3, 4, 6, 5, 5, 6, 7, 1, 3, 4, 4, 3, 6,
                                 5, 7, 0, 0, 7, 2, 5, 0, 4, 4, 0, 1, 2, 7, 3, 3, 7, 6};
constexpr f32 kBoxCorners[8][3] = {{-1, 1, -1}, {1, 1, -1}, {-1, -1, -1}, {1, -1, -1},
                                   {1, 1, 1},   {-1, 1, 1}, {1, -1, 1},   {-1, -1, 1}};
constexpr u16 kLayeredBoxIndices[60] = {0,  1,  3,  0,  3, 2,  4, 7,  5,  4, 6,  7, 1,  9,  11, 1, 11, 3,  3,  11,
                                        10, 3,  10, 2,  2, 10, 8, 2,  8,  0, 0,  8, 9,  0,  9,  1, 9,  5,  7,  9,
                                        7,  11, 11, 7,  6, 11, 6, 10, 10, 6, 4,  10, 4, 8,  8,  4, 5,  8,  5,  9};
constexpr PositionVertex kStrip[4] = {{{-0.5f, 0.5f, 0}}, {{0.5f, 0.5f, 0}}, {{-0.5f, -0.5f, 0}}, {{0.5f, -0.5f, 0}}};
constexpr u16 kStripQuadIndices[6] = {0, 1, 2, 2, 1, 3};

StandardVertex standard(f32 x, f32 y, f32 z, const u8 colour[4], f32 u, f32 v, const f32 normal[3]) {
    StandardVertex s{};
    s.position[0] = x, s.position[1] = y, s.position[2] = z;
    std::memcpy(s.normal, normal, sizeof s.normal);
    std::memcpy(s.color, colour, 4);
    s.texCoord[0] = u, s.texCoord[1] = v;
    return s;
}

// The boxes of entries 9-12: three layers of four along -Y (`alongY`) or -Z.
void layeredBox(StandardVertex out[12], bool alongY, const u8 colour[4], bool textured) {
    constexpr f32 layers[3] = {0.0f, -1.0f, -0.5f};
    constexpr f32 corners[4][2] = {{-1, 1}, {-1, -1}, {1, 1}, {1, -1}};
    constexpr f32 uv[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    const f32 normal[3] = {0.0f, alongY ? 1.0f : 0.0f, alongY ? 0.0f : 1.0f};
    for (u32 l = 0; l < 3; ++l)
        for (u32 i = 0; i < 4; ++i) {
            const f32 a = corners[i][0], b = corners[i][1];
            const f32 u = textured ? uv[i][0] : -1.0f, v = textured ? uv[i][1] : -1.0f;
            // Along -Y the layer is the height and b runs along Z; along -Z b runs along -Y.
            out[4 * l + i] = alongY ? standard(a, layers[l], b, colour, u, v, normal)
                                    : standard(a, -b, layers[l], colour, u, v, normal);
        }
}

} // namespace

BuiltinGeometrySet::BuiltinGeometrySet(ks::memory::MemoryPool* p) : pool(p) {
    positionLayout = VertexTraits<PositionVertex>::layout().toVertexLayout();
    positionNormalLayout = VertexTraits<PositionNormalVertex>::layout().toVertexLayout();
    standardLayout = VertexTraits<StandardVertex>::layout().toVertexLayout();
    void* table = pool != nullptr ? pool->allocate(sizeof(Geometry) * EntryCount, 16) : nullptr;
    if (table == nullptr) return; // no entries: users find nothing to draw
    entries = static_cast<Geometry*>(table);
    for (u32 i = 0; i < EntryCount; ++i)
        ::new (&entries[i]) Geometry();

    PositionVertex sphere[26];
    sphereVertices(sphere);
    u16 sphereIdx[156];
    const u32 sphereCount = sphereIndices(sphereIdx);
    bind(0, PrimitiveTriangles, sphere, 26, sizeof(PositionVertex), positionLayout, sphereIdx, sphereCount);
    bind(1, PrimitiveTriangles, kPyramid, 5, sizeof(PositionVertex), positionLayout, kPyramidIndices, 18);
    bind(2, PrimitiveTriangles, kQuad, 4, sizeof(PositionVertex), positionLayout, kQuadIndices, 6);
    // Entry 3 stays empty.
    PositionNormalVertex box[8];
    for (u32 i = 0; i < 8; ++i) {
        std::memcpy(box[i].position, kBoxCorners[i], sizeof box[i].position);
        std::memcpy(box[i].normal, kBoxCorners[i], sizeof box[i].normal); // as the corner, not normalised
    }
    bind(4, PrimitiveTriangles, box, 8, sizeof(PositionNormalVertex), positionNormalLayout, kBoxIndices, 36);
    // The sphere with four triangles through both poles.
    const u16 poles[12] = {0, 25, 9, 0, 13, 25, 0, 25, 11, 0, 15, 25};
    std::memcpy(sphereIdx + sphereCount, poles, sizeof poles);
    bind(5, PrimitiveTriangles, sphere, 26, sizeof(PositionVertex), positionLayout, sphereIdx, sphereCount + 12);
    bind(6, PrimitiveTriangles, kPyramid, 5, sizeof(PositionVertex), positionLayout, kPyramidIndices, 24);

    const f32 facing[3] = {0.0f, 0.0f, 1.0f};
    const StandardVertex upright[4] = {
        standard(1, -1, 0, kWhite, 0, 0, facing),
        standard(-1, 1, 0, kWhite, 0, 0, facing),
        standard(1, -1, 1, kTransparentWhite, 0, 0, facing),
        standard(-1, 1, 1, kTransparentWhite, 0, 0, facing),
    };
    const u16 quadPairs[6] = {0, 1, 2, 1, 3, 2};
    bind(7, PrimitiveTriangles, upright, 4, sizeof(StandardVertex), standardLayout, quadPairs, 6);
    const StandardVertex flat[4] = {
        standard(1, 1, 0, kWhite, 1, 1, facing),
        standard(-1, 1, 0, kWhite, 0, 1, facing),
        standard(1, -1, 0, kWhite, 1, 0, facing),
        standard(-1, -1, 0, kWhite, 0, 0, facing),
    };
    bind(8, PrimitiveTriangles, flat, 4, sizeof(StandardVertex), standardLayout, quadPairs, 6);
    StandardVertex layered[12];
    layeredBox(layered, true, kWhite, true);
    bind(9, PrimitiveTriangles, layered, 12, sizeof(StandardVertex), standardLayout, kLayeredBoxIndices, 60);
    layeredBox(layered, true, kTransparentBlack, false);
    bind(10, PrimitiveTriangles, layered, 12, sizeof(StandardVertex), standardLayout, kLayeredBoxIndices, 60);
    layeredBox(layered, false, kWhite, true);
    bind(11, PrimitiveTriangles, layered, 12, sizeof(StandardVertex), standardLayout, kLayeredBoxIndices, 60);
    layeredBox(layered, false, kTransparentBlack, false);
    bind(12, PrimitiveTriangles, layered, 12, sizeof(StandardVertex), standardLayout, kLayeredBoxIndices, 60);
    bind(13, PrimitiveTriangleStrip, kStrip, 4, sizeof(PositionVertex), positionLayout, nullptr, 0);
    // Three stacked quads: rows at 0.5, 1/6, -1/6 and -0.5, the left vertex of a row first.
    PositionVertex stacked[8];
    constexpr f32 rows[4] = {0.5f, 0.16666667f, -0.16666667f, -0.5f};
    for (u32 r = 0; r < 4; ++r) {
        stacked[2 * r] = {{-0.5f, rows[r], 0.0f}};
        stacked[2 * r + 1] = {{0.5f, rows[r], 0.0f}};
    }
    bind(14, PrimitiveTriangleStrip, stacked, 8, sizeof(PositionVertex), positionLayout, nullptr, 0);
    const StandardVertex screen[4] = {
        standard(-1, 1, 0, kTransparentBlack, 0, 0, facing),
        standard(1, 1, 0, kTransparentBlack, 1, 0, facing),
        standard(-1, -1, 0, kTransparentBlack, 0, 1, facing),
        standard(1, -1, 0, kTransparentBlack, 1, 1, facing),
    };
    bind(FullScreenQuad, PrimitiveTriangleStrip, screen, 4, sizeof(StandardVertex), standardLayout, kStripQuadIndices,
         6);
}

BuiltinGeometrySet::~BuiltinGeometrySet() {
    if (entries == nullptr) return;
    for (u32 i = 0; i < EntryCount; ++i)
        entries[i].~Geometry();
    pool->free(entries);
    entries = nullptr;
}

bool BuiltinGeometrySet::bind(u32 index, u32 primitive, const void* vertices, u32 vertexCount, u16 stride,
                              const VertexLayout& layout, const u16* indices, u32 indexCount) {
    GeometryDesc d;
    d.primitiveType = primitive;
    d.vertices = vertices;
    d.vertexBytes = u64{vertexCount} * stride;
    d.vertexCount = vertexCount;
    d.stride = stride;
    d.layout = &layout;
    d.indices = indices;
    d.indexBytes = u64{indexCount} * 2;
    d.indexCount = indexCount;
    // The entry keeps its own copy: the data here is temporary.
    d.flags = GeometryDesc::FlagCopy;
    built[index] = entries[index].build(d, pool, "built-in geometry") ? 1 : 0;
    return built[index] != 0;
}

Geometry* BuiltinGeometrySet::get(u32 index) {
    return index < EntryCount && entries != nullptr && built[index] != 0 ? &entries[index] : nullptr;
}

const Geometry* BuiltinGeometrySet::get(u32 index) const {
    return const_cast<BuiltinGeometrySet*>(this)->get(index);
}

u32 BuiltinGeometrySet::getBuiltCount() const {
    u32 n = 0;
    for (u8 b : built)
        n += b;
    return n;
}

} // namespace ks::gfx
