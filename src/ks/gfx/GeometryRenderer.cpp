#include "ks/gfx/GeometryRenderer.h"

#include <cmath>
#include <cstring>
#include <new>

#include "ks/gfx/BuiltinTextureManager.h"
#include "ks/gfx/Camera.h"
#include "ks/gfx/DrawContext.h"
#include "ks/gfx/Geometry.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/RenderStateBlock.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/ShaderGroup.h"
#include "ks/gfx/ShaderInstance.h"
#include "ks/gfx/StateBatches.h"
#include "ks/math/Math.h"

namespace ks::gfx {

namespace {

constexpr const char* kVertexPrograms[GeometryRenderer::VariantCount] = {"geometry_vs", "geometry_vs"};
constexpr const char* kFragmentPrograms[GeometryRenderer::VariantCount] = {"geometry_solid_fs", "geometry_textured_fs"};

} // namespace

const char* geometryVertexProgram(u32 variant) {
    return kVertexPrograms[variant % GeometryRenderer::VariantCount];
}

const char* geometryFragmentProgram(u32 variant) {
    return kFragmentPrograms[variant % GeometryRenderer::VariantCount];
}

GeometryRenderer::GeometryRenderer() {
    flags = FlagNoCulling;
}

GeometryRenderer* GeometryRenderer::create() {
    Gfx* gfx = Gfx::getInstance();
    void* m = gfx != nullptr ? gfx->allocateFrameMemory(sizeof(GeometryRenderer), 16) : nullptr;
    return m != nullptr ? ::new (m) GeometryRenderer() : nullptr;
}

void GeometryRenderer::setWorldMatrix(const f32 m[16]) {
    std::memcpy(world, m, sizeof world);
    position[0] = m[12];
    position[1] = m[13];
    position[2] = m[14];
}

void GeometryRenderer::setPosition(f32 x, f32 y, f32 z) {
    position[0] = x;
    position[1] = y;
    position[2] = z;
}

void GeometryRenderer::setTexture(u32 slot, u32 instanceId) {
    if (slot >= 16) return;
    renderState.textures[slot] = instanceId;
    if (renderState.textureCount < slot + 1) renderState.textureCount = slot + 1;
}

f32 GeometryRenderer::getDepth(DrawContext&) {
    if ((flags & Flag2D) != 0 || camera == nullptr) return 0.0f;
    const f32 d[3] = {camera->eye[0] - position[0], camera->eye[1] - position[1], camera->eye[2] - position[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

void GeometryRenderer::prepare(DrawContext&) {
    if ((flags & Flag2D) != 0 && (flags & FlagNoDepth) == 0)
        cameraMode = 2;
    else
        cameraMode = (flags & Flag2D) != 0 ? 1 : 0;
}

u32 GeometryRenderer::computeVariantKey() const {
    u32 key = 0;
    if (renderState.textureCount != 0) {
        const Texture* t = resolveTextureInstance(renderState.textures[0]);
        if (t != nullptr && t->isValid()) key |= VariantTextured;
    }
    return key & variantMask;
}

void GeometryRenderer::render(DrawContext& ctx) {
    vertexShader = fragmentShader = nullptr;
    if (geometry == nullptr || ctx.device == nullptr || !geometry->getCore().isValid()) return;
    Gfx* gfx = ctx.gfx != nullptr ? ctx.gfx : Gfx::getInstance();
    ShaderDb* db = gfx != nullptr ? gfx->getShaderDb() : nullptr;
    const u32 key = computeVariantKey();
    Shader* vs = nullptr;
    Shader* fs = nullptr;
    if (shaderInstance != nullptr) {
        vs = shaderInstance->getProgram(ShaderInstance::StageVertex, key);
        fs = shaderInstance->getProgram(ShaderInstance::StageFragment, key);
    } else {
        auto* group = db != nullptr ? static_cast<ShaderGroup*>(db->findGroup(ShaderKind, shaderGroup, 0)) : nullptr;
        if (group == nullptr) return;
        vs = group->findShader(vertexProgramName != nullptr ? vertexProgramName : geometryVertexProgram(key));
        fs = group->findShader(fragmentProgramName != nullptr ? fragmentProgramName : geometryFragmentProgram(key));
    }
    if (vs == nullptr || fs == nullptr || !vs->getProgram().isReady() || !fs->getProgram().isReady()) return;
    vertexShader = vs;
    fragmentShader = fs;
    applyScreenState(ctx);
    setupRenderState(ctx);
    drawGeometry(ctx);
    applyShader(ctx);
}

void GeometryRenderer::applyScreenState(DrawContext&) {
    // Shadow maps come from the screen's shadow caster; the screens have none yet, so a renderer
    // that receives shadows draws unshadowed.
}

void GeometryRenderer::setupRenderState(DrawContext& ctx) {
    RenderDev& dev = *ctx.device;
    // Only what differs from the context's copy of the device state is sent; without a copy
    // the defaults go first and make one.
    RenderStateCache own;
    RenderStateCache* cache = ctx.renderStateCache;
    if (cache == nullptr) {
        RenderDev::applyDefaultRenderState(own, dev);
        cache = &own;
    }
    applyRenderState(*cache, dev, getCurrentScreen(ctx), renderState);
    Texture* white = nullptr;
    if ((flags & FlagWireframe) != 0) {
        if (renderState.textureCount != 0) {
            Gfx* gfx = ctx.gfx != nullptr ? ctx.gfx : Gfx::getInstance();
            BuiltinTextureManager* builtins = gfx != nullptr ? gfx->getBuiltinTextureManager() : nullptr;
            white = builtins != nullptr ? resolveTextureInstance(static_cast<u32>(builtins->getTextureId(0))) : nullptr;
            if (white != nullptr) dev.setMaterialTexture(white, 0);
        }
        RasterState lines;
        lines.polygonOffsetUnits = renderState.polygonOffsetUnits;
        lines.polygonMode = 1;
        lines.cullMode = 0;
        dev.setRasterState(lines);
        // The cache follows, so the next draw with its own raster state sends it again.
        cache->raster = lines;
    }
    // The camera activation left the combined matrix of its mode in slot 4.
    const RenderStateBlock& block = dev.getStateBlock();
    f32 m[16];
    dev.setMatrix(MatrixWorld, world);
    // Row vectors: world first (the product's operands come in column order).
    ks::math::mulMatrix44(m, block.v.matrices[MatrixView], world);
    dev.setMatrix(9, m); // "mWV"
    ks::math::mulMatrix44(m, block.v.matrices[MatrixViewProjection], world);
    dev.setMatrix(10, m); // "mWVP"
    texture0 = (computeVariantKey() & VariantTextured) != 0 ? resolveTextureInstance(renderState.textures[0]) : nullptr;
    if (white != nullptr) texture0 = white;
}

void GeometryRenderer::drawGeometry(DrawContext& ctx) {
    GeometryCoreBase& core = geometry->getCore();
    if (!core.upload(*ctx.device)) {
        record.ready = 0;
        return;
    }
    core.bind(record);
}

void GeometryRenderer::applyShader(DrawContext& ctx) {
    RenderDev& dev = *ctx.device;
    if (!record.ready) return;
    if (texture0 != nullptr)
        if (ShaderSymbol* t = fragmentShader->findSymbol("tex0")) t->texture = texture0;
    // The device applies the stages' symbols and blocks and binds their textures at the draw.
    dev.setShaders(vertexShader, fragmentShader, nullptr);
    dev.drawGeometry(record, instanceCount);
}

void GeometryRenderer::submitSelf(DrawContext& ctx) {
    if ((flags & FlagResubmit) == 0) return;
    submitDrawingBatch(this, LayerPosition{2, ctx.subLayer}, makeScreenId(ctx.screenId));
}

} // namespace ks::gfx
