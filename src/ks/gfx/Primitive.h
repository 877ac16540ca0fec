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

// The data of a stream: elements the stream does not own, their count, and two bytes: dirty
// (written since the last frame copy) and copy-pending (the data must reach frame memory
// before the GPU reads it, see updateFrameStream).
template <class Element> struct StreamBuffer {
    Element* data = nullptr;
    u32 count = 0;
    u8 dirty = 0;
    u8 copyPending = 0;
};

template <class Element> void initStreamDesc(StreamBuffer<Element>& buffer, u32 count, Element* data) {
    buffer.data = data;
    buffer.count = count;
    buffer.dirty = 0;
    buffer.copyPending = 0;
}

// What a geometry reads its vertices from.
class VertexStreamInterface {
public:
    virtual ~VertexStreamInterface() = default;
    virtual const void* getData() const = 0;
    virtual u32 getCount() const = 0;
    virtual const VertexLayout& getLayout() const = 0;
    // One element per instance instead of per vertex.
    virtual bool isPerInstance() const = 0;
    virtual void setData(void* data, u32 count) = 0;
};

// A vertex array of one of the fixed vertex types. `first` skips the leading vertices a shape
// builder reserved; the geometry reads from it on.
template <class Vertex> class VertexStreamImpl : public VertexStreamInterface, public StreamBuffer<Vertex> {
public:
    VertexStreamImpl() = default;
    VertexStreamImpl(Vertex* vertices, u32 n, u32 firstVertex = 0, u32 streamFlags = 0)
        : first(firstVertex), flags(streamFlags) {
        initStreamDesc<Vertex>(*this, n, vertices);
    }

    const void* getData() const override { return size() != 0 ? begin() : nullptr; }
    u32 getCount() const override { return size(); }
    const VertexLayout& getLayout() const override { return VertexTraits<Vertex>::layout(); }
    bool isPerInstance() const override { return false; }
    void setData(void* vertices, u32 n) override {
        this->data = static_cast<Vertex*>(vertices);
        this->count = n;
        first = 0;
    }

    // Vertices from the first on.
    Vertex* begin() const { return this->data + first; }
    u32 size() const { return this->data != nullptr && this->count > first ? this->count - first : 0; }

    u32 first = 0;
    u32 flags = 0;
};

// What a geometry reads its indices from: format 1 is 16-bit, any other 32-bit; the vertex
// offset is added to the vertex data's address.
class IndexStreamInterface {
public:
    virtual ~IndexStreamInterface() = default;
    virtual const void* getData() const = 0;
    virtual u32 getCount() const = 0;
    virtual u32 getFormat() const = 0;
    virtual u32 getVertexOffset() const = 0;
};

// Indices of any format over data someone else keeps: built on the stack for one geometry build.
class IndexStreamFlexible : public IndexStreamInterface {
public:
    IndexStreamFlexible(u32 format, u32 count, const void* data) : format(format), count(count), data(data) {}
    const void* getData() const override { return data; }
    u32 getCount() const override { return count; }
    u32 getFormat() const override { return format; }
    u32 getVertexOffset() const override { return vertexOffset; }

private:
    u32 format;
    u32 count;
    const void* data;
    u32 vertexOffset = 0;
};

template <u32 Format = 1> class IndexStreamImpl;

// 16-bit indices; `first` as for vertex streams.
template <> class IndexStreamImpl<1> : public IndexStreamInterface, public StreamBuffer<u16> {
public:
    IndexStreamImpl() = default;
    IndexStreamImpl(u16* indices, u32 n, u32 firstIndex = 0, u32 streamFlags = 0)
        : first(firstIndex), flags(streamFlags) {
        initStreamDesc<u16>(*this, n, indices);
    }

    const void* getData() const override { return size() != 0 ? data + first : nullptr; }
    u32 getCount() const override { return size(); }
    u32 getFormat() const override { return 1; }
    u32 getVertexOffset() const override { return 0; }

    u32 size() const { return data != nullptr && count > first ? count - first : 0; }

    u32 first = 0;
    u32 flags = 0;
};

struct PrimitiveDesc {
    static constexpr u32 TextureSlots = 8;

    u32 primitiveType = PrimitiveUndefined;
    VertexStreamImpl<StandardVertex> vertices;
    IndexStreamImpl<1> indices;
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
bool generateNormals(VertexStreamImpl<StandardVertex>& vertices, const IndexStreamImpl<1>& indices,
                     u32 primitiveType);

} // namespace ks::gfx
