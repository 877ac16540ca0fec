#pragma once
// Generated shapes: the vertex records, the vertex and index streams that hold them, their static
// layouts, the primitive description the renderers fill, and normals from faces.
#include "common/Types.h"
#include "ks/gfx/VertexLayout.h"

namespace ks::gfx {

// Engine primitive types.
enum PrimitiveType : u32 {
    PrimitivePoints = 0,
    PrimitiveLines = 1,
    PrimitiveLineStrip = 2,
    PrimitiveTriangles = 3,
    PrimitiveTriangleStrip = 4,
    PrimitiveTriangleFan = 5,
    // What a description holds until a renderer says what it built: nothing is drawn for it.
    PrimitiveUndefined = 7,
};

// The platform primitive of an engine type; false for types that draw nothing.
bool toNvnPrimitive(u32 primitiveType, u32* nvnPrimitive);

struct StandardVertex {
    f32 position[3];
    f32 normal[3];
    u8 color[4];
    f32 texCoord[2];
};
static_assert(sizeof(StandardVertex) == 36);

struct PositionVertex {
    f32 position[3];
};
static_assert(sizeof(PositionVertex) == 12);

struct PositionNormalVertex {
    f32 position[3];
    f32 normal[3];
};
static_assert(sizeof(PositionNormalVertex) == 24);

template <class Vertex> struct VertexTraits;
template <> struct VertexTraits<PositionVertex> { static const VertexLayout& layout(); };
template <> struct VertexTraits<PositionNormalVertex> { static const VertexLayout& layout(); };
template <> struct VertexTraits<StandardVertex> { static const VertexLayout& layout(); };

// A vertex array the stream does not own: data, count, the first vertex used and flags.
template <class Vertex> struct VertexStreamImpl {
    Vertex* data = nullptr;
    u32 count = 0;
    u32 first = 0;
    u32 flags = 0;

    static const VertexLayout& getLayout() { return VertexTraits<Vertex>::layout(); }
    // Vertices from the first on.
    Vertex* begin() const { return data + first; }
    u32 size() const { return count > first ? count - first : 0; }
};

struct IndexStreamImpl {
    u16* data = nullptr;
    u32 count = 0;
    u32 first = 0;
    u32 flags = 0;
};

struct PrimitiveDesc {
    static constexpr u32 TextureSlots = 8;

    u32 primitiveType = PrimitiveUndefined;
    VertexStreamImpl<StandardVertex> vertices;
    IndexStreamImpl indices;
    u64 reserved[2] = {0, 0};
    i32 id = -1; // a built-in geometry instead of the streams (none here)
    u32 textureCount = 0;
    i64 textures[TextureSlots] = {-1, -1, -1, -1, -1, -1, -1, -1};

    // Appends a texture instance id; false when all slots are taken.
    bool addTexture(u32 instanceId) {
        if (textureCount >= TextureSlots) return false;
        textures[textureCount++] = instanceId;
        return true;
    }

    void initialize();
};

// n = (p2 - p1) x (p1 - p0), normalised; (0, 0, 0) for a zero-length result.
void faceNormal(const f32 triangle[9], f32 out[3]);

// Normals for the vertices of a triangle list or fan (the other types get none). False when an
// indexed list needed scratch memory and none could be had: the normals stay as they were.
bool generateNormals(VertexStreamImpl<StandardVertex>& vertices, const IndexStreamImpl& indices, u32 primitiveType);

} // namespace ks::gfx
