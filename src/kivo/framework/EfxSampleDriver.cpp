#include "kivo/framework/EfxSampleDriver.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "ks/efx/Base.h"
#include "ks/efx/BuiltinTables.h"
#include "ks/efx/ByteLoad.h"
#include "ks/efx/InstanceManager.h"
#include "ks/efx/ResourceManager.h"
#include "kivo/application/draw/BattleMapScene.h"
#include "ks/efx/Root.h"
#include "ks/efx/TraceManager.h"
#include "ks/fio/FileIO.h"
#include "ks/fw/EffectModule.h"
#include "ks/gfx/Camera.h"
#include "ks/gfx/Light.h"
#include "ks/gfx/model/Model.h"
#include "ks/math/Math.h"
#include "ks/memory/MemoryPool.h"
#include "nn/diag/Log.h"
#include "ov/graphics/GraphicsManager.h"

namespace Kivo::Framework {

namespace {

constexpr const char* ArchivePath = "rom:/efx/sample.arc";
// How far in front of the eye the effect is placed.
constexpr f32 PlacementDistance = 100.0f;
// The screen layer the effect's batches go to: after the game's own drawing (layer 12).
constexpr u8 EffectLayer = 13;

u32 displayFrame() {
    const ks::efx::Sys* s = ks::efx::Sys::getInstance();
    return s != nullptr ? s->frameCounter : 0;
}

// Logs the timeline cues of every node of the sample's effects.
class CueLog : public ks::efx::NodeCallback {
public:
    void onPoint(ks::efx::Base& node, const ks::timeline::TimelineEvent& e) override {
        nn::diag::LogVerbose(1, "efx: cue %u (point) of %s \"%s\" at effect frame %d (display frame %u)", e.code,
                             node.getKindName(), node.getRecord() != nullptr ? node.getRecord()->name() : "",
                             static_cast<int>(std::floor(e.time)), displayFrame());
    }
    void onSpan(ks::efx::Base& node, const ks::timeline::TimelineEvent& e) override {
        nn::diag::LogVerbose(1, "efx: cue %u (span) of %s \"%s\" at effect frame %d (display frame %u)", e.code,
                             node.getKindName(), node.getRecord() != nullptr ? node.getRecord()->name() : "",
                             static_cast<int>(std::floor(e.time)), displayFrame());
    }
};

class RemovalLog : public ks::efx::ResourceEventHandler {
public:
    void onResourceRemoved(const void* payload) override {
        const ks::efx::ResourceManager* r = ks::efx::ResourceManager::getInstance();
        const ks::efx::LoadedEffect* e = r != nullptr ? r->findEffect(payload) : nullptr;
        nn::diag::LogVerbose(1, "efx: removal event for effect \"%s\"", e != nullptr ? e->name : "?");
    }
};

struct DriverState {
    bool started = false;
    bool failed = false;
    void* buffer = nullptr;
    u64 size = 0;
    ks::memory::MemoryPool* pool = nullptr;
    const void* payload = nullptr;
    ks::efx::Handle handle;
    u32 plays = 0;
    ks::gfx::Camera camera;
    CueLog cues;
    RemovalLog removals;
} g_driver;

std::string g_sampleName;

void logTree(const ks::efx::Base& node, int depth) {
    nn::diag::LogVerbose(1, "efx:   %*s%s \"%s\"", 2 * depth, "", node.getKindName(),
                         node.getRecord() != nullptr ? node.getRecord()->name() : "");
    for (const ks::efx::Base& c : node.getChildren())
        logTree(c, depth + 1);
}

// Once a second: what each emitter of the playing effect has emitted, how many of its
// particles live and where its first one is.
struct ChildEmitters {
    const char* name = nullptr;
    u32 count = 0;
    i32 emitted = 0;
    u32 live = 0;
};

u32 liveParticles(const ks::efx::Base& e) {
    u32 live = 0;
    for (const ks::efx::Base& c : e.getChildren())
        if (c.getKind() == ks::efx::KindParticle && c.getState() != ks::efx::StateDead) ++live;
    return live;
}

void logEmitters(const ks::efx::Base& node, ChildEmitters* under = nullptr) {
    if (node.getKind() == ks::efx::KindEmitter && under != nullptr) {
        // Emitters born with particles: one summary line per emitter below.
        const auto& e = static_cast<const ks::efx::Emitter&>(node);
        under->name = e.getRecord() != nullptr ? e.getRecord()->name() : "";
        ++under->count;
        under->emitted += e.spawnCounter;
        under->live += liveParticles(e);
        return;
    }
    if (node.getKind() == ks::efx::KindEmitter) {
        const auto& e = static_cast<const ks::efx::Emitter&>(node);
        const u32 live = liveParticles(e);
        const ks::efx::Particle* first = nullptr;
        for (const ks::efx::Base& c : e.getChildren())
            if (first == nullptr && c.getKind() == ks::efx::KindParticle && c.getState() != ks::efx::StateDead)
                first = static_cast<const ks::efx::Particle*>(&c);
        char where[96] = "no particle";
        if (first != nullptr)
            std::snprintf(where, sizeof where, "first particle %d at (%.2f, %.2f, %.2f), size %.2f", first->index,
                          first->position[0], first->position[1], first->position[2], first->size);
        nn::diag::LogVerbose(1, "efx: emitter \"%s\" (state %d): %d emitted, %u live, %s (display frame %u)",
                             e.getRecord() != nullptr ? e.getRecord()->name() : "", e.getState(), e.spawnCounter, live,
                             where, displayFrame());
        for (u32 s = 0; first != nullptr && s < ks::efx::TextureSlotCount; ++s) {
            const ks::efx::TextureUnit* u = first->textureSet.slotUnits[s];
            if (u == nullptr) continue;
            const ks::efx::UvRect& uv = first->textureSet.rects[u->uvSet >= 0 ? u->uvSet : 0];
            nn::diag::LogVerbose(
                1,
                "efx: emitter \"%s\" particle %d (age %.0f) texture slot \"%s\": cell %d of %u, "
                "scroll (%.2f, %.2f), turned %.1f degrees; UV set %d from (%.3f, %.3f) to (%.3f, %.3f)",
                e.getRecord()->name(), first->index, first->elapsed, ks::efx::TextureSlotTable[s].name, u->cell,
                u->totalCells, u->offset[0], u->offset[1], u->rotation, u->uvSet, uv.corner[0][0], uv.corner[0][1],
                uv.corner[3][0], uv.corner[3][1]);
        }
        const ks::efx::RayPlacement& ray = e.transform.rayPlacement;
        if (ray.params != nullptr)
            nn::diag::LogVerbose(1, "efx: emitter \"%s\" ray placement: %u tests, %s", e.getRecord()->name(),
                                 ray.testCount,
                                 ray.hit != 0 ? "hit" : (ray.missed != 0 ? "missed, holding" : "missed"));
        if (ray.hit != 0)
            nn::diag::LogVerbose(1, "efx: emitter \"%s\" set down at (%.2f, %.2f, %.2f)", e.getRecord()->name(),
                                 ray.hitPosition[0], ray.hitPosition[1], ray.hitPosition[2]);
        ChildEmitters born;
        for (const ks::efx::Base& p : e.getChildren())
            for (const ks::efx::Base& c : p.getChildren())
                logEmitters(c, &born);
        if (born.count != 0)
            nn::diag::LogVerbose(1, "efx: emitter \"%s\" under %u particles of \"%s\": %d emitted, %u live", born.name,
                                 born.count, e.getRecord() != nullptr ? e.getRecord()->name() : "", born.emitted,
                                 born.live);
        return;
    }
    for (const ks::efx::Base& c : node.getChildren())
        logEmitters(c);
}

// The running model particles of model emitters whose models have animation slots.
template <class F> void forEachAnimatedModel(ks::efx::Base& node, F&& f) {
    if (node.getKind() == ks::efx::KindEmitter && static_cast<ks::efx::Emitter&>(node).rendererType() == 5) {
        for (ks::efx::Base& c : node.getChildren())
            if (c.getKind() == ks::efx::KindParticle && c.getState() != ks::efx::StateDead) {
                ks::efx::ModelUnit& unit = static_cast<ks::efx::Particle&>(c).modelUnit.unit;
                if (unit.model != nullptr && unit.slotCount != 0) f(static_cast<ks::efx::Particle&>(c), unit);
            }
        return;
    }
    for (ks::efx::Base& c : node.getChildren())
        forEachAnimatedModel(c, f);
}

// The first running model particle of each model emitter for which `f` answers true.
template <class F> void forEachModel(ks::efx::Base& node, F&& f) {
    if (node.getKind() == ks::efx::KindEmitter && static_cast<ks::efx::Emitter&>(node).rendererType() == 5) {
        for (ks::efx::Base& c : node.getChildren())
            if (c.getKind() == ks::efx::KindParticle && c.getState() == ks::efx::StateRunning &&
                static_cast<ks::efx::Particle&>(c).modelUnit.unit.model != nullptr &&
                f(static_cast<ks::efx::Emitter&>(node), static_cast<ks::efx::Particle&>(c)))
                return;
        return;
    }
    for (ks::efx::Base& c : node.getChildren())
        forEachModel(c, f);
}

// The sample shows the model animations' cross-fades: every second its model particles fade
// from their base animation to slot 0, from slot 0 to slot 1 and from slot 1 back to the base,
// and a little later the blend weights are logged.
void crossFadeModels(ks::efx::Root& root) {
    constexpr u32 Period = 60, BlendFrames = 10;
    const u32 f = displayFrame() % Period;
    if (f == 0) {
        u32 to[3] = {0, 0, 0}; // the base, slot 0, slot 1
        forEachAnimatedModel(root, [&](ks::efx::Particle&, ks::efx::ModelUnit& unit) {
            const i32 slot = unit.current < 0 ? 0 : unit.current == 0 ? 1 : -1;
            if (unit.play(slot, static_cast<f32>(BlendFrames), 1.0f)) ++to[slot + 1];
        });
        if (to[0] + to[1] + to[2] != 0)
            nn::diag::LogVerbose(1,
                                 "efx: model particles cross-fade over %u frames: %u to the base animation, %u to "
                                 "slot 0, %u to slot 1 (display frame %u)",
                                 BlendFrames, to[0], to[1], to[2], displayFrame());
    } else if (f == 30) {
        // Models turned to their travel: the third row of the first one's matrix.
        forEachModel(root, [](ks::efx::Emitter& e, ks::efx::Particle& p) {
            if (ks::efx::i32At(e.bytes(), ks::efx::ParticleModelRecord::Orientation) != 7) return false;
            const f32* m = p.modelUnit.world;
            nn::diag::LogVerbose(1,
                                 "efx: model particle %d of emitter \"%s\" points along its travel: matrix row 2 "
                                 "(%.2f, %.2f, %.2f), its last move (%.2f, %.2f, %.2f)",
                                 p.index, e.getRecord()->name(), m[8], m[9], m[10], p.move[0], p.move[1], p.move[2]);
            return true;
        });
    } else if (f == 5) {
        bool first = true;
        forEachAnimatedModel(root, [&](ks::efx::Particle& p, ks::efx::ModelUnit& unit) {
            if (!first) return;
            first = false;
            nn::diag::LogVerbose(1,
                                 "efx: model particle %d blends its base animation at %.2f, slot 0 at %.2f, "
                                 "slot 1 at %.2f (display frame %u)",
                                 p.index, unit.weightOf(-1), unit.weightOf(0), unit.weightOf(1), displayFrame());
        });
    }
}

// The "swing" sample's trace over its sword's guard and tip. Creating traces is the game's part
// (nothing in the effect engine makes them): the driver makes one for each sword it finds, and
// stops and lets go of the last one when its sword is gone.
struct SwingTrace {
    ks::efx::Handle handle;
    const ks::gfx::Model* model = nullptr;
} g_swing;

void followSword(ks::efx::Root& root, ks::efx::TraceManager& traces) {
    ks::gfx::Model* sword = nullptr;
    forEachModel(root, [&](ks::efx::Emitter&, ks::efx::Particle& p) {
        ks::gfx::Model* m = p.modelUnit.unit.model;
        if (m->findNode("tip") >= m->getNodeCount() || m->findNode("guard") >= m->getNodeCount()) return false;
        sword = m;
        return true;
    });
    ks::efx::Trace* t = traces.find(g_swing.handle);
    if (t != nullptr && sword == g_swing.model) {
        if (displayFrame() % 60 == 30) {
            const ks::efx::TraceSample& n = t->sample(0, (t->getHead() + t->getCapacity() - 1u) % t->getCapacity());
            nn::diag::LogVerbose(1,
                                 "efx: trace %u:%u holds %u intervals of its sword's swing, the newest from (%.2f, "
                                 "%.2f, %.2f) to (%.2f, %.2f, %.2f) (display frame %u)",
                                 g_swing.handle.index, g_swing.handle.serial, t->getIntervalCount(), n.a[0], n.a[1],
                                 n.a[2], n.b[0], n.b[1], n.b[2], displayFrame());
        }
        return;
    }
    if (t != nullptr && t->isRecording() != 0) {
        t->stopRecording();
        t->release();
        nn::diag::LogVerbose(1, "efx: trace %u:%u stops recording and is let go: its sword is gone (display frame %u)",
                             g_swing.handle.index, g_swing.handle.serial, displayFrame());
    }
    g_swing.model = sword;
    if (sword == nullptr) return;
    ks::efx::TraceSettings s;
    s.model = sword;
    s.pointCount = 2;
    s.points[0].node = sword->findNode("guard");
    s.points[1].node = sword->findNode("tip");
    s.subdivisions = 2;
    s.capacity = 20;
    s.interpolationSteps = 4;
    s.stillness = 0.001f;
    const u8 start[4] = {255, 255, 255, 220}, end[4] = {90, 160, 255, 0};
    std::memcpy(s.startColor, start, 4);
    std::memcpy(s.endColor, end, 4);
    s.layer = EffectLayer;
    s.blendMode = 0; // alpha: a pale veil over the sky
    g_swing.handle = traces.createTrace(s);
    if (!g_swing.handle.isNone())
        nn::diag::LogVerbose(1,
                             "efx: trace %u:%u created on nodes %u and %u of the sword: %u rings of %u samples, %u "
                             "interpolation steps (display frame %u)",
                             g_swing.handle.index, g_swing.handle.serial, s.points[0].node, s.points[1].node,
                             (s.pointCount - 1u) * s.subdivisions, s.capacity, s.interpolationSteps, displayFrame());
}

u32 shiningLights(const ks::efx::Base& node) {
    u32 n = 0;
    for (const ks::efx::Base& c : node.getChildren()) {
        if (c.getKind() == ks::efx::KindParticle) {
            const ks::gfx::Light* l = ks::gfx::getLight(static_cast<const ks::efx::Particle&>(c).light.lightId);
            if (l != nullptr && (l->flags & 1u) != 0) ++n;
        }
        n += shiningLights(c);
    }
    return n;
}

void onDestroyed(ks::efx::Handle h, const ks::efx::Instance& in) {
    nn::diag::LogVerbose(1, "efx: instance %u:%u destroyed by the frame's sweep (state %d, display frame %u)", h.index,
                         h.serial, in.state, displayFrame());
}

// The scene camera: the battle map's camera while it draws, else the graphics manager's current
// view and projection.
bool g_battleCamera = false;
void feedCamera() {
    const Ov::Graphics::GraphicsManager* gm = Ov::Graphics::GraphicsManager::GetInstance();
    if (gm == nullptr) return;
    ks::gfx::Camera& c = g_driver.camera;
    f32 view[16], projection[16];
    g_battleCamera = Kivo::Application::GetBattleSceneMatrices(view, projection);
    if (!g_battleCamera) {
        std::memcpy(view, gm->view, sizeof view);
        std::memcpy(projection, gm->projection, sizeof projection);
    }
    c.setViewMatrix(view);
    c.setProjectionMatrix(projection);
    ks::math::inverse(c.inverseView, c.view);
    c.eye[0] = c.inverseView[12];
    c.eye[1] = c.inverseView[13];
    c.eye[2] = c.inverseView[14];
    // The view's forward axis as the look target, so the camera derives its billboard matrices
    // (the view itself stays as given).
    const f32 target[3] = {c.eye[0] - c.inverseView[8], c.eye[1] - c.inverseView[9], c.eye[2] - c.inverseView[10]};
    c.setLookAt(c.eye, target);
    c.updateView();
    // A perspective projection has -1 in its fourth row's third column.
    if (c.projection[11] != 0.0f && c.projection[5] != 0.0f)
        c.fovY = 2.0f * std::atan(1.0f / c.projection[5]);
    else
        c.fovY = ks::efx::Sys::ReferenceFieldOfView;
}

// Where the view looks: on the battle map, where its forward axis meets the ground; elsewhere
// the eye moved along that axis.
// True when the point is on the ground.
bool viewCentre(f32 out[3]) {
    const ks::gfx::Camera& c = g_driver.camera;
    const f32 forward[3] = {-c.inverseView[8], -c.inverseView[9], -c.inverseView[10]};
    f32 distance = PlacementDistance;
    const bool ground = g_battleCamera && forward[1] < -0.01f;
    if (ground) distance = -c.eye[1] / forward[1];
    for (int i = 0; i < 3; ++i)
        out[i] = c.eye[i] + forward[i] * distance;
    return ground;
}

bool loadArchive(ks::fw::EffectModule& module, const char* user) {
    ks::memory::MemoryPool* pool = module.getPool();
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
        nn::diag::LogVerbose(0, "efx: %s cannot be read; %s plays nothing", ArchivePath, user);
        return false;
    }
    g_driver.buffer = buffer;
    g_driver.size = size;
    g_driver.pool = pool;
    return true;
}

void play(ks::efx::InstanceManager& instances) {
    feedCamera();
    f32 matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    viewCentre(matrix + 12);
    ks::efx::InstanceParams params;
    params.matrix = matrix;
    // Spawn event 0 only: nodes of other events stay unbuilt.
    params.eventMask = 1;
    params.drawLayer = EffectLayer;
    g_driver.handle = instances.createInstance(g_driver.payload, params);
    ks::efx::Instance* in = instances.find(g_driver.handle);
    if (in == nullptr) {
        nn::diag::LogVerbose(0, "efx: no instance of \"%s\" could be made", g_sampleName.c_str());
        g_driver.failed = true;
        return;
    }
    in->play();
    ++g_driver.plays;
    nn::diag::LogVerbose(1, "efx: instance %u:%u of \"%s\" plays (play %u, display frame %u) at (%.1f, %.1f, %.1f):",
                         g_driver.handle.index, g_driver.handle.serial, g_sampleName.c_str(), g_driver.plays,
                         displayFrame(), matrix[12], matrix[13], matrix[14]);
    if (in->root != nullptr) logTree(*in->root, 0);
}

// Reads and registers efx/sample.arc once; false (after a line on stderr) when it cannot be.
bool registerArchive(const char* user) {
    if (g_driver.buffer != nullptr) return true;
    ks::fw::EffectModule* module = ks::fw::EffectModule::getInstance();
    ks::efx::ResourceManager* resources = module != nullptr ? module->getResourceManager() : nullptr;
    ks::efx::InstanceManager* instances = module != nullptr ? module->getInstanceManager() : nullptr;
    if (resources == nullptr || instances == nullptr) {
        nn::diag::LogVerbose(0, "efx: the effect module is not running; %s plays nothing", user);
        return false;
    }
    if (!loadArchive(*module, user)) return false;
    const ks::fnd::DataBuf<void*> buffer{g_driver.buffer, g_driver.size};
    nn::diag::LogVerbose(1, "efx: registering %s (%llu bytes):", ArchivePath,
                         static_cast<unsigned long long>(g_driver.size));
    // The walk stops at the first entry that runs past the file: fewer entries than the header
    // counts is a damaged archive.
    u32 walked = 0;
    const bool archive = ks::efx::walkArchiveEntries(
        buffer,
        [](void* user, u32 tag, const char* name, const u8*, u8*, u32 size) {
            ++*static_cast<u32*>(user);
            char t[5] = {};
            std::memcpy(t, &tag, 4);
            nn::diag::LogVerbose(1, "efx:   entry \"%s\" (%s, %u bytes)", name, t, size);
        },
        &walked);
    const u32 counted = archive ? ks::efx::load16(static_cast<const u8*>(g_driver.buffer) + 6) : 0;
    if (!archive || walked < counted) {
        nn::diag::LogVerbose(0, "efx: %s is damaged (%s); %s plays nothing", ArchivePath,
                             archive ? "its entries run past the file" : "no effect archive", user);
        g_driver.pool->free(g_driver.buffer);
        g_driver.buffer = nullptr;
        return false;
    }
    const u32 effects = resources->addInstanceResources(buffer, &g_driver.cues);
    const u32 assets = resources->addAssetCaches(buffer);
    nn::diag::LogVerbose(1, "efx: %u effects and %u textures and models registered", effects, assets);
    const ks::efx::SphereSet* last = ks::efx::getSphereSet(ks::efx::sphereSetCount() - 1);
    nn::diag::LogVerbose(1, "efx: built-in tables: %u sphere sets, the last of %u points", ks::efx::sphereSetCount(),
                         last != nullptr ? last->count : 0);
    nn::diag::LogVerbose(1, "efx: built-in tables: %u sphere sets in storage buffers", ks::efx::sphereSetBufferCount());
    resources->getTransactor().addListener(&g_driver.removals);
    module->getSys().camera = &g_driver.camera;
    return true;
}

void start() {
    g_driver.started = true;
    if (!registerArchive("--efx-sample")) {
        g_driver.failed = true;
        return;
    }
    ks::fw::EffectModule* module = ks::fw::EffectModule::getInstance();
    ks::efx::ResourceManager* resources = module->getResourceManager();
    ks::efx::InstanceManager* instances = module->getInstanceManager();
    instances->onDestroyed = onDestroyed;
    g_driver.payload = resources->findPayloadByName(g_sampleName.c_str());
    if (g_driver.payload == nullptr) {
        nn::diag::LogVerbose(0, "efx: %s holds no effect \"%s\"", ArchivePath, g_sampleName.c_str());
        g_driver.failed = true;
        return;
    }
    play(*instances);
}

} // namespace

void SetEfxSample(const char* name) {
    g_sampleName = name != nullptr ? name : "";
}

bool IsEfxSampleSet() {
    return !g_sampleName.empty();
}

void StepEfxSampleDriver() {
    if (g_sampleName.empty() || g_driver.failed) return;
    if (!g_driver.started) {
        start();
        return;
    }
    feedCamera();
    ks::fw::EffectModule* module = ks::fw::EffectModule::getInstance();
    ks::efx::InstanceManager* instances = module != nullptr ? module->getInstanceManager() : nullptr;
    if (instances == nullptr) return;
    // Once the frame's sweep has destroyed it, it plays again.
    ks::efx::Instance* in = instances->find(g_driver.handle);
    if (in == nullptr) {
        play(*instances);
        return;
    }
    // On the battle map the effect draws with the map's picture, under the game's windows; the
    // title's views have no such place, so there it draws over the frame.
    if (g_battleCamera)
        in->flags |= ks::efx::Instance::FlagDrawnByOwner;
    else
        in->flags &= ~ks::efx::Instance::FlagDrawnByOwner;
    // When the battle map first shows, the playing effect moves onto it (effects that never end
    // would otherwise stay where the title's view put them).
    static bool onMap = false;
    f32 m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (!onMap && viewCentre(m + 12)) {
        onMap = true;
        in->setMatrix(m);
        nn::diag::LogVerbose(1,
                             "efx: instance %u:%u moves onto the battle map at (%.1f, %.1f, %.1f) (display frame %u)",
                             g_driver.handle.index, g_driver.handle.serial, m[12], m[13], m[14], displayFrame());
    }
    if (in->root != nullptr && displayFrame() % 60 == 30) logEmitters(*in->root);
    if (in->root != nullptr) crossFadeModels(*in->root);
    if (in->root != nullptr && module->getTraceManager() != nullptr) followSword(*in->root, *module->getTraceManager());
    // The particles' lights in the scene (and those of this effect that shine), each time their
    // number changes.
    static u32 lastLights = 0, lastShining = 0;
    const u32 lights = ks::efx::particleLightCount();
    const u32 shining = in->root != nullptr ? shiningLights(*in->root) : 0;
    if (lights != lastLights || shining != lastShining) {
        lastLights = lights;
        lastShining = shining;
        nn::diag::LogVerbose(1, "efx: %u particle lights in the screen's scene, %u shining (display frame %u)", lights,
                             shining, displayFrame());
    }
    // What the effect's last draw submitted, each time it changes.
    static u32 lastBatches = 0xFFFFFFFFu;
    if (in->root != nullptr && in->root->batchesDrawn != lastBatches) {
        lastBatches = in->root->batchesDrawn;
        nn::diag::LogVerbose(1, "efx: %u effect batches drawn (display frame %u)", lastBatches, displayFrame());
    }
}

const void* FindEfxSampleEffect(const char* name, const char* user) {
    if (!registerArchive(user)) return nullptr;
    ks::fw::EffectModule* module = ks::fw::EffectModule::getInstance();
    const void* payload = module->getResourceManager()->findPayloadByName(name);
    if (payload == nullptr) nn::diag::LogVerbose(0, "efx: %s holds no effect \"%s\"", ArchivePath, name);
    return payload;
}

void FeedEfxSampleCamera() {
    feedCamera();
}

void EndEfxSampleDriver() {
    if (!g_driver.started && g_driver.buffer == nullptr) return;
    g_driver.started = false;
    ks::fw::EffectModule* module = ks::fw::EffectModule::getInstance();
    ks::efx::ResourceManager* resources = module != nullptr ? module->getResourceManager() : nullptr;
    ks::efx::InstanceManager* instances = module != nullptr ? module->getInstanceManager() : nullptr;
    if (module != nullptr) module->getSys().camera = nullptr;
    if (resources != nullptr && g_driver.buffer != nullptr) {
        const ks::efx::Instance* in = instances != nullptr ? instances->find(g_driver.handle) : nullptr;
        const bool wasPlaying = in != nullptr && !in->isFinished();
        resources->removeInstanceResources(ks::fnd::DataBuf<void*>{g_driver.buffer, g_driver.size});
        resources->removeAssetCaches(ks::fnd::DataBuf<void*>{g_driver.buffer, g_driver.size});
        if (wasPlaying && in->isFinished())
            nn::diag::LogVerbose(1, "efx: the removal killed instance %u:%u (state %d)", g_driver.handle.index,
                                 g_driver.handle.serial, in->state);
        else if (in != nullptr)
            nn::diag::LogVerbose(1, "efx: instance %u:%u had finished before the removal", g_driver.handle.index,
                                 g_driver.handle.serial);
        resources->getTransactor().removeListener(&g_driver.removals);
    }
    // The killed instance goes with the module's teardown.
    if (instances != nullptr) instances->onDestroyed = nullptr;
    if (g_driver.buffer != nullptr) g_driver.pool->free(g_driver.buffer);
    g_driver.buffer = nullptr;
}

} // namespace Kivo::Framework
