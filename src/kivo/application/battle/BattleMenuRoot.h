#pragma once
// The invisible root window of the battle's menus. It makes the battle's resident windows,
// keeps pointers to them, hides and re-shows them around full-screen menus, answers the system
// button with a confirmation dialog and keeps the battle help line up to date. Beside it: the
// HUD unit panel slots and the unit marker list the battle menus share.
#include "common/Types.h"
#include "kivo/framework/MenuWindow.h"
#include "kivo/application/menu/MenuSystemButton.h"

namespace Kivo::Application {

class Battle;
class OBJECT;
class UNIT;
struct UNIT_PARAM;

inline constexpr int BattleResidentWindowCount = 19;
inline constexpr int BattleMenuRootEntries = 21;
inline constexpr int MessageWindowEntry = 20;
// Windows of this kind stay hidden when the windows come back after a menu.
inline constexpr u8 BattleWindowKindStayHidden = 7;

// One resident battle window behind its global slot. Slots 0 and 1 are the HUD unit panels.
struct BattleResidentWindow {
    Framework::MenuWindow* window = nullptr;
    Framework::MenuWindow* (*create)() = nullptr; // null: the window is not available
    u8 kind = 0;
    u8 closedForMenus = 0; // destroyed when a full-screen menu takes the screen
    u8 remadeOnReopen = 0; // destroyed and made again after every full-screen menu
    u8 group = 0;          // a window group: gets its closing flag first so it lets go of its members
};

struct HudPanelRecord {
    OBJECT* shown = nullptr;
    u32 kind = 0;
    u32 flags = 0;
    u8 state = 255; // 255: empty
};

struct HudUnitPanel {
    u8 busy = 0;
    u8 open = 0;
    HudPanelRecord record;
};

// The HUD's side of the root: each is optional and the root does without.
struct BattleMenuRootServices {
    bool (*fadeFinished)(int slot) = nullptr; // null: finished
    void (*resetMenuFade)() = nullptr;        // the fade record back to start 0, 12 frames, priority 128
    Framework::MenuWindow* (*messageWindow)() = nullptr;
    bool (*hudMenuOpen)() = nullptr;         // one of the HUD menu windows is open
    bool (*hudMenuReopensSaved)() = nullptr; // a HUD menu window comes back in its saved state
    void (*hudFrame)() = nullptr;            // the HUD's pending opens and per-frame refresh
    void (*reshowHud)(bool withQuickButton) = nullptr;
    void (*hideGauges)(int slot, bool isUnit) = nullptr;
    void (*confirmAccepted)() = nullptr; // the step after a yes to the system button's question
    void (*cursorMoved)(Battle& battle) = nullptr;
    int (*hudMenuMode)() = nullptr;         // the mode of the open HUD menu window; -1 (or null) none
    bool (*quickButtonCovered)() = nullptr; // the HUD window that keeps the quick button away is open
};

// The battle HUD's quick-button window as the HUD registers it when it makes the window (none
// until then: the button calls do nothing). The battle's frame shows and hides its button.
struct QuickButtonWindow {
    Framework::MenuWindow* window = nullptr;
    void (*setButtonVisible)(Framework::MenuWindow* window, bool visible) = nullptr;
    void (*playAppear)(Framework::MenuWindow* window) = nullptr; // the button's appear animation
    u8 show = 0;          // the button may show while the battle's flags bit 9 is set
    u8 state = 0;         // QuickButtonIntroPlayed, QuickButtonKept
    u8 hideRequested = 0; // a HUD window asks the button away
    u8 shown = 0;
};
inline constexpr u8 QuickButtonIntroPlayed = 1u << 0;
inline constexpr u8 QuickButtonKept = 1u << 1; // stays shown outside the battle's state 1

// The menus' shared bytes around the root.
struct BattleMenuGlobals {
    u8 creationFlags = 0;
    u8 windowsHidden = 0;
    u8 dialogMark = 0;     // 1 while the root's confirmation dialog is up
    i32 dialogAnswer = -2; // -2: none stored
    i32 listContext = 0;
    u32 listFlags = 0;
    i32 listMode = 0;
    u8 listBusy = 0; // the full-screen list is still being built
    i32 eventWord = 0;
    u8 markerLock = 0; // no unit of the lowest rating is listed while set
    u16 hudHideWord = 0; // 0x0101 while a window has put the HUD windows away
    u8 sneakInMode = 0;
};
extern BattleMenuGlobals g_battleMenuGlobals;

struct BattleHudWindows {
    BattleResidentWindow slots[BattleResidentWindowCount];
    HudUnitPanel panels[3]; // positions 0 and 1 (slots 0 and 1) and the battle log's, 2
    BattleMenuRootServices services;
    QuickButtonWindow quickButton;
    u8 displayMode = 0; // the battle display object's mode (0-2), set at each battle reset
};
extern BattleHudWindows g_battleHudWindows;

class BattleMenuRoot : public Framework::MenuWindowWrap, public MenuSystemButtunEventListener {
public:
    static BattleMenuRoot* CreateInstance();
    static void DestroyInstance();
    static BattleMenuRoot* Get();

    BattleMenuRoot();
    ~BattleMenuRoot() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;
    virtual void OnSystemButton();
    void OnSystemButtonNotice() override { AskConfirm(); }
    void OnSystemButtonDecide() override {}

    void AskConfirm();
    void CloseAllWindows();
    void OpenBattleWindows();
    void ReopenBattleWindows();
    void CloseBattleWindows();
    void HideWindows(u32 mask);
    // Every window of the 21 but those in `keepMask` put away while a window takes the map to
    // itself: inactive, its layout stopped and its root pane hidden; the active ones (but those of
    // kind 7) remembered in `hiddenMask`.
    void HideHudWindows(u32 keepMask);
    // The remembered windows back: active, their layouts running and root panes shown again.
    // The windows of `keepHidden` stay as they are (and remembered). Answers the windows shown.
    u32 RestoreHudWindows(u32 keepHidden);
    // The full-screen unit screen of a list mode (5 units joining, 6 and 7 units leaving, 2 the
    // sortie list): collects the mode's units and, when any were found, starts the menu
    // transition with the screen cut to black. False when none were found.
    bool OpenUnitScreen(int mode, bool flagA, bool flagB, bool playSound, bool hold);

    Framework::MenuWindow* windows[BattleMenuRootEntries] = {};
    u32 hiddenMask = 0;
    i32 state = 0;
    i32 countdown = 0;
    i32 listMode = 0;
    UNIT* cursorUnit = nullptr;
    u8 hideHud = 0;
    u8 keepCursor = 0;
    u8 cleared = 0;
    u8 reshow = 1;
    u8 showQuickButton = 0;
    // The unit screen's bytes: busy from its opening until the transition ends.
    i32 pendingWord = 0;
    u8 unitScreenBusy = 0;
    u8 unitsFound = 0;
    u8 holdScreen = 0;
    u8 optionA = 0;
    u8 optionB = 0;

private:
    void StepState();
    void FillWindowTable();
};

// The whole battle HUD put away while something else has the screen: the command menus, the
// root's resident windows (unit panels, cell panel, step window, touch areas), the help line, the
// turn-order list and the element, strongest and weather windows. A scene brings it back when it
// ends; the battle's end (its result, the game over) keeps it away until the HUD is torn down
// (or the lost battle goes on from the fortune ring).
// Windows that open while it is away are put away too. The help line stays closed but for the
// game over, which writes its own help there.
enum class HudPutAway : u8 { None = 0, Scene = 1, Result = 2, GameOver = 3 };
// The menu block bit held while the HUD is away: word 8 (the turn-order list), 9 and 10 (the
// element windows and the panels) at the battle's end, 14 while the help line stays closed.
inline constexpr int HudPutAwayBlockBit = 7;
void PutAwayBattleHud(HudPutAway reason);
// Gives a scene's put-away back, or the game over's when the battle goes on from the fortune
// ring (nothing after the result).
void BringBackBattleHud();
HudPutAway GetBattleHudPutAway();
// Once a frame in battle after the menus' update: a battle scene that plays puts the HUD away,
// its end brings it back, and windows that opened meanwhile go away again.
void StepBattleHudPutAway();
// True while an event scene plays its script over the battle.
bool BattleScenePlays();
// The put-away ends with the HUD's teardown: its block bits go, nothing is given back.
void EndBattleHudPutAway();

// The battle manager's set-up and teardown of the menus. The root joins window layer 0 and so
// is made only while the menu layers exist; with bit 1 of the creation flags the teardown keeps
// it (and clears bit 0).
void SetupBattleMenus();
void TeardownBattleMenus();

// 3 while the dialog is not the root's; 1 once it closed on a refusal; 0 when it closed on a
// yes and the next step started.
int PollConfirmDialog();
// "mn_bt_main" made when missing, opened and shown; `hide` hides its two HUD panes.
void ShowMainLayout(bool hide);
void CloseHudUnitPanel(int slot, bool b, bool c);
// The quick button's object shown or hidden; its appear animation, which marks the intro played
// (with `once`, not again once played). Nothing without the button window.
void SetQuickButtonVisible(bool visible);
void PlayQuickButtonIntro(bool once);
void SetCursorToUnit(Battle& battle, UNIT* unit);
void UpdateBattleHelpText(Battle& battle, int kind);

struct UnitMarkerEntry {
    UNIT_PARAM* param = nullptr;
    UNIT* unit = nullptr;
    i32 value = -1;
};

struct UnitMarkerList {
    static constexpr int Capacity = 100;
    UnitMarkerEntry entries[Capacity];
    i8 count = 0;
    UnitMarkerEntry* chosen = nullptr;

    void Clear();
    // Refused at 30 entries (100 with `large`).
    bool Add(const UnitMarkerEntry& entry, bool large);
};
extern UnitMarkerList g_unitMarkerList;
// The shared unit-candidate list is the marker list: emptied, or one entry appended (up to 30,
// 100 with `large`); whether it was added.
void ClearUnitCandidates();
bool AddUnitCandidate(const UnitMarkerEntry& entry, bool large);

// Fills the marker list for a list mode; whether any unit was added (1 for the modes that
// list everyone on the field).
bool CollectUnitMarkers(int mode);

} // namespace Kivo::Application
