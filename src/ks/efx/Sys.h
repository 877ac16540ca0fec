#pragma once
// The effect system: the shared geometry (renderers and the per-frame vertex arena) that traces
// draw with, the frame's submitted drawing batches, its profiler and its object factory.
#include "common/Types.h"
#include "ks/efx/EfxMath.h"
#include "ks/fnd/Singleton.h"
#include "ks/fnd/UnCopyable.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::efx {

class Resource;
class Sys;

struct Vertex {
    f32 position[3];
    f32 texCoord[2];
    f32 color[4];
};
static_assert(sizeof(Vertex) == 36, "effect vertices are 36 bytes");

// Per-frame counts; the effect module copies nothing of them, tools read them.
struct Profiler {
    u32 batchesSubmitted = 0;
    u32 batchesDropped = 0; // no room in the frame's batch list
    u32 verticesWritten = 0;
    u32 streamsRefused = 0; // the vertex arena was full

    void reset() { *this = Profiler{}; }
};

// Effect objects come from the effect pool.
class Factory {
public:
    void setPool(ks::memory::MemoryPool* p) { pool = p; }
    ks::memory::MemoryPool* getPool() const { return pool; }

private:
    ks::memory::MemoryPool* pool = nullptr;
};

// Geometry of one effect object, rebuilt each frame: triangle strips in the frame's vertex
// arena, the bound resource, a mode, four values and a world matrix.
class GeometryRenderer : public ks::fnd::UnCopyable {
public:
    static constexpr u32 MaxStrips = 16;

    struct Strip {
        const Vertex* vertices;
        u32 count;
    };

    // A stream of `capacity` vertices for this frame; null when the arena is full, a stream is
    // open already or the renderer has no strip left.
    Vertex* openStream(u32 capacity);
    // Ends the open stream with the vertices written (at most its capacity); none drops it.
    void closeStream(u32 written);

    // Takes over what the renderer needs of the resource, holding a reference meanwhile.
    void bindResource(Resource* resource);
    void setMode(u32 m) { mode = m; }
    void setValues(const u32 v[4]);
    // The resource slot and its parameter; the resource counts as changed only when the
    // parameter differs from the one set before.
    void setResourceIndex(i32 index, u32 parameter);
    void setWorldMatrix(const Matrix44& m) { worldMatrix = m; }
    // Adds the renderer to the frame's batches under the layer code; false when there is no room.
    bool submit(u16 layer);

    u32 getStripCount() const { return stripCount; }
    const Strip& getStrip(u32 i) const { return strips[i]; }
    u32 getBoundResourceId() const { return boundResourceId; }
    u32 getMode() const { return mode; }
    const u32* getValues() const { return values; }
    i32 getResourceIndex() const { return resourceIndex; }
    u32 getResourceParameter() const { return resourceParameter; }
    bool isResourceChanged() const { return resourceChanged != 0; }
    const Matrix44& getWorldMatrix() const { return worldMatrix; }

private:
    friend class Sys;
    void beginFrame();

    Sys* sys = nullptr;
    Strip strips[MaxStrips] = {};
    u32 stripCount = 0;
    Vertex* openVertices = nullptr;
    u32 openCapacity = 0;
    u32 boundResourceId = 0xFFFFFFFFu;
    u32 mode = 0;
    u32 values[4] = {};
    i32 resourceIndex = -1;
    u32 resourceParameter = 0;
    u8 resourceChanged = 0;
    u8 inUse = 0;
    Matrix44 worldMatrix = Matrix44::identity();
};

// One entry of the frame's draw list.
struct DrawBatch {
    enum Kind : u8 { KindGeometry = 0, KindInstance = 1 };
    Kind kind;
    u16 layer;
    i32 argument;
    const void* source; // the renderer or the instance
};

class Sys : public ks::fnd::SingletonPtr<Sys>, public ks::fnd::UnCopyable {
public:
    Sys() = default;
    ~Sys() override;

    // Sizes: `instanceCapacity` batches of instances, `rendererCount` geometry renderers and
    // `vertexCapacity` vertices of the per-frame arena; all from `pool`. False (and nothing
    // kept) when the pool has no room.
    bool setup(u32 instanceCapacity, u32 rendererCount, u32 vertexCapacity, ks::memory::MemoryPool* pool);
    // Frees the shared geometry and the batch list.
    void releaseShared();

    // Starts a frame: rewinds the arena, empties the batch list and every renderer's strips.
    void beginFrame();

    // A free renderer, or null.
    GeometryRenderer* acquireRenderer();
    void releaseRenderer(GeometryRenderer* renderer);

    Vertex* allocateVertices(u32 count);
    bool submitBatch(const DrawBatch& batch);

    u32 getBatchCount() const { return batchCount; }
    const DrawBatch& getBatch(u32 i) const { return batches[i]; }
    u32 getRendererCount() const { return rendererCount; }
    u32 getRenderersInUse() const { return renderersInUse; }
    u32 getVerticesUsed() const { return verticesUsed; }
    u32 getVertexCapacity() const { return vertexCapacity; }
    bool isSetUp() const { return renderers != nullptr; }

    Profiler profiler;
    Factory factory;

private:
    ks::memory::MemoryPool* pool = nullptr;
    GeometryRenderer* renderers = nullptr;
    u32 rendererCount = 0;
    u32 renderersInUse = 0;
    Vertex* arena = nullptr;
    u32 vertexCapacity = 0;
    u32 verticesUsed = 0;
    DrawBatch* batches = nullptr;
    u32 batchCapacity = 0;
    u32 batchCount = 0;
};

} // namespace ks::efx
