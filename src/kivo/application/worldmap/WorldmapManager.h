#pragma once
// The world map's manager, object manager and mode functions as the game main and the game
// frame use them. Filled in when the world map exists.
#include "common/Types.h"
#include "kivo/application/data/GameDataTable.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/framework/ContextMenuInfo.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuWindow.h"

namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Application {

class WorldmapObjectManager;
class WorldmapSub;
class MenuWarFund;
extern WorldmapObjectManager* g_worldmapObjectManager;

// The open's notice: once the tier notice bit is on and the world map has not shown it, the
// world-map notice joins the progress record's list (not while that list is full).
bool AddWorldmapNotice();

// The camera records' frame: every active record updated, the last one current and its view built.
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
    struct BasePointEntry {
        const u8* record = nullptr;
        const u8* variant = nullptr;
        i8 index = 0;
    };

    ~WorldmapManager() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;

    void Step();
    void LoadStep(WorldmapObjectManager* m);
    void SharedDataStep();
    void IdleStep();
    void ClosedStep(WorldmapObjectManager* m);
    void MusicStep();
    void OverviewSetup();
    // The current area: -1 is the overview.
    int AreaQuery() const;
    int AreaVariant(int area) const;
    // Writes the game variable of area-table row `row` (area + 1).
    void SetAreaVariable(int row, int value);
    // Leaving an area: its variable back to 0.
    void LeaveArea();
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
    // The input message to the open map menu (not while the cursor is in its mode 5).
    void ForwardInput();
    // Flag-script entry 3 of the overview's event scripts yields.
    bool OverviewEventYields() const;
    // The game flag work's event block from the overview's area row (command 109).
    void FillEventBlock(const AreaEntry& e);
    bool PointerOverUi(const f32 pointer[2]) const;
    // The guide panel's list in pointer units (1920 x 1080), as its layout places it: the guide
    // window itself spans the whole screen, so its own rectangle would cover the map.
    Framework::MenuDrawObject::Rect GuideRect() const;
    void GuideAndCameraKeys();
    void CloseStart();
    // Command 16: the item window, then back to the idle commands once it has closed.
    void ItemMenuStep();
    // Close start's animation on any window, which keeps it made.
    static void StartCloseAnimation(Framework::MenuWindow* w);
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

    // The overview's area entry and the area's base-point entry with that id; null when none.
    const AreaEntry* FindAreaEntry(int id) const;
    const BasePointEntry* FindBasePointEntry(int id) const;
    // The pop menus at a screen point (1920 by 1080), when the cursor may move and no snap runs.
    void OpenBasePointMenu(f32 x, f32 y, int basePoint);
    void OpenSystemMenu(f32 x, f32 y);
    // The area's arrival events once the area set-up marked them: flag-script entry `entry`
    // (13 by default) of the base-point scripts; 1 when it yields.
    int ArrivalEventCheck(int entry);

    // Commands 19 (save) and 20 (load): the save/load window opened, polled and closed; a
    // loaded game closes the map (command 13).
    void SaveLoadStep(bool save);
    // State 13: the answer to "leave the area?" is acted on once the dialog has closed.
    void LeaveAreaConfirmStep();
    // The area's variable cleared, the overview to come with an autosave.
    void LeaveForOverview();
    // Command 17: the suspend-save window, then the title once the game was written.
    void SuspendSaveStep();
    // States 21 and 22: the autosave window of a reopened overview.
    void PrepareAutosave();
    void AutosaveStep();
    // The open map menu shows the help of the cursor's snap target.
    void ShowCursorLocationHelp();
    // Opens the window again after the organize screens or the shop (message 6, reopening).
    void Reopen();
    // The shop and the value handed to it for the army's point.
    void ShopSelection(int* shop, int* value) const;

    // The screen parts around the map.
    void LayoutSetup();
    void StatusRefresh();
    void StatusNumber();
    void StatusRoll();
    // A point of a journey is reached: on the overview (advance) the date moves on a day unless
    // the story stops it; the status rolls either way.
    void DayPasses(bool advance);
    void FundsRefresh();
    void CalendarOpen();
    void CalendarTexts();
    void ScrollViews(f32 outer[4], f32 inner[4]) const;
    void ScrollBarsOpen();
    void ScrollBarsSetup();
    void ScrollPositions(const f32 p[4]);
    void ScrollSync();
    void HideScrollBars();
    bool IsScrollBarDragged() const;
    Framework::MenuScrollDrawObject* ScrollBar(int which) const;
    void MapMenuOpen();
    void CloseSideWindows();
    void DestroySideWindows();
    void SetDragMode(bool on);
    void PointerUiFade(const Framework::MenuDrawObject::Rect& r);

    // The scene closing of the game frame and the game main.
    static void ReleaseCurrentScene();
    static void Shutdown();
    static void Release();
    // Modes 4 and 5: the overlay ends when its finished query answers true (a null query
    // counts as finished) and returns to the saved mode.
    static void UpdateOverlay();
    // The map, its event objects and the draw layers of pass 1 (the battle's map scene).
    static void DrawMap(Ov::Graphics::CommandContext* context);
    // Mode 2's draw: the game's camera; the scene's sprite list opened empty; with no mode
    // change pending the map (DrawMap), else the order tables emptied and only command state
    // 0x1F; the map's HUD; then the sprite list sorted and drawn.
    static void DrawMainMode(Ov::Graphics::CommandContext* context);
    static void DrawOverlay(Ov::Graphics::CommandContext* context);
    static void DrawError(Ov::Graphics::CommandContext* context);
    static bool IsErrorWindowClosed();
    // Mode 8's draw: sets the one-draw flag.
    static void DrawReturn(Ov::Graphics::CommandContext* context);

    static constexpr int GuideRows = 8;
    static constexpr int LeaveAreaQuestion = 2013;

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
    MenuWarFund* funds = nullptr;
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
    u8 confirmDecided = 0;
    i32 leaveAreaChoice = -1;
    // An autosave asked for by the last close (leaving an area), and whether it was prepared.
    u8 autosavePending = 0;
    u8 autosaveStarted = 0;
    i32 musicState = 0;
    u32 loadingCounter = 0;

    struct ScreenParts {
        Framework::MenuDrawObject* statusIcon = nullptr;
        Framework::MenuDrawObject* statusText = nullptr;
        Framework::MenuDrawObject* statusFrame = nullptr;
        Framework::MenuDrawObject* statusNumber = nullptr;
        Framework::MenuDrawObject* fadeArea = nullptr;
        Framework::MenuDrawObject* fadePart = nullptr;
        Framework::MenuDrawObject* calendarAnchor = nullptr;
        // Vertical, horizontal.
        Framework::MenuDrawObject* scroll[2] = {};
    } screen;
    // The bars' last positions and their ranges rounded to 1/100 (vertical, horizontal).
    f32 scrollPosition[2] = {};
    f32 scrollRange[2] = {};
    i32 scrollBarsShown = 0;
    u8 scrollMoved = 0;
    // Apart from the side windows, over the status, over the guide: 0-4 each.
    u8 fadeCounters[3] = {};
    u8 fadeAlpha[3] = {255, 255, 255};
};

// The status step of a passing day: -1, 0 or 1 from the manager's seed and the odds row of the
// date's season (rows 2, 1, 3 for seasons 1-3, row 0 otherwise).
int WorldmapStatusStep(u32& seed, const DataTable& odds, int season);
// The two scroll positions (horizontal, vertical) of a point: 0 at the camera range's lower
// edge, the bar's whole content at its upper edge.
void WorldmapScrollPositions(const f32 outer[4], const f32 inner[4], const f32 p[4], f32 out[2]);

// The current manager (null outside the world-map scene) and its factory (null without menu
// memory); a request sets the requested command with sub-step 0.
extern WorldmapManager* g_worldmapManager;
WorldmapManager* CreateWorldmapManager();
void RequestWorldmapCommand(u8 command);
// Set when the world map's objects are made: the camera records belong to the world map.
inline u8 g_worldmapCameraByte = 0;
// Set when the map was left with exit code 12: the reopened map keeps its music.
inline u8 g_worldmapKeepMusic = 0;
// Set when the map closes to leave an area: the reopened overview autosaves first.
inline u8 g_worldmapAutosaveOnNextOpen = 0;
// Set when the map is left for an event.
inline u8 g_worldmapLeaveToEvent = 0;

// The game's 3D camera as the scene draw pushes it; the world map writes it.
struct GameCamera {
    f32 view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    f32 projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};
inline GameCamera g_gameCamera;
// The view back to identity with `scale` in its three scale slots, the projection to identity.
void ResetViewRecord(GameCamera& view, f32 scale);
// The scene camera of the camera globals: the eye `distance` from the origin along +z turned by
// the two angles (about y, then about x), looking at the origin, and a parallel view of half
// extents `extent` divided by the zoom.
void SetSceneCamera(GameCamera& view, f32 yaw, f32 pitch, f32 zoom, f32 distance, const f32 extent[2]);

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
