#include "kivo/application/worldmap/WorldmapManager.h"

#include <cstring>

#include "kivo/application/battle/BattleView.h"
#include "kivo/application/core/GameFrame.h"
#include "kivo/application/draw/BattleMapScene.h"
#include "kivo/application/menu/MenuSaveLoad.h"
#include "kivo/application/worldmap/WorldmapObjectManager.h"

namespace Kivo::Application {

WorldmapObjectManager* g_worldmapObjectManager = nullptr;

// The camera driver's frame: the world map's own records come with the world map; the battle
// camera is updated and its matrices built.
void SelectActiveWorldmapRecord() {
    UpdateBattleCameras();
}

void WorldmapManager::UpdateOverlay() {
    GameModeState& s = g_gameModeState;
    if (s.overlayCallback != nullptr) s.overlayCallback();
    const bool finished = s.overlayFinished == nullptr || s.overlayFinished();
    if (!finished) return;
    s.overlayRequest = 0;
    s.overlayCallback = nullptr;
    s.overlayFinished = nullptr;
    s.overlayMenuHook = nullptr;
    if (s.returnMode != NoMode) {
        s.gameMode = static_cast<i16>(s.returnMode);
        s.returnMode = NoMode;
    }
}

// The battle mode's map draw; the world map's own drawing comes with the world map.
void WorldmapManager::DrawMap(Ov::Graphics::CommandContext* context) {
    if (context != nullptr) DrawBattleMapScene(*context);
}
void WorldmapManager::DrawOverlay(Ov::Graphics::CommandContext*) {}
void WorldmapManager::DrawError(Ov::Graphics::CommandContext*) {}

bool WorldmapManager::IsErrorWindowClosed() {
    return MenuSaveLoadErrorWindow::IsClosed();
}

void WorldmapManager::DrawReturn(Ov::Graphics::CommandContext*) {
    g_gameModeState.oneDraw = 1;
}

void ResetMinimap() {
    if (g_worldmapObjectManager != nullptr)
        std::memset(g_worldmapObjectManager->minimapTable, 0, sizeof g_worldmapObjectManager->minimapTable);
}

void ResetMinimapLayers() {
    for (MinimapLayer& l : g_minimapLayers) {
        l.position[0] = l.defaultPosition[0];
        l.position[1] = l.defaultPosition[1];
    }
}

void ResetViewRecord(GameCamera& view, f32 scale) {
    view = GameCamera{};
    view.view[0] = view.view[5] = view.view[10] = scale;
}

} // namespace Kivo::Application
