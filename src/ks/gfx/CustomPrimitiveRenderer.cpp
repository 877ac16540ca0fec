#include "ks/gfx/CustomPrimitiveRenderer.h"

#include <cmath>
#include <cstring>
#include <new>

#include "ks/gfx/BuiltinGeometrySet.h"
#include "ks/gfx/Geometry.h"
#include "ks/gfx/GeometryRenderer.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/RenderState.h"
#include "ks/gfx/ShaderInstance.h"
#include "ks/gfx/ShaderSymbolManager.h"

namespace ks::gfx {

namespace {

constexpr u32 kVertexAlignment = 128;
constexpr u32 kOpaqueLayer = 4;
constexpr f32 kPi = 3.14159265358979f;

} // namespace

u32 modulateColor(u32 a, u32 b) {
    if (a == 0xFFFFFFFFu) return b;
    if (b == 0xFFFFFFFFu) return a;
    u32 out = 0;
    for (u32 shift = 0; shift < 32; shift += 8) {
        const u32 x = (a >> shift) & 0xFF, y = (b >> shift) & 0xFF;
        out |= ((x * y + 127) / 255) << shift;
    }
    return out;
}

StandardVertex* CustomPrimitiveRenderer::allocateVertices(u32 count) {
    Gfx* gfx = Gfx::getInstance();
    if (gfx == nullptr || count == 0) return nullptr;
    void* m = gfx->allocatePrimitiveMemory(u64{count} * sizeof(StandardVertex), kVertexAlignment);
    if (m != nullptr) std::memset(m, 0, u64{count} * sizeof(StandardVertex));
    return static_cast<StandardVertex*>(m);
}

u16* CustomPrimitiveRenderer::allocateIndices(u32 count) {
    Gfx* gfx = Gfx::getInstance();
    if (gfx == nullptr || count == 0) return nullptr;
    return static_cast<u16*>(gfx->allocatePrimitiveMemory(u64{count} * 2, kVertexAlignment));
}

void CustomPrimitiveRenderer::setPosition(StandardVertex& v, f32 x, f32 y, f32 z) const {
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
}

void CustomPrimitiveRenderer::setColor(StandardVertex& v) const {
    for (u32 i = 0; i < 4; ++i)
        v.color[i] = static_cast<u8>(vertexColor >> (8 * i));
}

void CustomPrimitiveRenderer::applyDepthState(RenderState& state) const {
    if (noDepth) {
        state.flags &= ~3u;
        state.depthTest = 0;
        state.depthWrite = 0;
    } else {
        state.flags = (state.flags & ~3u) | (lightingMode & 3u);
        state.depthTest = depthTest;
        state.depthFunc = depthFunc;
        state.depthWrite = depthWrite;
    }
}

GeometryRenderer* CustomPrimitiveRenderer::newRenderer() {
    return GeometryRenderer::create();
}

GeometryRenderer* CustomPrimitiveRenderer::createDrawingBatch(const f32 matrix[16], const LayerPosition& position,
                                                              const ScreenId& screen) {
    GeometryRenderer* r = newRenderer();
    if (r == nullptr) return nullptr;
    RenderState& state = r->renderState;
    getDefaultRenderState(&state);
    state.flags &= ~2u;
    state.cullMode = static_cast<u8>(twoSided ^ 1);
    state.colorMasks[0] = colorMask;
    applyDepthState(state);

    static const f32 kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    f32 m[16];
    std::memcpy(m, matrix != nullptr ? matrix : kIdentity, sizeof m);
    PrimitiveDesc desc;
    desc.initialize();
    if (!buildPrimitive(desc, m)) return nullptr; // the renderer stays with the frame memory
    if (lightingMode != 0 && hasNormals == 0) generateNormals(desc.vertices, desc.indices, desc.primitiveType);

    // Without room for the geometry the renderer is still filed, drawing nothing.
    Gfx* gfx = Gfx::getInstance();
    if (desc.id >= 0) {
        // A shared built-in shape: nothing to build or allocate; outlines draw it in line mode.
        BuiltinGeometrySet* shapes = gfx != nullptr ? gfx->getBuiltinGeometrySet() : nullptr;
        if (Geometry* builtin = shapes != nullptr ? shapes->get(static_cast<u32>(desc.id)) : nullptr)
            r->setGeometry(builtin);
        if (wireframe != 0) r->flags |= GeometryRenderer::FlagWireframe;
    } else if (void* gm = gfx != nullptr ? gfx->allocateFrameMemory(sizeof(Geometry), 16) : nullptr;
               gm != nullptr && desc.vertices.size() != 0) {
        // Frame memory is never destroyed: the geometry's data lives in the frame's upload space.
        auto* geometry = ::new (gm)
            Geometry(GeometryStreamsDesc{desc.primitiveType, &desc.vertices, &desc.indices, 0, 1}, "CustomPrimitive");
        if (geometry->getCore().isValid()) r->setGeometry(geometry);
    }
    r->instanceCount = instanceCount;
    r->billboardMode = billboardMode;
    r->shaderInstance = shaderInstance;
    r->lightGroupMask = lightGroupMask;
    r->beginMarker = beginMarker;
    r->endMarker = endMarker;
    if (screenTexture != 0) r->flags |= GeometryRenderer::FlagReceiveShadows;
    if (copyToLayer2 != 0) r->flags |= GeometryRenderer::FlagResubmit;

    state.alphaTest = 0;
    state.blendMode = position.layer == kOpaqueLayer ? 1 : blendMode;
    std::memcpy(state.modifierColor, modifierColor, sizeof modifierColor);
    std::memcpy(state.emissionColor, emissionColor, sizeof emissionColor);
    for (u32 i = 0; i < desc.textureCount && i < PrimitiveDesc::TextureSlots; ++i)
        if (desc.textures[i] != -1) {
            state.textures[i] = static_cast<u32>(desc.textures[i]);
            if (state.textureCount < i + 1) state.textureCount = i + 1;
        }
    if (noDepth) r->flags |= GeometryRenderer::FlagNoDepth;
    r->flags |= DrawingBatch::FlagKeepDepth;
    r->depth = sortDepth;
    r->setWorldMatrix(m);
    submitDrawingBatch(r, position, screen);
    return r;
}

bool RectRenderer::buildPrimitive(PrimitiveDesc& desc, const f32[16]) {
    auto place = [&](StandardVertex& v, f32 a, f32 b) {
        if (cornerOrder == 2)
            setPosition(v, a, b, 0);
        else if (cornerOrder == 1)
            setPosition(v, a, 0, b);
        else
            setPosition(v, 0, a, b);
        setColor(v);
    };
    if (wireframe == 0) {
        StandardVertex* v = allocateVertices(4);
        if (v == nullptr) return false;
        const f32 corners[4][4] = {{x0, y0, tx0, ty0}, {x1, y0, tx1, ty0}, {x0, y1, tx0, ty1}, {x1, y1, tx1, ty1}};
        for (u32 i = 0; i < 4; ++i) {
            place(v[i], corners[i][0], corners[i][1]);
            v[i].texCoord[0] = corners[i][2];
            v[i].texCoord[1] = corners[i][3];
        }
        desc.primitiveType = PrimitiveTriangleStrip;
        desc.vertices = {v, 4, 0, 0};
        if (textureId != 0xFFFFFFFFu) desc.addTexture(textureId);
        return true;
    }
    StandardVertex* v = allocateVertices(5);
    if (v == nullptr) return false;
    const f32 corners[5][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    for (u32 i = 0; i < 5; ++i)
        place(v[i], corners[i][0], corners[i][1]);
    desc.primitiveType = PrimitiveLineStrip;
    desc.vertices = {v, 5, 0, 0};
    return true;
}

bool BlurredRectRenderer::buildPrimitive(PrimitiveDesc& desc, const f32 matrix[16]) {
    if (!RectRenderer::buildPrimitive(desc, matrix)) return false;
    if (secondTextureId != 0xFFFFFFFFu) desc.addTexture(secondTextureId);
    return true;
}

GeometryRenderer* drawBlurredRect(const BlurRequest& q, BlurPass& pass, const f32 matrix[16]) {
    BlurredRectRenderer r;
    r.vertexColor = 0xFFFFFFFFu;
    std::memcpy(r.modifierColor, q.colour, sizeof q.colour);
    r.noDepth = 1;
    r.depthTest = 0;
    r.depthFunc = 5;
    r.depthWrite = 1;
    r.twoSided = 1;
    r.wireframe = 0;
    r.colorMask = 0xFF;
    r.cornerOrder = 2;
    r.blendMode = q.blendMode;
    r.sortDepth = q.sortDepth;
    r.setRect(q.rect[0], q.rect[1], q.rect[2], q.rect[3]);
    r.tx0 = q.textureRect[0];
    r.ty0 = q.textureRect[1];
    r.tx1 = q.textureRect[2];
    r.ty1 = q.textureRect[3];
    r.textureId = pass.sources[pass.sourceFlag != 0 ? 1 : 0];
    r.secondTextureId = pass.secondTarget;
    if (pass.shader != nullptr) {
        ShaderSymbolManager* fs = pass.shader->getSymbolManager(ShaderInstance::StageFragment);
        if (pass.slotsCached == 0) {
            static constexpr const char* kNames[BlurPass::UniformCount] = {"vAlphaBorder", "vMaskAlpha", "vMaskOffset",
                                                                           "vMaskRect"};
            for (u32 u = 0; u < BlurPass::UniformCount; ++u)
                pass.slots[u] = FindNameInHashTable(fs, kNames[u]);
            pass.slotsCached = fs != nullptr ? 1 : 0;
        }
        const f32 border[4] = {q.borderWidth, q.borderEnd, 0, 0};
        const f32 mask[4] = {q.mask != 0 ? 1.0f : 0.0f, 0, 0, 0};
        const f32 offset[4] = {q.offset[0], q.offset[1], 0, 0};
        const f32 rect[4] = {q.rect[0] + q.offset[0], q.rect[1] + q.offset[1], q.rect[2] + q.offset[0],
                             q.rect[3] + q.offset[1]};
        ShaderInstance::setUniform(fs, pass.slots[BlurPass::AlphaBorder], border);
        ShaderInstance::setUniform(fs, pass.slots[BlurPass::MaskAlpha], mask);
        ShaderInstance::setUniform(fs, pass.slots[BlurPass::MaskRect], rect);
        ShaderInstance::setUniform(fs, pass.slots[BlurPass::MaskOffset], offset);
    }
    r.shaderInstance = pass.shader;
    return r.createDrawingBatch(matrix, q.position, makeScreenId(q.screen));
}

bool SphereRenderer::buildPrimitive(PrimitiveDesc& desc, const f32[16]) {
    StandardVertex* v = allocateVertices(PointCount);
    const u32 indexCount = wireframe != 0 ? 112 : 144;
    u16* idx = allocateIndices(indexCount);
    if (v == nullptr || idx == nullptr) return false;
    auto point = [&](u32 i, f32 x, f32 y, f32 z) {
        setPosition(v[i], centre[0] + x * radius, centre[1] + y * radius, centre[2] + z * radius);
        setColor(v[i]);
    };
    point(0, 0, 1, 0);
    const f32 ringY[3] = {0.64f, 0.0f, -0.64f};
    for (u32 ring = 0; ring < 3; ++ring) {
        const f32 r = std::sqrt(1.0f - ringY[ring] * ringY[ring]);
        for (u32 j = 0; j < 8; ++j) {
            const f32 a = static_cast<f32>(j) * kPi / 4;
            point(1 + ring * 8 + j, -std::sin(a) * r, ringY[ring], std::cos(a) * r);
        }
    }
    point(25, 0, -1, 0);

    u32 n = 0;
    auto put = [&](u32 i) { idx[n++] = static_cast<u16>(i); };
    auto ring = [](u32 r, u32 j) { return 1 + r * 8 + j % 8; };
    if (wireframe != 0) {
        for (u32 r = 0; r < 3; ++r)
            for (u32 j = 0; j < 8; ++j)
                put(ring(r, j)), put(ring(r, j + 1));
        for (u32 j = 0; j < 8; ++j)
            put(0), put(ring(0, j));
        for (u32 j = 0; j < 8; ++j)
            put(ring(0, j)), put(ring(1, j));
        for (u32 j = 0; j < 8; ++j)
            put(ring(1, j)), put(ring(2, j));
        for (u32 j = 0; j < 8; ++j)
            put(ring(2, j)), put(25);
        desc.primitiveType = PrimitiveLines;
    } else {
        for (u32 j = 0; j < 8; ++j)
            put(0), put(ring(0, j)), put(ring(0, j + 1));
        for (u32 r = 0; r < 2; ++r)
            for (u32 j = 0; j < 8; ++j) {
                put(ring(r, j)), put(ring(r + 1, j)), put(ring(r + 1, j + 1));
                put(ring(r, j)), put(ring(r + 1, j + 1)), put(ring(r, j + 1));
            }
        for (u32 j = 0; j < 8; ++j)
            put(ring(2, j)), put(25), put(ring(2, j + 1));
        desc.primitiveType = PrimitiveTriangles;
    }
    desc.vertices = {v, PointCount, 0, 0};
    desc.indices = {idx, n, 0, 0};
    return true;
}

void LineRenderer::setLine(const f32 from[3], const f32 to[3]) {
    const f32 p[2][3] = {{from[0], from[1], from[2]}, {to[0], to[1], to[2]}};
    setPoints(p, 2);
}

void LineRenderer::setPoints(const f32 (*p)[3], u32 count) {
    StandardVertex* v = allocateVertices(count);
    if (v == nullptr) return;
    for (u32 i = 0; i < count; ++i) {
        setPosition(v[i], p[i][0], p[i][1], p[i][2]);
        std::memset(v[i].color, 0xFF, 4);
    }
    points = v;
    pointCount = count;
}

bool LineRenderer::buildPrimitive(PrimitiveDesc& desc, const f32[16]) {
    if (pointCount == 0 || points == nullptr) return false;
    StandardVertex* v = allocateVertices(pointCount);
    if (v == nullptr) return false;
    for (u32 i = 0; i < pointCount; ++i) {
        v[i] = points[i];
        u32 c;
        std::memcpy(&c, points[i].color, 4);
        c = modulateColor(vertexColor, c);
        std::memcpy(v[i].color, &c, 4);
    }
    desc.primitiveType = strip != 0 ? PrimitiveLineStrip : PrimitiveLines;
    desc.vertices = {v, pointCount, 0, 0};
    return true;
}

bool Circle2DRenderer::buildPrimitive(PrimitiveDesc& desc, const f32[16]) {
    const f32 step = 2 * kPi / Steps;
    auto rim = [&](StandardVertex& v, f32 angle) {
        setPosition(v, cx + std::cos(angle) * radius, cy + std::sin(angle) * radius, 0);
        setColor(v);
    };
    if (wireframe == 0) {
        StandardVertex* v = allocateVertices(2 * Steps + 1);
        if (v == nullptr) return false;
        rim(v[0], 0);
        for (u32 k = 1; k <= 2 * Steps; ++k)
            if (k % 2 == 0) {
                setPosition(v[k], cx, cy, 0);
                setColor(v[k]);
            } else {
                rim(v[k], static_cast<f32>((k - 1) / 2 + 1) * step);
            }
        desc.primitiveType = PrimitiveTriangleStrip;
        desc.vertices = {v, 2 * Steps + 1, 0, 0};
        return true;
    }
    StandardVertex* v = allocateVertices(Steps + 1);
    if (v == nullptr) return false;
    for (u32 k = 0; k <= Steps; ++k)
        rim(v[k], static_cast<f32>(k) * step);
    desc.primitiveType = PrimitiveLineStrip;
    desc.vertices = {v, Steps + 1, 0, 0};
    return true;
}

} // namespace ks::gfx
