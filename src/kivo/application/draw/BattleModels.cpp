#include "kivo/application/draw/BattleModels.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "kivo/application/battle/OBJECT.h"
#include "ks/fio/FileIO.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/model/Model.h"
#include "ks/gfx/model/ModelDb.h"
#include "ks/gfx/model/ModelInstance.h"
#include "ks/memory/MemoryPool.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

// The banner stands on the meadow's high corner, cell (10, 1) at height 4.
constexpr f32 BannerCell[2] = {10.5f, 1.5f};
constexpr f32 BannerHeight = 4.0f;
constexpr u32 FramesPerLog = 60;

struct BattleModel {
    const char* name;
    const char* path;
    u32 flags;
    void* file = nullptr;
    u64 size = 0;
    i32 id = -1;                      // the database entry: the resource's model
    ks::gfx::Model* model = nullptr;  // the battle's instance, sharing the entry's meshes
};

struct State {
    bool tried = false;
    u32 frames = 0;
    BattleModel models[2] = {
        {"meadow", "rom:/model/meadow.bmar", ks::gfx::ModelCreateShareMeshes},
        {"banner", "rom:/model/banner.bmar", ks::gfx::ModelCreateShareMeshes | ks::gfx::ModelCreateAnimation},
    };
} g_state;

bool readFile(ks::memory::MemoryPool* pool, BattleModel& m) {
    if (!ReadModelFile(pool, m.path, &m.file, &m.size)) {
        nn::diag::LogVerbose(0, "battle map: the %s model is left out", m.name);
        return false;
    }
    return true;
}

void logSetUp(const BattleModel& m) {
    const ks::gfx::Model& model = *m.model;
    const ks::gfx::ModelAnim* anim = model.getAnimation();
    char animation[48] = "no animation";
    if (anim != nullptr)
        std::snprintf(animation, sizeof animation, "animation of %.0f frames with %u channels", anim->length,
                      anim->getRecordCount());
    char order[64] = "";
    for (u32 i = 0, at = 0; i < model.getDrawListCount(0) && at + 8 < sizeof order; ++i)
        at += static_cast<u32>(std::snprintf(order + at, sizeof order - at, " %u", model.getDrawList(0)[i]));
    nn::diag::LogVerbose(1,
                         "battle map: model %s set up from entry 0x%X: %u meshes, %u nodes, %u materials, %u draw "
                         "units (drawn in the order%s), %u textures, override block %s%s, %s",
                         m.name, static_cast<u32>(m.id), model.getMeshCount(), model.getNodeCount(),
                         model.getMaterialCount(), model.getDrawUnitCount(), order, model.getTextureCount(),
                         model.getOverrideCount() != 0 ? "applied" : "absent",
                         (model.getFlags() & ks::gfx::ModelCastsShadow) != 0 ? " (casts shadows)" : "", animation);
}

// The sway as the node pass left it: the cloth's last node's turn about the pole (degrees), the
// cloth material's colour and whether its last third shows.
void logAnimation(const BattleModel& m, const ks::gfx::ModelAnim& anim) {
    const ks::gfx::Model& model = *m.model;
    const u16 tip = model.findNode("cloth2");
    const u16 cloth = model.findMaterial("cloth");
    f32 turn = 0.0f;
    bool shown = false;
    if (tip != 0xFFFF) {
        const f32* w = model.getNodeWorldMatrix(tip);
        turn = std::atan2(-w[2], w[0]) * 57.29578f + 0.0f; // no "-0.0"
        shown = (model.getNode(tip)->flags & ks::gfx::mdl::NodeVisible) != 0;
    }
    const u32 colour = cloth != 0xFFFF ? model.getMaterial(cloth)->packedColour : 0;
    // The skinned cloth's palette: its tip bone's turn as the vertices will see it.
    f32 skin = 0.0f;
    for (u32 u = 0; u < model.getDrawUnitCount(); ++u)
        if (const ks::gfx::ModelMatrixPalette* p = model.getUnitPalette(u); p != nullptr && p->matrixCount == 3)
            skin = std::atan2(-p->current[32 + 2], p->current[32]) * 57.29578f + 0.0f;
    nn::diag::LogVerbose(1, "battle map: model %s at animation frame %.0f of %.0f: cloth tip turned %.1f degrees "
                         "(skinned %.1f), colour %u %u %u, tip %s",
                         m.name, anim.position, anim.length, turn, skin, colour & 0xFF, colour >> 8 & 0xFF,
                         colour >> 16 & 0xFF, shown ? "shown" : "hidden");
}

void makeModels() {
    g_state.tried = true;
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::gfx::ModelDb* db = gfx != nullptr ? gfx->getModelDb() : nullptr;
    if (db == nullptr) return;
    ks::memory::MemoryPool* pool = gfx->getPool();
    for (BattleModel& m : g_state.models) {
        // The files stay: released models may still read them until they are disposed.
        if (m.file == nullptr && !readFile(pool, m)) continue;
        ks::gfx::ModelCreateDesc desc;
        desc.resource = m.file;
        desc.resourceSize = m.size;
        desc.name = m.name;
        desc.pool = pool;
        m.id = db->findByResource(desc);
        if (m.id == -1) m.id = db->instantiate(desc);
        desc.flags = m.flags;
        m.model = m.id != -1 ? ks::gfx::Model::createAndSetup(desc, m.id) : nullptr;
        if (m.model == nullptr) {
            nn::diag::LogVerbose(0, "battle map: %s is no model the graphics system can set up", m.path);
            continue;
        }
        if (ks::gfx::ModelAnim* a = m.model->getAnimation()) {
            a->speed = 1.0f;
            a->loop = 1;
        }
        logSetUp(m);
    }
}

} // namespace

bool ReadModelFile(ks::memory::MemoryPool* pool, const char* path, void** data, u64* size) {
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

void UpdateBattleModels() {
    if (!g_state.tried) makeModels();
    ++g_state.frames;
    for (BattleModel& m : g_state.models) {
        if (m.model == nullptr) continue;
        ks::gfx::ModelAnim* anim = m.model->getAnimation();
        if (anim != nullptr) anim->update(1.0f);
        m.model->applyAnimators();
        f32 world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        if (m.model == g_state.models[1].model) {
            world[12] = BannerCell[0];
            world[13] = BannerHeight * MapHeightStep;
            world[14] = BannerCell[1];
        }
        m.model->setWorldMatrix(world, {false, true});
        m.model->updateSkinning();
        if (anim != nullptr && g_state.frames % FramesPerLog == 0) logAnimation(m, *anim);
    }
}

void ReleaseBattleModels() {
    bool any = false;
    for (BattleModel& m : g_state.models) {
        if (m.model != nullptr) {
            any = true;
            // The instance holds the entry's only use: the entry goes when it does.
            ks::gfx::releaseModel(m.model);
        }
        m.id = -1;
    }
    if (any) nn::diag::LogVerbose(1, "battle map: models released with the battle");
    g_state.tried = false;
    g_state.frames = 0;
}

} // namespace Kivo::Application
