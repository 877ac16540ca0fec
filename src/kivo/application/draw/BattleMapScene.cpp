#include "kivo/application/draw/BattleMapScene.h"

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
#include "kivo/application/draw/BattleModels.h"
#include "kivo/application/draw/DirectionMarker.h"
#include "kivo/application/event/EventActorTable.h"
#include "kivo/framework/MenuSprite.h"
#include "kivo/graphics/OrderTable.h"
#include "ov/graphics/CommandContext.h"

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
// The miniature's tiles: the ground's green, the cell under the cursor a warm yellow (packed
// red lowest).
constexpr u32 MiniatureTile = 0x003C8C46u;
constexpr u32 MiniatureCell = 0x0050E6F0u;
constexpr int MiniatureHeightStep = 18; // colour steps per height unit

u32 ShadeTile(u32 rgb, int steps, u8 alpha) {
    u32 out = static_cast<u32>(alpha) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const int c = static_cast<int>((rgb >> shift) & 0xFF) + steps;
        out |= static_cast<u32>(c < 0 ? 0 : c > 255 ? 255 : c) << shift;
    }
    return out;
}
} // namespace

void DrawMapPanel(Ov::Graphics::CommandContext& context, int cx, int cy, u8 alpha, f32 x, f32 y, f32 scale) {
    const Battle* battle = GetCurrentBattle();
    if (battle == nullptr || !battle->InsideMap(cx, cy) || scale <= 0.0f) return;
    // Three tiles across the diagonal of the block: a tile is a third of its width, half as tall.
    const f32 tileW = 32.0f * scale / 3.0f, tileH = tileW * 0.5f;
    const f32 midX = x + 16.0f * scale, midY = y + 8.0f * scale;
    const int h0 = battle->grid.At(static_cast<u32>(cx), static_cast<u32>(cy)).height;
    Kivo::Framework::MenuSpriteContext sprite;
    context.SetStateFlag(8, false);
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            const int gx = cx + i, gy = cy + j;
            if (!battle->InsideMap(gx, gy)) continue;
            const int dh = battle->grid.At(static_cast<u32>(gx), static_cast<u32>(gy)).height - h0;
            const u32 colour =
                ShadeTile(i == 0 && j == 0 ? MiniatureCell : MiniatureTile, dh * MiniatureHeightStep, alpha);
            const f32 px = midX + static_cast<f32>(i - j) * tileW * 0.5f;
            const f32 py = midY + static_cast<f32>(i + j) * tileH * 0.5f;
            // The diamond as a strip: top, left, right, bottom.
            const f32 corners[4][3] = {{px, py - tileH * 0.5f, 0},
                                       {px - tileW * 0.5f, py, 0},
                                       {px + tileW * 0.5f, py, 0},
                                       {px, py + tileH * 0.5f, 0}};
            const Kivo::Framework::SpriteColors colours = Kivo::Framework::SpriteColorsOf(colour);
            (void)Kivo::Framework::DrawQuadVertices(sprite, context, nullptr, Kivo::Framework::SpriteUv{}, corners,
                                                    &colours);
        }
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
        ReleaseBattleModels();
        return;
    }
    UpdateBattleModels();
    f32 view[16], projection[16];
    BuildCameraMatrices(*GetActiveCameraRecord(), view, projection);
    KeepDepthInDeviceRange(projection);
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
    // The map background's backdrop and map are among the stages; the battle's draw pass
    // follows in this list.
    Kivo::Graphics::RunDrawPass(context, 1);
    // The models stand in the map the pass drew, under the battle camera.
    context.PushMatrixA(projection);
    context.PushMatrixB(view);
    DrawBattleModels(context);
}

} // namespace Kivo::Application
