#include "ks/gfx/GeometryRenderer.h"

#include <cmath>
#include <cstring>
#include <new>

#include "ks/gfx/BuiltinTextureManager.h"
#include "ks/gfx/Camera.h"
#include "ks/gfx/DrawContext.h"
#include "ks/gfx/FilterRenderer.h"
#include "ks/gfx/Geometry.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/LightSpace.h"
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

// Skinning mode 0-6 as key bits 5-7: none, one weight, two weights (2-4), four weights (5, 6).
constexpr u32 kSkinningKey[7] = {0, 1, 2, 2, 2, 4, 4};
constexpr u32 kMaterialKind = 0; // the built-in material shaders, "vsh" and "fsh"
constexpr u32 kStageGeometry = 1;
constexpr u32 kNormalSlot = 5;
constexpr u32 kColorSlot = 6;

bool hasAttribute(const VertexLayout* layout, u32 slot) {
    if (layout == nullptr) return false;
    for (u32 i = 0; i < layout->count && i < 16; ++i)
        if (layout->attributes[i].slot == slot) return true;
    return false;
}

} // namespace

u32 computeShaderVariantKey(const RenderDev& dev) {
    const RenderStateValues& v = dev.getStateBlock().v;
    u32 key = dev.getDrawStateFlags();
    if (v.textureCountFlags[0] != 0) key |= 0x1;
    if (v.textureCountFlags[1] != 0) key |= 0x2;
    if (v.secondLightingFlag != 0) key |= 0x4;
    if (v.lighting != 0 && v.sLightCount + v.pointLightCount != 0) key |= 0x10;
    key |= kSkinningKey[v.nRefPallet < 7 ? v.nRefPallet : 6] << 5;
    if (v.alphaTestEnable != 0) key |= 0x100;
    if (v.resetByte != 0) key |= 0x1000;
    if (v.blendingOn != 0) {
        key |= 0x800000;
        if (v.blendMode >= 4 && v.blendMode <= 6) key |= 0x8000u << (v.blendMode - 4);
    }
    return key;
}

bool bindShaderPrograms(RenderDev& dev, const u32 ids[3], u32 stageMask, u32 key) {
    Gfx* gfx = Gfx::getInstance();
    ShaderDb* db = gfx != nullptr ? gfx->getShaderDb() : nullptr;
    // The device keeps vertex, fragment, geometry; the ids come vertex, geometry, fragment.
    Shader* bound[3] = {dev.getBoundShader(0), dev.getBoundShader(1), dev.getBoundShader(2)};
    constexpr u32 kDeviceSlot[3] = {0, 2, 1};
    for (u32 stage = 0; stage < 3; ++stage) {
        if ((stageMask & (1u << stage)) == 0) continue;
        u32 id = ids[stage];
        if (id == kNoShaderId)
            id = stage == kStageGeometry ? kNoShaderId : makeShaderId(kMaterialKind, stage, key);
        bound[kDeviceSlot[stage]] = db != nullptr && id != kNoShaderId ? db->getShader(id) : nullptr;
    }
    dev.setShaders(bound[0], bound[1], bound[2]);
    for (u32 i : {0u, 1u})
        if (bound[i] == nullptr || !bound[i]->getProgram().isReady()) return false;
    return true;
}

void computeBillboardMatrix(f32 out[16], const Camera& camera, u32 mode, const f32 m[16]) {
    const f32* b = mode == 1 || mode == 5   ? camera.billboardUpright
                   : mode == 2 || mode == 6 ? camera.billboardNoRoll
                                            : camera.rotationInverseView;
    f32 r[16];
    if (mode >= 4 && mode <= 6) {
        for (u32 i = 0; i < 4; ++i)
            for (u32 j = 0; j < 4; ++j)
                r[i * 4 + j] = m[i * 4] * b[j] + m[i * 4 + 1] * b[4 + j] + m[i * 4 + 2] * b[8 + j] + m[i * 4 + 3] * b[12 + j];
        for (u32 i = 0; i < 3; ++i)
            r[12 + i] += camera.eye[i];
    } else {
        std::memcpy(r, b, sizeof r);
        for (u32 i = 0; i < 3; ++i)
            r[12 + i] = m[12 + i];
    }
    r[15] = 1.0f;
    std::memcpy(out, r, sizeof r);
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
}

void GeometryRenderer::setPosition(f32 x, f32 y, f32 z) {
    position[0] = x;
    position[1] = y;
    position[2] = z;
    position[3] = 0.0f;
}

void GeometryRenderer::update(DrawContext&) {
    if (!std::isinf(position[3])) return;
    position[0] = world[12];
    position[1] = world[13];
    position[2] = world[14];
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

namespace {

// Only what differs from the context's copy of the device state is sent; without a copy the
// defaults go first into `own`, which becomes it. The copy used.
RenderStateCache& sendRenderState(DrawContext& ctx, const RenderState& state, RenderStateCache& own) {
    RenderStateCache* cache = ctx.renderStateCache;
    if (cache == nullptr) {
        RenderDev::applyDefaultRenderState(own, *ctx.device);
        cache = &own;
    }
    applyRenderState(*cache, *ctx.device, getCurrentScreen(ctx), state);
    return *cache;
}

} // namespace

void DrawMarker::begin() {
    (void)RenderDev::getInstance();
}

void DrawMarker::end() {
    (void)RenderDev::getInstance();
}

void GeometryRenderer::render(DrawContext& ctx) {
    if (beginMarker != nullptr) beginMarker->begin();
    if (endMarker != nullptr) endMarker->begin();
    vertexShader = fragmentShader = nullptr;
    if (geometry == nullptr || ctx.device == nullptr || !geometry->getCore().isValid()) return;
    if ((ctx.passKind & DrawContext::ShadowCastPass) != 0) {
        renderShadowCast(ctx);
        return;
    }
    applyScreenState(ctx);
    setupRenderState(ctx);
    drawGeometry(ctx);
    if (!selectPrograms(ctx)) return;
    applyShader(ctx);
}

bool GeometryRenderer::selectPrograms(DrawContext& ctx) {
    RenderDev& dev = *ctx.device;
    Shader* vs = nullptr;
    Shader* fs = nullptr;
    if (shaderInstance != nullptr) {
        // The rows of the device's draw state; a unit-0 texture that cannot be sampled yet
        // draws the untextured rows rather than sample nothing.
        u32 key = computeShaderVariantKey(dev);
        if ((computeVariantKey() & VariantTextured) == 0) key &= ~0x3u;
        shaderInstance->selectVariants(key);
        vs = shaderInstance->getSelectedShader(ShaderInstance::StageVertex);
        fs = shaderInstance->getSelectedShader(ShaderInstance::StageFragment);
    } else if (shaderGroup != nullptr && vertexProgramName != nullptr && fragmentProgramName != nullptr) {
        Gfx* gfx = ctx.gfx != nullptr ? ctx.gfx : Gfx::getInstance();
        ShaderDb* db = gfx != nullptr ? gfx->getShaderDb() : nullptr;
        const ShaderGroup* vertexGroup = findShaderGroup(db, ShaderKind, shaderGroup, ShaderInstance::StageVertex);
        const ShaderGroup* fragmentGroup = findShaderGroup(db, ShaderKind, shaderGroup, ShaderInstance::StageFragment);
        if (vertexGroup == nullptr || fragmentGroup == nullptr) return false;
        vs = vertexGroup->findShader(vertexProgramName);
        fs = fragmentGroup->findShader(fragmentProgramName);
    } else {
        // The material variant of what is on the device now; the layout's colours stand for
        // the mesh flag that makes the material read them.
        // Lit draws read the layout's normals the same way (the mesh flag of bit 22).
        const u32 before = dev.getDrawStateFlags();
        const VertexLayout* layout = record.layout != nullptr ? record.layout : &RenderDevBase::getDefaultVertexLayout();
        dev.setDrawStateFlags(0x800, hasAttribute(layout, kColorSlot));
        dev.setDrawStateFlags(0x400000, (renderState.flags & 1u) != 0 && hasAttribute(layout, kNormalSlot));
        const u32 key = computeShaderVariantKey(dev);
        dev.setDrawStateFlags(0x800, (before & 0x800) != 0);
        dev.setDrawStateFlags(0x400000, (before & 0x400000) != 0);
        const u32 none[3] = {kNoShaderId, kNoShaderId, kNoShaderId};
        if (!bindShaderPrograms(dev, none, (flags & FlagNoFragmentBind) != 0 ? 0xFFFFFFFBu : 0xFFFFFFFFu, key))
            return false;
        vs = dev.getBoundShader(0);
        fs = dev.getBoundShader(1);
    }
    if (vs == nullptr || fs == nullptr || !vs->getProgram().isReady() || !fs->getProgram().isReady()) return false;
    vertexShader = vs;
    fragmentShader = fs;
    return true;
}

void GeometryRenderer::endDraw(DrawContext&) {
    if (endMarker != nullptr) endMarker->end();
    if (shaderInstance != nullptr)
        if (ShaderInstance::BindListener* l = shaderInstance->getBindListener()) l->onDrawEnd(*shaderInstance);
}

bool GeometryRenderer::renderShadowCast(DrawContext& ctx) {
    RenderDev& dev = *ctx.device;
    const Screen* screen = getCurrentScreen(ctx);
    const ScreenPassRecord* pass = screen != nullptr ? screen->getPassRecord(getPassIndex()) : nullptr;
    u32 ids[3];
    getShadowCastPrograms(ids, pass != nullptr ? pass->shadowCastKind : 0, false);
    const u8 cull = renderState.cullMode;
    const u8 blend = renderState.blendMode;
    renderState.cullMode = 0;
    renderState.blendMode = 1;
    RenderStateCache own;
    sendRenderState(ctx, renderState, own);
    dev.setSkinningMode(0);
    GeometryCoreBase& core = geometry->getCore();
    const bool uploaded = core.upload(dev);
    if (uploaded) core.bind(record);
    dev.setVertexLayout(record.layout != nullptr ? record.layout : &RenderDevBase::getDefaultVertexLayout());
    const bool bound = ids[0] != kNoShaderId && ids[2] != kNoShaderId && bindShaderPrograms(dev, ids, 0xFFFFFFFFu, 0);
    renderState.cullMode = cull != 0 ? 1 : 0;
    renderState.blendMode = blend;
    if (!bound || !uploaded || !record.ready) return false;
    setMatrices(ctx);
    dev.drawGeometry(record, instanceCount);
    return true;
}

void GeometryRenderer::applyScreenState(DrawContext& ctx) {
    // The screen-texture flag selects the variants that sample the screen pass's texture at
    // unit 55.
    const bool screenTexture = (flags & FlagReceiveShadows) != 0;
    ctx.device->setShadowReceive(screenTexture);
    ctx.device->setDrawStateFlags(0x8, screenTexture);
    if (!screenTexture) return;
    const Screen* screen = getCurrentScreen(ctx);
    const ScreenPassRecord* pass = screen != nullptr ? screen->getPassRecord(getPassIndex()) : nullptr;
    Gfx* gfx = ctx.gfx != nullptr ? ctx.gfx : Gfx::getInstance();
    if (pass != nullptr && pass->colorTextureId >= 0 && gfx != nullptr &&
        resolveTextureInstance(static_cast<u32>(pass->colorTextureId)) != nullptr)
        bindTextureToUnit(*gfx, pass->colorTextureId, ScreenPassTextureUnit);
}

void GeometryRenderer::setupRenderState(DrawContext& ctx) {
    RenderDev& dev = *ctx.device;
    RenderStateCache own;
    RenderStateCache* cache = &sendRenderState(ctx, renderState, own);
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
    const bool lighting = (renderState.flags & 1u) != 0;
    if (lighting) {
        // The screen's scene lights that reach the batch; an unset position (+infinity) reaches
        // every light.
        LightEnumerationDesc d;
        d.globalMask = lightGroupMask;
        std::memcpy(d.sphere, position, sizeof d.sphere);
        d.maxLocalLights = 0xFFFFFFFFu;
        d.flags = lightKinds;
        // Its lists come from this frame's memory: none kept from an earlier frame.
        lights = LightContainerSet{};
        if (ctx.lightSpace != nullptr) ctx.lightSpace->enumerateLights(lights, d, ctx.frameAllocator);
        const f32 params[4] = {lightParams[0], lightParams[1], lightParams[2], 0.0f};
        dev.setLightParams(static_cast<i32>(lightParamWord), params);
    }
    // With lighting off the device clears its light lists.
    dev.setLights(lighting, lighting ? &lights : nullptr);
    setMatrices(ctx);
    texture0 = (computeVariantKey() & VariantTextured) != 0 ? resolveTextureInstance(renderState.textures[0]) : nullptr;
    if (white != nullptr) texture0 = white;
}

void GeometryRenderer::setMatrices(DrawContext& ctx) {
    RenderDev& dev = *ctx.device;
    const RenderStateBlock& block = dev.getStateBlock();
    f32 model[16], m[16];
    if ((flags & Flag2D) != 0 || billboardMode == 0 || camera == nullptr)
        std::memcpy(model, world, sizeof model);
    else
        computeBillboardMatrix(model, *camera, billboardMode, world);
    dev.setMatrix(MatrixWorld, model);
    // Row vectors: world first (the product's operands come in column order).
    ks::math::mulMatrix44(m, block.v.matrices[MatrixView], model);
    dev.setMatrix(9, m); // "mWV"
    ks::math::mulMatrix44(m, block.v.matrices[MatrixViewProjection], model);
    dev.setMatrix(10, m); // "mWVP"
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
    bindInstanceSymbols(dev);
    dev.drawGeometry(record, instanceCount);
}

void GeometryRenderer::bindInstanceSymbols(RenderDev& dev) {
    if (shaderInstance == nullptr) return;
    if (ShaderInstance::BindListener* l = shaderInstance->getBindListener()) l->onBind(*shaderInstance);
    shaderInstance->uploadSymbols(dev);
}

void GeometryRenderer::submitSelf(DrawContext& ctx) {
    if ((flags & FlagResubmit) == 0) return;
    submitDrawingBatch(this, LayerPosition{2, ctx.subLayer}, makeScreenId(ctx.screenId));
}

} // namespace ks::gfx
