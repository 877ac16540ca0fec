#pragma once
// The part of an emitter that keeps its GPU particles: the stream-output pair, the drain count
// that ends the emitter once its last particles can have died, and the frame counter the update
// passes carry.
#include "common/Types.h"

namespace ks::gfx {
class Sob;
class Ssbo;
} // namespace ks::gfx

namespace ks::efx {

class Emitter;
struct CurveBlock;
struct NodeContext;

// The emitter's curves packed for the GPU programs: the storage buffer, the curves of the first
// group (list entries 0-12) and of the second (13-21), and where the second group begins.
struct GpuCurveState {
    ks::gfx::Ssbo* buffer = nullptr;
    u32 firstCount = 0;
    u32 secondCount = 0;
    u32 secondOffset = 0;
    void release();
};
// The block of the active, baked curves of the GPU curve list; false (and nothing kept) without
// any or when the buffer cannot be made.
bool buildGpuCurves(GpuCurveState& state, const Emitter& emitter);

class GpuParticleLink {
public:
    GpuParticleLink() = default;
    ~GpuParticleLink() { release(); }
    GpuParticleLink(const GpuParticleLink&) = delete;
    GpuParticleLink& operator=(const GpuParticleLink&) = delete;

    // Makes the pair (under the effect system's lock) for the emitter's record; no pair when the
    // record's particle count is not positive or the buffers could not be made.
    void setUp(const NodeContext& context, Emitter& emitter);
    // Hands the pair to its delay disposer.
    void release();
    bool isActive() const { return capacity != nullptr; }
    // Each emitter update while active.
    void update();
    void drain();
    // The frame counter's step, 1..108000.
    void advanceFrameCounter();

    Emitter* emitter = nullptr;
    const u8* capacity = nullptr; // the record's i32 particle count
    ks::gfx::Sob* pair = nullptr;
    u32 drainFrames = 0;
    f32 drainTimer = 0.0f;
    u8 updateRequested = 0;
    u8 runsOnce = 0;
    u32 frameCounter = 0;
    u8 firstUpdateDone = 0;
    GpuCurveState curves;

    i32 particleCount() const;
};

} // namespace ks::efx
