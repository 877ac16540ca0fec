#include "ks/efx/Renderer.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "ks/efx/Base.h"
#include "ks/efx/BuiltinTables.h"
#include "ks/efx/ByteLoad.h"
#include "ks/efx/DecalRenderer.h"
#include "ks/efx/RingRenderer.h"
#include "ks/efx/TrailRenderer.h"
#include "ks/efx/Root.h"
#include "ks/efx/RowMatrix.h"
#include "ks/efx/Sys.h"
#include "ks/gfx/BuiltinTextureManager.h"
#include "ks/gfx/Camera.h"
#include "ks/gfx/DrawContext.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/RenderStateBlock.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/Shader.h"
#include "ks/gfx/ShaderDb.h"
#include "ks/gfx/ShaderGroup.h"
#include "ks/gfx/ShaderInstance.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/efx/ModelRenderer.h"
#include "ks/math/Math.h"
#include "nn/diag/Log.h"
#include "nvn/CommandBuffer.h"

namespace ks::efx {

namespace {

constexpr u32 OffSortPriority = 1656, OffDrawOrderGroup = 8332;
constexpr u32 OffRenderFlag = 1936, OffNodeDrawFlags = 28, OffBlendType = 1636, OffSortBiasIndex = 1640,
              OffOrientationMode = 1648, OffNearFade = 1652, OffDepthBias = 1660, OffCoordinateMode = 1620,
              OffQuadPlane = 1628, OffPositionMode = 1916, OffTextureSlot = 2308, OffTextureEnable = 2312,
              OffShaderFeatures = 10648, OffFlagWord = 10276, OffRaster = 8832, OffStretchMin = 8384,
              OffStretchMax = 8388, OffShaderNames = 11592, OffDrawOrder = 1912, OffVolumeLight = 2252,
              OffVolumeShadow = 2280;
// Shader feature bit 7: the program pair has a geometry stage that builds the quads from points.
constexpr u32 FeatureGeometryShader = 1u << 7;
constexpr u32 DrawFlagStretch = 1u << 12, DrawFlagDepthTest = 1u << 24, DrawFlagDepthWrite = 1u << 25;
constexpr u32 VertexAlignment = 128;
// The effect blend types as the graphics system's blend modes: alpha, add, alpha, subtract,
// multiply.
constexpr u8 BlendModes[5] = {0, 2, 0, 3, 4};

template <typename T> T* frameNew(DrawContext&, Root& root, Emitter& emitter) {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    void* m = gfx != nullptr ? gfx->allocateFrameMemory(sizeof(T), 16) : nullptr;
    return m != nullptr ? ::new (m) T(root, emitter) : nullptr;
}

// A name of at most `n` bytes in the record, or null when empty or unterminated.
const char* recordName(const u8* r, u32 at, u32 n) {
    if (r[at] == 0 || std::memchr(r + at, 0, n) == nullptr) return nullptr;
    return reinterpret_cast<const char*>(r + at);
}

void transformPoint(const f32 m[16], const f32 p[3], f32 out[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = p[0] * m[i] + p[1] * m[4 + i] + p[2] * m[8 + i] + m[12 + i];
}
void transformVector(const f32 m[16], const f32 v[3], f32 out[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = v[0] * m[i] + v[1] * m[4 + i] + v[2] * m[8 + i];
}

} // namespace

void selectCameraMatrix(const ks::gfx::Camera& camera, i32 mode, f32 out[16]) {
    std::memcpy(out, camera.view, 64);
    if (mode == 1 || mode == 5) {
        // The view without its roll: the right axis kept level.
        const f32* iv = camera.inverseView;
        f32 back[3] = {iv[8], iv[9], iv[10]};
        f32 right[3] = {back[2], 0.0f, -back[0]};
        const f32 l = length3(right);
        if (l < 0.00001f) return;
        for (f32& v : right)
            v /= l;
        const f32 up[3] = {back[1] * right[2] - back[2] * right[1], back[2] * right[0] - back[0] * right[2],
                           back[0] * right[1] - back[1] * right[0]};
        f32 inv[16];
        identity(inv);
        std::memcpy(inv, right, 12);
        std::memcpy(inv + 4, up, 12);
        std::memcpy(inv + 8, back, 12);
        std::memcpy(inv + 12, iv + 12, 12);
        ks::math::inverse(out, inv);
    } else if (mode == 2 || mode == 6) {
        // Turned about the vertical only: upright quads that face the eye.
        const f32* iv = camera.inverseView;
        f32 back[3] = {iv[8], 0.0f, iv[10]};
        const f32 l = length3(back);
        if (l < 0.00001f) return;
        for (f32& v : back)
            v /= l;
        f32 inv[16];
        identity(inv);
        const f32 right[3] = {back[2], 0.0f, -back[0]};
        std::memcpy(inv, right, 12);
        inv[5] = 1.0f;
        std::memcpy(inv + 8, back, 12);
        std::memcpy(inv + 12, iv + 12, 12);
        ks::math::inverse(out, inv);
    }
}

const ks::gfx::VertexLayout& particleVertexLayout() {
    static const ks::gfx::VertexLayout layout = [] {
        ks::gfx::VertexLayout l;
        l.append(0, 3, 12, 0);  // in_POSITION0
        l.append(0, 4, 16, 6);  // in_COLOR0
        l.append(0, 4, 16, 19); // in_COLOR1
        const u8 texcoords[7] = {7, 8, 9, 10, 13, 14, 15};
        for (u8 s : texcoords)
            l.append(0, 4, 16, s);
        l.append(3, 4, 4, 16, 0, 1); // in_TEXCOORD7, four unorm bytes
        return l;
    }();
    return layout;
}

const ks::gfx::VertexLayout& particleVertexGsLayout() {
    static const ks::gfx::VertexLayout layout = [] {
        ks::gfx::VertexLayout l;
        // in_POSITION0, in_BLENDWEIGHT0/1, in_BLENDINDICES0/1, in_NORMAL0, in_TANGENT0,
        // in_BINORMAL0, in_COLOR0/1, in_TEXCOORD0/1: generic slots of the record.
        const u8 slots[12] = {0, 1, 2, 3, 4, 5, 11, 12, 6, 19, 7, 8};
        for (u8 s : slots)
            l.append(0, 4, 16, s);
        return l;
    }();
    return layout;
}

f32* ParticleVertexGsStream::append() {
    if (data == nullptr || recordCount() >= capacity) return nullptr;
    auto* r = reinterpret_cast<f32*>(data + vertexCount);
    std::memset(r, 0, ParticleGsRecordFloats * sizeof(f32));
    vertexCount += 3;
    return r;
}

u64 emitterSortKey(const u8* record) {
    if (record == nullptr) return 0;
    static constexpr u8 Groups[5] = {0, 0, 1, 2, 2};
    const i32 index = i32At(record, OffDrawOrderGroup);
    const u64 group = index >= 0 && index < 5 ? Groups[index] : 0;
    return (group << 40) | u32At(record, OffSortPriority);
}

// --- RendererBase ---

RendererBase::RendererBase(DrawContext& context, Root& r, Emitter& e) : root(&r), emitter(&e), record(e.bytes()) {
    identity(billboard);
    identity(emitterMatrix);
    identity(viewProjection);
    flags |= FlagParallel;
    if ((r.flags & (1u << 9)) != 0) flags |= FlagKeepDepth;
    binding = &e.binding;
    const ks::gfx::Camera* camera = context.camera;
    if (camera != nullptr) {
        ks::math::mulMatrix44(viewProjection, camera->projection, camera->view);
        std::memcpy(eye, camera->eye, sizeof eye);
    }
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    if (gfx != nullptr && gfx->getBuiltinTextureManager() != nullptr)
        defaultTextureId = gfx->getBuiltinTextureManager()->getTextureId(0);
    ks::gfx::getDefaultRenderState(&renderState);
    const u32 drawFlags = e.record != nullptr && e.record->header() != nullptr
                              ? detail::loadAt<u32>(e.record->header(), OffNodeDrawFlags)
                              : 0;
    if (record == nullptr) return;
    if (u32At(record, OffRenderFlag) > 1) renderState.flags |= 1u;
    renderState.flags = (renderState.flags & ~2u) | (((u32At(record, OffFlagWord) >> 4) & 1u) << 1);
    renderState.depthTest = (drawFlags & DrawFlagDepthTest) != 0 ? 1 : 0;
    renderState.depthWrite = (drawFlags & DrawFlagDepthWrite) != 0 ? 1 : 0;
    renderState.depthFunc = 5;
    renderState.polygonMode = record[OffRaster];
    renderState.cullMode = record[OffRaster + 1];
    const i32 blend = i32At(record, OffBlendType);
    renderState.blendMode = BlendModes[blend >= 0 && blend < 5 ? blend : 0];
    renderState.sortKey = emitterSortKey(record);
    renderState.depthClamp = 0;
    if (renderState.sortKey != 0) {
        // Once a run: the first emitter that orders itself among its layer's equals.
        static std::atomic<bool> told{false};
        if (!told.exchange(true))
            nn::diag::LogVerbose(
                0, "efx: emitter %s sorts by render-state key 0x%016llx (group %u, priority %.2f), depth clamp off",
                e.record != nullptr ? e.record->name() : "?", static_cast<unsigned long long>(renderState.sortKey),
                static_cast<unsigned>((renderState.sortKey >> 40) & 0xFF), f32At(record, OffSortPriority));
    }
    worldSpace = i32At(record, OffCoordinateMode) == 0 ? 1 : 0;
    localSpace = i32At(record, OffCoordinateMode) == 1 ? 1 : 0;
    shaderGroup = DefaultShaderGroup;
    if (const char* g = recordName(record, OffShaderNames, 24)) shaderGroup = g;
    vertexProgramName = recordName(record, OffShaderNames + 24, 20);
    fragmentProgramName = recordName(record, OffShaderNames + 44, 20);
    if (vertexProgramName == nullptr) vertexProgramName = "efx_particle_vs";
    if (fragmentProgramName == nullptr) fragmentProgramName = "efx_particle_fs";
    const f32* s = e.transform.accumulatedScale;
    emitterScale[0] = s[0];
    emitterScale[1] = s[1];
    emitterScale[2] = s[2];
    std::memcpy(emitterMatrix, e.transform.worldMatrix, 64);
}

void RendererBase::useStripPrograms() {
    if (record != nullptr && recordName(record, OffShaderNames, 24) != nullptr) return;
    shaderGroup = "efx_strip";
    vertexProgramName = "efx_strip_vs";
    fragmentProgramName = "efx_strip_fs";
}

f32 RendererBase::sortDepth(f32 distance, f32 bias, u32 order) {
    if (bias == 0.0f) return distance;
    return order == 2 ? distance + bias : distance - bias;
}

u32 RendererBase::getBatchTypeId() {
    static const u32 id = static_cast<u32>(ks::gfx::DrawingBatch::nextTypeId());
    return id;
}

f32 RendererBase::getDepth(ks::gfx::DrawContext& ctx) {
    f32 distance = depth;
    if ((flags & Flag2D) == 0) {
        const f32* p = record != nullptr && i32At(record, OffPositionMode) == 1 ? emitter->transform.worldMatrix + 12
                                                                                : root->worldMatrix + 12;
        const f32 d[3] = {p[0] - eye[0], p[1] - eye[1], p[2] - eye[2]};
        distance = length3(d);
    }
    f32 bias = root->depthBias + (record != nullptr ? f32At(record, OffDepthBias) : 0.0f);
    const u32 index = record != nullptr ? u32At(record, OffSortBiasIndex) : 0;
    if (index != 0 && index + 10 < SortBiasCount) bias += SortBiasTable[index + 10];
    return sortDepth(distance, bias, ctx.sortMode);
}

void RendererBase::appendGeometry(ks::gfx::Geometry* node, u32 count) {
    if (node == nullptr || nodeCount >= std::size(nodes)) return;
    nodes[nodeCount] = node;
    nodeCounts[nodeCount] = count;
    ++nodeCount;
    if (geometry == nullptr) geometry = node;
}

bool RendererBase::draw(ks::gfx::DrawContext&) {
    return true;
}

void RendererBase::execute(ks::gfx::DrawContext& ctx) {
    // Every node in order, each with the batch's instance count (0: once).
    for (u32 i = 0; i < nodeCount; ++i) {
        geometry = nodes[i];
        render(ctx);
        if (vertexShader != nullptr) continue;
        // Once a run: a record naming programs the shader archives do not hold.
        static std::atomic<bool> told{false};
        if (!told.exchange(true))
            nn::diag::LogVerbose(0, "efx: no effect program %s/%s of group \"%s\"; the particles are not drawn",
                                 vertexProgramName, fragmentProgramName, shaderGroup);
    }
}

void RendererBase::setupRenderState(ks::gfx::DrawContext& ctx) {
    ks::gfx::GeometryRenderer::setupRenderState(ctx);
    // A built-in effect group draws through the system's instance of it, its rows by the draw
    // state; a record's own group draws the programs it names.
    const Sys* s = Sys::getInstance();
    shaderInstance = s != nullptr ? s->getShaderInstance(shaderGroup) : nullptr;
    // The vertices are in world space; the effect's camera sees them.
    ks::gfx::RenderDev& dev = *ctx.device;
    static const f32 Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (drawMatrix != nullptr) {
        f32 m[16];
        ks::math::mulMatrix44(m, viewProjection, drawMatrix);
        dev.setMatrix(ks::gfx::MatrixWorld, drawMatrix);
        dev.setMatrix(10, m); // "mWVP"
        return;
    }
    dev.setMatrix(ks::gfx::MatrixWorld, Identity);
    dev.setMatrix(10, viewProjection); // "mWVP"
}

void RendererBase::drawGeometry(ks::gfx::DrawContext& ctx) {
    ks::gfx::GeometryRenderer::drawGeometry(ctx);
    if (ctx.device != nullptr) {
        ctx.device->setDepthClamp(renderState.depthClamp != 0);
        // The second device flag is the batch's receive-shadows bit (17).
        ctx.device->setShadowReceive((flags & ks::gfx::GeometryRenderer::FlagReceiveShadows) != 0);
    }
    const u32 changed = writeTextureSamplers();
    if (boundTexture >= 0 && boundTexture == emitter->textureId) {
        // Once a run: the first emitter whose own texture takes the record's sampler bytes.
        static std::atomic<bool> told{false};
        if (!told.exchange(true))
            nn::diag::LogVerbose(0,
                                 "efx: emitter %s writes sampler bytes %u %u %u %u %u %u into texture %d "
                                 "(%u of %u bound texture(s) changed)",
                                 emitter->record != nullptr ? emitter->record->name() : "?", sampler[0], sampler[1],
                                 sampler[2], sampler[3], sampler[4], sampler[5], boundTexture, changed,
                                 renderState.textureCount);
    }
}

u32 RendererBase::writeTextureSamplers() {
    u32 changed = 0;
    for (u32 i = 0; i < renderState.textureCount && i < 16; ++i) {
        if (renderState.textures[i] == 0xFFFFFFFFu) continue;
        ks::gfx::Texture* t = ks::gfx::resolveTextureInstance(renderState.textures[i]);
        if (t == nullptr) continue;
        // The six bytes lie over the first six of the texture's sampler settings (filters,
        // anisotropy, wrap U and V); the rest stays the texture's.
        ks::gfx::SamplerDesc d = t->getSamplerDescription();
        d.minFilter = sampler[0];
        d.magFilter = sampler[1];
        d.maxAnisotropy = sampler[2];
        d.reserved0 = sampler[3];
        d.wrap[0] = sampler[4];
        d.wrap[1] = sampler[5];
        if (std::memcmp(&d, &t->getSamplerDescription(), sizeof d) == 0) continue;
        t->setSamplerDescription(d);
        ++changed;
    }
    return changed;
}

void RendererBase::setUpDecalSampler() {
    // A projected decal must not repeat beyond its box: both wraps clamp to the border.
    sampler[4] = sampler[5] = 6;
}

i32 RendererBase::setUpTexture() {
    i32 id = -1;
    if (record == nullptr) return -1;
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    const bool decal = emitter->rendererType() == 7;
    if (i32At(record, OffTextureSlot) >= 0 && (record[OffTextureEnable] & 1u) != 0) {
        id = emitter->textureId;
        if (id == -1) id = emitter->layerTextureId();
        if (id == -1) {
            const Sys* s = Sys::getInstance();
            if (s != nullptr) id = s->fallbackTextureId;
        } else {
            // The record's texture settings are sampler bytes 1, 2, 5 and 6 counted from 1:
            // minification and magnification filter, wrap U and V.
            sampler[0] = record[2316];
            sampler[1] = record[2320];
            sampler[4] = record[2328];
            sampler[5] = record[2332];
            if (decal && record[2328] == 1) setUpDecalSampler();
        }
    } else if (gfx != nullptr && gfx->getBuiltinTextureManager() != nullptr) {
        const bool clear = (u32At(record, OffShaderFeatures) & (1u << 5)) != 0;
        id = gfx->getBuiltinTextureManager()->getTextureId(clear ? 4 : 0);
        if (decal) setUpDecalSampler();
    }
    if (id >= 0 && ks::gfx::resolveTextureInstance(static_cast<u32>(id)) != nullptr) {
        setTexture(0, static_cast<u32>(id));
        if ((flags & Flag2D) != 0) renderState.depthTest = 0;
        return id;
    }
    return -1;
}

void RendererBase::setUpWorldMatrix() {
    const Sys* s = Sys::getInstance();
    const ks::gfx::Camera* camera = s != nullptr ? s->camera : nullptr;
    identity(billboard);
    if ((flags & Flag2D) == 0 && camera != nullptr)
        selectCameraMatrix(*camera, record != nullptr ? i32At(record, OffOrientationMode) : 0, billboard);
    const f32* p = root->worldMatrix + 12;
    f32 t[3];
    transformVector(billboard, p, t);
    billboard[12] = -t[0];
    billboard[13] = -t[1];
    billboard[14] = -t[2];
    std::memcpy(emitterMatrix, emitter->transform.worldMatrix, 64);
    emitterScale[0] = emitter->transform.accumulatedScale[0];
    emitterScale[1] = emitter->transform.accumulatedScale[1];
}

void RendererBase::applyShader(ks::gfx::DrawContext& ctx) {
    geometryShader = nullptr;
    if (shaderInstance != nullptr) tellInstanceRows(ctx);
    if (record != nullptr && (u32At(record, OffShaderFeatures) & FeatureGeometryShader) != 0) {
        geometryShader = findGeometryProgram(ctx);
        if (geometryShader == nullptr) {
            static std::atomic<bool> told{false};
            if (!told.exchange(true))
                nn::diag::LogVerbose(0, "efx: group \"%s\" has no geometry program; the particles are not drawn",
                                     shaderGroup);
            return;
        }
    }
    StagePrograms programs;
    programs.stage[0] = vertexShader;
    programs.stage[1] = geometryShader;
    programs.stage[2] = fragmentShader;
    binding->bindSymbols(*emitter, programs);
    if (drawParticle != nullptr) {
        RendererOutput out;
        drawParticle->fillOutput(out);
        setUniformBlock(binding->vExt, programs, &out, sizeof out);
    }
    // "gsSetupExt": billboard, emitter matrix, the quad set-up words, then the previous frame's.
    struct SetupBlock {
        f32 billboard[16];
        f32 emitter[16];
        f32 words[16];
        f32 previousBillboard[16];
        f32 previousEmitter[16];
    } b{};
    std::memcpy(b.billboard, billboard, 64);
    std::memcpy(b.emitter, emitterMatrix, 64);
    b.words[1] = record != nullptr ? static_cast<f32>(i32At(record, OffQuadPlane)) : 0.0f;
    b.words[3] = worldSpace != 0 ? 1.0f : 0.0f;
    b.words[4] = localSpace != 0 ? 1.0f : 0.0f;
    b.words[5] = emitterScale[0];
    b.words[6] = emitterScale[1];
    b.words[7] = record != nullptr ? f32At(record, OffNearFade) : 0.0f;
    // The geometry program's own words: which quad it builds from a point.
    if (record != nullptr) {
        const i32 type = emitter->rendererType();
        b.words[9] = static_cast<f32>(type);
        b.words[11] = type == 2 || i32At(record, OffOrientationMode) == 1 ? 1.0f : 0.0f;
    }
    b.words[12] = record != nullptr ? f32At(record, OffStretchMin) : 0.0f;
    b.words[13] = record != nullptr ? f32At(record, OffStretchMax) : 0.0f;
    const bool previous = record != nullptr && (u32At(record, OffShaderFeatures) & (1u << 6)) != 0;
    if (previous) {
        const bool first = emitter->drawCount == 0;
        std::memcpy(b.previousBillboard, first ? billboard : emitter->savedBillboard, 64);
        std::memcpy(b.previousEmitter, first ? emitterMatrix : emitter->savedEmitterMatrix, 64);
        std::memcpy(emitter->savedBillboard, billboard, 64);
        std::memcpy(emitter->savedEmitterMatrix, emitterMatrix, 64);
        ++emitter->drawCount;
    }
    setUniformBlock(binding->gsSetupExt, programs, &b, sizeof b);
    // "gsFobExt": the record's three fog values.
    if (binding->gsFobExt.valid() && record != nullptr && (record[OffFlagWord] & 0x20u) != 0 &&
        (record[8868] & 0x40u) != 0) {
        const f32 fog[4] = {f32At(record, 8888), f32At(record, 8892), f32At(record, 8896), 0.0f};
        setUniformBlock(binding->gsFobExt, programs, fog, sizeof fog);
    }
    // "gsVolLit" and "gsVolSdw" of emitters lit by the volume light: the light's strength, then
    // the emitter's matrix as the light's and the three shadow values.
    if (record != nullptr && (binding->gsVolLit.valid() || binding->gsVolSdw.valid())) {
        const f32 light[4] = {f32At(record, OffVolumeLight), 0, 0, 0};
        setUniformBlock(binding->gsVolLit, programs, light, sizeof light);
        f32 shadow[20];
        std::memcpy(shadow, emitter->transform.worldMatrix, 64);
        shadow[16] = f32At(record, OffVolumeShadow);
        shadow[17] = f32At(record, OffVolumeShadow + 8);
        shadow[18] = f32At(record, OffVolumeShadow - 4);
        shadow[19] = 0.0f;
        setUniformBlock(binding->gsVolSdw, programs, shadow, sizeof shadow);
        static std::atomic<bool> told{false};
        if (!told.exchange(true))
            nn::diag::LogVerbose(
                1, "efx: volume light of strength %.2f sent to the draw program (gsVolLit %s, gsVolSdw %s)", light[0],
                binding->gsVolLit.valid() ? "bound" : "absent", binding->gsVolSdw.valid() ? "bound" : "absent");
    }
    // "vFade": the emitter in camera space, the global fade and the two angle factors.
    if (binding->vFade.valid() && record != nullptr) {
        f32 v[4] = {0, 0, 0, 1};
        const Sys* s = Sys::getInstance();
        if (s != nullptr && s->camera != nullptr) transformPoint(s->camera->view, emitterMatrix + 12, v);
        v[3] = (record[8868] & 2u) != 0 && s != nullptr ? s->globalFadeFactor : 1.0f;
        const f32 angles[4] = {(180.0f - f32At(record, 8884)) / 90.0f, (180.0f - f32At(record, 8880)) / 90.0f, 0, 0};
        f32 block[8];
        std::memcpy(block, v, 16);
        std::memcpy(block + 4, angles, 16);
        setUniformBlock(binding->vFade, programs, block, sizeof block);
    }
    // "ext2": the emitter's fade outputs and colour, which the programs read as extension values.
    {
        const f32 ext2[8] = {emitter->fade.out.alpha,
                             emitter->fade.out.size,
                             emitter->fade.out.emission,
                             emitter->fade.out.fourth,
                             emitter->alpha.effective,
                             0,
                             0,
                             0};
        setUniformBlock(binding->ext2, programs, ext2, sizeof ext2);
    }
    if (binding->vFresnel.valid()) {
        const FresnelBlock fresnel = fresnelBlock(*emitter);
        setUniformBlock(binding->vFresnel, programs, &fresnel, sizeof fresnel);
    }
    binding->bindSlotTextures(*emitter, programs, boundTexture);
    if (geometryShader == nullptr) {
        ks::gfx::GeometryRenderer::applyShader(ctx);
        return;
    }
    // The points' records: the geometry stage builds the quads between the two stages.
    if (!GeometryRenderer::record.ready) return;
    ks::gfx::RenderDev& dev = *ctx.device;
    if (texture0 != nullptr)
        if (ks::gfx::ShaderSymbol* t = fragmentShader->findSymbol("tex0")) t->texture = texture0;
    dev.setShaders(vertexShader, fragmentShader, geometryShader);
    bindInstanceSymbols(dev);
    dev.drawGeometry(GeometryRenderer::record, instanceCount);
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
        nn::diag::LogVerbose(0, "efx: particle points drawn through the geometry program of group \"%s\"", shaderGroup);
}

void RendererBase::tellInstanceRows(ks::gfx::DrawContext& ctx) const {
    // Once a run for each built-in group that draws.
    static std::atomic<u32> told{0};
    u32 bit = 0;
    for (u32 i = 0; i < Sys::ShaderGroupCount; ++i)
        if (std::strcmp(shaderGroup, Sys::ShaderGroupNames[i]) == 0) bit = 1u << i;
    if (bit == 0 || (told.fetch_or(bit) & bit) != 0) return;
    ks::gfx::ShaderInstance& in = *shaderInstance;
    using Stage = ks::gfx::ShaderInstance;
    nn::diag::LogVerbose(
        0,
        "efx: group \"%s\" drawn through its shader instance: draw-state key 0x%06x, rows %u %s %u "
        "(vertex, geometry, fragment)",
        shaderGroup, ks::gfx::computeShaderVariantKey(*ctx.device) & 0xFFFFFFu, in.getRow(Stage::StageVertex),
        in.getGroup(Stage::StageGeometry) != nullptr ? std::to_string(in.getRow(Stage::StageGeometry)).c_str() : "-",
        in.getRow(Stage::StageFragment));
}

ks::gfx::Shader* RendererBase::findGeometryProgram(ks::gfx::DrawContext& ctx) const {
    if (shaderInstance != nullptr) {
        ks::gfx::Shader* s = shaderInstance->getSelectedShader(ks::gfx::ShaderInstance::StageGeometry);
        return s != nullptr && s->getProgram().isReady() ? s : nullptr;
    }
    ks::gfx::Gfx* gfx = ctx.gfx != nullptr ? ctx.gfx : ks::gfx::Gfx::getInstance();
    ks::gfx::ShaderDb* db = gfx != nullptr ? gfx->getShaderDb() : nullptr;
    const ks::gfx::ShaderGroup* group = ks::gfx::findShaderGroup(db, ShaderKind, shaderGroup, 1);
    ks::gfx::Shader* s = group != nullptr ? group->getShader(0) : nullptr;
    return s != nullptr && s->getProgram().isReady() ? s : nullptr;
}

// --- ParticleRenderer ---

ParticleRenderer::ParticleRenderer(DrawContext& context, Root& r, Emitter& e) : RendererBase(context, r, e) {
    name = "efx::Particle";
}

ParticleRenderer* ParticleRenderer::create(DrawContext& context, Root& root, Emitter& emitter) {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    void* m = gfx != nullptr ? gfx->allocateFrameMemory(sizeof(ParticleRenderer), 16) : nullptr;
    return m != nullptr ? ::new (m) ParticleRenderer(context, root, emitter) : nullptr;
}

bool RendererBase::drawsParticle(Particle& p) {
    if (p.getState() != StateRunning) return false;
    if (p.testVisibility(eye)) return false;
    return p.color.output1[3] != 0.0f;
}

f32 RendererBase::nearFadeFactor(const f32 world[3]) const {
    const f32 nearFade = record != nullptr ? f32At(record, OffNearFade) : 0.0f;
    const Sys* s = Sys::getInstance();
    if (nearFade == 0.0f || s == nullptr || s->camera == nullptr) return 1.0f;
    const f32* back = s->camera->inverseView + 8;
    const f32 d[3] = {world[0] - eye[0], world[1] - eye[1], world[2] - eye[2]};
    const f32 r = length3(d);
    const f32 ahead = -(d[0] * back[0] + d[1] * back[1] + d[2] * back[2]);
    if (!(ahead > 0.0f && r > 0.0f)) return 1.0f;
    return std::fmax(0.0f, (r - nearFade) / r);
}

void slotRect(const Particle& p, u32 slot, f32 out[4]) {
    const TextureUnit* u = slot < UvSetCount ? p.textureSet.slotUnits[slot] : nullptr;
    if (u == nullptr || u->uvSet < 0) {
        out[0] = 0.0f, out[1] = 0.0f, out[2] = 1.0f, out[3] = 1.0f;
        return;
    }
    const auto& c = p.textureSet.rects[u->uvSet].corner;
    out[0] = c[0][0], out[1] = c[0][1], out[2] = c[1][0], out[3] = c[2][1];
}

void writeVertexColors(ParticleVertex& v, const Particle& p, u32 colorWord) {
    std::memcpy(v.color0, p.color.output1, 16);
    std::memcpy(v.color1, p.color.output2, 16);
    v.texcoord[6][0] = p.color.scale[0];
    v.texcoord[6][1] = p.color.scale[1];
    v.texcoord[6][2] = p.color.scale[2];
    v.texcoord[6][3] = p.color.alphaScale;
    for (int c = 0; c < 4; ++c)
        v.colorWord[c] = static_cast<u8>(colorWord >> (8 * c));
}

u32 ParticleRenderer::buildQuads(ParticleVertex* vertices, u16* indices, u32 capacity) {
    const i32 type = emitter->rendererType();
    const i32 orientation = i32At(record, OffOrientationMode);
    const i32 plane = i32At(record, OffQuadPlane);
    const f32 nearFade = f32At(record, OffNearFade);
    const i32 coordinate = i32At(record, OffCoordinateMode);
    const u32 drawFlags =
        emitter->record->header() != nullptr ? detail::loadAt<u32>(emitter->record->header(), OffNodeDrawFlags) : 0;
    const Sys* s = Sys::getInstance();
    const ks::gfx::Camera* camera = s != nullptr ? s->camera : nullptr;
    f32 view[16], inverseView[16];
    identity(view);
    identity(inverseView);
    if (camera != nullptr) {
        std::memcpy(view, camera->view, 64);
        std::memcpy(inverseView, camera->inverseView, 64);
    }
    const f32 right[3] = {inverseView[0], inverseView[1], inverseView[2]};
    const f32 up[3] = {inverseView[4], inverseView[5], inverseView[6]};
    const f32 back[3] = {inverseView[8], inverseView[9], inverseView[10]};
    const u32 colorWordBase = emitter->color;
    u32 quads = 0;
    std::memset(nearFadeDirection, 0, sizeof nearFadeDirection);
    for (Base& node : emitter->getChildren()) {
        if (quads >= capacity) break;
        if (node.getKind() != KindParticle) continue;
        auto& p = static_cast<Particle&>(node);
        if (!drawsParticle(p)) continue;
        f32 world[3];
        if (coordinate != 0)
            transformPoint(emitter->transform.worldMatrix, p.position, world);
        else
            std::memcpy(world, p.position, 12);
        f32 w = p.finalScale[0] * emitter->fade.out.size, h = p.finalScale[1] * emitter->fade.out.size;
        if (localSpace != 0) {
            w *= emitterScale[0];
            h *= emitterScale[1];
        }
        const f32 px = p.pivot[0], py = p.pivot[1];
        if (nearFade != 0.0f) {
            const f32 d[3] = {world[0] - eye[0], world[1] - eye[1], world[2] - eye[2]};
            const f32 r = length3(d);
            const f32 ahead = -(d[0] * back[0] + d[1] * back[1] + d[2] * back[2]);
            if (ahead > 0.0f && r > 0.0f) {
                const f32 k = std::fmax(0.0f, (r - nearFade) / r);
                w *= k;
                h *= k;
                for (int i = 0; i < 3; ++i)
                    nearFadeDirection[i] = d[i] / r;
            }
        }
        f32 corners[4][3];
        if (type == 2 || orientation == 1) {
            const f32 x0 = w * px - w, x1 = w * px, y0 = h * py - h, y1 = h * py;
            const f32 local[3][4][3] = {
                {{0, x0, y1}, {0, x1, y1}, {0, x0, y0}, {0, x1, y0}},
                {{x1, 0, y1}, {x0, 0, y1}, {x1, 0, y0}, {x0, 0, y0}},
                {{x0, y1, 0}, {x1, y1, 0}, {x0, y0, 0}, {x1, y0, 0}},
            };
            f32 m[16];
            identity(m);
            p.computeWorldMatrix(m, Particle::MatrixRotation | Particle::MatrixOrientation);
            std::memcpy(m + 12, world, 12);
            if (type != 2) {
                // Turned by the camera's billboard rotation.
                f32 bill[16], turned[16];
                identity(bill);
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c)
                        bill[4 * r + c] = inverseView[4 * r + c];
                multiply(turned, m, bill);
                std::memcpy(turned + 12, world, 12);
                std::memcpy(m, turned, 64);
            }
            const u32 q = plane >= 0 && plane <= 2 ? static_cast<u32>(plane) : 2u;
            for (int k = 0; k < 4; ++k)
                transformPoint(m, local[q][k], corners[k]);
        } else if (type == 3) {
            f32 offsets[4][2] = {
                {-w * px, h * py}, {w * (1 - px), h * py}, {-w * px, h * (py - 1)}, {w * (1 - px), h * (py - 1)}};
            const f32 a = p.rotation[2];
            if (std::fabs(a) > 0.00001f) {
                const f32 c = std::cos(a), sn = std::sin(a);
                for (auto& o : offsets) {
                    const f32 x = o[0] * c - o[1] * sn, y = o[0] * sn + o[1] * c;
                    o[0] = x;
                    o[1] = y;
                }
            }
            for (int k = 0; k < 4; ++k)
                for (int i = 0; i < 3; ++i)
                    corners[k][i] = world[i] + right[i] * offsets[k][0] + up[i] * offsets[k][1];
        } else {
            // Velocity-stretched: along the direction of travel, across it on the screen.
            f32 dir[3];
            const f32 tl = length3(p.travel);
            for (int i = 0; i < 3; ++i)
                dir[i] = tl > 0.0f ? p.travel[i] / tl : 0.0f;
            f32 length = h;
            if ((drawFlags & DrawFlagStretch) != 0) {
                f32 v[3] = {p.move[0], p.move[1], p.move[2]};
                if (p.applyEmitterScale)
                    for (int i = 0; i < 3; ++i)
                        v[i] = p.emitterScale[i] != 0.0f ? v[i] / p.emitterScale[i] : 0.0f;
                length *= length3(v) * f32At(record, 8380);
                if (p.dt >= 0.00001f) length /= p.dt;
            }
            length = std::fmax(length, f32At(record, OffStretchMin));
            const f32 mx = f32At(record, OffStretchMax);
            if (mx > 0.0f) length = std::fmin(length, mx);
            f32 dv[3];
            transformVector(view, dir, dv);
            f32 across[3] = {-dv[1], dv[0], 0.0f};
            const f32 al = length3(across);
            if (al > 0.0f)
                for (f32& v : across)
                    v /= al;
            else
                across[0] = 1.0f;
            f32 acrossWorld[3];
            transformVector(inverseView, across, acrossWorld);
            const f32 ahead = length * py, behind = -length * (1 - py);
            const f32 l0 = -w * px, l1 = w * (1 - px);
            const f32 spans[4][2] = {{l0, ahead}, {l1, ahead}, {l0, behind}, {l1, behind}};
            for (int k = 0; k < 4; ++k)
                for (int i = 0; i < 3; ++i)
                    corners[k][i] = world[i] + acrossWorld[i] * spans[k][0] + dir[i] * spans[k][1];
        }
        const u32 word = p.drawingColorWord();
        (void)colorWordBase;
        const u32 base = quads * 4;
        for (int k = 0; k < 4; ++k) {
            ParticleVertex& v = vertices[base + k];
            std::memset(&v, 0, sizeof v);
            std::memcpy(v.position, corners[k], 12);
            std::memcpy(v.color0, p.color.output1, 16);
            std::memcpy(v.color1, p.color.output2, 16);
            // Slot k's UV rectangle, or the whole picture.
            for (u32 slot = 0; slot < 2; ++slot) {
                const TextureUnit* u = p.textureSet.slotUnits[slot];
                const f32 whole[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
                const f32* uv = u != nullptr && u->uvSet >= 0 ? p.textureSet.rects[u->uvSet].corner[k] : whole[k];
                v.texcoord[0][2 * slot] = uv[0];
                v.texcoord[0][2 * slot + 1] = uv[1];
            }
            std::memcpy(v.texcoord[3], v.texcoord[0], 16);
            std::memcpy(v.texcoord[4] + 1, nearFadeDirection, 12);
            v.texcoord[6][0] = p.color.scale[0];
            v.texcoord[6][1] = p.color.scale[1];
            v.texcoord[6][2] = p.color.scale[2];
            v.texcoord[6][3] = p.color.alphaScale;
            for (int c = 0; c < 4; ++c)
                v.colorWord[c] = static_cast<u8>(word >> (8 * c));
        }
        const u16 b = static_cast<u16>(base);
        const u16 order[6] = {b,
                              static_cast<u16>(b + 1),
                              static_cast<u16>(b + 2),
                              static_cast<u16>(b + 1),
                              static_cast<u16>(b + 3),
                              static_cast<u16>(b + 2)};
        std::memcpy(indices + quads * 6, order, sizeof order);
        ++quads;
    }
    return quads;
}

u32 ParticleRenderer::buildPoints(ParticleVertexGsStream& stream) {
    const i32 type = emitter->rendererType();
    const i32 orientation = i32At(record, OffOrientationMode);
    const i32 coordinate = i32At(record, OffCoordinateMode);
    const u32 drawFlags =
        emitter->record->header() != nullptr ? detail::loadAt<u32>(emitter->record->header(), OffNodeDrawFlags) : 0;
    const Sys* s = Sys::getInstance();
    const ks::gfx::Camera* camera = s != nullptr ? s->camera : nullptr;
    f32 inverseView[16];
    identity(inverseView);
    if (camera != nullptr) std::memcpy(inverseView, camera->inverseView, 64);
    const bool fromTail = i32At(record, OffDrawOrder) == 1;
    const Emitter::ChildList& children = emitter->getChildren();
    u32 written = 0;
    for (Base* node = fromTail ? children.back() : children.front(); node != nullptr;
         node = fromTail ? node->getPrev() : node->getNext()) {
        if (node->getKind() != KindParticle) continue;
        auto& p = static_cast<Particle&>(*node);
        if (!drawsParticle(p)) continue;
        f32* r = stream.append();
        if (r == nullptr) break;
        std::memcpy(r, p.position, 12);
        if (type == 2 || orientation == 1) {
            f32 world[3], m[16];
            if (coordinate != 0)
                transformPoint(emitter->transform.worldMatrix, p.position, world);
            else
                std::memcpy(world, p.position, 12);
            identity(m);
            p.computeWorldMatrix(m, Particle::MatrixRotation | Particle::MatrixOrientation);
            if (type != 2) {
                f32 bill[16], turned[16];
                identity(bill);
                for (int i = 0; i < 3; ++i)
                    for (int c = 0; c < 3; ++c)
                        bill[4 * i + c] = inverseView[4 * i + c];
                multiply(turned, m, bill);
                std::memcpy(m, turned, 64);
            }
            std::memcpy(m + 12, world, 12);
            m[15] = 1.0f;
            std::memcpy(r + 4, m, 64);
        } else if (type == 4) {
            const f32 tl = length3(p.travel);
            for (int i = 0; i < 3; ++i)
                r[4 + i] = tl > 0.0f ? p.travel[i] / tl : 0.0f;
        }
        r[20] = p.finalScale[0] * emitter->fade.out.size;
        r[21] = p.finalScale[1] * emitter->fade.out.size;
        if (type == 4 && (drawFlags & DrawFlagStretch) != 0) {
            f32 v[3] = {p.move[0], p.move[1], p.move[2]};
            if (p.applyEmitterScale)
                for (int i = 0; i < 3; ++i)
                    v[i] = p.emitterScale[i] != 0.0f ? v[i] / p.emitterScale[i] : 0.0f;
            r[21] *= length3(v) * f32At(record, 8380);
            if (p.dt >= 0.00001f) r[21] /= p.dt;
        }
        r[24] = p.pivot[0];
        r[25] = p.pivot[1];
        r[26] = p.rotation[2];
        const TextureUnit* unit0 = p.textureSet.slotUnits[0];
        r[28] = unit0 != nullptr ? static_cast<f32>(unit0->uvSet) : -1.0f;
        r[29] = unit0 != nullptr ? unit0->blendFactor : 0.0f;
        r[30] = unit0 != nullptr ? unit0->extra : 0.0f;
        std::memcpy(r + 32, p.color.output1, 12);
        r[35] = p.color.output1[3];
        std::memcpy(r + 36, p.color.output2, 16);
        r[40] = p.color.scale[0];
        r[41] = p.color.scale[1];
        r[42] = p.color.scale[2];
        r[43] = p.color.alphaScale;
        const u32 word = p.drawingColorWord();
        for (int c = 0; c < 4; ++c)
            r[44 + c] = static_cast<f32>((word >> (8 * c)) & 0xFFu) / 255.0f;
        std::memcpy(r + 48, p.previousPosition, 12);
        for (u32 slot = 0; slot < UvSetCount; ++slot) {
            const TextureUnit* u = p.textureSet.slotUnits[slot];
            r[52 + slot] = u != nullptr ? u->blendFactor : 0.0f;
        }
        const TextureUnit* unit6 = p.textureSet.slotUnits[6];
        r[60] = unit6 != nullptr ? unit6->extra : 0.0f;
        for (u32 k = 0; k < UvSetCount; ++k)
            std::memcpy(r + 72 + 8 * k, p.textureSet.rects[k].corner, 32);
        ++written;
    }
    return written;
}

bool RendererBase::passCameraTest(u32& particles) {
    const Sys* s = Sys::getInstance();
    if (root->testCamera(s != nullptr ? s->camera : nullptr)) {
        flags |= FlagEmpty;
        return false;
    }
    particles = 0;
    for (const Base& c : emitter->getChildren())
        particles += c.getKind() == KindParticle ? 1 : 0;
    return true;
}

void ParticleRenderer::update(ks::gfx::DrawContext&) {
    u32 n = 0;
    if (!passCameraTest(n)) return;
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    if ((u32At(record, OffShaderFeatures) & FeatureGeometryShader) != 0) {
        updatePoints(n);
        return;
    }
    // 16-bit indices: at most 16384 quads a batch.
    n = n < 16384 ? n : 16384;
    auto* vertices = n != 0 && gfx != nullptr ? static_cast<ParticleVertex*>(gfx->allocatePrimitiveMemory(
                                                    u64{n} * 4 * sizeof(ParticleVertex), VertexAlignment))
                                              : nullptr;
    auto* indices = vertices != nullptr
                        ? static_cast<u16*>(gfx->allocatePrimitiveMemory(u64{n} * 6 * 2, VertexAlignment))
                        : nullptr;
    if (indices == nullptr) {
        flags |= FlagEmpty;
        return;
    }
    setUpWorldMatrix();
    boundTexture = setUpTexture();
    const u32 quads = buildQuads(vertices, indices, n);
    ks::gfx::GeometryDesc d;
    d.vertices = vertices;
    d.vertexCount = quads * 4;
    d.vertexBytes = u64{d.vertexCount} * sizeof(ParticleVertex);
    d.stride = sizeof(ParticleVertex);
    d.layout = &particleVertexLayout();
    d.indices = indices;
    d.indexCount = quads * 6;
    d.indexBytes = u64{d.indexCount} * 2;
    appendFrameGeometry(d, quads);
}

void ParticleRenderer::appendFrameGeometry(ks::gfx::GeometryDesc& d, u32 count) {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    void* gm = count != 0 && gfx != nullptr ? gfx->allocateFrameMemory(sizeof(ks::gfx::Geometry), 16) : nullptr;
    if (gm == nullptr) {
        flags |= FlagEmpty;
        return;
    }
    auto* g = ::new (gm) ks::gfx::Geometry();
    d.primitiveType = 3;
    d.flags = ks::gfx::GeometryDesc::FlagFrameOnly;
    if (!g->build(d, nullptr, "efx::Particle")) {
        flags |= FlagEmpty;
        return;
    }
    appendGeometry(g, count);
    setPosition(root->worldMatrix[12], root->worldMatrix[13], root->worldMatrix[14]);
}

void ParticleRenderer::updatePoints(u32 n) {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ParticleVertexGsStream stream;
    stream.data = n != 0 && gfx != nullptr ? static_cast<ParticleVertexGs*>(gfx->allocatePrimitiveMemory(
                                                 u64{n} * 3 * sizeof(ParticleVertexGs), VertexAlignment))
                                           : nullptr;
    stream.capacity = stream.data != nullptr ? n : 0;
    if (stream.data == nullptr) {
        flags |= FlagEmpty;
        return;
    }
    setUpWorldMatrix();
    boundTexture = setUpTexture();
    const u32 records = buildPoints(stream);
    ks::gfx::GeometryDesc d;
    d.vertices = stream.data;
    d.vertexCount = stream.vertexCount;
    d.vertexBytes = u64{d.vertexCount} * sizeof(ParticleVertexGs);
    d.stride = sizeof(ParticleVertexGs);
    d.layout = &particleVertexGsLayout();
    appendFrameGeometry(d, records);
}

// --- NullRenderer ---

NullRenderer* NullRenderer::create(DrawContext& context, Root& root, Emitter& emitter) {
    return frameNew<NullRenderer>(context, root, emitter);
}

void NullRenderer::update(ks::gfx::DrawContext&) {
    const Sys* s = Sys::getInstance();
    root->testCamera(s != nullptr ? s->camera : nullptr);
    flags |= FlagEmpty;
}

ks::gfx::DrawingBatch* createRenderer(i32 type, DrawContext& context, Root& root, Emitter& emitter) {
    if (type == 0) return NullRenderer::create(context, root, emitter);
    if (type == 1) return RingRenderer::create(context, root, emitter);
    if (type >= 2 && type <= 4) return ParticleRenderer::create(context, root, emitter);
    if (type == 5) return ModelRenderer::create(context, root, emitter);
    if (type == 6) return TrailRenderer::create(context, root, emitter);
    if (type == 7) return DecalRenderer::create(context, root, emitter);
    return nullptr;
}

} // namespace ks::efx
