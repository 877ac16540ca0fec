#include "ks/lyt/LytRenderer.h"

#include <cmath>
#include <cstring>
#include <new>

#include "ks/gfx/DrawContext.h"
#include "ks/gfx/Geometry.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/Primitive.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/Screen.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/Sys.h"
#include "ks/math/Math.h"

namespace ks::lyt {

namespace {

constexpr f32 kDegToRad = 0.017453294f;

f32 clamp02(f32 v) {
    if (v > 2.0f) return 2.0f;
    if (!(v > 0.0f)) return 0.0f;
    return v;
}

template <class T> T* createInFrame() {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    void* m = gfx != nullptr ? gfx->allocateFrameMemory(sizeof(T), 16) : nullptr;
    return m != nullptr ? ::new (m) T() : nullptr;
}

// Geometry frame memory, taken under the graphics system's lock.
void* geometryMemory(u64 size) {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    return gfx != nullptr ? gfx->allocatePrimitiveMemory(size, 128) : nullptr;
}

} // namespace

f32 lytDrawRotation(f32 degrees) {
    return std::fabs(degrees) >= 1e-5f ? degrees * kDegToRad : 0.0f;
}

LytRenderer::LytRenderer() {
    name = "LytRenderer";
    flags |= FlagNoDepth;
    // Layout batches draw in sub-layer order, not by depth.
    renderState.depthTest = 0;
    renderState.depthWrite = 0;
    // Not counted: frame memory never runs destructors, and the layout system keeps its shaders
    // until the layout module has finished drawing.
    if (const Sys* sys = Sys::getInstance()) shaderInstance = sys->getShader();
}

void LytRenderer::colorCorrectionValues(const f32 correction[4], const f32 factors[2], const f32 global[2],
                                        f32 out[6]) {
    for (u32 i = 0; i < 4; ++i)
        out[i] = correction[i];
    out[4] = clamp02(factors[0] + 1.0f + global[0]);
    out[5] = clamp02(factors[1] + 1.0f + global[1]);
}

void LytRenderer::writeColorCorrection(ks::gfx::RenderDev& device) const {
    f32 values[6];
    // The layout system's colour offset; none without the system.
    static constexpr f32 kNoOffset[2] = {0.0f, 0.0f};
    const Sys* sys = Sys::getInstance();
    colorCorrectionValues(colorCorrection, colorCorrectionFactors, sys != nullptr ? sys->getColorOffset() : kNoOffset,
                          values);
    device.setColorCorrectParam(values);
}

void LytRenderer::updateWorldMatrix(bool mirrorY) {
    f32 m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (scale[0] != 1.0f || scale[1] != 1.0f || mirrorY) {
        const f32 sy = mirrorY ? -scale[1] : scale[1];
        for (u32 i = 0; i < 4; ++i) {
            m[i] *= scale[0];
            m[4 + i] *= sy;
        }
    }
    if (rotation != 0.0f) {
        // Row vectors: the x and y rows turn by the angle.
        const f32 c = std::cos(rotation), s = std::sin(rotation);
        f32 r[8];
        for (u32 i = 0; i < 4; ++i) {
            r[i] = m[i] * c + m[4 + i] * s;
            r[4 + i] = -m[i] * s + m[4 + i] * c;
        }
        std::memcpy(m, r, sizeof r);
    }
    m[12] = translation[0];
    m[13] = mirrorY ? -translation[1] : translation[1];
    m[14] = 0.0f;
    m[15] = 1.0f;
    setWorldMatrix(m);
}

void LytRenderer::applyView() {
    if (viewScale[0] == 1.0f && viewScale[1] == 1.0f && viewOffset[0] == 0.0f && viewOffset[1] == 0.0f) return;
    f32 m[16];
    std::memcpy(m, world, sizeof m);
    // Row vectors: p * world * view, the view scaling the x and y columns and moving row 3.
    for (u32 r = 0; r < 4; ++r) {
        m[4 * r] *= viewScale[0];
        m[4 * r + 1] *= viewScale[1];
    }
    m[12] += viewOffset[0] * m[15];
    m[13] += viewOffset[1] * m[15];
    setWorldMatrix(m);
}

LytDrawable* LytRenderer::firstDrawable() const {
    return drawables.empty() ? nullptr : static_cast<LytDrawable*>(drawables.front());
}

void LytRenderer::drawBlock(ks::gfx::DrawContext& ctx, const LytGeometryBlock& block) {
    if (block.vertexCount == 0 || block.indexCount == 0) return;
    ks::gfx::Gfx* gfx = ctx.gfx != nullptr ? ctx.gfx : ks::gfx::Gfx::getInstance();
    void* m = gfx != nullptr ? gfx->allocateFrameMemory(sizeof(ks::gfx::Geometry), 16) : nullptr;
    if (m == nullptr) return;
    // Frame memory is never destroyed one by one: the geometry keeps no device block past this draw.
    auto* g = ::new (m) ks::gfx::Geometry();
    ks::gfx::GeometryDesc d;
    d.primitiveType =
        block.indexCount == 4 && block.vertexCount == 4 ? ks::gfx::PrimitiveTriangleStrip : ks::gfx::PrimitiveTriangles;
    d.vertices = block.vertices;
    d.vertexBytes = u64(block.vertexCount) * sizeof(LytVertex);
    d.vertexCount = block.vertexCount;
    d.stride = sizeof(LytVertex);
    d.layout = &lytVertexLayout();
    d.indices = block.indices;
    d.indexBytes = u64(block.indexCount) * 2;
    d.indexCount = block.indexCount;
    d.flags = ks::gfx::GeometryDesc::FlagFrameOnly;
    if (!g->build(d, nullptr, name)) return;
    setGeometry(g);
    render(ctx);
    setGeometry(nullptr);
    g->getCore().release();
}

LytSpriteRenderer* LytSpriteRenderer::create() {
    return createInFrame<LytSpriteRenderer>();
}

LytSpriteRenderer::LytSpriteRenderer() {
    name = "LytSprite";
}

bool LytSpriteRenderer::draw(ks::gfx::DrawContext& ctx) {
    if (ctx.device != nullptr) writeColorCorrection(*ctx.device);
    auto* first = static_cast<const LytSprite*>(firstDrawable());
    if (first == nullptr) return false;
    if (first->textureId != -1) setTexture(0, static_cast<u32>(first->textureId));
    if (first->secondTextureId != -1) setTexture(1, static_cast<u32>(first->secondTextureId));
    updateWorldMatrix((first->flags & LytDrawable::FlagMirrorY) != 0);
    applyView();
    return true;
}

bool LytSpriteRenderer::buildGeometry(LytGeometryBlock& out) const {
    out = LytGeometryBlock{};
    // The buffers hold exactly the quads drawn, as many as 16-bit indices can reach.
    auto drawnSprite = [](const LytSprite& s) {
        if ((s.flags & LytDrawable::FlagHidden) != 0) return false;
        return (s.flags & LytDrawable::FlagDrawTransparent) != 0 || s.anyCornerVisible();
    };
    u32 n = 0;
    for (const ks::gfx::Drawable& d : drawables)
        if (drawnSprite(static_cast<const LytSprite&>(d)) && n < kMaxLytQuads) ++n;
    if (n == 0) return true;
    auto* v = static_cast<LytVertex*>(geometryMemory(u64(n) * 4 * sizeof(LytVertex)));
    auto* idx = static_cast<u16*>(geometryMemory(u64(n) * 6 * 2));
    if (v == nullptr || idx == nullptr) return false;
    u32 drawn = 0;
    for (const ks::gfx::Drawable& d : drawables) {
        const auto& s = static_cast<const LytSprite&>(d);
        if (drawn == n) break;
        if (!drawnSprite(s)) continue;
        buildSpriteQuad(s, v + 4 * drawn);
        writeQuadIndices(idx + 6 * drawn, 4 * drawn);
        ++drawn;
    }
    out.vertices = v;
    out.vertexCount = 4 * drawn;
    out.indices = idx;
    if (drawn == 1) {
        // One sprite: a strip over its four vertices.
        for (u16 i = 0; i < 4; ++i)
            idx[i] = i;
        out.indexCount = 4;
    } else {
        out.indexCount = 6 * drawn;
    }
    return true;
}

void LytSpriteRenderer::execute(ks::gfx::DrawContext& ctx) {
    LytGeometryBlock block;
    if (buildGeometry(block)) drawBlock(ctx, block);
}

LytNineSliceSpriteRenderer* LytNineSliceSpriteRenderer::create() {
    return createInFrame<LytNineSliceSpriteRenderer>();
}

LytNineSliceSpriteRenderer::LytNineSliceSpriteRenderer() {
    name = "LytNineSliceSprite";
}

bool LytRenderer::drawWithFirstTexture(ks::gfx::DrawContext& ctx) {
    if (ctx.device != nullptr) writeColorCorrection(*ctx.device);
    LytDrawable* first = firstDrawable();
    if (first == nullptr) return false;
    // Without a texture the solid programs draw: the same as the built-in white texture.
    if (first->textureId != -1) setTexture(0, static_cast<u32>(first->textureId));
    updateWorldMatrix((first->flags & LytDrawable::FlagMirrorY) != 0);
    applyView();
    return true;
}

bool LytNineSliceSpriteRenderer::draw(ks::gfx::DrawContext& ctx) {
    return drawWithFirstTexture(ctx);
}

bool LytNineSliceSpriteRenderer::buildGeometry(LytGeometryBlock& out) const {
    out = LytGeometryBlock{};
    u32 n = 0;
    for (const ks::gfx::Drawable& d : drawables)
        if ((static_cast<const LytNineSliceSprite&>(d).flags & LytDrawable::FlagHidden) == 0 &&
            9 * (n + 1) <= kMaxLytQuads)
            ++n;
    if (n == 0) return true;
    auto* v = static_cast<LytVertex*>(geometryMemory(u64(n) * 36 * sizeof(LytVertex)));
    auto* idx = static_cast<u16*>(geometryMemory(u64(n) * 54 * 2));
    if (v == nullptr || idx == nullptr) return false;
    out.vertices = v;
    out.indices = idx;
    for (const ks::gfx::Drawable& d : drawables) {
        if (out.vertexCount == 36 * n) break;
        appendNineSliceGeometry(static_cast<const LytNineSliceSprite&>(d), out);
    }
    return true;
}

void appendNineSliceGeometry(const LytNineSliceSprite& s, LytGeometryBlock& block) {
    if ((s.flags & LytDrawable::FlagHidden) != 0) return;
    for (u32 slice = 0; slice < 9; ++slice) {
        LytVertex* v = block.vertices + block.vertexCount;
        if ((s.flags & LytDrawable::FlagCachedValid) != 0)
            std::memcpy(v, s.cachedVertices + 4 * slice, 4 * sizeof(LytVertex));
        else
            buildNineSliceQuad(s, v, slice);
        writeQuadIndices(block.indices + block.indexCount, block.vertexCount);
        block.vertexCount += 4;
        block.indexCount += 6;
    }
}

void LytNineSliceSpriteRenderer::execute(ks::gfx::DrawContext& ctx) {
    LytGeometryBlock block;
    if (buildGeometry(block)) drawBlock(ctx, block);
}

LytNumberTextureRenderer* LytNumberTextureRenderer::create() {
    return createInFrame<LytNumberTextureRenderer>();
}

LytNumberTextureRenderer::LytNumberTextureRenderer() {
    name = "LytNumberTex";
}

bool LytNumberTextureRenderer::draw(ks::gfx::DrawContext& ctx) {
    return drawWithFirstTexture(ctx);
}

bool LytNumberTextureRenderer::buildGeometry(LytGeometryBlock& out) const {
    out = LytGeometryBlock{};
    u32 characters = 0;
    for (const ks::gfx::Drawable& d : drawables)
        characters += static_cast<const LytNumberTexture&>(d).characterCount();
    if (characters > kMaxLytQuads) characters = kMaxLytQuads;
    if (characters == 0) return true;
    auto* v = static_cast<LytVertex*>(geometryMemory(u64(characters) * 4 * sizeof(LytVertex)));
    auto* idx = static_cast<u16*>(geometryMemory(u64(characters) * 6 * 2));
    if (v == nullptr || idx == nullptr) return false;
    out.vertices = v;
    out.indices = idx;
    for (const ks::gfx::Drawable& d : drawables) {
        const auto& t = static_cast<const LytNumberTexture&>(d);
        if ((t.flags & LytDrawable::FlagHidden) != 0) continue;
        for (u32 j = 0; j < t.characterCount() && out.vertexCount + 4 <= 4 * characters; ++j) {
            const u32 written = t.writeVertices(v + out.vertexCount, j);
            if (written != 4) continue;
            writeQuadIndices(idx + out.indexCount, out.vertexCount);
            out.vertexCount += 4;
            out.indexCount += 6;
        }
    }
    return true;
}

void LytNumberTextureRenderer::execute(ks::gfx::DrawContext& ctx) {
    LytGeometryBlock block;
    if (buildGeometry(block)) drawBlock(ctx, block);
}

LytRenderer* submitLytDrawable(LytDrawable& drawable, bool nineSlice, const PaneBase& pane,
                               const DrawContext& context) {
    LytRenderer* r = nineSlice ? static_cast<LytRenderer*>(LytNineSliceSpriteRenderer::create())
                               : static_cast<LytRenderer*>(LytSpriteRenderer::create());
    return submitLytRenderer(r, drawable, pane, context);
}

LytRenderer* submitLytRenderer(LytRenderer* r, LytDrawable& drawable, const PaneBase& pane,
                               const DrawContext& context, bool counted) {
    if (r == nullptr) {
        if (counted) ++context.batchCount;
        return nullptr;
    }
    const PaneParamBase& param = *pane.getParam();
    const PaneParamData& d = param.getData();
    for (u32 i = 0; i < 3; ++i)
        r->colorCorrection[i] = d.color2[i];
    r->colorCorrection[3] = d.correctionW;
    r->colorCorrectionFactors[0] = pane.getColorCorrectionFactors()[0];
    r->colorCorrectionFactors[1] = pane.getColorCorrectionFactors()[1];
    r->attach(&drawable);
    r->translation[0] = param.drawPosition[0] + context.offset[0];
    r->translation[1] = param.drawPosition[1] + context.offset[1];
    r->scale[0] = param.drawScale[0];
    r->scale[1] = param.drawScale[1];
    r->rotation = lytDrawRotation(param.drawRotation);
    for (u32 i = 0; i < 2; ++i) {
        r->viewScale[i] = context.viewScale[i];
        r->viewOffset[i] = context.viewOffset[i];
    }
    r->flags |= ks::gfx::DrawingBatch::FlagKeepDepth;
    for (u32 i = 0; i < 4; ++i)
        r->renderState.modifierColor[i] = param.globalColor[i];
    r->renderState.blendMode = d.spriteMode;
    if (context.screen != -1 && context.layer < ks::gfx::Layer::Count)
        ks::gfx::submitDrawingBatch(r, {static_cast<u8>(context.layer), context.subLayer},
                                    ks::gfx::makeScreenId(context.screen));
    if (counted) ++context.batchCount;
    return r;
}

} // namespace ks::lyt
