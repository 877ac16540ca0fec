#pragma once
// The cell panel of the battle HUD: the terrain under the map cursor, its name and its two
// values (as the unit the cursor serves sees them). Resident, opened while the cursor moves
// over the map in free mode, never taking input.
#include "common/Types.h"
#include "kivo/application/hud/MENU_VALUE_PAIR.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Application {

class UNIT;

class PanelStatusMenuWindow : public Kivo::Framework::MenuWindowWrap {
public:
    static constexpr u32 PaneFrame = 0x7A7649FFu;     // 235
    static constexpr u32 PaneName = 0xFD7746B4u;      // 21
    static constexpr u32 PaneValueA = 0x9C4E5259u;    // 166
    static constexpr u32 PaneValueB = 0xEB4962CFu;    // 167
    static constexpr u32 PaneMiniature = 0x8A707622u; // 20
    static constexpr u32 PaneLabel = 0xE37F1845u;     // 236
    static constexpr u32 PaneAnchor = 0xDC547A0Du;    // 243

    static PanelStatusMenuWindow* Make();
    u64 Procedure(const Kivo::Framework::WindowMsg& msg) override;
    // Fills the panel for a cell; the same cell for the same unit leaves it as it is.
    void SetCell(int x, int y, UNIT* unit);

    i32 cellX = -1;
    i32 cellY = -1;
    UNIT* unit = nullptr;
    i32 attribute = 0;
    i32 values[2] = {};
    u32 fills = 0; // how often the panel was filled
    Kivo::Framework::MenuDrawObject* frame = nullptr;
    Kivo::Framework::MenuDrawObject* name = nullptr;
    Kivo::Framework::MenuDrawObject* valueA = nullptr;
    Kivo::Framework::MenuDrawObject* valueB = nullptr;
    Kivo::Framework::MenuDrawObject* miniature = nullptr;
    Kivo::Framework::MenuDrawObject* label = nullptr;
    Kivo::Framework::MenuDrawObject* anchor = nullptr;

private:
    void Create();
};

// The frame behind the cell panel: opened and hidden with it.
class PanelStatusMenuBGWindow : public Kivo::Framework::MenuWindowWrap {
public:
    static PanelStatusMenuBGWindow* Make();
    u64 Procedure(const Kivo::Framework::WindowMsg& msg) override;
};

// The step counter beside the cell panel: the battle's counter byte plus 1.
class StepMenuWindow : public Kivo::Framework::MenuWindowWrap {
public:
    static constexpr u32 PaneNumber = 0x7BF67F5Eu; // 168

    static StepMenuWindow* Make();
    u64 Procedure(const Kivo::Framework::WindowMsg& msg) override;
    // Writes the value into the number unless it shows it already.
    void ShowValue(i32 value);

    i32 cellX = -1;
    i32 cellY = -1;
    i32 value = 0;     // the value to show
    i32 written = -1;  // the value the number shows (-1: none yet)
    u8 keptHidden = 0; // stays closed against the HUD's updates
    Kivo::Framework::MenuDrawObject* number = nullptr;
};

// The map-status caption: shown while the current battle's map-status flag is set, made on
// first use and destroyed once closed.
class MapStatusMenu : public Kivo::Framework::MenuWindowWrap {
public:
    static constexpr u32 PaneCaption = 0x72403375u; // 164
    static constexpr u32 PaneStatus = 0x054703E3u;  // 165
    static constexpr i32 CaptionText = 8217;
    static constexpr i32 StatusText = 19039;

    static MapStatusMenu* Make();
    u64 Procedure(const Kivo::Framework::WindowMsg& msg) override;

    Kivo::Framework::MenuDrawObject* caption = nullptr;
    Kivo::Framework::MenuDrawObject* status = nullptr;
};
// With the current battle's map-status flag set: makes the caption window on first use and opens
// it under layer 0; nothing otherwise.
void OpenMapStatus();
// Starts closing the caption window (it is destroyed once closed) and forgets it.
void CloseMapStatus();
// The caption window at once, for the HUD's teardown.
void DestroyMapStatus();
MapStatusMenu* GetMapStatusMenu();

// The unit's two terrain values on a cell packed as y << 16 | x: value B in the high word, A in
// the low one, each at least 0.
u64 GetTerrainBonus(const UNIT& unit, u32 cell);

// The resident slots of the cell panel, its frame and the step window among the battle's windows.
inline constexpr int CellPanelSlot = 2;
inline constexpr int CellPanelBackgroundSlot = 3;
inline constexpr int StepWindowSlot = 4;
// The touch overlay's slot and the turn-order list's.
inline constexpr int TouchOverlaySlot = 5;
inline constexpr int WaitTurnListSlot = 6;
Kivo::Framework::MenuWindow* CreateCellPanelWindow();
Kivo::Framework::MenuWindow* CreateCellPanelBackground();
Kivo::Framework::MenuWindow* CreateStepWindow();
PanelStatusMenuWindow* GetCellPanel();
PanelStatusMenuBGWindow* GetCellPanelBackground();
StepMenuWindow* GetStepWindow();
// The step window follows the cursor's cell (unless the HUD is blocked or it is kept hidden);
// the other hides it.
void UpdateStepWindow(int x, int y);
void HideStepWindow();
// The cursor reached cell (x, y): the panel is filled for `unit` and opened unless suppressed
// or the HUD is blocked.
void ShowCellPanels(int x, int y, bool suppress, UNIT* unit);
void HideCellPanels();

} // namespace Kivo::Application
