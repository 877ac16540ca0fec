#include "ks/efx/RingRenderer.h"

#include <cstring>
#include <new>

#include "ks/efx/Base.h"
#include "ks/efx/ByteLoad.h"
#include "ks/efx/Root.h"
#include "ks/efx/RowMatrix.h"
#include "ks/efx/Sys.h"
#include "ks/gfx/Camera.h"
#include "ks/gfx/Gfx.h"
#include "ks/math/Math.h"

namespace ks::efx {

namespace {

constexpr u32 OffSegments = 8536, OffBands = 8540, OffSweep = 8544, OffSweepRepeat = 8548, OffBandOffset = 8560,
              OffBandRepeat = 8564, OffBillboardMode = 8632, OffCoordinateMode = 1620;
constexpr u32 VertexAlignment = 128;
constexpr f32 DegToRad = 0.017453294f;

} // namespace

void particleWorldMatrix(const Particle& p, f32 out[16]) {
    identity(out);
    p.computeWorldMatrix(out, Particle::MatrixRotation | Particle::MatrixOrientation);
    // Local and effect-space particles place their translation through the emitter.
    const Emitter* e = p.emitter;
    if (e != nullptr && e->bytes() != nullptr && i32At(e->bytes(), OffCoordinateMode) > 2) {
        const f32* w = e->transform.worldMatrix;
        for (int i = 0; i < 3; ++i)
            out[12 + i] = p.position[0] * w[i] + p.position[1] * w[4 + i] + p.position[2] * w[8 + i] + w[12 + i];
    }
}

RingRenderer::RingRenderer(DrawContext& context, Root& r, Emitter& e) : RendererBase(context, r, e) {
    name = "efx::Ring";
    useStripPrograms();
}

RingRenderer* RingRenderer::create(DrawContext& context, Root& root, Emitter& emitter) {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    void* m = gfx != nullptr ? gfx->allocateFrameMemory(sizeof(RingRenderer), 16) : nullptr;
    return m != nullptr ? ::new (m) RingRenderer(context, root, emitter) : nullptr;
}

u32 RingRenderer::segments() const {
    // Zero segments would divide the sweep by zero.
    const i32 s = record != nullptr ? i32At(record, OffSegments) : 1;
    return s < 1 ? 1u : s > 4096 ? 4096u : static_cast<u32>(s);
}

u32 RingRenderer::bands() const {
    const i32 b = record != nullptr ? i32At(record, OffBands) : 1;
    return b < 1 ? 1u : b > 64 ? 64u : static_cast<u32>(b);
}

void RingRenderer::ringMatrix(const Particle& p, f32 out[16]) const {
    particleWorldMatrix(p, out);
    const i32 mode = i32At(record, OffBillboardMode);
    const Sys* s = Sys::getInstance();
    if (mode == 0 || s == nullptr || s->camera == nullptr) return;
    // The particle's rotation turned by the camera's rotation for that mode.
    f32 view[16], turn[16], turned[16];
    selectCameraMatrix(*s->camera, mode, view);
    identity(turn);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            turn[4 * r + c] = view[4 * c + r];
    f32 rotation[16];
    std::memcpy(rotation, out, 64);
    rotation[12] = rotation[13] = rotation[14] = 0.0f;
    multiply(turned, rotation, turn);
    std::memcpy(turned + 12, out + 12, 12);
    std::memcpy(out, turned, 64);
}

void RingRenderer::writeRing(const Particle& p, f32 k, ParticleVertex* out) const {
    const u32 S = segments(), R = bands();
    const f32 a = p.finalScale[0] * k, b = p.finalScale[1] * k, c = p.finalScale[2] * k;
    const f32 step = f32At(record, OffSweep) * DegToRad / static_cast<f32>(S);
    const f32 radiusStep = (p.ring[1] - p.ring[0]) / static_cast<f32>(R);
    const f32 heightStep = (p.ring[3] * c - p.ring[2] * c) / static_cast<f32>(R);
    const f32 U = f32At(record, OffSweepRepeat), W = f32At(record, OffBandRepeat), offset = f32At(record, OffBandOffset);
    f32 rects[UvSetCount][4];
    for (u32 slot = 0; slot < UvSetCount; ++slot)
        slotRect(p, slot, rects[slot]);
    const u32 word = p.drawingColorWord();
    // Edge e (0 inner .. R outer): colour 1 inside, 2 outside, 3 between the bands.
    auto edgeColor = [&](u32 e) {
        const u32 ringWord = e == 0 ? p.ringColor[0] : e == R ? p.ringColor[1] : p.ringColor[2];
        return combineColors(ringWord, word);
    };
    ParticleVertex* v = out;
    for (u32 band = 0; band < R; ++band) {
        const f32 r0 = p.ring[0] + static_cast<f32>(band) * radiusStep, r1 = r0 + radiusStep;
        const f32 z0 = p.ring[2] * c + static_cast<f32>(band) * heightStep, z1 = z0 + heightStep;
        for (u32 j = 0; j <= S; ++j) {
            const f32 angle = static_cast<f32>(j) * step;
            const f32 sn = ks::math::fastSin(angle), cs = ks::math::fastCos(angle);
            for (u32 edge = 0; edge < 2; ++edge, ++v) {
                const f32 r = edge == 0 ? r0 : r1;
                std::memset(v, 0, sizeof *v);
                v->position[0] = r * a * sn;
                v->position[1] = r * b * cs;
                v->position[2] = edge == 0 ? z0 : z1;
                writeVertexColors(*v, p, edgeColor(band + edge));
                for (u32 slot = 0; slot < 6; ++slot) {
                    const f32* q = rects[slot];
                    const f32 u = q[0] + static_cast<f32>(j) * (q[2] - q[0] + U - 1.0f) / static_cast<f32>(S);
                    const f32 top = q[1] + offset;
                    const f32 tv = top + static_cast<f32>(band + edge) * (q[3] + W - 1.0f - top) / static_cast<f32>(R);
                    v->texcoord[slot / 2][2 * (slot % 2)] = u;
                    v->texcoord[slot / 2][2 * (slot % 2) + 1] = tv;
                }
                std::memcpy(v->texcoord[3], v->texcoord[0], 16);
            }
        }
    }
}

u32 RingRenderer::buildGeometries(ParticleVertex* vertices, u32 capacity) {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    const u32 V = (2 * segments() + 2) * bands();
    u32 built = 0;
    list = GeometryList{};
    for (Base& node : emitter->getChildren()) {
        if (built >= capacity) break;
        if (node.getKind() != KindParticle) continue;
        auto& p = static_cast<Particle&>(node);
        if (!drawsParticle(p)) continue;
        void* m = gfx != nullptr ? gfx->allocateFrameMemory(sizeof(InternalGeometry), 16) : nullptr;
        if (m == nullptr) continue;
        auto* g = ::new (m) InternalGeometry();
        g->particle = &p;
        ringMatrix(p, g->matrix);
        ParticleVertex* v = vertices + u64{built} * V;
        writeRing(p, nearFadeFactor(g->matrix + 12), v);
        ks::gfx::GeometryDesc d;
        d.primitiveType = 4;
        d.vertices = v;
        d.vertexCount = V;
        d.vertexBytes = u64{V} * sizeof(ParticleVertex);
        d.stride = sizeof(ParticleVertex);
        d.layout = &particleVertexLayout();
        d.flags = ks::gfx::GeometryDesc::FlagFrameOnly;
        if (!g->build(d, nullptr, "efx::Ring")) continue;
        list.append(g);
        ++built;
    }
    return built;
}

void RingRenderer::update(ks::gfx::DrawContext&) {
    u32 n = 0;
    if (!passCameraTest(n)) return;
    const u64 V = (2 * segments() + 2) * bands();
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    auto* vertices = n != 0 && gfx != nullptr ? static_cast<ParticleVertex*>(gfx->allocatePrimitiveMemory(
                                                    V * n * sizeof(ParticleVertex), VertexAlignment))
                                              : nullptr;
    if (vertices == nullptr || buildGeometries(vertices, n) == 0) {
        flags |= FlagEmpty;
        return;
    }
    geometry = list.head;
    setUpWorldMatrix();
    boundTexture = setUpTexture();
    setPosition(root->worldMatrix[12], root->worldMatrix[13], root->worldMatrix[14]);
}

bool RingRenderer::draw(ks::gfx::DrawContext&) {
    return true;
}

void RingRenderer::execute(ks::gfx::DrawContext& ctx) {
    for (InternalGeometry* g = list.head; g != nullptr; g = g->next) {
        geometry = g;
        drawMatrix = g->matrix;
        drawParticle = g->particle;
        render(ctx);
    }
    drawMatrix = nullptr;
    drawParticle = nullptr;
}

} // namespace ks::efx
