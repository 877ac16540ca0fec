#include "kivo/application/draw/BattleMapScene.h"

#include "kivo/application/background/MapColours.h"
#include "kivo/application/battle/ArcPreview.h"

#include <cstring>

#include "kivo/application/battle/SceneAction.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattlePhase.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/BattleView.h"
#include "kivo/application/battle/BattleOverlayParts.h"
#include "kivo/application/battle/MapSprite.h"
#include "kivo/application/battleflow/BattleDraw.h"
#include "kivo/application/draw/BattleLighting.h"
#include "kivo/application/draw/BattleModels.h"
#include "kivo/application/effect/EngineEffects.h"
#include "kivo/application/draw/DirectionMarker.h"
#include "kivo/application/event/EventActorTable.h"
#include "kivo/framework/MenuSprite.h"
#include "kivo/graphics/OrderTable.h"
#include "ov/graphics/CommandContext.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {
constexpr f32 Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr u32 ObjectOrderTable = 5;
// The greatest key of layer 0: the entry sorts before every object of the table.
constexpr u32 FirstInTableKey = 0x8FFFFFFFu;

struct SceneMatrices {
    bool valid = false;
    f32 view[16];
    f32 projection[16];
};
SceneMatrices g_sceneMatrices;
} // namespace

void DrawMapPanel(Ov::Graphics::CommandContext& context, int cx, int cy, u8 alpha, f32 x, f32 y, f32 scale) {
    const Battle* battle = GetCurrentBattle();
    if (battle == nullptr || !battle->InsideMap(cx, cy) || scale <= 0.0f) return;
    // The cell's image from the map's tile atlas: a square 32 x scale on a side.
    DrawCellImage(context, cx, cy, alpha, x, y, scale);
}

bool GetBattleSceneMatrices(f32 view[16], f32 projection[16]) {
    if (!g_sceneMatrices.valid) return false;
    std::memcpy(view, g_sceneMatrices.view, sizeof g_sceneMatrices.view);
    std::memcpy(projection, g_sceneMatrices.projection, sizeof g_sceneMatrices.projection);
    return true;
}

void DrawBattleMapScene(Ov::Graphics::CommandContext& context) {
    // Nothing to show before the battle is set up, or after it is torn down.
    g_sceneMatrices.valid = false;
    if (g_battleManager.initialized == 0 || GetCurrentBattle() == nullptr) {
        ReleaseBattleLighting();
        ReleaseBattleModels();
        return;
    }
    UpdateBattleModels();
    f32 view[16], projection[16];
    BuildCameraMatrices(*GetActiveCameraRecord(), view, projection);
    KeepDepthInDeviceRange(projection);
    DrawBattleLighting(view, projection);
    g_sceneMatrices.valid = true;
    std::memcpy(g_sceneMatrices.view, view, sizeof view);
    std::memcpy(g_sceneMatrices.projection, projection, sizeof projection);
    context.PushMatrixA(projection);
    context.PushMatrixB(view);
    context.SetMatrix(Identity);
    std::memcpy(Kivo::Graphics::g_orderTableView, view, sizeof view);
    // Map sprites face the camera this frame is drawn with.
    SetViewBasisFromView(view);
    Kivo::Graphics::ResetOrderTables(context);
    // The battle's objects go into the order tables before the pass walks them; their ground
    // shadows go first among them, so every body stands over every shadow.
    if (Kivo::Graphics::OrderTable* table = Kivo::Graphics::GetOrderTable(ObjectOrderTable)) {
        if (Ov::Graphics::CommandContext* shadows = table->AddEntryKeyed(FirstInTableKey, 0.0f, 0.0f)) {
            DrawAllObjectShadows(GetCurrentBattle()->objects, *shadows);
            table->CloseEntry();
        }
    }
    AddObjectsToOrderTables(GetCurrentBattle()->objects, Vec4{});
    QueueBattleCursorIndicator();
    QueueDirectionMarker(*GetCurrentBattle());
    DrawLaneFlightObjects(GetCurrentBattle()->lanes);
    DrawSceneBattleActionFlight();
    g_eventActorTable.QueueSceneProjectileDraw();
    // The path of what an aimed action throws.
    // Noted once each time the arc starts showing or turns to another cell.
    static u32 arcShownTo = ~0u;
    const ArcPreviewRecord& arc = g_battleManager.pathPreview;
    const u32 segments = DrawArcPreview(arc);
    const u32 to = segments != 0 ? u32(arc.target.x) | u32(arc.target.y) << 8 : ~0u;
    if (to != arcShownTo && segments != 0)
        nn::diag::LogVerbose(1, "battle: the aim's arc to (%u, %u) is drawn: %u points, %u segments%s", arc.target.x,
                             arc.target.y, segments + 1, segments, arc.params.kind == 1 ? ", the last with its marker" : "");
    arcShownTo = to;
    // The map background's backdrop and map are among the stages; the battle's draw pass
    // follows in this list.
    Kivo::Graphics::RunDrawPass(context, 1);
    // The models stand in the map the pass drew, under the battle camera.
    context.PushMatrixA(projection);
    context.PushMatrixB(view);
    DrawBattleModels(context);
    // The engine effects stand in the map too, under the battle's windows.
    DrawEngineEffects(context);
}

} // namespace Kivo::Application
