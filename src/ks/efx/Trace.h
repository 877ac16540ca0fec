#pragma once
// Traces: ribbons left behind by moving points. A trace has rows of strands; each strand keeps
// a ring of its last points, and the ribbon between a row and the next is drawn as one strip
// per strand, newest point first. The shared geometry the ribbons are drawn with (renderers, the
// per-frame vertex arena and the frame's batch list) is the trace drawing's own.
#include "common/Types.h"
#include "ks/efx/EfxMath.h"
#include "ks/fnd/IntrusiveList.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/fnd/Singleton.h"
#include "ks/fnd/UnCopyable.h"
#include "ks/thread/Runnable.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::efx {

// What a ribbon is drawn with; reference counted, the last release frees it to its pool.
class TraceResource : public ks::fnd::IntrusiveRefCounter {
public:
    explicit TraceResource(u32 id) : id(id) {}
    static void operator delete(void* p);

    u32 getId() const { return id; }

private:
    u32 id;
};

// Per-frame counts of the trace drawing; tools read them.
struct TraceDrawCounts {
    u32 batchesSubmitted = 0;
    u32 batchesDropped = 0; // no room in the frame's batch list
    u32 verticesWritten = 0;
    u32 streamsRefused = 0; // the vertex arena was full

    void reset() { *this = TraceDrawCounts{}; }
};

class TraceGeometry;

struct Vertex {
    f32 position[3];
    f32 texCoord[2];
    f32 color[4];
};
static_assert(sizeof(Vertex) == 36, "effect vertices are 36 bytes");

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
    void bindResource(TraceResource* resource);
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
    friend class TraceGeometry;
    void beginFrame();

    TraceGeometry* sys = nullptr;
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
    enum Kind : u8 { KindGeometry = 0 };
    Kind kind;
    u16 layer;
    i32 argument;
    const void* source; // the renderer
};

class TraceGeometry : public ks::fnd::SingletonPtr<TraceGeometry>, public ks::fnd::UnCopyable {
public:
    using Counts = TraceDrawCounts;

    TraceGeometry() = default;
    ~TraceGeometry() override;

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

    Counts counts;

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


struct TracePoint {
    f32 position[3];
    f32 age;  // frames since it was left
    u8 state; // 1 live
    u8 skip;  // set: left out of the ribbon
    u8 reserved[2];
};

struct TraceDesc {
    u32 rows = 2;
    u32 strandsPerRow = 1;
    u32 pointsPerStrand = 16;
    u32 subdivision = 1; // 2 or more: s - 1 interpolated points follow every point
    f32 pointLifetime = 30.0f;
    f32 color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    u16 layer = 0;
    u32 mode = 0;
    u32 values[4] = {};
    TraceResource* resource = nullptr; // shared; the trace holds a reference
    i32 resourceIndex = -1;
    u32 resourceParameter = 0;
};

class Trace : public ks::thread::Runnable,
              public ks::fnd::IntrusiveRefCounter,
              public ks::fnd::IntrusiveList<Trace>::Node {
public:
    static constexpr u32 FlagHidden = 0x1;

    // Null when the pool has no room for the trace or its points.
    static Trace* create(ks::memory::MemoryPool* pool, const TraceDesc& desc, GeometryRenderer* renderer);
    ~Trace() override;
    static void operator delete(void* p);

    // The step the next run takes (frames).
    void setTime(f32 t) { time = t; }
    f32 getTime() const { return time; }
    // Steps by the time set: ages the points, drops the expired ones and, while emitting,
    // leaves a new point at every strand's origin.
    void run() override {
        step(time);
        stepping = 0;
    }
    void step(f32 dt);

    void setOrigin(u32 row, u32 strand, const f32 position[3]);
    // No new points from now on; the trace is finished once its points have expired.
    void stop() { emitting = 0; }
    // Whether no point is left: with both activity bytes clear, the trace can go.
    bool isFinished() const;
    // The two activity bytes: still leaving points, and a step queued or running.
    u8 isEmitting() const { return emitting; }
    u8 isStepping() const { return stepping; }
    void markStepping() { stepping = 1; }

    // Builds this frame's ribbon strips into the renderer and submits them.
    void submitRibbon();

    TracePoint* getPoints(u32 row, u32 strand);
    u32 getHead() const { return head; }
    // Points-per-strand count, subdivision, rows and strands as made.
    u32 getPointsPerStrand() const { return pointsPerStrand; }
    u32 getRows() const { return rows; }
    u32 getStrandsPerRow() const { return strandsPerRow; }
    GeometryRenderer* getRenderer() const { return renderer; }
    // Vertices of one strip.
    u32 getStripVertexCount() const;

    Handle handle;
    u32 flags = 0;

private:
    Trace(const TraceDesc& desc, GeometryRenderer* renderer);

    u32 strandIndex(u32 row, u32 strand) const { return row * strandsPerRow + strand; }
    f32* interpolated(u32 strandIdx, u32 slot) const {
        return interpolatedPositions + (u64(strandIdx) * pointsPerStrand + slot) * (subdivision - 1) * 3;
    }
    void writeVertex(Vertex& v, const f32 position[3], f32 u, f32 side, f32 fade) const;

    u32 rows;
    u32 strandsPerRow;
    u32 pointsPerStrand;
    u32 subdivision;
    f32 pointLifetime;
    f32 color[4];
    u16 layer;
    u32 mode;
    u32 values[4];
    TraceResource* resource;
    i32 resourceIndex;
    u32 resourceParameter;
    GeometryRenderer* renderer;
    TracePoint* points = nullptr;         // rows x strands x points
    f32* origins = nullptr;               // rows x strands x 3
    f32* interpolatedPositions = nullptr; // rows x strands x points x (s - 1) x 3
    u32 head = 0;                         // the slot the next point goes to
    f32 time = 0.0f;
    u8 emitting = 1;
    u8 stepping = 0;
};

} // namespace ks::efx
