#include "ks/efx/TrailRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "ks/efx/Base.h"
#include "ks/efx/ByteLoad.h"
#include "ks/efx/RingRenderer.h"
#include "ks/efx/Root.h"
#include "ks/efx/RowMatrix.h"
#include "ks/efx/Sys.h"
#include "ks/gfx/Camera.h"
#include "ks/gfx/Gfx.h"

namespace ks::efx {

namespace {

constexpr u32 OffMode = 8636, OffKeepOrientation = 8640, OffSubdivisions = 8644, OffTextureLength = 8648,
              OffRibbons = 8652, OffRepeat = 8656, OffStartColor = 8660, OffEndColor = 8676, OffWidthPivot = 8060,
              OffParticleFlags = 7912, OffNodeDrawFlags = 28;
constexpr u32 DrawFlagLengthRule = 1u << 15, DrawFlagFullCircle = 1u << 16;
constexpr f32 Pi = 3.14159265f, MinSpan = 0.00001f;
constexpr u32 VertexAlignment = 128;

f32 distance3(const f32 a[3], const f32 b[3]) {
    const f32 d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return length3(d);
}

void cross3(const f32 a[3], const f32 b[3], f32 out[3]) {
    const f32 r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    std::memcpy(out, r, sizeof r);
}

void transformVector(const f32 m[16], const f32 v[3], f32 out[3]) {
    const f32 r[3] = {v[0] * m[0] + v[1] * m[4] + v[2] * m[8], v[0] * m[1] + v[1] * m[5] + v[2] * m[9],
                      v[0] * m[2] + v[1] * m[6] + v[2] * m[10]};
    std::memcpy(out, r, sizeof r);
}

void transformPoint(const f32 m[16], const f32 v[3], f32 out[3]) {
    transformVector(m, v, out);
    for (int i = 0; i < 3; ++i)
        out[i] += m[12 + i];
}

f32 catmullRom(f32 p0, f32 p1, f32 p2, f32 p3, f32 t) {
    const f32 t2 = t * t, t3 = t2 * t;
    return 0.5f * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                   (3.0f * p1 - p0 - 3.0f * p2 + p3) * t3);
}

} // namespace

TrailRenderer::TrailRenderer(DrawContext& context, Root& r, Emitter& e) : RendererBase(context, r, e) {
    name = "efx::Trail";
    useStripPrograms();
    identity(viewMatrix);
    identity(inverseViewMatrix);
    if (context.camera != nullptr) {
        std::memcpy(viewMatrix, context.camera->view, 64);
        std::memcpy(inverseViewMatrix, context.camera->inverseView, 64);
    }
}

TrailRenderer* TrailRenderer::create(DrawContext& context, Root& root, Emitter& emitter) {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    void* m = gfx != nullptr ? gfx->allocateFrameMemory(sizeof(TrailRenderer), 16) : nullptr;
    return m != nullptr ? ::new (m) TrailRenderer(context, root, emitter) : nullptr;
}

u32 TrailRenderer::ribbons() const {
    const i32 b = i32At(record, OffRibbons);
    return static_cast<u32>(std::clamp(b, 1, static_cast<i32>(MaxPoints / 2)));
}

bool TrailRenderer::fullCircle() const {
    return (drawFlags() & DrawFlagFullCircle) != 0;
}

u32 TrailRenderer::drawFlags() const {
    const NodeRecord* e = emitter->record;
    return e != nullptr && e->header() != nullptr ? detail::loadAt<u32>(e->header(), OffNodeDrawFlags) : 0;
}

u32 TrailRenderer::crossSections() const {
    return fullCircle() ? 2 * ribbons() : ribbons();
}

u32 TrailRenderer::buildSamples(Sample* out, u32 capacity) {
    const i32 mode = i32At(record, OffMode);
    const bool keep = u32At(record, OffKeepOrientation) != 0;
    const u32 c = crossSections();
    const f32 step = Pi / static_cast<f32>(ribbons());
    const f32* pivot = emitter->transform.worldMatrix + 12;
    u32 n = 0;
    length = 0.0f;
    // Cross-section points of modes 1-3 from a frame: the width along one local axis, turned
    // about another.
    auto fixedPoints = [&](Sample& s, const f32 frame[16]) {
        const u32 along = mode == 1 ? 1u : mode == 2 ? 2u : 0u;
        f32 axis[3] = {0, 0, 0};
        axis[mode == 1 ? 0 : mode == 2 ? 1 : 2] = 1.0f;
        f32 local[3] = {0, 0, 0};
        local[along] = s.width;
        for (u32 k = 0; k < c; ++k) {
            f32 turned[3];
            rotateAboutAxis(local, axis, step * static_cast<f32>(k), turned);
            transformVector(frame, turned, s.points[k]);
        }
    };
    auto fill = [&](Sample& s, const f32 at[3], const f32 frame[16]) {
        std::memset(&s, 0, sizeof s);
        std::memcpy(s.position, at, 12);
        s.orientation[3] = 1.0f;
        if (keep) {
            matrixQuaternion(frame, s.orientation);
            const f32 d[3] = {at[0] - pivot[0], at[1] - pivot[1], at[2] - pivot[2]};
            f32 inverse[4];
            inverseQuaternion(s.orientation, inverse);
            rotateByQuaternion(inverse, d, s.offset);
        }
    };
    const Particle* last = nullptr;
    for (Base& node : emitter->getChildren()) {
        if (n >= capacity) break;
        if (node.getKind() != KindParticle) continue;
        auto& p = static_cast<Particle&>(node);
        f32 m[16];
        particleWorldMatrix(p, m);
        if (last != nullptr) {
            f32 lm[16];
            particleWorldMatrix(*last, lm);
            const f32 span = distance3(m + 12, lm + 12);
            if (!(span > MinSpan)) continue;
            length += span;
        }
        Sample& s = out[n];
        fill(s, m + 12, m);
        s.span = last != nullptr ? distance3(m + 12, out[n - 1].position) : 0.0f;
        s.accumulated = length;
        std::memcpy(s.output1, p.color.output1, 16);
        std::memcpy(s.output2, p.color.output2, 16);
        s.colorWord = p.drawingColorWord();
        std::memcpy(s.scale, p.color.scale, 12);
        s.scale[3] = p.color.alphaScale;
        s.width = p.finalScale[0];
        if (mode >= 1 && mode <= 3) fixedPoints(s, m);
        last = &p;
        ++n;
    }
    if (n == 0) return 0;
    // The end point: the emitter's, kept once it stops emitting.
    if ((emitter->infinite != 0 || emitter->getState() == StateRunning) && n < capacity) {
        f32 end[3];
        if (emitter->emitting == 0 && emitter->trailEndValid != 0) {
            std::memcpy(end, emitter->trailEnd, 12);
        } else {
            std::memcpy(end, emitter->transform.worldMatrix + 12, 12);
            std::memcpy(emitter->trailEnd, end, 12);
            emitter->trailEndValid = 1;
        }
        const f32 span = distance3(end, out[n - 1].position);
        if (span > MinSpan) {
            Sample& s = out[n];
            const Sample& previous = out[n - 1];
            fill(s, end, emitter->transform.worldMatrix);
            std::memcpy(s.output1, previous.output1, 16);
            std::memcpy(s.output2, previous.output2, 16);
            s.colorWord = previous.colorWord;
            std::memcpy(s.scale, previous.scale, 16);
            s.width = previous.width;
            length += span;
            s.span = span;
            s.accumulated = length;
            if (mode >= 1 && mode <= 3) fixedPoints(s, emitter->transform.worldMatrix);
            ++n;
        }
    }
    return n;
}

u32 TrailRenderer::subdivide(const Sample* in, u32 count, u32 u, Sample* out) const {
    if (count < 2 || u < 2) {
        std::memcpy(out, in, sizeof(Sample) * count);
        return count;
    }
    const bool keep = u32At(record, OffKeepOrientation) != 0;
    const u32 c = crossSections();
    const f32* pivot = emitter->transform.worldMatrix + 12;
    u32 n = 0;
    for (u32 i = 0; i + 1 < count; ++i) {
        const Sample& a = in[i];
        const Sample& b = in[i + 1];
        const Sample& a0 = in[i == 0 ? 0 : i - 1];
        const Sample& b1 = in[i + 2 < count ? i + 2 : count - 1];
        out[n++] = a;
        for (u32 k = 1; k < u; ++k) {
            const f32 t = static_cast<f32>(k) / static_cast<f32>(u);
            Sample& s = out[n++];
            s = a;
            auto lerp = [t](f32 x, f32 y) { return x + (y - x) * t; };
            for (int j = 0; j < 4; ++j) {
                s.output1[j] = lerp(a.output1[j], b.output1[j]);
                s.output2[j] = lerp(a.output2[j], b.output2[j]);
                s.scale[j] = lerp(a.scale[j], b.scale[j]);
            }
            s.width = lerp(a.width, b.width);
            s.texture = lerp(a.texture, b.texture);
            if (keep) {
                slerpQuaternion(a.orientation, b.orientation, t, s.orientation);
                for (int j = 0; j < 3; ++j)
                    s.offset[j] = catmullRom(a0.offset[j], a.offset[j], b.offset[j], b1.offset[j], t);
                f32 turned[3];
                rotateByQuaternion(s.orientation, s.offset, turned);
                for (int j = 0; j < 3; ++j)
                    s.position[j] = pivot[j] + turned[j];
            } else {
                for (int j = 0; j < 3; ++j)
                    s.position[j] = catmullRom(a0.position[j], a.position[j], b.position[j], b1.position[j], t);
            }
            for (u32 q = 0; q < c; ++q)
                for (int j = 0; j < 3; ++j)
                    s.points[q][j] = catmullRom(a0.points[q][j], a.points[q][j], b.points[q][j], b1.points[q][j], t);
        }
    }
    out[n++] = in[count - 1];
    // The spans measured again.
    f32 total = 0.0f;
    out[0].span = 0.0f;
    out[0].accumulated = 0.0f;
    for (u32 i = 1; i < n; ++i) {
        out[i].span = distance3(out[i].position, out[i - 1].position);
        total += out[i].span;
        out[i].accumulated = total;
    }
    return n;
}

void TrailRenderer::finishSamples(Sample* s, u32 count) {
    const i32 mode = i32At(record, OffMode);
    const f32 textureLength = f32At(record, OffTextureLength);
    length = count != 0 ? s[count - 1].accumulated : 0.0f;
    const f32 L = length;
    const f32 G = (drawFlags() & DrawFlagLengthRule) != 0 && textureLength > 0.0f ? L / textureLength
                                                                               : f32At(record, OffRepeat);
    f32 start[4], end[4];
    std::memcpy(start, record + OffStartColor, 16);
    std::memcpy(end, record + OffEndColor, 16);
    const u32 c = crossSections();
    const f32 step = Pi / static_cast<f32>(ribbons());
    f32 d[3] = {0, 0, 1};
    for (u32 i = 0; i < count; ++i) {
        const f32 hh = L > 0.0f ? s[i].accumulated / L : 0.0f;
        s[i].texture = G * (1.0f - hh);
        u32 word = 0;
        for (int k = 0; k < 4; ++k) {
            const f32 v = std::clamp(start[k] + (end[k] - start[k]) * hh, 0.0f, 1.0f);
            word |= u32(std::nearbyint(v * 255.0f)) << (8 * k);
        }
        s[i].colorWord = combineColors(word, s[i].colorWord);
        if (i + 1 < count) {
            const f32 next[3] = {s[i + 1].position[0] - s[i].position[0], s[i + 1].position[1] - s[i].position[1],
                                 s[i + 1].position[2] - s[i].position[2]};
            normalise(next, d);
        }
        if (mode == 0 || mode == 4) {
            f32 first[3];
            if (mode == 4) {
                const f32 across[3] = {-d[1], d[0], 0.0f};
                normalise(across, first);
            } else {
                const f32 ones[3] = {1, 1, 1};
                f32 x[3];
                cross3(d, ones, x);
                normalise(x, first);
            }
            for (int j = 0; j < 3; ++j)
                first[j] *= s[i].width;
            const f32 axis[3] = {mode == 4 ? -d[0] : d[0], mode == 4 ? -d[1] : d[1], mode == 4 ? -d[2] : d[2]};
            for (u32 k = 0; k < c; ++k)
                rotateAboutAxis(first, axis, step * static_cast<f32>(k), s[i].points[k]);
        }
    }
}

u32 TrailRenderer::writeStrips(const Sample* s, u32 count, ParticleVertex* out) const {
    const u32 c = crossSections();
    const bool circle = fullCircle();
    const bool pivoted = (u32At(record, OffParticleFlags) & (1u << 2)) != 0;
    const f32 pivot = f32At(record, OffWidthPivot);
    const u32 m = 2 * count;
    // The first particle's texture rectangles serve the whole band.
    f32 rects[6][4];
    const Particle* first = nullptr;
    for (const Base& node : emitter->getChildren())
        if (node.getKind() == KindParticle) {
            first = static_cast<const Particle*>(&node);
            break;
        }
    for (u32 slot = 0; slot < 6; ++slot) {
        if (first != nullptr)
            slotRect(*first, slot, rects[slot]);
        else
            rects[slot][0] = rects[slot][1] = 0.0f, rects[slot][2] = rects[slot][3] = 1.0f;
    }
    for (u32 k = 0; k < c; ++k) {
        ParticleVertex* v = out + k * m;
        for (u32 i = 0; i < count; ++i, v += 2) {
            const f32* centre = s[i].position;
            const f32* p = s[i].points[k];
            f32 a[3], b[3];
            f32 ua = 0.0f, ub = 1.0f; // shares of the rectangle's width
            for (int j = 0; j < 3; ++j) {
                if (circle) {
                    const bool firstHalf = k < c / 2;
                    a[j] = firstHalf ? centre[j] + p[j] : centre[j];
                    b[j] = firstHalf ? centre[j] : centre[j] + p[j];
                } else if (pivoted) {
                    a[j] = centre[j] + 2.0f * (1.0f - pivot) * p[j];
                    b[j] = centre[j] - 2.0f * pivot * p[j];
                } else {
                    a[j] = centre[j] + p[j];
                    b[j] = centre[j] - p[j];
                }
            }
            if (circle) {
                if (k < c / 2)
                    ub = 0.5f;
                else
                    ua = 0.5f;
            }
            for (u32 e = 0; e < 2; ++e) {
                ParticleVertex& x = v[e];
                std::memset(&x, 0, sizeof x);
                std::memcpy(x.position, e == 0 ? a : b, 12);
                std::memcpy(x.color0, s[i].output1, 16);
                std::memcpy(x.color1, s[i].output2, 16);
                std::memcpy(x.texcoord[6], s[i].scale, 16);
                for (int ch = 0; ch < 4; ++ch)
                    x.colorWord[ch] = static_cast<u8>(s[i].colorWord >> (8 * ch));
                for (u32 slot = 0; slot < 6; ++slot) {
                    const f32* q = rects[slot];
                    const f32 share = e == 0 ? ua : ub;
                    x.texcoord[slot / 2][2 * (slot % 2)] = q[0] + share * (q[2] - q[0]);
                    x.texcoord[slot / 2][2 * (slot % 2) + 1] = q[1] + s[i].texture * (q[3] - q[1]);
                }
                std::memcpy(x.texcoord[3], x.texcoord[0], 16);
            }
        }
    }
    return m;
}

void TrailRenderer::update(ks::gfx::DrawContext&) {
    u32 n = 0;
    if (!passCameraTest(n)) return;
    if (n < 2) {
        flags |= FlagEmpty;
        return;
    }
    const i32 sub = i32At(record, OffSubdivisions);
    const u32 u = static_cast<u32>(std::clamp(sub, 0, 15)) + 1;
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    const u64 room = u64{u} * (n + 1);
    auto* raw = gfx != nullptr ? static_cast<Sample*>(gfx->allocateFrameMemory(sizeof(Sample) * room, 16)) : nullptr;
    auto* smooth =
        raw != nullptr ? static_cast<Sample*>(gfx->allocateFrameMemory(sizeof(Sample) * room, 16)) : nullptr;
    if (smooth == nullptr) {
        flags |= FlagEmpty;
        return;
    }
    const u32 count = buildSamples(raw, n + 1);
    if (count < 2 || !(length >= MinSpan)) {
        flags |= FlagEmpty;
        return;
    }
    samples = smooth;
    sampleCount = subdivide(raw, count, u, smooth);
    // Mode 4 builds its cross-sections from directions on the screen: samples in view space.
    if (i32At(record, OffMode) == 4) {
        for (u32 i = 0; i < sampleCount; ++i) {
            f32 v[3];
            transformPoint(viewMatrix, samples[i].position, v);
            std::memcpy(samples[i].position, v, 12);
        }
        drawMatrix = inverseViewMatrix;
    }
    finishSamples(samples, sampleCount);
    setUpWorldMatrix();
    boundTexture = setUpTexture();
    const u32 c = crossSections();
    const u32 m = 2 * sampleCount;
    auto* vertices = static_cast<ParticleVertex*>(
        gfx->allocatePrimitiveMemory(u64{c} * m * sizeof(ParticleVertex), VertexAlignment));
    if (vertices == nullptr) {
        flags |= FlagEmpty;
        return;
    }
    writeStrips(samples, sampleCount, vertices);
    for (u32 k = 0; k < c; ++k) {
        void* gm = gfx->allocateFrameMemory(sizeof(ks::gfx::Geometry), 16);
        if (gm == nullptr) break;
        auto* g = ::new (gm) ks::gfx::Geometry();
        ks::gfx::GeometryDesc d;
        d.primitiveType = 4;
        d.vertices = vertices + u64{k} * m;
        d.vertexCount = m;
        d.vertexBytes = u64{m} * sizeof(ParticleVertex);
        d.stride = sizeof(ParticleVertex);
        d.layout = &particleVertexLayout();
        d.flags = ks::gfx::GeometryDesc::FlagFrameOnly;
        if (g->build(d, nullptr, "efx::Trail")) appendGeometry(g, m);
    }
    vertexIndex = c * m;
    if (nodeCount == 0) flags |= FlagEmpty;
    setPosition(root->worldMatrix[12], root->worldMatrix[13], root->worldMatrix[14]);
}

void TrailRenderer::applyShader(ks::gfx::DrawContext& ctx) {
    StagePrograms programs;
    programs.stage[0] = vertexShader;
    programs.stage[2] = fragmentShader;
    binding->bindSymbols(*emitter, programs);
    if (binding->gsTrail.valid()) {
        TextureLayerParams params[UvSetCount];
        const f32 size[3] = {1, 1, 1};
        emitter->textureSet.writeVertexParameters(params, size, 0x1C);
        setUniformBlock(binding->gsTrail, programs, params, sizeof params);
    }
    RendererBase::applyShader(ctx);
}

} // namespace ks::efx
