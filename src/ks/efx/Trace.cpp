#include "ks/efx/Trace.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstring>
#include <new>

#include "ks/efx/Support.h"
#include "ks/efx/Sys.h"
#include "ks/gfx/Geometry.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/Primitive.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/ShaderInstance.h"
#include "ks/gfx/model/Model.h"
#include "ks/gfx/Camera.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/RenderStateBlock.h"
#include "ks/math/Ease.h"
#include "ks/math/Math.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "nn/diag/Log.h"

namespace ks::efx {

namespace {

constexpr u64 VertexAlignment = 128;

f32 distanceSquared(const f32 a[3], const f32 b[3]) {
    const f32 x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return x * x + y * y + z * z;
}

u8 lerpByte(u8 from, u8 to, f32 t) {
    const f32 v = static_cast<f32>(from) + (static_cast<f32>(to) - static_cast<f32>(from)) * t;
    return static_cast<u8>(std::clamp(v + 0.5f, 0.0f, 255.0f));
}

void writeVertex(ks::gfx::StandardVertex& out, const f32 p[3], const u8 color[4], f32 u, f32 v) {
    std::memcpy(out.position, p, sizeof out.position);
    std::memcpy(out.color, color, 4);
    out.texCoord[0] = u;
    out.texCoord[1] = v;
}

} // namespace

// --- TraceRenderer ---

TraceRenderer::TraceRenderer(Trace& t) : trace(&t) {
    name = "efx::Trace";
    // The samples are in world space, seen by the effects' camera as the effect batches are.
    const Sys* sys = Sys::getInstance();
    if (sys != nullptr && sys->camera != nullptr) {
        ks::math::mulMatrix44(viewProjection, sys->camera->projection, sys->camera->view);
        std::memcpy(eye, sys->camera->eye, sizeof eye);
        hasCamera = 1;
    }
}

void TraceRenderer::setupRenderState(ks::gfx::DrawContext& ctx) {
    GeometryRenderer::setupRenderState(ctx);
    if (hasCamera == 0) return;
    static const f32 Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ctx.device->setMatrix(ks::gfx::MatrixWorld, Identity);
    ctx.device->setMatrix(10, viewProjection); // "mWVP"
}

f32 TraceRenderer::getDepth(ks::gfx::DrawContext& ctx) {
    if (hasCamera == 0) return GeometryRenderer::getDepth(ctx);
    const f32 d[3] = {eye[0] - position[0], eye[1] - position[1], eye[2] - position[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

TraceRenderer* TraceRenderer::create(Trace& trace, u32 capacity) {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    if (gfx == nullptr || capacity == 0) return nullptr;
    void* m = gfx->allocateFrameMemory(sizeof(TraceRenderer), 16);
    void* n = gfx->allocateFrameMemory(sizeof(ks::gfx::Geometry*) * capacity, 16);
    if (m == nullptr || n == nullptr) return nullptr;
    auto* r = ::new (m) TraceRenderer(trace);
    r->nodes = static_cast<ks::gfx::Geometry**>(n);
    r->nodeCapacity = capacity;
    return r;
}

bool TraceRenderer::addNode(ks::gfx::Geometry* g) {
    if (g == nullptr || nodeCount == nodeCapacity) return false;
    nodes[nodeCount++] = g;
    if (geometry == nullptr) geometry = g;
    return true;
}

void TraceRenderer::applyShader(ks::gfx::DrawContext& ctx) {
    // The base draw bound the first node; the others are bound and drawn in turn.
    GeometryRenderer::applyShader(ctx);
    for (u32 i = 1; i < nodeCount; ++i) {
        geometry = nodes[i];
        drawGeometry(ctx);
        GeometryRenderer::applyShader(ctx);
    }
    geometry = nodeCount != 0 ? nodes[0] : nullptr;
}

// --- Trace ---

Trace* Trace::create(ks::memory::MemoryPool* pool, const TraceSettings& s) {
    if (pool == nullptr || s.pointCount < 2 || s.pointCount > TraceSettings::MaxPoints || s.subdivisions == 0 ||
        s.capacity < 2 || s.capacity == NoSlot || s.interpolationSteps == 0)
        return nullptr;
    const u32 rings = u32{s.pointCount - 1u} * s.subdivisions;
    const u64 bytes = u64{rings} * s.capacity * s.interpolationSteps * sizeof(TraceSample);
    void* mem = pool->allocate(sizeof(Trace), 16);
    auto* buffer = static_cast<TraceSample*>(pool->allocate(bytes, 16));
    if (mem == nullptr || buffer == nullptr) {
        if (mem != nullptr) pool->free(mem);
        if (buffer != nullptr) pool->free(buffer);
        return nullptr;
    }
    std::memset(static_cast<void*>(buffer), 0, bytes);
    return ::new (mem) Trace(s, buffer, rings);
}

Trace::Trace(const TraceSettings& s, TraceSample* buffer, u32 rings_)
    : shader(s.shader), textureId(s.textureId), model(s.model), pointCount(s.pointCount), subdivisions(s.subdivisions),
      blendMode(s.blendMode), layer(s.layer), subLayer(s.subLayer), alphaEasing(s.alphaEasing), capacity(s.capacity),
      steps(s.interpolationSteps), interval(s.samplingInterval), remaining(s.recordingTime), stillness(s.stillness),
      offsetScale(s.offsetScale), samples(buffer), rings(rings_), ringStride(u32{s.capacity} * s.interpolationSteps) {
    std::memcpy(points, s.points, sizeof points);
    std::memcpy(startColor, s.startColor, 4);
    std::memcpy(endColor, s.endColor, 4);
    fade.duration = s.fadeDuration;
    fade.easing = s.fadeEasing;
    if (model != nullptr) model->addReference();
    if (shader != nullptr) shader->addReference();
}

Trace::~Trace() {
    if (model != nullptr) model->releaseReference();
    if (shader != nullptr) shader->releaseReference();
    ks::memory::free(samples);
}

void Trace::operator delete(void* p) {
    ks::memory::free(p);
}

void Trace::reset() {
    remaining = 0.0f;
    countdown = 0;
    intervalCount = 0;
    recording = 0;
    std::memset(static_cast<void*>(samples), 0, u64{rings} * ringStride * sizeof(TraceSample));
    head = erase = 0;
    lastSample = NoSlot;
}

void Trace::chainPoint(u32 k, f32 out[3]) const {
    const TraceChainPoint& c = points[k];
    out[0] = out[1] = out[2] = 0.0f;
    if (c.node == TraceChainPoint::NoNode || model == nullptr || c.node >= model->getNodeCount()) return;
    const f32* m = model->getNodeWorldMatrix(c.node);
    if (c.offset[0] == 0.0f && c.offset[1] == 0.0f && c.offset[2] == 0.0f) {
        std::memcpy(out, m + 12, 12);
        return;
    }
    const f32 o[3] = {c.offset[0] * offsetScale, c.offset[1] * offsetScale, c.offset[2] * offsetScale};
    for (u32 i = 0; i < 3; ++i)
        out[i] = m[i] * o[0] + m[4 + i] * o[1] + m[8 + i] * o[2] + m[12 + i];
}

void Trace::takeSample(u32 slot) {
    f32 p[TraceSettings::MaxPoints][3];
    for (u32 k = 0; k < pointCount; ++k)
        chainPoint(k, p[k]);
    const f32 s = static_cast<f32>(subdivisions);
    const f32 limit = stillness * stillness;
    for (u32 i = 0; i + 1 < pointCount; ++i)
        for (u32 j = 0; j < subdivisions; ++j) {
            const u32 ring = i * subdivisions + j;
            TraceSample& out = sample(ring, slot);
            for (u32 c = 0; c < 3; ++c) {
                const f32 d = p[i + 1][c] - p[i][c];
                out.a[c] = p[i][c] + d * static_cast<f32>(j) / s;
                out.b[c] = p[i][c] + d * static_cast<f32>(j + 1) / s;
            }
            out.valid = 1;
            out.still = 0;
            if (lastSample != NoSlot && lastSample != slot) {
                const TraceSample& last = sample(ring, lastSample);
                // A threshold of 0 never calls a sample still.
                if (last.valid != 0 && distanceSquared(out.a, last.a) < limit && distanceSquared(out.b, last.b) < limit)
                    out.still = 1;
            }
        }
}

void Trace::clearSlot(u32 slot) {
    for (u32 r = 0; r < rings; ++r) {
        std::memset(static_cast<void*>(&sample(r, slot)), 0, sizeof(TraceSample));
        for (u32 k = 0; k + 1 < steps; ++k)
            std::memset(static_cast<void*>(&between(r, slot, k)), 0, sizeof(TraceSample));
    }
}

u32 Trace::walk(u8* order) const {
    u32 n = 0;
    u32 slot = head;
    for (u32 i = 0; i < capacity; ++i) {
        slot = (slot == 0 ? capacity : slot) - 1;
        const TraceSample& s = sample(0, slot);
        if (s.valid != 0 && s.still == 0) order[n++] = static_cast<u8>(slot);
    }
    return n;
}

void Trace::update(f32 dt) {
    if (dt <= 0.0f) return;
    bool shrink = recording == 0;
    if (recording != 0) {
        if (remaining > 0.0f) {
            remaining -= dt;
            if (remaining <= 0.0f) {
                remaining = 0.0f;
                recording = 0;
                shrink = true;
            }
        }
        if (!shrink) {
            if (countdown > 0) {
                --countdown;
            } else {
                countdown = interval;
                takeSample(head);
                lastSample = head;
                head = erase = static_cast<u8>((head + 1) % capacity);
            }
        }
    }
    if (shrink) {
        if (lastSample == erase) lastSample = NoSlot;
        clearSlot(erase);
        erase = static_cast<u8>((erase + 1) % capacity);
    }
    u8 order[NoSlot];
    const u32 n = walk(order);
    intervalCount = static_cast<u8>(n != 0 ? n - 1 : 0);
    if (n >= 2 && buildAttributes(dt, order, n) && steps >= 2) interpolate(order, n);
}

bool Trace::buildAttributes(f32 dt, const u8* order, u32 n) {
    f32 f = 1.0f;
    if (fade.duration > 0.0f) {
        if (fade.elapsed >= fade.duration) {
            reset();
            return false;
        }
        fade.elapsed = std::clamp(fade.elapsed + dt, 0.0f, fade.duration);
        f = ks::math::ease(fade.easing, 1.0f - fade.elapsed / fade.duration);
    }
    const f32 s = static_cast<f32>(subdivisions);
    const f32 across = s * static_cast<f32>(pointCount - 1);
    const f32 intervals = static_cast<f32>(intervalCount);
    for (u32 r = 0; r < rings; ++r) {
        const f32 i = static_cast<f32>(r / subdivisions), j = static_cast<f32>(r % subdivisions);
        for (u32 k = 0; k < n; ++k) {
            TraceSample& x = sample(r, order[k]);
            const f32 t = static_cast<f32>(k) / intervals;
            x.uA = (j + i * s) / across;
            x.uB = (i * s + j + 1.0f) / across;
            x.v = t;
            if (recording != 0) {
                for (u32 c = 0; c < 3; ++c)
                    x.color[c] = lerpByte(startColor[c], endColor[c], t);
                x.color[3] = lerpByte(startColor[3], endColor[3], ks::math::ease(alphaEasing, t));
            } else if (k + 1 < n) {
                // Newest first: the next older sample has not been rewritten yet.
                std::memcpy(x.color, sample(r, order[k + 1]).color, 4);
            }
            if (f != 1.0f) x.color[3] = static_cast<u8>(static_cast<f32>(x.color[3]) * f);
        }
    }
    return true;
}

void Trace::interpolate(const u8* order, u32 n) {
    const f32 m = static_cast<f32>(steps);
    // While recording only the two newest spans move; the older ones keep their points.
    const u32 moving = recording != 0 ? std::min<u32>(2, n - 1) : n - 1;
    for (u32 r = 0; r < rings; ++r)
        for (u32 q = 0; q + 1 < n; ++q) {
            const TraceSample& newer = sample(r, order[q == 0 ? 0 : q - 1]);
            const TraceSample& here = sample(r, order[q]);
            const TraceSample& older = sample(r, order[q + 1]);
            const TraceSample& after = sample(r, order[q + 2 < n ? q + 2 : q + 1]);
            for (u32 k = 1; k < steps; ++k) {
                TraceSample& out = between(r, order[q], k - 1);
                const f32 t = static_cast<f32>(k) / m;
                if (q < moving || out.valid == 0) {
                    splinePoint(out.a, newer.a, here.a, older.a, after.a, t);
                    splinePoint(out.b, newer.b, here.b, older.b, after.b, t);
                }
                for (u32 c = 0; c < 4; ++c)
                    out.color[c] = lerpByte(here.color[c], older.color[c], t);
                out.uA = here.uA;
                out.uB = here.uB;
                out.v = here.v + (older.v - here.v) * t;
                out.valid = 1;
                out.still = 0;
            }
        }
}

u32 Trace::stripVertexCount() const {
    const u32 c = 2 + 2 * u32{intervalCount} + 2 * u32{intervalCount} * (steps - 1u);
    return c & ~1u;
}

u32 Trace::writeStrip(u32 ring, const u8* order, u32 n, ks::gfx::StandardVertex* v, u32 c) const {
    // Newest first: each sample's pair, then the pairs between it and the next older one.
    u32 written = 0;
    for (u32 k = 0; k < n && written + 2 <= c; ++k) {
        const TraceSample& s = sample(ring, order[k]);
        writeVertex(v[written++], s.a, s.color, s.uA, s.v);
        writeVertex(v[written++], s.b, s.color, s.uB, s.v);
        if (steps < 2 || k + 1 == n) continue;
        for (u32 j = 0; j + 1 < steps && written + 2 <= c; ++j) {
            const TraceSample& p = between(ring, order[k], j);
            writeVertex(v[written++], p.a, p.color, p.uA, p.v);
            writeVertex(v[written++], p.b, p.color, p.uB, p.v);
        }
    }
    return written;
}

u32 Trace::writeStrip(u32 ring, ks::gfx::StandardVertex* out, u32 capacity) const {
    u8 order[NoSlot];
    const u32 n = walk(order);
    return ring < rings ? writeStrip(ring, order, n, out, capacity) : 0;
}

TraceRenderer* Trace::buildDraw() {
    if (!isVisible() || intervalCount == 0) return nullptr;
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    TraceRenderer* r = gfx != nullptr ? TraceRenderer::create(*this, rings) : nullptr;
    if (r == nullptr) return nullptr;
    u8 order[NoSlot];
    const u32 n = walk(order);
    const u32 c = stripVertexCount();
    for (u32 ring = 0; ring < rings; ++ring) {
        void* vm = gfx->allocatePrimitiveMemory(u64{c} * sizeof(ks::gfx::StandardVertex), VertexAlignment);
        void* gm = gfx->allocateFrameMemory(sizeof(ks::gfx::Geometry), 16);
        if (vm == nullptr || gm == nullptr) break;
        auto* v = static_cast<ks::gfx::StandardVertex*>(vm);
        std::memset(vm, 0, u64{c} * sizeof(ks::gfx::StandardVertex));
        const u32 written = writeStrip(ring, order, n, v, c);
        ks::gfx::VertexStreamImpl<ks::gfx::StandardVertex> stream(v, written);
        auto* g = ::new (gm) ks::gfx::Geometry(
            ks::gfx::GeometryStreamsDesc{ks::gfx::PrimitiveTriangleStrip, &stream, nullptr, 0, 1}, "efx::Trace");
        if (g->getCore().isValid()) r->addNode(g);
    }
    if (r->getNodeCount() == 0) return nullptr;
    ks::gfx::getDefaultRenderState(&r->renderState);
    r->renderState.flags &= ~3u;
    r->renderState.blendMode = blendMode;
    r->renderState.depthWrite = 0;
    if (textureId >= 0 && ks::gfx::resolveTextureInstance(static_cast<u32>(textureId)) != nullptr) {
        r->setTexture(0, static_cast<u32>(textureId));
    }
    r->shaderInstance = shader;
    static const f32 Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    r->setWorldMatrix(Identity);
    ks::gfx::submitDrawingBatch(r, ks::gfx::LayerPosition{layer, subLayer}, ks::gfx::makeScreenId(0));
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
        nn::diag::LogVerbose(1, "efx: trace %u:%u drawn as %u triangle strips of up to %u vertices on layer %u",
                             handle.index, handle.serial, r->getNodeCount(), c, layer);
    return r;
}

} // namespace ks::efx
