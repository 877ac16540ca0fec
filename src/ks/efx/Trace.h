#pragma once
// Traces: afterimages of a moving chain of points fixed to a model's nodes. A trace records where
// the chain was over its last samples (one ring of samples for every segment and subdivision of
// the chain) and draws the swept surface as triangle strips whose colour and alpha change with
// the samples' age.
#include "common/Types.h"
#include "ks/efx/EfxMath.h"
#include "ks/fnd/IntrusiveList.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/gfx/GeometryRenderer.h"
#include "ks/gfx/Primitive.h"
#include "ks/thread/Runnable.h"

namespace ks::memory {
class MemoryPool;
}
namespace ks::gfx {
class Model;
}

namespace ks::efx {

struct TraceSample {
    f32 a[3];
    f32 b[3];
    u8 color[4];
    f32 uA, uB;
    f32 v; // the age fraction, 0 the newest
    u8 valid;
    u8 still; // no movement since the sample before it
    u8 reserved[2];
};
static_assert(sizeof(TraceSample) == 44, "trace samples are 44 bytes");

struct TraceChainPoint {
    static constexpr u16 NoNode = 0xFFFF;
    u16 node = NoNode;
    f32 offset[3] = {0, 0, 0};
};

// What creating a trace fills in.
struct TraceSettings {
    static constexpr u32 MaxPoints = 16;
    ks::gfx::Model* model = nullptr; // its node matrices carry the chain; the trace holds a reference
    TraceChainPoint points[MaxPoints];
    u8 pointCount = 2;
    u8 subdivisions = 1;
    u8 capacity = 16; // samples a ring keeps
    u8 interpolationSteps = 1;
    u8 samplingInterval = 0;  // updates skipped between samples
    f32 recordingTime = 0.0f; // seconds of recording; 0 records until stopped
    f32 stillness = 0.0f;
    f32 offsetScale = 1.0f;
    u8 startColor[4] = {255, 255, 255, 255};
    u8 endColor[4] = {255, 255, 255, 0};
    u8 alphaEasing = 0;
    f32 fadeDuration = 0.0f;
    u8 fadeEasing = 0;
    i32 textureId = -1;
    u8 blendMode = 2; // the render-state byte: the graphics system's blend mode
    u8 layer = 4;
    u8 subLayer = 0;
    ks::gfx::ShaderInstance* shader = nullptr; // null: the material programs; counted while held
};

class Trace;

// One trace's strips for a frame, from frame memory. Its texture goes into the render state's
// texture slots.
class TraceRenderer : public ks::gfx::GeometryRenderer {
public:
    explicit TraceRenderer(Trace& trace);
    // Null when frame memory has no room.
    static TraceRenderer* create(Trace& trace, u32 nodeCapacity);

    // Adds a strip node; false when the renderer is full.
    bool addNode(ks::gfx::Geometry* g);
    u32 getNodeCount() const { return nodeCount; }
    ks::gfx::Geometry* getNode(u32 i) const { return nodes[i]; }

    // Every node is drawn with the one render state and program pair.
    void applyShader(ks::gfx::DrawContext& ctx) override;
    void setupRenderState(ks::gfx::DrawContext& ctx) override;
    f32 getDepth(ks::gfx::DrawContext& ctx) override;

    Trace* trace;

private:
    ks::gfx::Geometry** nodes = nullptr;
    u32 nodeCount = 0;
    u32 nodeCapacity = 0;
    f32 viewProjection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    f32 eye[3] = {0, 0, 0};
    u8 hasCamera = 0;
};

class Trace : public ks::thread::Runnable,
              public ks::fnd::IntrusiveRefCounter,
              public ks::fnd::IntrusiveList<Trace>::Node {
public:
    static constexpr u8 FlagHidden = 0x1;
    static constexpr u8 NoSlot = 255;

    // Null when the settings make no chain or the pool has no room.
    static Trace* create(ks::memory::MemoryPool* pool, const TraceSettings& settings);
    ~Trace() override;
    static void operator delete(void* p);

    // The frame time the next run takes.
    void setTime(f32 t) { frameTime = t; }
    f32 getTime() const { return frameTime; }
    void run() override { update(frameTime); }

    void update(f32 dt);
    void reset();
    // Stops recording: from the next update the trace loses its oldest sample every update.
    void stopRecording() { recording = 0; }
    // The owner lets it go; the sweep removes it once it is finished.
    void release() { ++releaseCount; }

    bool isFinished() const { return recording == 0 && intervalCount == 0; }
    bool isReleased() const { return releaseCount > 0; }
    bool isVisible() const { return (flags & FlagHidden) == 0; }

    // Builds this frame's strips and submits them to screen 0; null (nothing drawn) when there is
    // no interval yet or no frame memory.
    TraceRenderer* buildDraw();

    TraceSample& sample(u32 ring, u32 slot) { return samples[u64(ring) * ringStride + slot]; }
    const TraceSample& sample(u32 ring, u32 slot) const { return samples[u64(ring) * ringStride + slot]; }
    // Interpolated point k (0 .. steps - 2) after ring slot `slot`, towards the older sample.
    TraceSample& between(u32 ring, u32 slot, u32 k) {
        return samples[u64(ring) * ringStride + capacity + u64(slot) * (steps - 1) + k];
    }
    const TraceSample& between(u32 ring, u32 slot, u32 k) const {
        return samples[u64(ring) * ringStride + capacity + u64(slot) * (steps - 1) + k];
    }
    u32 getRingCount() const { return rings; }
    u8 getCapacity() const { return capacity; }
    u8 getHead() const { return head; }
    u8 getIntervalCount() const { return intervalCount; }
    u8 isRecording() const { return recording; }
    // Vertices of one ring's strip.
    u32 stripVertexCount() const;
    // Ring `ring`'s strip, newest sample first, into at most `capacity` vertices; the number written.
    u32 writeStrip(u32 ring, ks::gfx::StandardVertex* out, u32 capacity) const;

    Handle handle;
    u8 flags = 0;

private:
    Trace(const TraceSettings& settings, TraceSample* buffer, u32 rings);

    void chainPoint(u32 k, f32 out[3]) const;
    void takeSample(u32 slot);
    void clearSlot(u32 slot);
    // The newest-first valid, not-still slots of ring 0 (every ring shares the pattern).
    u32 walk(u8* order) const;
    bool buildAttributes(f32 dt, const u8* order, u32 n);
    void interpolate(const u8* order, u32 n);
    u32 writeStrip(u32 ring, const u8* order, u32 n, ks::gfx::StandardVertex* out, u32 capacity) const;

    ks::gfx::ShaderInstance* shader;
    i32 textureId;
    f32 frameTime = 0.0f;
    ks::gfx::Model* model;
    TraceChainPoint points[TraceSettings::MaxPoints];
    u8 pointCount;
    u8 subdivisions;
    u8 blendMode;
    u8 startColor[4];
    u8 endColor[4];
    u8 head = 0;
    u8 erase = 0;
    u8 lastSample = NoSlot;
    u8 layer;
    u8 subLayer;
    u8 alphaEasing;
    u8 intervalCount = 0;
    u8 recording = 1;
    u8 capacity;
    u8 steps;
    u8 interval;
    u8 countdown = 0;
    f32 remaining;
    i32 releaseCount = 0;
    f32 stillness;
    f32 offsetScale;
    TraceSample* samples;
    u32 rings;
    u32 ringStride;
    struct {
        f32 elapsed = 0.0f;
        f32 duration = 0.0f;
        u8 easing = 0;
    } fade;
};

} // namespace ks::efx
