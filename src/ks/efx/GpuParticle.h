#pragma once
// GPU particles: an emitter whose record selects them keeps no particle nodes. Its particles are
// 176-byte records in a stream-output pair, advanced by an update pass that draws the records as
// points through the update program with rasterizer discard on, capturing its output into the
// other buffer, and drawn by a pass that instances a quad once per particle slot and reads the
// records as the storage buffer "sbParticles". Nothing is read back to the CPU.
#include "common/Types.h"
#include "ks/efx/GpuParticleLink.h"
#include "ks/efx/Renderer.h"
#include "ks/gfx/GeometryRenderer.h"
#include "ks/gfx/VertexLayout.h"

namespace ks::gfx {
class Sob;
}

namespace ks::efx {

class Emitter;
class Root;
struct NodeContext;

constexpr u32 GpuParticleRecordBytes = 176;
constexpr u32 GpuParticleRecordFloats = GpuParticleRecordBytes / 4;
// The most particles one pass can emit: the control record and 240 new ones.
constexpr u32 GpuParticlesPerPass = 241;
constexpr u32 GpuFrameCounterWrap = 108000;

// The record's layout (format word 0x680F002241): position, then ten four-float attributes and
// one float.
const ks::gfx::VertexLayout& gpuParticleVertexLayout();

// The first record of both buffers: the update program's control record.
void writeGpuControlRecord(f32 out[GpuParticleRecordFloats], f32 random, i32 capacity);

namespace GpuParticleRenderer {

// The update pass of one frame: `passes` captures of the pair's records.
class UpdateRenderer : public ks::gfx::GeometryRenderer {
public:
    static constexpr u32 FlagStreamOutput = 0x80000;

    UpdateRenderer(Root& root, Emitter& emitter);
    void update(ks::gfx::DrawContext& ctx) override;
    bool draw(ks::gfx::DrawContext& ctx) override;
    void execute(ks::gfx::DrawContext& ctx) override;
    void endDraw(ks::gfx::DrawContext&) override {}
    KS_GFX_BATCH_TYPE_ID

    // The passes for a count per cycle, a rate factor and whether this is the first update.
    static u32 passesFor(f32 countPerCycle, f32 rateFactor, bool first);
    // The two blocks as draw() fills them (exposed for their rules).
    void fillManagerBlock(f32 out[12]) const;
    void fillUpdateBlock(f32 out[88]) const;

    Root* root;
    Emitter* emitter;
    const u8* record;
    f32 emitterMatrix[16];
    u32 passes = 1;
    u32 frameCounter = 0;
    f32 rateFactor = 0.0f;
    f32 step = 0.0f;
    i32 previousState = 0;
    u8 emitting = 0;
    ks::gfx::Shader* updateProgram = nullptr; // the geometry stage that captures
    ks::gfx::Shader* passProgram = nullptr;   // the vertex stage
};

class DrawRenderer : public RendererBase {
public:
    DrawRenderer(DrawContext& context, Root& root, Emitter& emitter);
    void update(ks::gfx::DrawContext& ctx) override;
    bool draw(ks::gfx::DrawContext& ctx) override;
    void applyShader(ks::gfx::DrawContext& ctx) override;
    KS_GFX_BATCH_TYPE_ID

    ks::gfx::Sob* pair = nullptr;
    u32 frameCounter = 0;
};

// The emitter's GPU batches of one draw: the update batch at layer {4, 0} when requested, then
// the draw batch at `layer`. Answers the batches submitted.
u32 submitBatches(Emitter& emitter, DrawContext& context, u8 layer, u8 subLayer);

} // namespace GpuParticleRenderer

} // namespace ks::efx
