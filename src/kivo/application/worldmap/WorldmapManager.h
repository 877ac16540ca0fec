#pragma once
// The world map's manager, object manager and mode functions as the game main and the game
// frame use them. Filled in when the world map exists.
#include "common/Types.h"
#include "kivo/application/data/GameDataTable.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/framework/ContextMenuInfo.h"
#include "kivo/framework/MenuWindow.h"

namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Application {

class WorldmapObjectManager;
class WorldmapSub;
extern WorldmapObjectManager* g_worldmapObjectManager;

void SelectActiveWorldmapRecord();

// The root window of the world-map scene: loads the world through the object manager, shows
// the overview or an area, plays the world-map music, and leaves by an exit code that becomes
// the next scene kind when it is destroyed.
class WorldmapManager : public Framework::MenuWindowWrap {
public:
    static constexpr int MaxAreas = 64;
    static constexpr u8 MusicCue = 7;

    struct AreaEntry {
        DataRow row;
        i8 marker = 0;
    };

    ~WorldmapManager() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;

    void Step();
    void MusicStep();
    void OverviewSetup();
    // The current area: -1 is the overview.
    int AreaQuery() const;
    int AreaVariant(int area) const;
    // The first variant row of the area's variant and the run's length; null with the count
    // untouched below variant 1, null and 0 without a matching row.
    const u8* VariantRows(int area, int* count) const;
    DataTable BasePointTable(int area) const;
    // The area set-up (not on a reopen): the variant applied or the arrival revealed, the
    // minimap table and the base-point list from the area's records, its routes.
    void AreaSetup();
    void ApplyVariant();
    void ArrivalReveal(int route, u16 reached, u16 target);
    void FarReveal(int route, u16 far);
    bool IsRouteOpen(int route) const;
    // The base-point (kind 0) or route (kind 1) row of the current variant with that key.
    const u8* VariantRowOf(u16 key, bool route) const;
    // The area's base-point record with that id, and its row; null when none.
    const u8* BasePointRecordOf(u16 id) const;
    // The overview's area list entry of a base point; null when none.
    const AreaEntry* AreaOf(int basePoint) const;
    // The guide command panel (pointer mode): its entries from the guide table, 103 removed on
    // the overview, 104 and 109 disabled without a shop or an overview event, and one of the
    // two zoom entries.
    void OpenGuidePanel(bool redraw);
    void CloseGuidePanel(bool redraw);
    // When a zoom ends the open guide's zoom entry becomes the other one, in place.
    void ZoomEntrySwap();
    void RunCommand(int id);
    // The input message: the pointer's ground point to the cursor window, the device switches.
    void OnInput();
    bool PointerOverUi(const f32 pointer[2]) const;
    void GuideAndCameraKeys();
    void CloseStart();
    void CloseAndDestroy();
    void RestoreCursor(bool redraw);
    bool CursorMayMove(bool notWhileSnapping) const;
    bool CanZoomIn() const;
    bool CanZoomOut() const;
    // The manager is the top of the menu input (its modal stack, or the window stack when that
    // is empty).
    bool IsInputTop() const;
    void SetState(u8 next);
    // The running pack load finished; a failed one sets exit code 11 and closes.
    bool LoadDone(WorldmapObjectManager* m);

    // The scene closing of the game frame and the game main.
    static void ReleaseCurrentScene();
    static void Shutdown();
    static void Release();
    // Modes 4 and 5: the overlay ends when its finished query answers true (a null query
    // counts as finished) and returns to the saved mode.
    static void UpdateOverlay();
    static void DrawMap(Ov::Graphics::CommandContext* context);
    static void DrawOverlay(Ov::Graphics::CommandContext* context);
    static void DrawError(Ov::Graphics::CommandContext* context);
    static bool IsErrorWindowClosed();
    // Mode 8's draw: sets the one-draw flag.
    static void DrawReturn(Ov::Graphics::CommandContext* context);

    static constexpr int GuideRows = 8;

    struct BasePointEntry {
        const u8* record = nullptr;
        const u8* variant = nullptr;
        i8 index = 0;
    };
    static constexpr int MaxBasePoints = 32;
    static constexpr int MaxRevealed = 32;

    u8 mapShown = 0;
    BasePointEntry basePoints[MaxBasePoints];
    i32 basePointCount = 0;
    const u8* variantRows = nullptr;
    i32 variantCount = 0;
    u16 revealed[MaxRevealed] = {};
    u8 revealedCount = 0;
    u8 arrivalEvent = 0;
    MenuCommand* guide = nullptr;
    Framework::ContextMenuInfo guideRows[GuideRows + 1];
    MenuCommandOpenInfo guideInfo;
    u32 randomSeed = 0;
    WorldmapSub* sub = nullptr;
    u8 pointerOverUi = 0;
    AreaEntry areas[MaxAreas];
    i32 areaCount = 0;
    i16 currentArea = -1;
    i16 leaveEffectCounter = 0;
    u8 state = 0;
    u8 exitCode = 0;
    u8 requestedCommand = 0;
    u8 subStep = 0;
    i8 closeCountdown = 0;
    u8 overview = 1;
    u8 reopen = 0;
    u8 openDone = 0;
    u8 inputMode = 255;
    u8 dragMode = 0;
    u8 busyLastFrame = 0;
    i32 musicState = 0;
    u32 loadingCounter = 0;
};

// The current manager (null outside the world-map scene) and its factory (null without menu
// memory); a request sets the requested command with sub-step 0.
extern WorldmapManager* g_worldmapManager;
WorldmapManager* CreateWorldmapManager();
void RequestWorldmapCommand(u8 command);
// Set when the world map's objects are made: the camera records belong to the world map.
inline u8 g_worldmapCameraByte = 0;
// Set when the map was left with exit code 12: the reopened map keeps its music.
inline u8 g_worldmapKeepMusic = 0;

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
