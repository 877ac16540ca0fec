#include "kivo/application/draw/BattleModels.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "kivo/application/background/BgManager.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/draw/BattleLighting.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/Camera.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/model/MaterialShader.h"
#include "ks/gfx/model/Model.h"
#include "ks/gfx/model/ModelData.h"
#include "ks/gfx/model/ModelDb.h"
#include "ks/gfx/model/ModelInstance.h"
#include "ks/memory/MemoryPool.h"
#include "nn/diag/Log.h"
#include "ov/framework/ViewFramework.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/KestoGraphicsManager.h"
#include "ov/graphics/ModelKesto.h"

namespace Kivo::Application {

namespace {

// The banner stands on the meadow's high corner, cell (10, 1) at height 4.
constexpr f32 BannerCell[2] = {10.5f, 1.5f};
constexpr f32 BannerHeight = 4.0f;
constexpr u32 FramesPerLog = 60;
// One animation frame an update: the engine model's step of 1.0, and for the framework's own
// skeleton, which runs at 30 frames a second, 1/30 s.
constexpr f32 FrameSeconds = 1.0f / 30.0f;

struct BattleModel {
    const char* name;
    const char* path;
    // The file stays loaded: released models read it until they are disposed.
    std::shared_ptr<Ov::Graphics::ModelResource> resource;
    std::shared_ptr<Ov::Graphics::Model> placed;
    i32 id = -1;                     // the database entry: the resource's model
    ks::gfx::Model* model = nullptr; // the battle's instance, sharing the entry's meshes
};

struct State {
    bool tried = false;
    u32 frames = 0;
    // The map background draws the map itself; the banner is its one model.
    BattleModel models[1] = {
        {"banner", "rom:/model/banner.bmar", nullptr, nullptr},
    };
} g_state;

Ov::Graphics::ksGraphics::KestoGraphicsManager* backEnd() {
    Ov::ViewFramework* view = Ov::ViewFramework::GetInstance();
    return view != nullptr ? dynamic_cast<Ov::Graphics::ksGraphics::KestoGraphicsManager*>(view->graphicsManager.get())
                           : nullptr;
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
    // The materials whose shader found both its groups.
    u32 shaded = 0;
    const char* group = "none";
    for (u32 i = 0; i < model.getMaterialCount(); ++i)
        if (const ks::gfx::mdl::MaterialShader* s = model.getMaterial(i)->getShader();
            s != nullptr && s->hasVariant(0) && s->hasVariant(2)) {
            ++shaded;
            group = s->getGroupName(2);
        }
    nn::diag::LogVerbose(1,
                         "battle map: model %s set up from entry 0x%X: %u meshes, %u nodes, %u materials (%u with "
                         "the \"%s\" shader), %u draw units (drawn in the order%s), %u textures, override block "
                         "%s%s, %s",
                         m.name, static_cast<u32>(m.id), model.getMeshCount(), model.getNodeCount(),
                         model.getMaterialCount(), shaded, group, model.getDrawUnitCount(), order,
                         model.getTextureCount(), model.getOverrideCount() != 0 ? "applied" : "absent",
                         (model.getFlags() & ks::gfx::ModelCastsShadow) != 0 ? " (casts shadows)" : "", animation);
    const ks::gfx::ModelDataBase* data = ks::gfx::ModelDataBase::getInstance();
    if (const ks::gfx::ModelDataBase::Entry* e = data != nullptr ? data->get(model.dataId) : nullptr)
        nn::diag::LogVerbose(1,
                             "battle map: model %s reads model data entry %d (the %s reader's, found by name as "
                             "entry %d), shared by %d models; %u names in nodes of the %u-node free pool, %u free",
                             m.name, e->id, e->data.reader, data->findByName(e->name), e->useCount,
                             data->getNames().getCount(), data->getNames().getNodePool().getBlockRecords(),
                             data->getNames().getNodePool().getFreeCount());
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
    // The framework's own skeleton, sampled from the same animation at 30 frames a second.
    f32 bone = 0.0f;
    if (tip != 0xFFFF && m.placed->bones.size() > tip)
        bone = std::atan2(-m.placed->bones[tip][2], m.placed->bones[tip][0]) * 57.29578f + 0.0f;
    nn::diag::LogVerbose(1,
                         "battle map: model %s at animation frame %.0f of %.0f: cloth tip turned %.1f degrees "
                         "(skinned %.1f), colour %u %u %u, tip %s; skeleton at frame %.1f, tip bone turned %.1f",
                         m.name, anim.position, anim.length, turn, skin, colour & 0xFF, colour >> 8 & 0xFF,
                         colour >> 16 & 0xFF, shown ? "shown" : "hidden", m.placed->frame, bone);
}

void makeModels() {
    g_state.tried = true;
    Ov::Graphics::ksGraphics::KestoGraphicsManager* graphics = backEnd();
    if (graphics == nullptr) return;
    for (BattleModel& m : g_state.models) {
        if (m.resource == nullptr) m.resource = graphics->LoadModel(m.path);
        m.placed = m.resource != nullptr ? graphics->CreateModel(m.resource) : nullptr;
        auto* kesto = dynamic_cast<Ov::Graphics::ksGraphics::ModelKesto*>(m.placed.get());
        m.model = kesto != nullptr ? kesto->engine : nullptr;
        if (m.model == nullptr) {
            nn::diag::LogVerbose(0, "battle map: %s is no model the graphics system can set up", m.path);
            m.placed.reset();
            continue;
        }
        m.id = m.model->id;
        logSetUp(m);
    }
}

} // namespace

void UpdateBattleModels() {
    if (!g_state.tried) makeModels();
    ++g_state.frames;
    for (BattleModel& m : g_state.models) {
        if (m.placed == nullptr) continue;
        m.placed->translation[0] = BannerCell[0];
        m.placed->translation[1] = BannerHeight * MapHeightStep;
        m.placed->translation[2] = BannerCell[1];
        m.placed->Update(FrameSeconds);
        const ks::gfx::ModelAnim* anim = m.model->getAnimation();
        if (anim != nullptr && g_state.frames % FramesPerLog == 0) logAnimation(m, *anim);
    }
}

bool BattleModelsShown() {
    // The banner stands on the map: a scene without a battle has no map drawn under it.
    return g_state.models[0].placed != nullptr && g_bgLoadState.draw.active != 0;
}

void DrawBattleModels(Ov::Graphics::CommandContext& context) {
    // The battle screen draws the banner among its lights; without it, the frame does, unlit.
    if (BattleModelsShown() && BattleLightingScreen() < 0) context.PushModelDraw(g_state.models[0].placed.get());
}

ks::gfx::Model* BattleBannerModel() {
    return g_state.models[0].model;
}

void ReleaseBattleModels() {
    bool any = false;
    for (BattleModel& m : g_state.models) {
        if (m.placed != nullptr) {
            any = true;
            // The wrapper holds the engine instance; the manager's live list lets it go a few
            // frames on, through delayed disposal.
            m.placed.reset();
        }
        m.model = nullptr;
        m.id = -1;
    }
    if (any) nn::diag::LogVerbose(1, "battle map: models released with the battle");
    g_state.tried = false;
    g_state.frames = 0;
}

} // namespace Kivo::Application
