#pragma once
// Traces: ribbons left behind by moving points. A trace has rows of strands; each strand keeps
// a ring of its last points, and the ribbon between a row and the next is drawn as one strip
// per strand, newest point first.
#include "common/Types.h"
#include "ks/efx/EfxMath.h"
#include "ks/fnd/IntrusiveList.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/thread/Runnable.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::efx {

class GeometryRenderer;
class Resource;
class Sys;
struct Vertex;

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
    Resource* resource = nullptr; // shared; the trace holds a reference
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
    void run() override { step(time); }
    void step(f32 dt);

    void setOrigin(u32 row, u32 strand, const f32 position[3]);
    // No new points from now on; the trace is finished once its points have expired.
    void stop() { emitting = 0; }
    bool isFinished() const;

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
    Resource* resource;
    i32 resourceIndex;
    u32 resourceParameter;
    GeometryRenderer* renderer;
    TracePoint* points = nullptr;         // rows x strands x points
    f32* origins = nullptr;               // rows x strands x 3
    f32* interpolatedPositions = nullptr; // rows x strands x points x (s - 1) x 3
    u32 head = 0;                         // the slot the next point goes to
    f32 time = 0.0f;
    u8 emitting = 1;
};

} // namespace ks::efx
