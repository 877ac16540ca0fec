#include "kivo/application/draw/GfxModelScene.h"

#include <cstring>
#include <memory>

#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/draw/GfxSampleScreen.h"
#include "ks/fio/FileIO.h"
#include "ks/gfx/Camera.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/ShadowCaster.h"
#include "ks/gfx/TextureDb.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/model/Model.h"
#include "ks/gfx/model/ModelCustomRenderer.h"
#include "ks/gfx/model/ModelDb.h"
#include "ks/gfx/model/ModelRenderer.h"
#include "ks/memory/MemoryPool.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr f32 kEye[3] = {6.0f, 11.0f, 19.0f};
constexpr f32 kTarget[3] = {6.0f, 1.0f, 4.0f};
constexpr u8 kOpaqueLayer = 4;
// The banner on the meadow's high corner, cell (10, 1) at height class 5.
constexpr f32 kBannerAt[3] = {10.5f, 5.0f * MapHeightStep, 1.5f};

struct SampleModel {
    const char* name;
    const char* path;
    u32 flags;
    void* file = nullptr;
    u64 size = 0;
    ks::gfx::Model* model = nullptr;
    std::unique_ptr<ks::gfx::ModelRenderer> renderer = nullptr;
};

struct Scene {
    bool started = false;
    ks::gfx::Screen* screen = nullptr;
    ks::gfx::ScreenId screenId;
    u32 frames = 0;
    SampleModel models[2] = {
        {"meadow", "rom:/model/meadow.bmar", ks::gfx::ModelCreateShareMeshes},
        {"banner", "rom:/model/banner.bmar",
         ks::gfx::ModelCreateShareMeshes | ks::gfx::ModelCreateAnimation | ks::gfx::ModelCreateShadow},
    };
    // The sample screen's scene lights: the sun, the lamp and the ambient light.
    u32 lightIds[3] = {ks::gfx::kInvalidLightId, ks::gfx::kInvalidLightId, ks::gfx::kInvalidLightId};
    ks::gfx::ShadowCaster* shadows = nullptr;
    u32 shadowMapId = 0xFFFFFFFFu;
};
Scene g_scene;

// A low sun from the left front, warm; a blue point light over the banner's corner; a grey sky.
// The models and their units find them through the screen's light space.
void makeLights() {
    ks::gfx::Scene* scene = g_scene.screen != nullptr ? g_scene.screen->getScene() : nullptr;
    if (scene == nullptr) return;
    g_scene.lightIds[0] = scene->createLight(ks::gfx::Light::Directional);
    g_scene.lightIds[1] = scene->createLight(ks::gfx::Light::Point);
    g_scene.lightIds[2] = scene->createLight(ks::gfx::Light::NoVolume);
    if (ks::gfx::Light* sun = ks::gfx::getLight(g_scene.lightIds[0])) {
        const f32 d[3] = {0.45f, -0.8f, -0.4f};
        std::memcpy(sun->direction, d, sizeof d);
        const f32 c[3] = {0.75f, 0.7f, 0.6f};
        std::memcpy(sun->colour, c, sizeof c);
    }
    if (ks::gfx::Light* lamp = ks::gfx::getLight(g_scene.lightIds[1])) {
        const f32 p[3] = {10.0f, 4.0f, 2.0f};
        std::memcpy(lamp->position, p, sizeof p);
        const f32 c[3] = {0.2f, 0.25f, 0.45f};
        std::memcpy(lamp->colour, c, sizeof c);
        // The material programs read the attenuation pair as where the light starts and stops.
        lamp->attenuationExponent = 1.0f;
        lamp->attenuationScale = 6.0f;
        lamp->range = 6.0f;
    }
    if (ks::gfx::Light* sky = ks::gfx::getLight(g_scene.lightIds[2])) {
        const f32 ambient[4] = {0.35f, 0.35f, 0.4f, 1.0f};
        std::memcpy(sky->ambientColour, ambient, sizeof ambient);
    }
}

constexpr u16 kShadowMapSize = 256;

// The sun's shadow map, fitted to the meadow's bounds; the banner casts into it.
void makeShadows(ks::gfx::Gfx& gfx) {
    ks::gfx::RenderTextureDesc rd;
    rd.width = rd.height = kShadowMapSize;
    rd.colorFormat = 0; // RGBA8: the map keeps the depth in red
    rd.name = "model sample sun shadow";
    const ks::gfx::RenderTextureResult made = ks::gfx::createRenderTexture(rd, gfx.getPool());
    if (!made.ok) return;
    g_scene.shadowMapId = made.id;
    const ks::gfx::TextureInstance t = ks::gfx::getTextureInstance(static_cast<i32>(made.id));
    auto* map = t.found ? dynamic_cast<ks::gfx::RenderTexture*>(t.texture) : nullptr;
    if (map == nullptr) return;
    g_scene.shadows = new ks::gfx::ShadowCaster(gfx.getPool());
    g_scene.shadows->addReference();
    ks::gfx::ShadowRecord& r = g_scene.shadows->getRecord(0);
    r.shadowTextureId = made.id;
    r.secondTextureId = map->getDepthStencilInstance();
    r.lightId = g_scene.lightIds[0];
    r.mode = ks::gfx::ShadowRecord::ModeFitToBounds;
    // The light camera takes in the meadow's bounding sphere, where the banner stands.
    if (ks::gfx::Model* meadow = g_scene.models[0].model) {
        const ks::gfx::ModelBounds& b = meadow->editBounds();
        for (u32 a = 0; a < 3; ++a) {
            r.boundsMin[a] = b.localCentre[a] - b.localRadius;
            r.boundsMax[a] = b.localCentre[a] + b.localRadius;
        }
    }
    g_scene.screen->shadowCaster = g_scene.shadows;
}

// Texels of the shadow map that differ from its cleared corner: what the casters wrote.
u32 countCastTexels() {
    const ks::gfx::TextureInstance t = ks::gfx::getTextureInstance(static_cast<i32>(g_scene.shadowMapId));
    if (!t.found || t.texture == nullptr) return 0;
    static u8 pixels[u32{kShadowMapSize} * kShadowMapSize * 4];
    if (!t.texture->readBack(pixels, sizeof pixels)) return 0;
    u32 n = 0;
    for (u32 i = 0; i < u32{kShadowMapSize} * kShadowMapSize; ++i)
        n += pixels[4 * i] != pixels[0] ? 1 : 0;
    return n;
}

// A whole model file in a block of `pool`; false (logged) when it cannot be read.
bool readModelFile(ks::memory::MemoryPool* pool, const char* path, void** data, u64* size) {
    ks::fio::FileIO* io = ks::fio::FileIO::create(pool, 0);
    if (io == nullptr) return false;
    u64 length = 0;
    bool ok = io->getFileSize(path, &length) && length != 0;
    void* buffer = ok ? pool->allocate(length, 64) : nullptr;
    if (buffer != nullptr) {
        u64 read = length;
        ok = io->read(path, buffer, &read, 0, 0) && read == length;
    }
    io->releaseReference();
    if (!ok || buffer == nullptr) {
        if (buffer != nullptr) pool->free(buffer);
        nn::diag::LogVerbose(0, "model file %s cannot be read", path);
        return false;
    }
    *data = buffer;
    *size = length;
    return true;
}

bool makeModel(ks::gfx::Gfx& gfx, SampleModel& m) {
    ks::gfx::ModelDb* db = gfx.getModelDb();
    ks::memory::MemoryPool* pool = gfx.getPool();
    if (db == nullptr || !readModelFile(pool, m.path, &m.file, &m.size)) return false;
    ks::gfx::ModelCreateDesc desc;
    desc.resource = m.file;
    desc.resourceSize = m.size;
    desc.name = m.name;
    desc.pool = pool;
    i32 id = db->findByResource(desc);
    if (id == -1) id = db->instantiate(desc);
    desc.flags = m.flags;
    m.model = id != -1 ? ks::gfx::Model::createAndSetup(desc, id) : nullptr;
    if (m.model == nullptr) return false;
    if (ks::gfx::ModelAnim* a = m.model->getAnimation()) a->speed = 1.0f;
    m.renderer = std::make_unique<ks::gfx::ModelRenderer>();
    m.renderer->setModel(*m.model);
    return true;
}

} // namespace

void StartGfxModelScene() {
    if (g_scene.started) return;
    g_scene.started = true;
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    if (gfx == nullptr || !OpenSampleScreen(g_scene.screen, g_scene.screenId)) return;
    makeLights();
    u32 made = 0;
    for (SampleModel& m : g_scene.models)
        made += makeModel(*gfx, m) ? 1 : 0;
    makeShadows(*gfx);
    // The banner's query box goes through the screen's query pass, and its answer culls it: in
    // view it stays drawn.
    g_scene.screen->occlusionCulling = 1;
    if (ks::gfx::Model* banner = g_scene.models[1].model) banner->flags |= ks::gfx::ModelOcclusionCulling;
    for (const SampleModel& m : g_scene.models) {
        if (m.model == nullptr) continue;
        u32 instances = 0;
        for (u32 i = 0; i < m.model->getTextureCount(); ++i)
            instances += m.model->getTextureReference(i)->instanceId >= 0 ? 1 : 0;
        nn::diag::LogVerbose(1, "kivo: gfx sample: model: %s's %u texture entries made %u texture instances", m.name,
                             m.model->getTextureCount(), instances);
    }
    nn::diag::LogVerbose(1, "kivo: gfx sample: model: %u of 2 models set up, lights %s", made,
                         ks::gfx::getLight(g_scene.lightIds[0]) != nullptr && ks::gfx::getLight(g_scene.lightIds[1]) != nullptr
                             ? "made"
                             : "missing");
}

void DrawGfxModelScene() {
    if (!g_scene.started || g_scene.screen == nullptr) return;
    SetSampleCamera(*g_scene.screen, kEye, kTarget, 0.8f);
    ClearSampleDepth(*g_scene.screen, g_scene.screenId);
    // The sun's record is refreshed at the front of layer 2, so the banner casts into its map.
    if (g_scene.shadows != nullptr)
        if (ks::gfx::ShadowMapBatch* refresh = ks::gfx::ShadowMapBatch::create(g_scene.shadows, 0))
            ks::gfx::submitDrawingBatch(refresh, ks::gfx::LayerPosition{2, 0}, g_scene.screenId);
    for (SampleModel& m : g_scene.models) {
        if (m.model == nullptr) continue;
        if (ks::gfx::ModelAnim* a = m.model->getAnimation()) a->update(1.0f);
        m.model->applyAnimators();
        f32 world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        if (&m == &g_scene.models[1]) std::memcpy(world + 12, kBannerAt, sizeof kBannerAt);
        m.model->setWorldMatrix(world, {false, true});
        m.renderer->submit(ks::gfx::LayerPosition{kOpaqueLayer, 0}, g_scene.screenId);
    }
    if (g_scene.frames++ == 2) {
        const ks::gfx::Model* meadow = g_scene.models[0].model;
        const ks::gfx::Model* banner = g_scene.models[1].model;
        nn::diag::LogVerbose(1, "kivo: gfx sample: model: meadow drew %u draw units, banner %u, with %u global and %u "
                             "local lights",
                             meadow != nullptr ? meadow->unitsDrawn : 0, banner != nullptr ? banner->unitsDrawn : 0,
                             g_scene.models[0].renderer ? g_scene.models[0].renderer->lights.globalLights.count : 0,
                             g_scene.models[1].renderer ? g_scene.models[1].renderer->lights.localLights.count : 0);
        for (const SampleModel& m : g_scene.models)
            if (m.model != nullptr)
                nn::diag::LogVerbose(1, "kivo: gfx sample: model: %s set up the lights of %u draw units (%u local "
                                     "lights in all) and drew %u geometries",
                                     m.name, m.model->unitLightsSetUp, m.model->unitLocalLights,
                                     m.model->geometriesDrawn);
    }
}

void EndGfxModelScene() {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    // The last drawn frame's shadow pass, read back from the map.
    if (const ks::gfx::Model* banner = g_scene.models[1].model) {
        const ks::gfx::ModelShadowRenderer* cast = banner->getShadowRenderer();
        nn::diag::LogVerbose(1, "kivo: gfx sample: model: banner cast %u draw units with %s into the sun's shadow "
                             "map, %u of %u texels written",
                             cast != nullptr ? cast->unitsCast : 0,
                             cast != nullptr && cast->enabled != 0 ? "the shadow_cast programs" : "no programs",
                             g_scene.shadows != nullptr ? countCastTexels() : 0, u32{kShadowMapSize} * kShadowMapSize);
        const ks::gfx::ModelOcclusionRenderer* occlusion = banner->getOcclusionRenderer();
        // The last frame's query has its answer once that frame has run.
        u64 samples = ~0ull;
        ks::gfx::OcclusionQueryPool* queries = gfx != nullptr ? gfx->getOcclusionQueryPool() : nullptr;
        if (occlusion != nullptr && queries != nullptr) {
            queries->readReport(occlusion->query.queryId, ks::gfx::RenderDev::getInstance());
            if (const ks::gfx::OcclusionQuery* q = queries->find(occlusion->query.queryId)) samples = q->result;
        }
        nn::diag::LogVerbose(1, "kivo: gfx sample: model: banner drew %u query geometry of %u indices with the "
                             "occlusion programs in the query pass, its query answered %s",
                             occlusion != nullptr ? occlusion->queriesDrawn : 0,
                             occlusion != nullptr && occlusion->query.builtin == 0 && occlusion->query.geometry != nullptr
                                 ? ks::gfx::OcclusionQueryGeometry::BoxIndexCount
                                 : 0,
                             samples == ~0ull ? "nothing" : samples == 0 ? "hidden" : "visible");
        nn::diag::LogVerbose(2, "kivo: gfx sample: model: banner query: %llu samples",
                             static_cast<unsigned long long>(samples));
    }
    if (g_scene.screen != nullptr) g_scene.screen->shadowCaster = nullptr;
    if (ks::gfx::Scene* scene = g_scene.screen != nullptr ? g_scene.screen->getScene() : nullptr)
        for (u32 id : g_scene.lightIds)
            scene->removeLight(id);
    CloseSampleScreen(g_scene.screen, g_scene.screenId);
    if (g_scene.shadows != nullptr) g_scene.shadows->releaseReference();
    g_scene.shadows = nullptr;
    if (g_scene.shadowMapId != 0xFFFFFFFFu) ks::gfx::releaseTextureInstance(static_cast<i32>(g_scene.shadowMapId), 0);
    g_scene.shadowMapId = 0xFFFFFFFFu;
    for (SampleModel& m : g_scene.models) {
        m.renderer.reset();
        if (m.model != nullptr) ks::gfx::releaseModel(m.model);
        // The file stays with the pool: a released model reads it until it is disposed.
    }
    for (u32& id : g_scene.lightIds)
        id = ks::gfx::kInvalidLightId;
    g_scene.started = false;
    g_scene.frames = 0;
}

} // namespace Kivo::Application
