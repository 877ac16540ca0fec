#pragma once
// The world map's manager, object manager and mode functions as the game main and the game
// frame use them. Filled in when the world map exists.
#include "common/Types.h"

namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Application {

class WorldmapObjectManager;
extern WorldmapObjectManager* g_worldmapObjectManager;

void SelectActiveWorldmapRecord();

class WorldmapManager {
public:
    static void ReleaseCurrentScene() {}
    static void Shutdown() {}
    static void Release() {}
    // Modes 4 and 5: the overlay ends when its finished query answers true (a null query
    // counts as finished) and returns to the saved mode.
    static void UpdateOverlay();
    static void DrawMap(Ov::Graphics::CommandContext* context);
    static void DrawOverlay(Ov::Graphics::CommandContext* context);
    static void DrawError(Ov::Graphics::CommandContext* context);
    static bool IsErrorWindowClosed();
    // Mode 8's draw: sets the one-draw flag.
    static void DrawReturn(Ov::Graphics::CommandContext* context);
};

// The game's 3D camera as the scene draw pushes it; the world map writes it.
struct GameCamera {
    f32 view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    f32 projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};
inline GameCamera g_gameCamera;
// The view back to identity with `scale` in its three scale slots, the projection to identity.
void ResetViewRecord(GameCamera& view, f32 scale);

// The object manager's minimap table cleared (the game-state reset).
void ResetMinimap();

// One of the three minimap layers: where it is drawn and where it starts.
struct MinimapLayer {
    f32 position[2] = {};
    f32 defaultPosition[2] = {};
};
inline constexpr int MinimapLayerCount = 3;
inline MinimapLayer g_minimapLayers[MinimapLayerCount];
// Every layer back at its stored default position.
void ResetMinimapLayers();

} // namespace Kivo::Application
