#include "kivo/application/draw/BattleLighting.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "kivo/application/background/BgLayers.h"
#include "kivo/application/background/BgManager.h"
#include "kivo/application/background/MapShadowPass.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/draw/BattleModels.h"
#include "kivo/application/draw/DeferredPasses.h"
#include "kivo/platform/BgResourceProxy.h"
#include "ks/gfx/Camera.h"
#include "ks/gfx/Decal.h"
#include "ks/gfx/FilterRenderer.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/Light.h"
#include "ks/gfx/LightSpace.h"
#include "ks/gfx/LightVolume.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/ScreenPassManagers.h"
#include "ks/gfx/ShadowCaster.h"
#include "ks/gfx/StateBatches.h"
#include "ks/gfx/TextureDb.h"
#include "ks/gfx/model/Model.h"
#include "ks/gfx/model/ModelRenderer.h"
#include "nn/diag/Log.h"
#include "ov/framework/ViewFramework.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/KestoGraphicsManager.h"
#include "ov/graphics/Texture.h"
#include "ov/graphics/TextureFactory.h"

namespace Kivo::Application {

namespace {

using ks::gfx::kInvalidLightId;
using ks::gfx::kInvalidTextureId;

// The targets of the screen, by their index in State::targets.
enum Target : u32 {
    Flares = DeferredTargetCount,
    ShadowTerm,
    ShadowMap,
    TargetCount
};

constexpr u32 FloatFormat = 25;  // F32: depths
constexpr u16 ShadowMapSize = 1024;
constexpr u8 ShadowLayer = 2, ShadowTermLayer = 3, GBufferLayer = 4, FlareLayer = 9;
// The shading set's ninth colour, the one the back-end gives the map's objects: the sun's.
constexpr u32 ObjectColourWord = 96;
// A map row without its own lights keeps this sun.
constexpr f32 DefaultSunDirection[3] = {-0.45f, -0.8f, 0.4f};
// The map's decal: the trodden ring the map file's block 81 holds, over the ground of cell (6, 6).
constexpr f32 DecalCell[2] = {6.0f, 6.0f};
constexpr f32 DecalSize[3] = {2.0f, 2.0f, 1.0f};
constexpr u32 DecalPictureTag = 81;
constexpr u32 LogFrames[3] = {30, 31, 60};

struct LightingState {
    bool started = false;
    bool failed = false;
    bool drawn = false; // a battle frame was drawn since the batches were last submitted
    u32 frames = 0;
    ks::gfx::Screen* screen = nullptr;
    ks::gfx::ScreenId screenId;
    std::array<u32, TargetCount> targets = [] {
        std::array<u32, TargetCount> none;
        none.fill(kInvalidTextureId);
        return none;
    }();
    u32 sun = kInvalidLightId, sky = kInvalidLightId, lamp = kInvalidLightId;
    f32 sunColour[3] = {-1.0f, -1.0f, -1.0f};
    f32 ambient[3] = {-1.0f, -1.0f, -1.0f};
    std::unique_ptr<ks::gfx::ShadowCaster> caster;
    std::unique_ptr<ks::gfx::GlobalLightRenderer> global;
    std::unique_ptr<ks::gfx::FilterDrawable> depthCopy, pingPong, composite, flares;
    // The marker the map background's shadow pass draws into; the back-end knows it as the
    // screen's shadow map.
    std::shared_ptr<Ov::Graphics::Texture> shadowTarget;
    std::shared_ptr<Ov::Graphics::Texture> decalPicture;
    ks::gfx::ModelRenderer banner;
    ks::gfx::Model* bannerModel = nullptr;
} g_lighting;

ks::gfx::Screen* MainScreen() {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::gfx::ScreenManager* screens = gfx != nullptr ? gfx->getScreenManager() : nullptr;
    return screens != nullptr ? screens->getScreen(ks::gfx::makeScreenId(0)) : nullptr;
}

Ov::Graphics::ksGraphics::KestoGraphicsManager* BackEnd() {
    Ov::ViewFramework* view = Ov::ViewFramework::GetInstance();
    return view != nullptr ? dynamic_cast<Ov::Graphics::ksGraphics::KestoGraphicsManager*>(view->graphicsManager.get())
                           : nullptr;
}

ks::gfx::Texture* TargetTexture(u32 index) {
    return g_lighting.targets[index] != kInvalidTextureId ? ks::gfx::resolveTextureInstance(g_lighting.targets[index])
                                                       : nullptr;
}

ks::gfx::Surface* TargetSurface(u32 index) {
    return dynamic_cast<ks::gfx::Surface*>(TargetTexture(index));
}

// A target cleared to `clear` (depth 1, stencil 0) whenever it is bound with clearing.
bool MakeTarget(u32 index, const char* name, u32 width, u32 height, u32 format, f32 clear, bool depth) {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::gfx::RenderTextureDesc d;
    d.width = static_cast<u16>(width);
    d.height = static_cast<u16>(height);
    d.colorFormat = format;
    d.name = name;
    d.flags = depth ? 0 : ks::gfx::RenderTexture::FlagNoDepthStencil;
    const ks::gfx::RenderTextureResult made = ks::gfx::createRenderTexture(d, gfx->getPool());
    if (!made.ok) return false;
    g_lighting.targets[index] = made.id;
    if (ks::gfx::Surface* s = TargetSurface(index)) {
        s->clearOnActivate = 1;
        s->clearMask = depth ? 7 : 1;
        for (f32& c : s->clearColor)
            c = clear;
        s->clearDepth = 1.0f;
    }
    return true;
}

bool MakeTargets(u32 w, u32 h) {
    struct Made {
        const char* name;
        u32 width, height, format;
        f32 clear;
        bool depth;
    };
    const Made made[TargetCount] = {
        {"battle-base-colour", w, h, 0, 0.0f, true},
        {"battle-normal", w, h, 0, 0.0f, false},
        {"battle-emission", w, h, 0, 0.0f, false},
        {"battle-lit-parameters", w, h, 0, 0.0f, false},
        {"battle-volume-light", w, h, 0, 0.0f, false},
        {"battle-scene-light", w, h, 0, 0.0f, true},
        {"battle-half-depth", w / 2, h / 2, FloatFormat, 0.0f, false},
        {"battle-ping", w / 4, h / 4, 0, 0.0f, false},
        {"battle-pong", w / 4, h / 4, 0, 0.0f, false},
        {"battle-reduced", w / 2, h / 2, 0, 0.0f, false},
        {"battle-flares", w, h, 0, 0.0f, false},
        {"battle-shadow-term", w, h, 0, 1.0f, true},
        {"battle-sun-shadow-map", ShadowMapSize, ShadowMapSize, FloatFormat, 1.0f, true},
    };
    for (u32 i = 0; i < TargetCount; ++i)
        if (!MakeTarget(i, made[i].name, made[i].width, made[i].height, made[i].format, made[i].clear, made[i].depth))
            return false;
    // The volumes add light only: their target stays opaque where they add none.
    if (ks::gfx::Surface* v = TargetSurface(VolumeLight)) v->clearColor[3] = 1.0f;
    return true;
}

// The geometry buffer, the lighting pass with the global lights' renderer, the composite pass's
// half-size depth copy, the refraction ping-pong over the volumes' light and the reduced
// translucency, as the deferred sample has them; and the two filters of the frame's composite.
bool ConfigurePasses(ks::memory::MemoryPool* pool) {
    ks::gfx::ScreenPassManagerSet& m = g_lighting.screen->passManagers;
    if (!ConfigureDeferredPasses(m, g_lighting.targets.data(), pool,
                                 {g_lighting.depthCopy, g_lighting.global, g_lighting.pingPong}))
        return false;
    auto* base = dynamic_cast<ks::gfx::RenderTexture*>(TargetTexture(BaseColour));
    // The frame's composite: the base colour lit by the global pass and the volumes, with the
    // emission and the geometry buffer's depth; then the flares added.
    g_lighting.composite = std::make_unique<ks::gfx::FilterDrawable>("battle_composite", pool);
    const u32 inputs[4] = {BaseColour, SceneLight, VolumeLight, Emission};
    for (u32 i = 0; i < 4; ++i)
        g_lighting.composite->setTexture(i, TargetTexture(inputs[i]));
    g_lighting.composite->setTexture(4, base->getDepthStencil());
    g_lighting.composite->blendMode = 1;
    g_lighting.composite->depthTest = 1;
    g_lighting.composite->depthWrite = 1;
    g_lighting.composite->depthFunction = 1; // always
    g_lighting.flares = std::make_unique<ks::gfx::FilterDrawable>("copy", pool);
    g_lighting.flares->setTexture(0, TargetTexture(Flares));
    g_lighting.flares->blendMode = 17; // added
    return g_lighting.composite->isReady() && g_lighting.flares->isReady() && g_lighting.depthCopy->isReady();
}

// The sun (the scene's main light), the sky's ambient light and the map's lamp with its flare.
void MakeLights(const BgBattleLights& lights) {
    ks::gfx::Scene* scene = g_lighting.screen->getScene();
    if (scene == nullptr) return;
    g_lighting.sun = scene->createLight(ks::gfx::Light::Directional);
    if (ks::gfx::Light* sun = ks::gfx::getLight(g_lighting.sun)) {
        std::memcpy(sun->direction, lights.hasSun ? lights.sunDirection : DefaultSunDirection, sizeof sun->direction);
        sun->lightFlags = 1;
    }
    g_lighting.sky = scene->createLight(ks::gfx::Light::NoVolume);
    if (lights.hasLamp) {
        g_lighting.lamp = scene->createLight(ks::gfx::Light::Point);
        if (ks::gfx::Light* lamp = ks::gfx::getLight(g_lighting.lamp)) {
            std::memcpy(lamp->position, lights.lampPosition, sizeof lamp->position);
            std::memcpy(lamp->colour, lights.lampColour, sizeof lamp->colour);
            lamp->setAttenuation(0.0f, lights.lampRange, 1.0f);
            lamp->intensity = lights.lampIntensity;
            // Large on screen: the size fade keeps it whole.
            lamp->fadeStartSize = 0.05f;
            lamp->minSize = 0.02f;
            if (lamp->volume) lamp->volume->effectsEnabled = 1;
        }
    }
    scene->sizeFade = 1;
}

// The sun takes the map's object colour and the sky the three further values of its light set,
// as the graphics manager holds them once the map is set up; taken again when a set-up changes
// them.
void TakeMapColours() {
    Ov::Graphics::GraphicsManager* graphics = Ov::Graphics::GraphicsManager::GetInstance();
    ks::gfx::Light* sun = ks::gfx::getLight(g_lighting.sun);
    ks::gfx::Light* sky = ks::gfx::getLight(g_lighting.sky);
    if (graphics == nullptr || sun == nullptr || sky == nullptr) return;
    const Ov::Graphics::RenderState& state = graphics->GetRenderState();
    const f32* colour = state.bgMaterialTable + ObjectColourWord;
    if (std::memcmp(colour, g_lighting.sunColour, sizeof g_lighting.sunColour) == 0 &&
        std::memcmp(state.colorAdjust, g_lighting.ambient, sizeof g_lighting.ambient) == 0)
        return;
    std::memcpy(g_lighting.sunColour, colour, sizeof g_lighting.sunColour);
    std::memcpy(g_lighting.ambient, state.colorAdjust, sizeof g_lighting.ambient);
    std::memcpy(sun->colour, colour, sizeof sun->colour);
    std::memcpy(sky->ambientColour, state.colorAdjust, 3 * sizeof(f32));
    sky->intensity = 1.0f;
    nn::diag::LogVerbose(1,
                         "battle map: the sun (light %u of the battle screen's scene) towards %.2f %.2f %.2f in "
                         "%.2f %.2f %.2f, the sky's ambient %.2f %.2f %.2f",
                         g_lighting.sun, sun->direction[0], sun->direction[1], sun->direction[2], colour[0], colour[1],
                         colour[2], state.colorAdjust[0], state.colorAdjust[1], state.colorAdjust[2]);
}

// The sun's shadow record fitted to the map's box (ground to the highest cell, plus the banner's
// height), rendering into the sun's map; the screen pass's shadow term is what receivers draw.
void MakeShadowRecord(const Kivo::Platform::BgResourceProxy& map, ks::memory::MemoryPool* pool) {
    g_lighting.caster = std::make_unique<ks::gfx::ShadowCaster>(pool);
    ks::gfx::ShadowRecord& r = g_lighting.caster->getRecord(0);
    r.lightId = g_lighting.sun;
    r.shadowTextureId = g_lighting.targets[ShadowMap];
    r.secondTextureId = g_lighting.targets[ShadowMap];
    r.mode = ks::gfx::ShadowRecord::ModeFitToBounds;
    const f32 top = static_cast<f32>(map.height + 4) * Kivo::Platform::BgResourceProxy::HeightUnit;
    const f32 lo[3] = {0.0f, 0.0f, 0.0f}, hi[3] = {static_cast<f32>(map.width), top, static_cast<f32>(map.depth)};
    std::memcpy(r.boundsMin, lo, sizeof lo);
    std::memcpy(r.boundsMax, hi, sizeof hi);
    g_lighting.screen->shadowCaster = g_lighting.caster.get();
    if (ks::gfx::ScreenPassRecord* pass = g_lighting.screen->getPassRecord(0))
        pass->colorTextureId = static_cast<i32>(g_lighting.targets[ShadowTerm]);
    g_lighting.shadowTarget = std::make_shared<Ov::Graphics::Texture>();
    g_lighting.shadowTarget->name = "battle sun shadow map";
    g_mapShadowInputs = MapShadowInputs{};
    g_mapShadowInputs.shadowTexture = g_lighting.shadowTarget.get();
    nn::diag::LogVerbose(1, "battle map: shadow record 0 fitted to the map's box (%.0f x %.2f x %.0f) in mode %u, "
                         "its map %ux%u",
                         hi[0], hi[1], hi[2], r.mode, u32{ShadowMapSize}, u32{ShadowMapSize});
}

// The ring the map file's block 81 holds, projected down onto the ground of its cell.
void MakeDecal(const Kivo::Platform::BgResourceProxy& map) {
    const BgManager::RenderObject* object = g_bgLoadState.currentRenderObject.get();
    Ov::Graphics::GraphicsManager* graphics = Ov::Graphics::GraphicsManager::GetInstance();
    if (object == nullptr || object->decodedData == nullptr || graphics == nullptr) return;
    const u8* data = object->decodedData;
    const u64 size = object->decodedSize;
    if (size < 12) return;
    const u32 n = static_cast<u32>(data[4] | data[5] << 8 | data[6] << 16 | static_cast<u32>(data[7]) << 24);
    if (n > (size - 12) / 8) return;
    const u8* picture = nullptr;
    u64 left = 0;
    for (u32 i = 0; i < n; ++i) {
        const u8* tag = data + 12 + 4 * u64{n} + 4 * u64{i};
        if ((tag[0] | tag[1] << 8 | tag[2] << 16 | static_cast<u32>(tag[3]) << 24) != DecalPictureTag) continue;
        const u8* at = data + 8 + 4 * u64{i};
        const u64 offset = at[0] | at[1] << 8 | at[2] << 16 | static_cast<u64>(at[3]) << 24;
        if (offset < size) {
            picture = data + offset;
            left = size - offset;
        }
        break;
    }
    if (picture == nullptr) return;
    g_lighting.decalPicture = graphics->GetTextureFromBtx(picture, left, Ov::Graphics::BtxDescription{});
    if (!g_lighting.decalPicture || g_lighting.decalPicture->GetInstanceId() < 0) return;
    ks::gfx::Decal* decal = g_lighting.screen->passManagers.decals.createDecal(0);
    if (decal == nullptr) return;
    const i32 units = map.GetCellHeightUnits(static_cast<int>(DecalCell[0]), static_cast<int>(DecalCell[1]));
    const f32 y = static_cast<f32>(std::max(units, 0)) * Kivo::Platform::BgResourceProxy::HeightUnit;
    // The projector starts half its depth over the ground, so the ground and the cell panels on
    // it lie inside its box.
    const f32 position[3] = {DecalCell[0] + 0.5f, y + DecalSize[2] * 0.5f, DecalCell[1] + 0.5f};
    std::memcpy(decal->position, position, sizeof position);
    std::memcpy(decal->size, DecalSize, sizeof DecalSize);
    decal->flags |= ks::gfx::Decal::FlagStencilPrePass;
    decal->textureId = g_lighting.decalPicture->GetInstanceId();
    decal->markDirty();
    nn::diag::LogVerbose(1, "battle map: one decal, the trodden ring, on the ground of cell (%.0f, %.0f)", DecalCell[0],
                         DecalCell[1]);
}

void Start() {
    g_lighting.started = true;
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::gfx::Screen* main = MainScreen();
    Ov::Graphics::ksGraphics::KestoGraphicsManager* backEnd = BackEnd();
    const Kivo::Platform::BgResourceProxy* map = Kivo::Platform::CurrentMap;
    if (gfx == nullptr || main == nullptr || main->defaultSurface == nullptr || backEnd == nullptr ||
        gfx->getScreenManager() == nullptr) {
        g_lighting.failed = true;
        return;
    }
    // The map is loaded a few frames into the battle.
    if (map == nullptr || !map->loaded) {
        g_lighting.started = false;
        return;
    }
    ks::memory::MemoryPool* pool = gfx->getPool();
    if (!MakeTargets(main->defaultSurface->getWidth(), main->defaultSurface->getHeight())) {
        nn::diag::LogVerbose(0, "battle map: the lighting's targets cannot be made; the map draws unlit");
        g_lighting.failed = true;
        return;
    }
    void* m = pool->allocate(sizeof(ks::gfx::Screen), 16);
    if (m == nullptr) {
        g_lighting.failed = true;
        return;
    }
    g_lighting.screen = ::new (m) ks::gfx::Screen(pool, TargetSurface(SceneLight), 0);
    // Before screen 0: the frame takes its picture from it.
    g_lighting.screen->priority = main->priority + 1;
    g_lighting.screenId = gfx->getScreenManager()->addScreen(g_lighting.screen);
    if (!ConfigurePasses(pool)) {
        nn::diag::LogVerbose(0, "battle map: the lighting's filters are missing; the map draws unlit");
        g_lighting.failed = true;
        return;
    }
    BgBattleLights lights;
    (void)BgBattleLightsOfRow(static_cast<u32>(g_bgLoadState.map.mapRow), lights);
    MakeLights(lights);
    TakeMapColours();
    MakeShadowRecord(*map, pool);
    MakeDecal(*map);
    Ov::Graphics::ksGraphics::DeferredMapScreen deferred;
    deferred.screen = g_lighting.screenId.value;
    deferred.shadowMap = g_lighting.shadowTarget.get();
    deferred.shadowMapId = static_cast<i32>(g_lighting.targets[ShadowMap]);
    deferred.shadowTermId = static_cast<i32>(g_lighting.targets[ShadowTerm]);
    deferred.composite = g_lighting.composite.get();
    deferred.flares = g_lighting.flares.get();
    backEnd->SetDeferredMapScreen(&deferred);
    const ks::gfx::Light* lamp = ks::gfx::getLight(g_lighting.lamp);
    nn::diag::LogVerbose(1,
                         "battle map: the battle screen (%d) draws the map through its geometry buffer: %u targets, "
                         "the sun, the sky's ambient light%s",
                         g_lighting.screenId.value, static_cast<u32>(TargetCount), lamp != nullptr ? " and the lamp" : "");
    if (lamp != nullptr)
        nn::diag::LogVerbose(1, "battle map: the lamp at %.1f %.1f %.1f, colour %.2f %.2f %.2f, reach %.1f, with its "
                             "light volume and flare",
                             lamp->position[0], lamp->position[1], lamp->position[2], lamp->colour[0], lamp->colour[1],
                             lamp->colour[2], lamp->range);
}

// The screen's camera 0 is the battle camera: the global lights' quad, the volumes and the
// decals are placed through it.
void FollowCamera(const f32 view[16], const f32 projection[16]) {
    ks::gfx::Scene* scene = g_lighting.screen->getScene();
    ks::gfx::Camera* camera = scene != nullptr ? scene->getCamera(0) : nullptr;
    if (camera == nullptr) return;
    camera->setProjectionMatrix(projection);
    camera->setViewMatrix(view);
    // The battle lens is orthographic: its half sizes and its planes from the matrix.
    const f32 hw = projection[0] != 0.0f ? 1.0f / projection[0] : 1.0f;
    const f32 hh = projection[5] != 0.0f ? 1.0f / projection[5] : 1.0f;
    camera->projectionKind = ks::gfx::Camera::Orthographic;
    // Depth rows in the device's range: z' = a z + b with a = 1 / (n - f), b = n / (n - f), so
    // the planes' distances are b / a and (b - 1) / a.
    const f32 a = projection[10], b = projection[14];
    const f32 n = a != 0.0f ? b / a : 0.0f;
    const f32 f = a != 0.0f ? (b - 1.0f) / a : 1.0f;
    const f32 ortho[8] = {hh, -hh, -hw, hw, n, f, 0.0f, 0.0f};
    std::memcpy(camera->ortho, ortho, sizeof ortho);
    camera->nearClip = n;
    camera->farClip = f;
    // The eye and a point ahead from the view's inverse.
    f32 eye[3], target[3];
    for (int i = 0; i < 3; ++i) {
        const f32 rx = view[4 * i], ry = view[4 * i + 1], rz = view[4 * i + 2];
        eye[i] = -(rx * view[12] + ry * view[13] + rz * view[14]);
        target[i] = eye[i] - rz * 10.0f;
    }
    camera->setLookAt(eye, target);
}

// The map casts through the record's light camera: the pass's stored projection is carried to
// that camera for this frame's lens.
void UpdateShadowInputs(const f32 projection[16]) {
    const ks::gfx::ShadowRecord& r = g_lighting.caster->getRecord(0);
    const ks::gfx::Light* sun = ks::gfx::getLight(g_lighting.sun);
    if (sun == nullptr) return;
    MapShadowInputs& in = g_mapShadowInputs;
    for (int i = 0; i < 3; ++i)
        in.lightDirection[i] = -sun->direction[i];
    const f32 up[3] = {0.0f, 1.0f, 0.0f};
    std::memcpy(in.lightUp, up, sizeof up);
    f32 lightViewProjection[16];
    MultiplyMatrix(r.projection, r.view, lightViewProjection);
    MapShadowProjectionFor(in, lightViewProjection, projection, 0.0f, 0.0f);
}

void SubmitFrame() {
    const ks::gfx::ScreenId id = g_lighting.screenId;
    // The screen's own picture (the global lights' target) from clear every frame.
    if (ks::gfx::SurfaceClearBatch* clear = ks::gfx::SurfaceClearBatch::create(g_lighting.screen->defaultSurface)) {
        clear->clearMask = 3;
        clear->clearDepth = 1.0f;
        ks::gfx::submitDrawingBatch(clear, ks::gfx::LayerPosition{0, 0}, id);
    }
    // The sun's record at the front of the shadow layer: the casters after it render into its map.
    if (ks::gfx::ShadowMapBatch* refresh = ks::gfx::ShadowMapBatch::create(g_lighting.caster.get(), 0))
        ks::gfx::submitDrawingBatch(refresh, ks::gfx::LayerPosition{ShadowLayer, 0}, id);
    // The receivers' shadow term, between its target and the screen's own again.
    if (ks::gfx::ActivateRenderTargetGroupBatch* into = ks::gfx::ActivateRenderTargetGroupBatch::create()) {
        into->groupA = ks::gfx::groupFromTexture(TargetTexture(ShadowTerm));
        into->clear = 1;
        ks::gfx::submitDrawingBatch(into, ks::gfx::LayerPosition{ShadowTermLayer, 0}, id);
    }
    if (ks::gfx::ActivateDefaultRenderTargetGroupBatch* back = ks::gfx::ActivateDefaultRenderTargetGroupBatch::create())
        ks::gfx::submitDrawingBatch(back, ks::gfx::LayerPosition{ShadowTermLayer, 2}, id);
    // The flares into their own picture, which the frame adds over the map.
    if (ks::gfx::ActivateRenderTargetGroupBatch* into = ks::gfx::ActivateRenderTargetGroupBatch::create()) {
        into->groupA = ks::gfx::groupFromTexture(TargetTexture(Flares));
        into->clear = 1;
        ks::gfx::submitDrawingBatch(into, ks::gfx::LayerPosition{FlareLayer, 0}, id);
    }
    if (ks::gfx::ActivateDefaultRenderTargetGroupBatch* back = ks::gfx::ActivateDefaultRenderTargetGroupBatch::create())
        ks::gfx::submitDrawingBatch(back, ks::gfx::LayerPosition{FlareLayer, 255}, id);
    // The banner among the map's models: into the geometry buffer, casting into the sun's map.
    ks::gfx::Model* banner = BattleBannerModel();
    if (banner != g_lighting.bannerModel) {
        g_lighting.bannerModel = banner;
        if (banner != nullptr) {
            g_lighting.banner.setModel(*banner);
            banner->flags |= ks::gfx::ModelCastsShadow;
        }
    }
    if (banner != nullptr) g_lighting.banner.submit(ks::gfx::LayerPosition{GBufferLayer, 0}, id);
}

void LogFrame(u32 frame) {
    Ov::Graphics::ksGraphics::KestoGraphicsManager* backEnd = BackEnd();
    if (frame == LogFrames[0]) {
        const ks::gfx::ShadowRecord& r = g_lighting.caster->getRecord(0);
        nn::diag::LogVerbose(1, "battle map: shadow record 0 looks from %.1f %.1f %.1f, its volume %.1f x %.1f deep %.1f",
                             -(r.view[0] * r.view[12] + r.view[1] * r.view[13] + r.view[2] * r.view[14]),
                             -(r.view[4] * r.view[12] + r.view[5] * r.view[13] + r.view[6] * r.view[14]),
                             -(r.view[8] * r.view[12] + r.view[9] * r.view[13] + r.view[10] * r.view[14]),
                             r.projection[0] != 0.0f ? 2.0f / r.projection[0] : 0.0f,
                             r.projection[5] != 0.0f ? 2.0f / r.projection[5] : 0.0f, r.distance);
    }
    if (frame == LogFrames[1] && backEnd != nullptr) {
        nn::diag::LogVerbose(1, "battle map: the map's shadow pass drew %u meshes into the sun's map; the geometry "
                             "buffer took %u map draws, the frame %u composites",
                             backEnd->GetDeferredMapDraws(1), backEnd->GetDeferredMapDraws(0),
                             backEnd->GetDeferredMapDraws(2));
    }
    if (frame == LogFrames[2]) {
        const ks::gfx::Scene* scene = g_lighting.screen->getScene();
        u32 volumes = 0;
        for (u32 id : scene->getLightSpace().getLocalLights())
            if (const ks::gfx::Light* l = ks::gfx::getLight(id); l != nullptr && l->volume) ++volumes;
        const auto& decals = g_lighting.screen->passManagers.decals.getList(0);
        u32 inView = 0;
        for (const auto& d : decals)
            inView += d->culled == 0 ? 1 : 0;
        nn::diag::LogVerbose(1, "battle map: %u light volume(s) with their flares, %u decal(s) in view of %zu", volumes,
                             inView, decals.size());
    }
}

} // namespace

void DrawBattleLighting(const f32 view[16], const f32 projection[16]) {
    if (!g_lighting.started) Start();
    if (g_lighting.failed || g_lighting.screen == nullptr) return;
    TakeMapColours();
    FollowCamera(view, projection);
    UpdateShadowInputs(projection);
    g_lighting.drawn = true;
}

void SubmitBattleLightingBatches() {
    if (!g_lighting.drawn || g_lighting.screen == nullptr) return;
    g_lighting.drawn = false;
    SubmitFrame();
    LogFrame(g_lighting.frames++);
}

void ReleaseBattleLighting() {
    if (!g_lighting.started) return;
    if (Ov::Graphics::ksGraphics::KestoGraphicsManager* backEnd = BackEnd()) backEnd->SetDeferredMapScreen(nullptr);
    g_mapShadowInputs = MapShadowInputs{};
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    if (g_lighting.screen != nullptr) {
        g_lighting.screen->shadowCaster = nullptr;
        // The screen's scene lets its lights go with it.
        if (gfx != nullptr && gfx->getScreenManager() != nullptr) gfx->getScreenManager()->removeScreen(g_lighting.screenId);
    }
    // The frames in flight may still sample them.
    for (u32& id : g_lighting.targets) {
        if (id != kInvalidTextureId) ks::gfx::releaseTextureInstance(static_cast<i32>(id), 1);
        id = kInvalidTextureId;
    }
    g_lighting.caster.reset();
    g_lighting.global.reset();
    g_lighting.depthCopy.reset();
    g_lighting.pingPong.reset();
    g_lighting.composite.reset();
    g_lighting.flares.reset();
    g_lighting.shadowTarget.reset();
    g_lighting.decalPicture.reset();
    const bool logged = g_lighting.screen != nullptr;
    g_lighting.screen = nullptr;
    g_lighting.screenId = ks::gfx::ScreenId{};
    g_lighting.sun = g_lighting.sky = g_lighting.lamp = kInvalidLightId;
    for (f32& c : g_lighting.sunColour)
        c = -1.0f;
    for (f32& c : g_lighting.ambient)
        c = -1.0f;
    // The renderer is given the next battle's banner before it draws again.
    g_lighting.bannerModel = nullptr;
    g_lighting.started = g_lighting.failed = g_lighting.drawn = false;
    g_lighting.frames = 0;
    if (logged) nn::diag::LogVerbose(1, "battle map: the battle screen, its lights and its shadow record are released");
}

i32 BattleLightingScreen() {
    return g_lighting.screen != nullptr ? g_lighting.screenId.value : -1;
}

LightingLeft ReadLightingLeft() {
    LightingLeft left;
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::gfx::ScreenManager* screens = gfx != nullptr ? gfx->getScreenManager() : nullptr;
    if (screens == nullptr) return left;
    for (i32 i = 0; i < static_cast<i32>(ks::gfx::ScreenManager::SlotCount); ++i) {
        const ks::gfx::Screen* screen = screens->getScreen(ks::gfx::ScreenId{i});
        if (screen == nullptr) continue;
        u32 lights = 0;
        if (const ks::gfx::Scene* scene = screen->getScene()) {
            const ks::gfx::LightSpace& space = scene->getLightSpace();
            lights = static_cast<u32>(space.getGlobalLights().size() + space.getLocalLights().size() +
                                      space.getAmbientLights().size());
        }
        if (i == 0) {
            left.screenZeroLights = lights;
        } else {
            ++left.furtherScreens;
            left.furtherLights += lights;
        }
        if (screen->shadowCaster != nullptr) ++left.shadowRecords;
    }
    return left;
}

void LogLightingLeft(const char* who) {
    const LightingLeft left = ReadLightingLeft();
    if (left.screenZeroLights == 0 && left.furtherScreens == 0 && left.shadowRecords == 0)
        nn::diag::LogVerbose(1, "%s: screen 0's scene holds no battle light, no further screen draws and no shadow "
                                "record is set",
                             who);
    else
        nn::diag::LogVerbose(1, "%s: lighting left: %u light(s) in screen 0's scene, %u further screen(s) with %u "
                                "light(s), %u shadow record(s)",
                             who, left.screenZeroLights, left.furtherScreens, left.furtherLights,
                             left.shadowRecords);
}

} // namespace Kivo::Application
