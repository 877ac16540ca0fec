#include "ks/font/FontGeometryRenderer.h"

#include <cmath>
#include <cstring>
#include <new>

#include "ks/font/Font.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/Primitive.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/Shader.h"
#include "ks/gfx/ShaderInstance.h"
#include "ks/gfx/ShaderSymbolManager.h"
#include "ks/gfx/TextureDb.h"

namespace ks::font {

namespace {

const ks::gfx::VertexLayout& standardLayout() {
    return ks::gfx::VertexTraits<ks::gfx::StandardVertex>::layout();
}

} // namespace

FontGeometryRenderer::FontGeometryRenderer(Font* f, u32 flags) : font(f), requestFlags(flags) {
    name = "Font";
    this->flags |= 0x40008;
    renderState.depthTest = 0;
    renderState.depthWrite = 0;
    // Glyph coverage is the alpha: blended over what is there.
    renderState.blendMode = 0;
}

FontGeometryRenderer* FontGeometryRenderer::create(Font* f, u32 flags) {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    void* m = gfx != nullptr ? gfx->allocateFrameMemory(sizeof(FontGeometryRenderer), 16) : nullptr;
    return m != nullptr ? ::new (m) FontGeometryRenderer(f, flags) : nullptr;
}

void FontGeometryRenderer::setup(const FontDrawRequest& r, const Batch& b) {
    run = b;
    ownViewport = 0;
    renderSwitches[0] = renderSwitches[1] = 0;
    if (b.faceTexture != 0xFFFFFFFFu) setTexture(0, b.faceTexture);
    outlineTexture = b.outlineTexture;
    renderCode = r.renderCode;
    if (r.renderState[1] != 1 && r.renderCode != 0) renderState.blendMode = r.renderCode;
    // Scale, then rotation about the anchor, then the anchor: row vectors, translation last.
    f32 m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const f32 radians = r.rotation * 0.017453294f;
    const f32 c = r.rotation != 0 ? std::cos(radians) : 1.0f, s = r.rotation != 0 ? std::sin(radians) : 0.0f;
    m[0] = c * r.scaleX;
    m[1] = s * r.scaleX;
    m[4] = -s * r.scaleY;
    m[5] = c * r.scaleY;
    m[12] = b.anchor[0];
    m[13] = b.anchor[1];
    m[14] = b.anchor[2];
    setWorldMatrix(m);
    batchValue = r.batchValue;
    for (u32 i = 0; i < 4; ++i)
        outlineColor[i] = r.outlineColor[i] / 255.0f;
    shaderInstance =
        (requestFlags & FontDrawRequest::FlagOutline) != 0 ? font->getOutlineShader() : font->getFaceShader();
}

void FontGeometryRenderer::execute(ks::gfx::DrawContext& ctx) {
    if (run.vertices == nullptr || run.vertexCount == 0 || run.indexCount == 0) return;
    ks::gfx::GeometryDesc d;
    d.primitiveType = ks::gfx::PrimitiveTriangles;
    d.vertices = run.vertices;
    d.vertexBytes = u64{run.vertexCount} * sizeof(ks::gfx::StandardVertex);
    d.vertexCount = run.vertexCount;
    d.stride = sizeof(ks::gfx::StandardVertex);
    d.layout = &standardLayout();
    d.indices = run.indices;
    d.indexCount = run.indexCount;
    d.indexBytes = u64{run.indexCount} * 2;
    d.flags = ks::gfx::GeometryDesc::FlagFrameOnly;
    if (!runGeometry.build(d, nullptr, name)) return;
    setGeometry(&runGeometry);
    render(ctx);
    // Frame memory is never destroyed one by one: the device block goes back now.
    runGeometry.getCore().release();
    setGeometry(nullptr);
}

void FontGeometryRenderer::applyShader(ks::gfx::DrawContext& ctx) {
    ks::gfx::ShaderSymbol* tex1 = nullptr;
    // Outlined runs take their own colour; the program is shared by every outlined request.
    if ((requestFlags & FontDrawRequest::FlagOutline) != 0) {
        // The outline colour is the font instance's value, written for this draw.
        ks::gfx::ShaderSymbolManager* m =
            shaderInstance != nullptr ? shaderInstance->getSymbolManager(ks::gfx::ShaderInstance::StageVertex) : nullptr;
        ks::gfx::ShaderInstance::setUniform(m, ks::gfx::FindNameInHashTable(m, "vOutlineColor"), outlineColor);
        tex1 =
            fragmentShader != nullptr && outlineTexture != 0xFFFFFFFFu ? fragmentShader->findSymbol("tex1") : nullptr;
        if (tex1 != nullptr) tex1->texture = ks::gfx::resolveTextureInstance(outlineTexture);
    }
    GeometryRenderer::applyShader(ctx);
    if (tex1 != nullptr) tex1->texture = nullptr;
}

} // namespace ks::font
