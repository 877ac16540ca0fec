#include "kivo/application/effect/EngineEffects.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/application/draw/BattleMapScene.h"
#include "kivo/framework/EfxSampleDriver.h"
#include "kivo/framework/GfxSampleDriver.h"
#include "ks/efx/ByteLoad.h"
#include "ks/efx/Instance.h"
#include "ks/efx/InstanceManager.h"
#include "ks/efx/ResourceManager.h"
#include "ks/efx/Root.h"
#include "ks/efx/Sys.h"
#include "ks/fio/FileIO.h"
#include "ks/fw/EffectModule.h"
#include "ks/gfx/Camera.h"
#include "ks/math/Math.h"
#include "ks/memory/MemoryPool.h"
#include "nn/diag/Log.h"
#include "ov/graphics/CommandContext.h"

namespace Kivo::Application {

namespace {

constexpr const char* ArchivePath = "rom:/efx/battle.arc";
constexpr u32 EffectLimit = 16;
constexpr u32 NoObject = 0xFFFFFFFFu;

struct Playing {
    ks::efx::Handle handle;
    char name[24] = {};
    const void* owner = nullptr; // the map object it stands on
    u32 object = NoObject;       // that object's list index
    bool culled = false;
    bool drawn = false;    // drew at least once
    u32 batches = 0;       // submitted by the last draw
    bool logged = false;   // its culling state has been told
    bool loggedCulled = false;
};

struct StarterState {
    bool installed = false;
    bool tried = false; // the archive was looked for
    void* buffer = nullptr;
    u64 size = 0;
    ks::memory::MemoryPool* pool = nullptr;
    ks::gfx::Camera camera;
    Playing playing[EffectLimit];
} g_starter;

ks::fw::EffectModule* Module() {
    return ks::fw::EffectModule::getInstance();
}

// Reads and registers the archive once; false when there is none or it is damaged.
bool Registered() {
    if (g_starter.buffer != nullptr) return true;
    if (g_starter.tried) return false;
    g_starter.tried = true;
    ks::fw::EffectModule* module = Module();
    ks::efx::ResourceManager* resources = module != nullptr ? module->getResourceManager() : nullptr;
    if (resources == nullptr || module->getPool() == nullptr) return false;
    ks::memory::MemoryPool* pool = module->getPool();
    ks::fio::FileIO* io = ks::fio::FileIO::create(pool, 0);
    if (io == nullptr) return false;
    u64 size = 0;
    bool ok = io->getFileSize(ArchivePath, &size) && size != 0;
    void* buffer = ok ? pool->allocate(size, 64) : nullptr;
    if (buffer != nullptr) {
        u64 read = size;
        ok = io->read(ArchivePath, buffer, &read, 0, 0) && read == size;
    }
    io->releaseReference();
    if (!ok || buffer == nullptr) {
        if (buffer != nullptr) pool->free(buffer);
        nn::diag::LogVerbose(1, "kivo: engine effects: %s cannot be read; the battle plays none", ArchivePath);
        return false;
    }
    const ks::fnd::DataBuf<void*> data{buffer, size};
    u32 walked = 0;
    const bool archive = ks::efx::walkArchiveEntries(
        data, [](void* user, u32, const char*, const u8*, u8*, u32) { ++*static_cast<u32*>(user); }, &walked);
    if (!archive || walked < ks::efx::load16(static_cast<const u8*>(buffer) + 6)) {
        nn::diag::LogVerbose(0, "kivo: engine effects: %s is damaged; the battle plays none", ArchivePath);
        pool->free(buffer);
        return false;
    }
    g_starter.buffer = buffer;
    g_starter.size = size;
    g_starter.pool = pool;
    const u32 effects = resources->addInstanceResources(data, nullptr);
    const u32 assets = resources->addAssetCaches(data);
    nn::diag::LogVerbose(1, "kivo: engine effects: %s registered: %u effects, %u textures and models", ArchivePath,
                         effects, assets);
    return true;
}

// The effects' camera is the battle map's while the map draws.
void FeedCamera() {
    f32 view[16], projection[16];
    if (!GetBattleSceneMatrices(view, projection)) return;
    ks::gfx::Camera& c = g_starter.camera;
    c.setViewMatrix(view);
    c.setProjectionMatrix(projection);
    ks::math::inverse(c.inverseView, c.view);
    for (int i = 0; i < 3; ++i)
        c.eye[i] = c.inverseView[12 + i];
    const f32 target[3] = {c.eye[0] - c.inverseView[8], c.eye[1] - c.inverseView[9], c.eye[2] - c.inverseView[10]};
    c.setLookAt(c.eye, target);
    c.updateView();
    c.fovY = ks::efx::Sys::ReferenceFieldOfView;
}

Playing* FreeEntry() {
    for (Playing& p : g_starter.playing)
        if (p.handle.isNone()) return &p;
    return nullptr;
}

bool Play(const char* name, const Vec4& at, const void* owner, u32 object) {
    if (!g_starter.installed) return false;
    // A developer's effect or graphics sample has the effect runtime (and its random stream) to
    // itself, so that it plays as it does alone.
    if (Kivo::Framework::IsEfxSampleSet() || Kivo::Framework::IsGfxSampleSet()) return false;
    if (!Registered()) return false;
    ks::fw::EffectModule* module = Module();
    ks::efx::InstanceManager* instances = module->getInstanceManager();
    const void* payload = module->getResourceManager()->findPayloadByName(name);
    Playing* slot = FreeEntry();
    if (payload == nullptr || instances == nullptr || slot == nullptr) return false;
    f32 matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, at.x, at.y, at.z, 1};
    ks::efx::InstanceParams params;
    params.matrix = matrix;
    params.eventMask = 1;
    const ks::efx::Handle h = instances->createInstance(payload, params);
    ks::efx::Instance* in = instances->find(h);
    if (in == nullptr) return false;
    in->flags |= ks::efx::Instance::FlagDrawnByOwner;
    in->play();
    *slot = Playing{};
    slot->handle = h;
    std::snprintf(slot->name, sizeof slot->name, "%s", name);
    slot->owner = owner;
    slot->object = object;
    // Nothing is drawn before the camera has seen the battle map.
    if (module->getSys().camera == nullptr) module->getSys().camera = &g_starter.camera;
    nn::diag::LogVerbose(1, "kivo: engine effect \"%s\" starts at (%.1f, %.1f, %.1f)", name, at.x, at.y, at.z);
    return true;
}

// At the frame's place in the battle's picture: every instance its owner draws, unless the
// camera leaves its root out of view.
void SubmitOwnedDraws(u8 layer, u8 subLayer, void*) {
    ks::fw::EffectModule* module = Module();
    ks::efx::InstanceManager* instances = module != nullptr ? module->getInstanceManager() : nullptr;
    if (instances == nullptr) return;
    const ks::gfx::Camera* camera = module->getSys().camera;
    for (const ks::efx::InstanceManager::Slot& s : instances->getLiveList()) {
        ks::efx::Instance* in = s.instance;
        if (in == nullptr || in->root == nullptr || (in->flags & ks::efx::Instance::FlagDrawnByOwner) == 0) continue;
        const bool culled = in->root->testCamera(camera);
        if (!culled) {
            in->drawLayer = layer;
            in->sortByte = subLayer;
            in->submitDraw(-1);
        } else {
            in->root->batchesDrawn = 0;
        }
        for (Playing& p : g_starter.playing)
            if (p.handle.index == s.index && p.handle.serial == s.serial) {
                p.culled = culled;
                p.drawn = true;
                p.batches = in->root->batchesDrawn;
            }
    }
}

void LogCulling(Playing& p) {
    if (!p.drawn || (p.logged && p.loggedCulled == p.culled)) return;
    // A frame that is not drawn submits nothing; the next drawn one tells.
    if (!p.culled && p.batches == 0) return;
    char owner[40] = "";
    if (p.object != NoObject) std::snprintf(owner, sizeof owner, " of map object %u", p.object);
    if (p.culled)
        nn::diag::LogVerbose(1, "kivo: engine effect \"%s\"%s is out of the camera's view: its root is culled, 0 batches",
                             p.name, owner);
    else
        nn::diag::LogVerbose(1, "kivo: engine effect \"%s\"%s is in view: %u batches", p.name, owner, p.batches);
    p.logged = true;
    p.loggedCulled = p.culled;
}

void Stop(Playing& p, const char* why) {
    if (ks::fw::EffectModule* module = Module(); module != nullptr && module->getInstanceManager() != nullptr)
        module->getInstanceManager()->destroyInstance(p.handle);
    nn::diag::LogVerbose(1, "kivo: engine effect \"%s\" ends (%s)", p.name, why);
    p = Playing{};
}

} // namespace

void InstallEngineEffectStarter() {
    g_starter.installed = true;
}

bool IsEngineEffectStarterInstalled() {
    return g_starter.installed;
}

bool PlayActionEngineEffect(u16 action, PackedCell cell) {
    char name[24];
    std::snprintf(name, sizeof name, "action_%u", action);
    return Play(name, GridToWorld(cell.x, cell.y), nullptr, NoObject);
}

bool StartMapObjectEngineEffect(const MAP_OBJECT& object) {
    char name[24];
    std::snprintf(name, sizeof name, "object_%u", object.tableRow);
    return Play(name, GridToWorld(object.cell.x, object.cell.y), &object, object.listIndex);
}

void StopMapObjectEngineEffect(const MAP_OBJECT& object) {
    for (Playing& p : g_starter.playing)
        if (!p.handle.isNone() && p.owner == &object) Stop(p, "its map object goes");
}

void StepEngineEffects() {
    if (!g_starter.installed || g_starter.buffer == nullptr) return;
    ks::fw::EffectModule* module = Module();
    ks::efx::InstanceManager* instances = module != nullptr ? module->getInstanceManager() : nullptr;
    if (instances == nullptr) return;
    // The effect sample's driver may feed a camera of its own; either sees the same view.
    if (module->getSys().camera == nullptr || module->getSys().camera == &g_starter.camera) {
        FeedCamera();
        module->getSys().camera = &g_starter.camera;
    }
    for (Playing& p : g_starter.playing) {
        if (p.handle.isNone()) continue;
        if (instances->find(p.handle) == nullptr) {
            nn::diag::LogVerbose(1, "kivo: engine effect \"%s\" has finished", p.name);
            p = Playing{};
            continue;
        }
        LogCulling(p);
    }
}

void DrawEngineEffects(Ov::Graphics::CommandContext& context) {
    context.PushHostDraw(SubmitOwnedDraws, nullptr);
}

void EndEngineEffects() {
    for (Playing& p : g_starter.playing)
        if (!p.handle.isNone()) Stop(p, "the game ends");
    ks::fw::EffectModule* module = Module();
    if (module != nullptr && module->getSys().camera == &g_starter.camera) module->getSys().camera = nullptr;
    if (g_starter.buffer != nullptr && module != nullptr && module->getResourceManager() != nullptr) {
        const ks::fnd::DataBuf<void*> data{g_starter.buffer, g_starter.size};
        module->getResourceManager()->removeInstanceResources(data);
        module->getResourceManager()->removeAssetCaches(data);
    }
    if (g_starter.buffer != nullptr) g_starter.pool->free(g_starter.buffer);
    g_starter.buffer = nullptr;
    g_starter.tried = false;
}

u32 EngineEffectCount() {
    u32 n = 0;
    for (const Playing& p : g_starter.playing)
        n += p.handle.isNone() ? 0 : 1;
    return n;
}

bool IsMapObjectEngineEffectCulled(const MAP_OBJECT& object) {
    for (const Playing& p : g_starter.playing)
        if (!p.handle.isNone() && p.owner == &object) return p.culled;
    return false;
}

} // namespace Kivo::Application
