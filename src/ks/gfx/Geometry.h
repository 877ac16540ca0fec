#pragma once
// Arbitrary geometry: vertex and index data in CPU memory, checked against the sizes it names,
// copied to the device's memory on its first draw and drawn through the device's render record.
// Static geometry keeps one block of the device's general pool; dynamic geometry is copied into
// the frame's upload space each frame it is drawn.
#include "common/Types.h"
#include "ks/gfx/DrawingBatch.h"
#include "ks/gfx/VertexLayout.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::gfx {

class RenderDev;
class VertexStreamInterface;
class IndexStreamInterface;

struct GeometryDesc {
    static constexpr u32 FlagCopy = 0x1;      // the data is copied into a block the geometry owns
    static constexpr u32 FlagFrameOnly = 0x2; // drawn in this frame only: device memory goes back at once
    static constexpr u32 FlagDynamic = 0x4;   // copied into the frame's upload space for each frame drawn
    u32 primitiveType = 3;                    // engine primitive type
    const void* vertices = nullptr;
    u64 vertexBytes = 0; // the buffer's size
    u32 vertexCount = 0;
    u16 stride = 0;
    const VertexLayout* layout = nullptr; // must outlive the geometry
    const u16* indices = nullptr;
    u64 indexBytes = 0;
    u32 indexCount = 0;
    u32 vertexOffset = 0; // bytes added to the vertex data's device address
    u8 perInstance = 0;
    u32 flags = 0;
};

// What a geometry is built from: the streams' data, count and layout.
struct GeometryStreamsDesc {
    u32 primitiveType = 3;
    const VertexStreamInterface* vertices = nullptr;
    const IndexStreamInterface* indices = nullptr; // none: the vertices in order
    u8 renderThread = 0;
    u8 dynamic = 0; // the data lives for this frame: copied into its upload space
};

// The device bytes of a geometry: vertex data, then index data at the next 8-byte boundary.
u64 geometryDataSize(u32 vertexCount, u16 stride, u32 indexCount);

class GeometryCoreBase {
public:
    GeometryCoreBase() = default;
    virtual ~GeometryCoreBase();
    GeometryCoreBase(const GeometryCoreBase&) = delete;
    GeometryCoreBase& operator=(const GeometryCoreBase&) = delete;

    // Takes the description. Refused (false, one log line naming `name`, nothing kept) when it
    // names more vertices or indices than its buffers hold, an index past the last vertex, an
    // undrawable primitive type, or when the copy finds no room in `pool`.
    bool build(const GeometryDesc& desc, ks::memory::MemoryPool* pool, const char* name);
    // Copies the draw description into the device's render record.
    virtual void bind(GeometryCore& record) const;
    // Copies the data to device memory when the core still needs it; false when there is no room.
    bool upload(RenderDev& device);
    void release();

    bool isValid() const { return valid != 0; }
    bool needsUpload() const { return uploadPending != 0; }
    u32 getVertexCount() const { return vertexCount; }
    u32 getIndexCount() const { return indexCount; }

private:
    u32 vertexCount = 0;
    u32 indexCount = 0;
    const void* vertexData = nullptr;
    const u16* indexData = nullptr;
    u64 vertexAddress = 0;
    u64 indexAddress = 0;
    u16 stride = 0;
    u16 indexStride = 2;
    const VertexLayout* layout = nullptr;
    u32 primitiveType = 3;
    u32 nvnPrimitive = 4;
    u32 flags = 0;
    void* ownedBlock = nullptr;
    ks::memory::MemoryPool* ownedAllocator = nullptr;
    u32 deviceBlock = 0; // address in the device's general pool
    u32 vertexOffset = 0;
    u32 uploadSerial = 0; // the device's frame upload serial a dynamic core's copy was made under
    u8 perInstance = 0;
    u8 uploadPending = 0;
    u8 valid = 0;
};

class Geometry : public Drawable {
public:
    Geometry() = default;
    // Built from the streams when the vertex stream has data; unbuilt (never drawing) otherwise.
    explicit Geometry(const GeometryStreamsDesc& desc, const char* name = "Geometry") { build(desc, name); }

    bool build(const GeometryStreamsDesc& desc, const char* name = "Geometry");
    bool build(const GeometryDesc& desc, ks::memory::MemoryPool* pool, const char* name = "Geometry") {
        return core.build(desc, pool, name);
    }
    // Uploads when needed and draws with the device's current programs and state; a refused or
    // empty geometry draws nothing.
    void draw(DrawContext& ctx) override;
    void drawOn(RenderDev& device);

    GeometryCoreBase& getCore() { return core; }
    const GeometryCoreBase& getCore() const { return core; }

private:
    GeometryCoreBase core;
};

} // namespace ks::gfx
