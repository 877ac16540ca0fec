#include "ks/efx/GpuParticle.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "ks/efx/Base.h"
#include "ks/efx/ByteLoad.h"
#include "ks/efx/Curve.h"
#include "ks/efx/Root.h"
#include "ks/efx/RowMatrix.h"
#include "ks/efx/Sys.h"
#include "ks/gfx/BuiltinGeometrySet.h"
#include "ks/gfx/Camera.h"
#include "ks/gfx/DrawContext.h"
#include "ks/gfx/FilterRenderer.h"
#include "ks/gfx/Geometry.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/GpuBuffer.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/Shader.h"
#include "ks/gfx/ShaderDb.h"
#include "ks/gfx/ShaderGroup.h"
#include "ks/math/Math.h"
#include "ks/memory/MemoryPool.h"
#include "nn/diag/Log.h"
#include "nvn/CommandBuffer.h"

namespace ks::efx {

namespace {

constexpr u32 OffGpuCount = 10292, OffParticleLife = 1596, OffCount = 656, OffCoordinateMode = 1620,
              OffRendererType = 1624, OffOrientationMode = 1648, OffShape = 808, OffDirection = 792,
              OffSpread = 768, OffParticleBlock = 7912, OffColor = 1724, OffShapeScale = 744, OffFieldFlags = 7832,
              OffFlagWord = 10276, OffInheritMode = 1716, OffInheritFactor = 1720, OffRecordColor = 1772;
constexpr i32 MaxGpuParticles = 1 << 20;
constexpr const char* GpuGroup = "efx_gpu";
// The update pass is bound by name: it is no keyed draw.
constexpr const char* GpuUpdateGroup = "efx_gpu_update";

const RandomRange& rangeOf(const u8* r, u32 off) {
    return *reinterpret_cast<const RandomRange*>(r + off);
}

ks::gfx::Shader* findProgram(const char* name) {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::gfx::ShaderDb* db = gfx != nullptr ? gfx->getShaderDb() : nullptr;
    ks::gfx::Shader* s = ks::gfx::findGroupShader(db, ks::gfx::GeometryRenderer::ShaderKind, GpuUpdateGroup, name);
    return s != nullptr && s->getProgram().isReady() ? s : nullptr;
}

// The translation row cleared and the rows made unit length and orthogonal.
void orthonormalRotation(const f32 in[16], f32 out[16]) {
    identity(out);
    f32 x[3], y[3], z[3];
    normalise(in, x);
    const f32 d = dot3(in + 4, x);
    const f32 yy[3] = {in[4] - d * x[0], in[5] - d * x[1], in[6] - d * x[2]};
    normalise(yy, y);
    z[0] = x[1] * y[2] - x[2] * y[1];
    z[1] = x[2] * y[0] - x[0] * y[2];
    z[2] = x[0] * y[1] - x[1] * y[0];
    std::memcpy(out, x, 12);
    std::memcpy(out + 4, y, 12);
    std::memcpy(out + 8, z, 12);
}

} // namespace

const ks::gfx::VertexLayout& gpuParticleVertexLayout() {
    static const ks::gfx::VertexLayout layout = [] {
        ks::gfx::VertexLayout l;
        l.flags = 0x680F002241ull;
        l.append(0, 3, 12, 0);
        const u8 slots[10] = {6, 19, 7, 8, 9, 10, 13, 14, 15, 16};
        for (u8 s : slots)
            l.append(0, 4, 16, s);
        l.append(0, 1, 4, 18);
        return l;
    }();
    return layout;
}

void writeGpuControlRecord(f32 out[GpuParticleRecordFloats], f32 random, i32 capacity) {
    std::memset(out, 0, GpuParticleRecordBytes);
    out[24 / 4] = 123.0f;
    out[44 / 4] = random;
    out[56 / 4] = static_cast<f32>(capacity);
    out[72 / 4] = 0.500001f;
}

// --- the GPU curve block ---

void GpuCurveState::release() {
    SysLock lock;
    ks::gfx::releaseSsbo(buffer);
    firstCount = secondCount = secondOffset = 0;
}

bool buildGpuCurves(GpuCurveState& state, const Emitter& e) {
    const u8* r = e.bytes();
    const CurveBlock* block = e.curves;
    if (r == nullptr || block == nullptr) {
        state.release();
        return false;
    }
    CurveActivity activity;
    // Size and scale animate with the particle block's size-and-scale flag; the field parameters
    // with their module listed.
    const bool sized = (u32At(r, OffParticleBlock) & 1u) != 0;
    activity.animated[0] = activity.animated[1] = activity.animated[2] = sized;
    for (u32 i = 3; i < 10; ++i)
        activity.animated[i] = (r[OffFieldFlags] & 1u) != 0;
    activity.velocityInheritMode = i32At(r, OffInheritMode);
    for (u32 slot = 0; slot < 16; ++slot)
        if (e.textureSet.unitOf(slot) != nullptr) activity.enabledTextureSlots |= 1u << slot;
    activity.particleModeA = i32At(r, 1808);
    activity.particleModeB = i32At(r, 1820);
    const Curve* chosen[GpuCurveCount] = {};
    u32 counts[2] = {0, 0}, running = 0, secondOffset = 0, samples = 0, total = 0;
    for (u32 k = 0; k < GpuCurveCount; ++k) {
        if (k == GpuCurveSecondGroup) secondOffset = running;
        const GpuCurveEntry& entry = GpuCurveOrder[k];
        if (!isCurveParameterActive(activity, entry.id, entry.slot)) continue;
        const Curve* c = findCurve(block->table, entry.id, entry.slot);
        if (c == nullptr || c->enabled == 0 || c->bakedCount <= 0 || c->baked == nullptr) continue;
        chosen[k] = c;
        running += static_cast<u32>(c->bakedCount + 1) * 4 + 28;
        samples += static_cast<u32>(c->bakedCount + 1);
        ++counts[k < GpuCurveSecondGroup ? 0 : 1];
        ++total;
    }
    if (total == 0) {
        state.release();
        return false;
    }
    const u32 words = samples + 7 * total + 4;
    const Sys* sys = Sys::getInstance();
    ks::memory::MemoryPool* pool = sys != nullptr ? sys->pool : nullptr;
    SysLock lock;
    auto* b = pool != nullptr ? static_cast<u32*>(pool->allocate(u64{words} * 4, 16)) : nullptr;
    if (b == nullptr) {
        ks::gfx::releaseSsbo(state.buffer);
        state.firstCount = state.secondCount = state.secondOffset = 0;
        return false;
    }
    b[0] = 4, b[1] = total, b[2] = 16, b[3] = 28;
    u32 at = 4, position = 0;
    for (u32 k = 0; k < GpuCurveCount; ++k) {
        const Curve* c = chosen[k];
        if (c == nullptr) continue;
        const u32 n = static_cast<u32>(c->bakedCount + 1);
        const f32 inverse = c->period > 0.00001f ? 1.0f / c->period : 0.0f;
        u32 inverseWord;
        std::memcpy(&inverseWord, &inverse, 4);
        const u32 d[7] = {n, c->id, c->slot, c->timeMode, inverseWord, position + 28, n * 4};
        std::memcpy(b + at, d, sizeof d);
        std::memcpy(b + at + 7, c->baked, n * 4);
        at += 7 + n;
        position += n * 4 + 28;
    }
    ks::gfx::SsboDesc desc;
    desc.size = words * 4;
    desc.stride = 4;
    desc.data = b;
    ks::gfx::Ssbo* made = ks::gfx::createSsbo(desc, pool);
    pool->free(b);
    ks::gfx::releaseSsbo(state.buffer);
    state.buffer = made;
    state.firstCount = made != nullptr ? counts[0] : 0;
    state.secondCount = made != nullptr ? counts[1] : 0;
    state.secondOffset = made != nullptr ? secondOffset : 0;
    static std::atomic<u32> told{0};
    if (made != nullptr && told.fetch_add(1) == 0)
        nn::diag::LogVerbose(0, "efx: the GPU curve block of an emitter holds %u curves (%u bytes)", total, words * 4);
    return made != nullptr;
}

// --- GpuParticleLink ---

i32 GpuParticleLink::particleCount() const {
    return capacity != nullptr ? i32At(capacity, 0) : 0;
}

void GpuParticleLink::setUp(const NodeContext& context, Emitter& e) {
    release();
    const u8* r = e.bytes();
    if (r == nullptr) return;
    const i32 count = i32At(r, OffGpuCount);
    if (count <= 0 || count > MaxGpuParticles) return;
    emitter = &e;
    drainFrames = 0;
    updateRequested = 0;
    frameCounter = 0;
    firstUpdateDone = 0;
    const RandomRange& life = rangeOf(r, OffParticleLife);
    const f32 S = e.root != nullptr ? e.root->timeFactor : 1.0f;
    drainTimer = life.Evaluate(life.base, 1.0f) * S;
    runsOnce = life.isActive() ? 0 : 1;
    u32 seed = e.randomState != nullptr ? *e.randomState : context.seed != nullptr ? *context.seed : 0u;
    const f32 random = nextUnit(seed);
    if (e.randomState != nullptr) *e.randomState = seed;
    f32 control[GpuParticleRecordFloats];
    writeGpuControlRecord(control, random, count);
    ks::gfx::VertexStreamFlexible stream(gpuParticleVertexLayout(), 1, control);
    ks::gfx::SobDesc desc;
    desc.bufferBytes = static_cast<u32>(count + 64) * GpuParticleRecordBytes;
    desc.flags = ks::gfx::SobDesc::FlagReadViews | ks::gfx::SobDesc::FlagClear;
    const Sys* s = Sys::getInstance();
    {
        SysLock lock;
        pair = ks::gfx::createSob(desc, stream, s != nullptr ? s->pool : nullptr);
    }
    if (pair == nullptr || pair->ready == 0) {
        nn::diag::LogVerbose(0, "efx: the GPU particles of an emitter (%d) found no buffer memory", count);
        release();
        return;
    }
    capacity = r + OffGpuCount;
    buildGpuCurves(curves, e);
}

void GpuParticleLink::release() {
    if (curves.buffer != nullptr) curves.release();
    if (pair != nullptr) {
        SysLock lock;
        ks::gfx::dropSob(pair);
    }
    capacity = nullptr;
    emitter = nullptr;
}

void GpuParticleLink::update() {
    if (!isActive()) return;
    updateRequested = 1;
    if (emitter->getState() == StateDead) drainFrames = 1;
    if (emitter->getState() == StateEnding) drain();
}

void GpuParticleLink::drain() {
    const Emitter& e = *emitter;
    if (!(e.stepFrames > 0.0f)) return;
    const bool finishRequested = (e.emitterFlags & Emitter::FlagFinishRequested) != 0;
    const bool counts = e.stopped == 0 ? (runsOnce == 0 || (finishRequested && e.fade.state != 2)) : e.fade.state != 2;
    if (!counts) return;
    if (drainTimer > 0.0f)
        drainTimer -= e.stepFrames;
    else
        ++drainFrames;
}

void GpuParticleLink::advanceFrameCounter() {
    if (++frameCounter > GpuFrameCounterWrap) frameCounter -= GpuFrameCounterWrap;
}

namespace GpuParticleRenderer {

// --- UpdateRenderer ---

u32 UpdateRenderer::passesFor(f32 countPerCycle, f32 rate, bool first) {
    if (!(rate > 0.0f)) return 1;
    const i64 r = static_cast<i64>(std::fmax(std::fmin(countPerCycle, 1e9f), 0.0f));
    const u32 q = static_cast<u32>(r / static_cast<i64>(GpuParticlesPerPass));
    const u32 p = first ? q + 3 : q + 1;
    return p > 19 ? 20 : p;
}

UpdateRenderer::UpdateRenderer(Root& r, Emitter& e) : root(&r), emitter(&e), record(e.bytes()) {
    name = "GpuParticleUpdate";
    std::memcpy(emitterMatrix, e.transform.worldMatrix, 64);
    rateFactor = e.rateFactor;
    emitting = e.getState() != StateDead && (e.getState() != StateEnding || e.rateFactor > 0.0f) ? 1 : 0;
    flags |= FlagStreamOutput;
    step = e.stepFrames;
    previousState = e.getState();
    GpuParticleLink& link = e.gpu;
    if (!(r.accumulatedFrames > 0.0f)) {
        passes = 1;
    } else {
        const RandomRange& countRange = rangeOf(record, OffCount);
        const f32 count = countRange.Evaluate(countRange.base, 1.0f);
        passes = passesFor(count, rateFactor, link.firstUpdateDone == 0);
        if (rateFactor > 0.0f) link.firstUpdateDone = 1;
        link.advanceFrameCounter();
    }
    frameCounter = link.frameCounter;
    passProgram = findProgram("efx_gpu_update_vs");
    updateProgram = findProgram(emitting != 0 ? "efx_gpu_update_gs" : "efx_gpu_drain_gs");
}

void UpdateRenderer::update(ks::gfx::DrawContext&) {
    const Sys* s = Sys::getInstance();
    if (root->testCamera(s != nullptr ? s->camera : nullptr) || emitter->getState() == StateDead)
        flags |= FlagEmpty;
}

void UpdateRenderer::fillManagerBlock(f32 m[12]) const {
    std::memset(m, 0, 48);
    std::memcpy(m, emitterMatrix + 12, 12);
    m[3] = static_cast<f32>(previousState);
    m[4] = step;
    m[5] = root->timeFactor;
    m[6] = static_cast<f32>(frameCounter);
    m[7] = rateFactor;
    m[8] = static_cast<f32>(passes);
}

void UpdateRenderer::fillUpdateBlock(f32 b[88]) const {
    std::memset(b, 0, 352);
    const u8* r = record;
    const i32 coordinate = i32At(r, OffCoordinateMode);
    const bool area = (r[7833] & 1u) != 0;
    std::memcpy(b, emitterMatrix, 64);
    identity(b + 16);
    if (coordinate == 1 || coordinate == 2 || area) ks::math::inverse(b + 16, emitterMatrix);
    const f32* scale = emitter->transform.accumulatedScale;
    const bool unitScale = scale[0] == 1.0f && scale[1] == 1.0f && scale[2] == 1.0f;
    std::memcpy(b + 32, emitterMatrix, 64);
    b[44] = b[45] = b[46] = 0.0f;
    b[47] = 1.0f;
    if (!unitScale) orthonormalRotation(emitterMatrix, b + 32);
    if (coordinate != 0 && (r[401] & 1u) != 0) identity(b + 32);
    identity(b + 48);
    if (i32At(r, 10332) >= 0 && (r[10336] & 1u) != 0) {
        const i32 space = i32At(r, 10380);
        if (space == 1)
            std::memcpy(b + 48, root->worldMatrix, 64);
        else if (space != 2)
            std::memcpy(b + 48, emitter->transform.worldMatrix, 64);
    }
    b[64] = static_cast<f32>(previousState);
    b[65] = step;
    b[66] = root->timeFactor;
    b[67] = static_cast<f32>(frameCounter);
    b[68] = rateFactor;
    b[69] = emitter->rotationSpeedScale / 60.0f;
    b[70] = static_cast<f32>(root->colorModifierFlags);
    const Sys* s = Sys::getInstance();
    const i32 m = i32At(r, 1328);
    const f32 g = (r[403] & 4u) != 0 && (m == 4 || m == 5 || m == 6) && s != nullptr ? s->globalScale : 1.0f;
    b[71] = b[72] = g;
    b[73] = 1.0f;
    b[74] = static_cast<f32>(passes);
    b[75] = emitter->fade.out.size;
    const bool scaled = (coordinate == 0 || coordinate == 2 || coordinate == 3) && i32At(r, 8324) != 2;
    for (int i = 0; i < 3; ++i)
        b[76 + i] = scaled ? scale[i] : 1.0f;
    const f32 factor = f32At(r, OffInheritFactor);
    if (i32At(r, OffInheritMode) != 0)
        for (int i = 0; i < 3; ++i)
            b[79 + i] = emitter->transform.velocity[i] * (factor > 0.0f ? factor : 0.0f) / 60.0f;
    for (int i = 0; i < 3; ++i)
        b[82 + i] = emitter->shapeScale[i] * emitter->sizeVariation;
}

bool UpdateRenderer::draw(ks::gfx::DrawContext&) {
    if (updateProgram == nullptr || passProgram == nullptr || emitter->gpu.pair == nullptr) return true;
    StagePrograms programs;
    programs.stage[0] = passProgram;
    programs.stage[1] = updateProgram;
    ShaderBindingContext& binding = emitter->binding;
    binding.bindUpdateSymbols(*emitter, programs);
    if (emitting != 0) {
        f32 m[12];
        fillManagerBlock(m);
        setUniformBlock(binding.gsMngExt2, programs, m, sizeof m);
    }
    const GpuCurveState& curves = emitter->gpu.curves;
    if (const ks::gfx::Ssbo* c = curves.buffer) setStorageBuffer(binding.gsAnimExt, programs, c->address, c->size);
    // "gsAnim": whether the update may read the curve block, and its counts.
    const f32 anim[4] = {curves.buffer != nullptr ? 1.0f : 0.0f,
                         static_cast<f32>(curves.firstCount + curves.secondCount), static_cast<f32>(curves.firstCount),
                         static_cast<f32>(frameCounter)};
    setUniformBlock(binding.gsAnim, programs, anim, sizeof anim);
    static std::atomic<bool> toldAnim{false};
    if (binding.gsAnim.valid() && curves.buffer != nullptr && binding.gsAnimExt.valid() && !toldAnim.exchange(true))
        nn::diag::LogVerbose(0, "efx: the GPU update reads its emitter's curve block (gsAnim, gsAnimExt): %u curves",
                             curves.firstCount + curves.secondCount);
    f32 b[88];
    fillUpdateBlock(b);
    setUniformBlock(binding.gsExt2, programs, b, sizeof b);
    binding.fillUpdateBlocks(*emitter, programs, step, frameCounter);
    return true;
}

void UpdateRenderer::execute(ks::gfx::DrawContext& ctx) {
    ks::gfx::Sob* pair = emitter->gpu.pair;
    if (passes == 0 || pair == nullptr || ctx.device == nullptr) return;
    if (updateProgram == nullptr || passProgram == nullptr) {
        static std::atomic<bool> told{false};
        if (!told.exchange(true))
            nn::diag::LogVerbose(0, "efx: no GPU particle update program in group \"%s\"", GpuUpdateGroup);
        return;
    }
    ks::gfx::RenderDev& dev = *ctx.device;
    dev.setShaders(passProgram, nullptr, updateProgram);
    for (u32 i = 0; i < passes; ++i) {
        // Captures append from the start of the write buffer; what lay behind them from an older
        // capture is cleared, so the draw's slots past the live records read as empty.
        pair->applyPendingClear();
        dev.getCommandBuffer().clearBuffer(pair->dataAddress(pair->writeIndex), pair->bufferBytes & ~3u, 0);
        pair->beginStreamOut();
        ks::gfx::StreamOutput(*pair).draw(ctx);
        pair->endStreamOut();
    }
    // The first frames that emit, once a run.
    static std::atomic<u32> loggedFrames{0};
    if (rateFactor > 0.0f && loggedFrames.load() < 3) {
        ++loggedFrames;
        nn::diag::LogVerbose(0,
                             "efx: GPU particles of an emitter: %u update pass%s at frame %u, %u slots, the count "
                             "stays on the GPU",
                             passes, passes == 1 ? "" : "es", frameCounter, emitter->gpu.particleCount());
    }
}

// --- DrawRenderer ---

DrawRenderer::DrawRenderer(DrawContext& context, Root& r, Emitter& e) : RendererBase(context, r, e) {
    name = "GpuParticleDraw";
    pair = e.gpu.pair;
    shaderGroup = GpuGroup;
    vertexProgramName = "efx_gpu_draw_vs";
    fragmentProgramName = "efx_gpu_draw_fs";
    instanceCount = static_cast<u32>(e.gpu.particleCount());
    frameCounter = e.gpu.frameCounter;
    // The shared quad strip; the vertex program places its corners by vertex index.
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::gfx::BuiltinGeometrySet* shapes = gfx != nullptr ? gfx->getBuiltinGeometrySet() : nullptr;
    if (ks::gfx::Geometry* quad = shapes != nullptr ? shapes->get(ks::gfx::BuiltinGeometrySet::QuadStrip) : nullptr)
        appendGeometry(quad, 1);
}

void DrawRenderer::update(ks::gfx::DrawContext&) {
    const Sys* s = Sys::getInstance();
    if (root->testCamera(s != nullptr ? s->camera : nullptr) || nodeCount == 0) {
        flags |= FlagEmpty;
        return;
    }
    setPosition(root->worldMatrix[12], root->worldMatrix[13], root->worldMatrix[14]);
}

bool DrawRenderer::draw(ks::gfx::DrawContext&) {
    setUpWorldMatrix();
    boundTexture = setUpTexture();
    return true;
}

void DrawRenderer::applyShader(ks::gfx::DrawContext& ctx) {
    StagePrograms programs;
    programs.stage[0] = vertexShader;
    programs.stage[2] = fragmentShader;
    binding->bindSymbols(*emitter, programs);
    if (pair != nullptr) {
        if (ks::gfx::Ssbo* view = pair->getReadView()) {
            setStorageBuffer(binding->sbParticles, programs, view->address, view->size);
            view->releaseReference();
        }
    }
    if (const ks::gfx::Ssbo* c = emitter->gpu.curves.buffer)
        setStorageBuffer(binding->gsAnimExtDraw, programs, c->address, c->size);
    binding->fillTextureAnimation(*emitter, programs);
    const u8* r = record;
    // "gsExt2": the emitter colour, the record's colour, the reciprocal scale, the frame.
    f32 b[16] = {};
    const u32 word = emitter->color;
    for (int i = 0; i < 3; ++i)
        b[i] = static_cast<f32>((word >> (8 * i)) & 0xFFu) / 255.0f;
    b[3] = static_cast<f32>(word >> 24) / 255.0f * emitter->alpha.effective;
    for (int i = 0; i < 3; ++i)
        b[4 + i] = f32At(r, OffRecordColor + 4 * i);
    b[7] = 1.0f;
    applyColorModifier(b + 4, b[7], emitter->colorModifier, emitter->colorModifierFlags);
    applyColorModifier(b + 4, b[7], root->colorModifier, root->colorModifierFlags);
    const i32 coordinate = i32At(r, OffCoordinateMode);
    const f32* s = emitter->transform.accumulatedScale;
    if ((coordinate == 0 || coordinate == 2 || coordinate == 3) && i32At(r, 8324) != 2) {
        for (int i = 0; i < 3; ++i)
            b[8 + i] = s[i] != 0.0f ? 1.0f / s[i] : 0.0f;
        b[11] = 1.0f;
    } else {
        b[8] = b[9] = b[10] = 1.0f;
    }
    b[12] = static_cast<f32>(frameCounter);
    b[13] = emitter->gpu.curves.buffer != nullptr ? 1.0f : 0.0f; // our programs read the curves only when bound
    setUniformBlock(binding->gsExt2Draw, programs, b, sizeof b);
    // "gsExt" of the draw: the same base values the update pass reads.
    if (binding->gsExtDraw.valid()) {
        f32 base[32];
        gpuBaseValues(*emitter, base);
        setUniformBlock(binding->gsExtDraw, programs, base, sizeof base);
        static std::atomic<bool> told{false};
        if (!told.exchange(true))
            nn::diag::LogVerbose(0, "efx: GPU particle draw reads gsExt: life %.0f (amplitude %.0f), shape %.0f",
                                 base[12], base[13], base[1]);
    }
    // "gsSpace": the camera matrix of the billboard type and the space matrix.
    const i32 billboard = i32At(r, OffOrientationMode);
    if (coordinate == 1 || coordinate == 2 || i32At(r, OffRendererType) == 2 || billboard == 1) {
        f32 space[32];
        identity(space);
        const Sys* sys = Sys::getInstance();
        if (sys != nullptr && sys->camera != nullptr) selectCameraMatrix(*sys->camera, billboard, space);
        identity(space + 16);
        if (coordinate == 2) {
            orthonormalRotation(root->worldMatrix, space + 16);
            std::memcpy(space + 28, emitter->transform.worldMatrix + 12, 12);
        } else if (coordinate == 1) {
            std::memcpy(space + 16, emitter->transform.worldMatrix, 64);
        }
        setUniformBlock(binding->gsSpace, programs, space, sizeof space);
    }
    RendererBase::applyShader(ctx);
}

u32 submitBatches(Emitter& e, DrawContext& context, u8 layer, u8 subLayer) {
    GpuParticleLink& link = e.gpu;
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    if (link.pair == nullptr || gfx == nullptr || e.root == nullptr) return 0;
    u32 submitted = 0;
    const ks::gfx::ScreenId screen = ks::gfx::makeScreenId(context.screenId);
    static const f32 Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (context.updatePassOnly != 0 || link.updateRequested != 0) {
        link.updateRequested = 0;
        void* m = gfx->allocateFrameMemory(sizeof(UpdateRenderer), 16);
        if (m != nullptr) {
            auto* u = ::new (m) UpdateRenderer(*e.root, e);
            u->setWorldMatrix(Identity);
            ks::gfx::submitDrawingBatch(u, ks::gfx::LayerPosition{4, 0}, screen);
            ++submitted;
        }
    }
    if (context.updatePassOnly == 0) {
        void* m = gfx->allocateFrameMemory(sizeof(DrawRenderer), 16);
        if (m != nullptr) {
            auto* d = ::new (m) DrawRenderer(context, *e.root, e);
            d->setWorldMatrix(Identity);
            ks::gfx::submitDrawingBatch(d, ks::gfx::LayerPosition{layer, subLayer}, screen);
            ++submitted;
        }
    }
    return submitted;
}

} // namespace GpuParticleRenderer

} // namespace ks::efx
