#include "ks/gfx/LightVolume.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ks/gfx/BuiltinGeometrySet.h"
#include "ks/gfx/BuiltinTextureManager.h"
#include "ks/gfx/Camera.h"
#include "ks/gfx/Decal.h"
#include "ks/gfx/DrawContext.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/Light.h"
#include "ks/gfx/LightSpace.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/ShaderSymbolManager.h"

namespace ks::gfx {

namespace {

constexpr u32 kCustomKind = GeometryRenderer::ShaderKind;
constexpr u32 kStages[2] = {ShaderInstance::StageVertex, ShaderInstance::StageFragment};

void setUp(ShaderInstance& instance, const char* group) {
    for (u32 stage : kStages)
        instance.setupFromDb(stage, group, true, kCustomKind);
}

OcclusionQueryPool* queryPool() {
    Gfx* gfx = Gfx::getInstance();
    return gfx != nullptr ? gfx->getOcclusionQueryPool() : nullptr;
}

i32 takeQuery() {
    OcclusionQueryPool* pool = queryPool();
    return pool != nullptr ? pool->acquire() : -1;
}

void giveBack(i32 id) {
    if (OcclusionQueryPool* pool = queryPool()) pool->release(id);
}

Screen* screenOf(const DrawContext& ctx) {
    Gfx* gfx = ctx.gfx != nullptr ? ctx.gfx : Gfx::getInstance();
    ScreenManager* screens = gfx != nullptr ? gfx->getScreenManager() : nullptr;
    return screens != nullptr ? screens->getScreen(makeScreenId(ctx.screenId)) : nullptr;
}

const Camera* cameraOf(const DrawContext& ctx) {
    if (ctx.camera != nullptr) return ctx.camera;
    Screen* screen = screenOf(ctx);
    return screen != nullptr ? screen->getCurrentCamera() : nullptr;
}

// Row vectors: p' = p x M.
void transformPoint(f32 out[3], const f32 p[3], const f32 m[16]) {
    for (u32 c = 0; c < 3; ++c)
        out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
}

void transformDirection(f32 out[3], const f32 v[3], const f32 m[16]) {
    for (u32 c = 0; c < 3; ++c)
        out[c] = v[0] * m[c] + v[1] * m[4 + c] + v[2] * m[8 + c];
}

f32 distance(const f32 a[3], const f32 b[3]) {
    const f32 d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

void translationMatrix(f32 m[16], const f32 p[3], f32 scale) {
    std::memset(m, 0, 16 * sizeof(f32));
    m[0] = m[5] = m[10] = scale;
    std::memcpy(m + 12, p, 3 * sizeof(f32));
    m[15] = 1.0f;
}

// The volume is near enough that the camera may stand inside it.
bool cameraWithinReach(const Camera& camera, const Light& light) {
    const f32 reach = camera.nearClip + (light.range + light.sourceRadius) * 1.2f;
    return distance(camera.eye, light.position) < reach;
}

// The effect draws' common state: lighting off, texture 0 the scene's depth when known, texture
// 1 the picture (built-in texture 0 without one), additive.
void effectState(GeometryRenderer& r, i32 depthTexture, i32 picture) {
    r.renderState.flags &= ~3u;
    r.renderState.blendMode = 2;
    r.renderState.depthTest = 0;
    r.renderState.depthWrite = 0;
    r.renderState.cullMode = 0;
    if (depthTexture != -1) r.setTexture(0, static_cast<u32>(depthTexture));
    if (picture == -1) {
        Gfx* gfx = Gfx::getInstance();
        BuiltinTextureManager* builtins = gfx != nullptr ? gfx->getBuiltinTextureManager() : nullptr;
        picture = builtins != nullptr ? builtins->getTextureId(0) : -1;
    }
    if (picture != -1) r.setTexture(1, static_cast<u32>(picture));
}

} // namespace

void OcclusionQueryMarker::begin() {
    DrawMarker::begin();
    Gfx* gfx = Gfx::getInstance();
    RenderDev* dev = gfx != nullptr ? &gfx->getRenderDev() : nullptr;
    if (role != Count || dev == nullptr || queryId < 0) return;
    dev->beginSamplesQuery();
    active = 1;
}

void OcclusionQueryMarker::end() {
    DrawMarker::end();
    Gfx* gfx = Gfx::getInstance();
    RenderDev* dev = gfx != nullptr ? &gfx->getRenderDev() : nullptr;
    OcclusionQueryPool* pool = queryPool();
    if (dev == nullptr || pool == nullptr || queryId < 0) return;
    if (role == Read) {
        pool->readReport(queryId, *dev);
        return;
    }
    if (active == 0) return;
    active = 0;
    const u64 report = pool->reportAddress(queryId, *dev);
    dev->endSamplesQuery(report);
}

LightVolume::LightVolume(Light* owner, ks::memory::MemoryPool* pool, const char* vertexGroup, const char* fragmentGroup)
    : light(owner), shader(pool) {
    shader.setupFromDb(ShaderInstance::StageVertex, vertexGroup, true, kCustomKind);
    shader.setupFromDb(ShaderInstance::StageFragment, fragmentGroup, true, kCustomKind);
    occlusionQuery = takeQuery();
    countMarker.queryId = readMarker.queryId = occlusionQuery;
    getDefaultRenderState(&renderState);
    std::memcpy(renderState.modifierColor, tint, sizeof tint);
    renderState.flags &= ~3u;
}

LightVolume::~LightVolume() {
    giveBack(occlusionQuery);
}

void LightVolume::drawEffects(DrawContext&, const LayerPosition&, const ScreenId&) {}

u32 LightVolume::symbol(ShaderInstance& instance, u32 stage, const char* name, u32& cached) {
    if (cached == 0xFFFFFFFFu) cached = FindNameInHashTable(instance.getSymbolManager(stage), name);
    return cached;
}

GeometryRenderer* LightVolume::frameBatch(u32 geometry, const f32 world[16]) {
    Gfx* gfx = Gfx::getInstance();
    BuiltinGeometrySet* set = gfx != nullptr ? gfx->getBuiltinGeometrySet() : nullptr;
    Geometry* g = set != nullptr ? set->get(geometry) : nullptr;
    if (g == nullptr) return nullptr;
    GeometryRenderer* r = GeometryRenderer::create();
    if (r == nullptr) return nullptr;
    getDefaultRenderState(&r->renderState);
    r->setGeometry(g);
    r->setWorldMatrix(world);
    r->billboardMode = 0;
    r->flags |= DrawingBatch::FlagKeepDepth;
    return r;
}

bool LightVolume::drawQueryBox(u32 geometry, const f32 world[16], i32 query, const LayerPosition& at,
                               const ScreenId& screen) {
    GeometryRenderer* r = frameBatch(geometry, world);
    if (r == nullptr) return false;
    r->renderState = renderState;
    r->renderState.colorMasks[0] = 0;
    r->renderState.depthWrite = 0;
    r->renderState.cullMode = 0;
    r->setShaderGroup("occlusion");
    r->vertexProgramName = "occlusion_vs";
    r->fragmentProgramName = "occlusion_fs";
    // Both hooks of the one batch bracket its draw.
    OcclusionQueryMarker* marker = query == occlusionQuery ? &countMarker : nullptr;
    if (marker == nullptr) return false;
    r->beginMarker = marker;
    r->endMarker = marker;
    submitDrawingBatch(r, at, screen);
    return true;
}

void LightVolume::fillCommon(DrawContext& ctx, f32 block[20]) const {
    std::memset(block, 0, 20 * sizeof(f32));
    const Camera* camera = cameraOf(ctx);
    if (camera != nullptr)
        transformPoint(block, light->position, camera->view);
    else
        std::memcpy(block, light->position, 3 * sizeof(f32));
    block[3] = light->sourceRadius;
    std::memcpy(block + 4, light->colour, 3 * sizeof(f32));
    block[7] = light->intensity * light->fade;
    block[8] = light->attenuationExponent;
    block[9] = light->attenuationScale;
    block[10] = light->attenuationBias;
}

void LightVolume::bindBufferTextures(ShaderInstance& instance) const {
    ShaderSymbolManager* fs = instance.getSymbolManager(ShaderInstance::StageFragment);
    if (screenTexture != -1) ShaderInstance::setTexture(fs, "tGBufferNormalMap", static_cast<u32>(screenTexture));
    if (depthTexture != -1) ShaderInstance::setTexture(fs, "tGBufferDepthMap", static_cast<u32>(depthTexture));
}

u32 LightVolume::submit(LightVolume& v, DrawContext& ctx, const LayerPosition& at) {
    v.updateTransform();
    const ScreenId screen{ctx.screenId};
    bool prePass = false;
    const Screen* owner = screenOf(ctx);
    if (owner != nullptr && owner->occlusionCulling != 0 && v.prePassEnabled != 0 && v.occlusionQuery != -1) {
        prePass = v.drawPrePass(ctx, PrePassPosition, screen);
        if (prePass)
            if (OcclusionQueryPool* pool = queryPool())
                if (const OcclusionQuery* q = pool->find(v.occlusionQuery); q != nullptr && q->result == 0) return 0;
    }
    LightVolumePass pass;
    if (!v.getDeferredParams(ctx, pass)) return 1;
    GeometryRenderer* r = frameBatch(pass.geometry, v.transform);
    if (r == nullptr) return 1;
    RenderState& s = r->renderState;
    s.flags &= ~3u;
    s.depthTest = 1;
    s.depthWrite = 0;
    s.depthFunc = 7;
    s.alphaTest = 0;
    s.cullMode = 2;
    s.blendMode = 2;
    std::memcpy(s.modifierColor, v.light->colour, 3 * sizeof(f32));
    s.modifierColor[3] = v.light->colourAlpha;
    v.bindBufferTextures(v.shader);
    r->shaderInstance = &v.shader;
    if (prePass) r->endMarker = &v.readMarker;
    submitDrawingBatch(r, at, screen);
    if (v.effectsEnabled != 0) v.drawEffects(ctx, EffectPosition, screen);
    return 1;
}

PointLightVolume::PointLightVolume(Light* owner, ks::memory::MemoryPool* pool)
    : LightVolume(owner, pool, "light_volume_point", "light_volume_point"), flare(pool) {
    setUp(flare, "light_volume_point_flare");
}

void PointLightVolume::updateTransform() {
    std::memset(transform, 0, sizeof transform);
    transform[0] = transform[5] = transform[10] = transform[15] = 1.0f;
    transform[8] = -0.0f;
    std::memcpy(transform + 12, light->position, 3 * sizeof(f32));
    const f32 s = (light->range + light->sourceRadius) * 1.2f;
    if (s != 1.0f)
        for (u32 i = 0; i < 12; ++i)
            transform[i] *= s;
}

bool PointLightVolume::drawPrePass(DrawContext& ctx, const LayerPosition& at, const ScreenId& screen) {
    const Camera* camera = cameraOf(ctx);
    if (camera == nullptr || cameraWithinReach(*camera, *light)) return false;
    return drawQueryBox(PointPrePassGeometry, transform, occlusionQuery, at, screen);
}

bool PointLightVolume::getDeferredParams(DrawContext& ctx, LightVolumePass& pass) {
    pass.layer = 3;
    pass.geometry = PointGeometry;
    fillCommon(ctx, block);
    ShaderInstance::setUniform(shader.getSymbolManager(ShaderInstance::StageFragment),
                               symbol(shader, ShaderInstance::StageFragment, "vPointLight", deferredIndex), block);
    return true;
}

void PointLightVolume::drawEffects(DrawContext& ctx, const LayerPosition& at, const ScreenId& screen) {
    fillCommon(ctx, block);
    block[7] = light->colourAlpha * light->fade;
    const f32 far = light->sourceRadius + light->intensity * (light->attenuationStart + light->range) * 0.25f;
    f32 scale = -1.0f, bias = 1.0f;
    computeAttenuation(0.0f, far, 1.0f, &scale, &bias);
    block[8] = 1.0f;
    block[9] = scale;
    block[10] = bias;
    block[11] = 1.0f;
    ShaderSymbolManager* fs = flare.getSymbolManager(ShaderInstance::StageFragment);
    ShaderInstance::setUniform(fs, symbol(flare, ShaderInstance::StageFragment, "vPointLight", flareLightIndex), block);
    ShaderInstance::setUniform(fs, symbol(flare, ShaderInstance::StageFragment, "vFlareSize", flareSizeIndex), &far);
    f32 world[16];
    translationMatrix(world, light->position, 1.0f);
    GeometryRenderer* r = frameBatch(FlareGeometry, world);
    if (r == nullptr) return;
    effectState(*r, depthTexture, secondTexture);
    r->billboardMode = 3;
    r->shaderInstance = &flare;
    submitDrawingBatch(r, at, screen);
}

SpotLightVolume::SpotLightVolume(Light* owner, ks::memory::MemoryPool* pool)
    : LightVolume(owner, pool, "light_volume_spot", "light_volume_spot"), shaft(pool), core(pool) {
    setUp(shaft, "light_volume_spot_shaft_billboard");
    setUp(core, "light_volume_spot_shaft_core");
    secondQuery = takeQuery();
    coreMarker.queryId = secondQuery;
}

SpotLightVolume::~SpotLightVolume() {
    giveBack(secondQuery);
}

void SpotLightVolume::updateTransform() {
    const f32 radius = light->sourceRadius + light->range * std::tan(light->halfAngle) * 1.2f;
    const f32 scale[3] = {radius, radius, light->range + light->sourceRadius};
    const f32 forward[3] = {0, 0, 1};
    f32 q[4];
    shortestRotation(q, forward, light->direction);
    f32 rotation[16];
    quaternionToMatrix(rotation, q);
    std::memset(transform, 0, sizeof transform);
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 3; ++c)
            transform[4 * r + c] = rotation[4 * r + c] * scale[r];
    std::memcpy(transform + 12, light->position, 3 * sizeof(f32));
    transform[15] = 1.0f;
}

bool SpotLightVolume::drawPrePass(DrawContext& ctx, const LayerPosition& at, const ScreenId& screen) {
    const Camera* camera = cameraOf(ctx);
    if (camera == nullptr || cameraWithinReach(*camera, *light)) return false;
    return drawQueryBox(SpotPrePassGeometry, transform, occlusionQuery, at, screen);
}

bool SpotLightVolume::getDeferredParams(DrawContext& ctx, LightVolumePass& pass) {
    pass.layer = 3;
    pass.geometry = SpotGeometry;
    fillCommon(ctx, block);
    if (const Camera* camera = cameraOf(ctx)) transformDirection(block + 12, light->direction, camera->view);
    block[15] = params[1];
    block[16] = static_cast<f32>(light->spotWord);
    block[17] = light->halfAngle;
    block[18] = light->innerAngle;
    ShaderInstance::setUniform(shader.getSymbolManager(ShaderInstance::StageFragment),
                               symbol(shader, ShaderInstance::StageFragment, "vSpotLight", deferredIndex), block);
    return true;
}

void SpotLightVolume::drawEffects(DrawContext& ctx, const LayerPosition& at, const ScreenId& screen) {
    const Camera* camera = cameraOf(ctx);
    if (camera == nullptr) return;
    fillCommon(ctx, block);
    transformDirection(block + 12, light->direction, camera->view);
    block[15] = params[1];
    const f32 strength = std::min(light->intensity, 1.0f);
    for (u32 i = 0; i < 4; ++i)
        block[4 + i] = tint[i] * strength;
    block[11] = 0.0f;
    block[16] = static_cast<f32>(light->spotWord);
    block[17] = light->halfAngle;
    block[18] = light->innerAngle;
    const f32 inverseW = params[3] != 0.0f ? 1.0f / params[3] : 0.0f;
    const f32 spot[8] = {inverseW, 0, 0, 0, 1, 1, 1, light->fade};
    std::memcpy(spotParams, spot, sizeof spot);
    const f32 t = std::tan(light->halfAngle);
    f32 shaftPos[8];
    std::memcpy(shaftPos, light->position, 3 * sizeof(f32));
    shaftPos[3] = t * params[0];
    for (u32 i = 0; i < 3; ++i)
        shaftPos[4 + i] = light->position[i] + light->direction[i] * params[0];
    shaftPos[7] = t * params[0];
    ShaderSymbolManager* sf = shaft.getSymbolManager(ShaderInstance::StageFragment);
    ShaderInstance::setUniform(sf, symbol(shaft, ShaderInstance::StageFragment, "vSpotLight", shaftLightIndex), block);
    ShaderInstance::setUniform(sf, symbol(shaft, ShaderInstance::StageFragment, "vSpotLightParams", shaftParamsIndex),
                               spotParams);
    ShaderInstance::setUniform(shaft.getSymbolManager(ShaderInstance::StageVertex),
                               symbol(shaft, ShaderInstance::StageVertex, "vShaftPos", shaftPosIndex), shaftPos);
    if (GeometryRenderer* r = frameBatch(ShaftGeometry, camera->inverseView)) {
        effectState(*r, depthTexture, -1);
        r->renderState.textureCount = depthTexture != -1 ? 1 : 0;
        r->shaderInstance = &shaft;
        submitDrawingBatch(r, at, screen);
    }
    if (params[2] <= 0.0f) return;
    if (secondQuery != -1) {
        f32 world[16];
        translationMatrix(world, light->position, std::max(light->sourceRadius, minShaftSize));
        if (GeometryRenderer* r = frameBatch(PointPrePassGeometry, world)) {
            r->renderState.colorMasks[0] = 0;
            r->renderState.depthWrite = 0;
            r->setShaderGroup("occlusion");
            r->vertexProgramName = "occlusion_vs";
            r->fragmentProgramName = "occlusion_fs";
            r->beginMarker = r->endMarker = &coreMarker;
            submitDrawingBatch(r, at, screen);
        }
    }
    block[8] = 1.0f;
    block[9] = -1.0f;
    block[10] = 1.0f;
    block[11] = 2.0f;
    const f32 length = std::sqrt(camera->direction[0] * camera->direction[0] + camera->direction[1] * camera->direction[1] +
                                 camera->direction[2] * camera->direction[2]);
    spotParams[7] = length;
    ShaderSymbolManager* cf = core.getSymbolManager(ShaderInstance::StageFragment);
    ShaderInstance::setUniform(cf, symbol(core, ShaderInstance::StageFragment, "vSpotLight", coreLightIndex), block);
    ShaderInstance::setUniform(cf, symbol(core, ShaderInstance::StageFragment, "vSpotLightParams", coreParamsIndex),
                               spotParams);
    ShaderInstance::setUniform(cf, symbol(core, ShaderInstance::StageFragment, "vFlareSize", coreSizeIndex), &params[2]);
    f32 world[16];
    translationMatrix(world, light->position, 1.0f);
    if (GeometryRenderer* r = frameBatch(FlareGeometry, world)) {
        effectState(*r, depthTexture, secondTexture);
        r->billboardMode = 3;
        r->shaderInstance = &core;
        submitDrawingBatch(r, at, screen);
    }
}

GlobalLightRenderer::GlobalLightRenderer(ks::memory::MemoryPool* pool, const char* group) : shader(pool) {
    setUp(shader, group);
}

f32 globalLightPassReach(const Camera& c) {
    const f32 m = (c.nearClip + c.farClip) * 0.5f;
    switch (c.projectionKind) {
    case Camera::Perspective:
        return m * std::tan(c.fovY * 0.5f) * c.aspect;
    case Camera::Orthographic:
        return std::max({std::fabs(c.ortho[1]), std::fabs(c.ortho[2]), std::fabs(c.ortho[3])});
    case Camera::OffCenter: {
        const f32 n = c.offCenter[4], f = c.offCenter[5];
        return n != 0.0f ? (f - n) / n * std::max(std::fabs(c.offCenter[2]), std::fabs(c.offCenter[3])) : 1.0f;
    }
    default:
        return 1.0f;
    }
}

void submitGlobalLightPass(GlobalLightRenderer& owner, DrawContext& ctx, const LayerPosition& at) {
    const Camera* camera = cameraOf(ctx);
    if (camera == nullptr) return;
    const f32 m = (camera->nearClip + camera->farClip) * 0.5f;
    const f32 r = globalLightPassReach(*camera);
    f32 world[16];
    for (u32 row = 0; row < 3; ++row)
        for (u32 c = 0; c < 4; ++c)
            world[4 * row + c] = camera->inverseView[4 * row + c] * r;
    for (u32 c = 0; c < 3; ++c)
        world[12 + c] = camera->eye[c] - m * camera->inverseView[8 + c];
    world[15] = 1.0f;
    Gfx* gfx = Gfx::getInstance();
    BuiltinGeometrySet* set = gfx != nullptr ? gfx->getBuiltinGeometrySet() : nullptr;
    Geometry* quad = set != nullptr ? set->get(2) : nullptr;
    GeometryRenderer* b = quad != nullptr ? GeometryRenderer::create() : nullptr;
    if (b == nullptr) return;
    getDefaultRenderState(&b->renderState);
    b->renderState.flags |= 1u;
    b->renderState.depthTest = 0;
    b->renderState.depthWrite = 0;
    b->renderState.cullMode = 1;
    b->renderState.blendMode = 1;
    b->setGeometry(quad);
    b->setWorldMatrix(world);
    b->lightKinds = 1;
    b->billboardMode = 0;
    b->flags |= DrawingBatch::FlagKeepDepth;
    if (owner.normalTexture != -1) {
        // A group whose symbols are all built-in gives its instance no values to hold: the
        // program then reads the normals from the device's unit, so they go there as well.
        ShaderInstance::setTexture(owner.shader.getSymbolManager(ShaderInstance::StageFragment), "tGBufferNormalMap",
                                   static_cast<u32>(owner.normalTexture));
        if (gfx != nullptr) bindTextureToUnit(*gfx, owner.normalTexture, SlotGBufferNormalMap);
    }
    // Without the lit parameters the built-in white stands for them: nothing in shadow.
    const i32 white = getBuiltinTextureId(BuiltinTextureManager::White);
    const i32 lit = owner.litParametersTexture != -1 ? owner.litParametersTexture : white;
    if (lit != -1) {
        ShaderInstance::setTexture(owner.shader.getSymbolManager(ShaderInstance::StageFragment), "tGBufferLitParameterMap",
                                   static_cast<u32>(lit));
        if (gfx != nullptr) bindTextureToUnit(*gfx, lit, SlotGBufferLitParameterMap);
    }
    b->shaderInstance = &owner.shader;
    submitDrawingBatch(b, at, ScreenId{ctx.screenId});
}

void submitLocalLightVolumes(DrawContext& ctx) {
    Screen* screen = screenOf(ctx);
    if (screen == nullptr || ctx.lightSpace == nullptr) return;
    LightEnumerationDesc desc;
    desc.globalMask = 0xFFFFFFFFu;
    desc.maxLocalLights = 0xFFFFFFFFu;
    desc.flags = LightEnumerationDesc::Global | LightEnumerationDesc::FirstGroup | LightEnumerationDesc::SecondGroup;
    // The set's lists are frame memory: nothing to free one by one.
    LightContainerSet set;
    ctx.lightSpace->enumerateLights(set, desc, ctx.frameAllocator);
    const GBufferManager& g = screen->passManagers.gbuffer;
    for (u32 i = 0; i < set.localLights.count; ++i) {
        Light* light = getLight(set.localLights.items[i]);
        if (light == nullptr || (light->flags & 1u) == 0 || !light->volume) continue;
        LightVolume& v = *light->volume;
        v.addReference();
        v.screenTexture = g.lightVolumeTextureId;
        v.depthTexture = g.depthTextureId;
        LightVolume::submit(v, ctx, LightVolume::ShadingPosition);
        v.releaseReference();
    }
}

} // namespace ks::gfx
