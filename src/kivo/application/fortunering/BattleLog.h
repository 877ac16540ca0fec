#pragma once
// The battle log screen over the fortune ring: the tree of recorded turns with the command log
// window, the detail button and the log window. The log state word (g_battleLogState) is 0 while
// closed, 3 while an open is tried and 1 while open.
#include "common/Types.h"

namespace Kivo::Framework {
class MenuWindow;
struct PointerBlock;
} // namespace Kivo::Framework

namespace Kivo::Application {

class Battle;
class LogWindow;

// Whether the game flag of row 1172 (the battle log) is set.
bool IsFlag1172Set();
// Whether the ring holds a recorded turn to show.
bool HasBattleLogEntries();

// Opens the screen: refused under menu block word 3 or without flag row 1172; without a
// recorded turn a notice with menu text 5068. `viewMode` is the tree menu's view mode.
bool OpenBattleLog(bool viewMode);
// The menu's way in: bit 3 of menu block words 10 and 8 is let go first.
bool OpenBattleLogFromMenu();
// Closes the tree, the command log window, the detail button and the log window.
void CloseBattleLog();
// After the close: the log state goes back to 0.
void FinishBattleLog();

void OpenLogCommandWindows();
// The command log window and the detail button close; unit panel 2 goes, panel 1 comes back.
void CloseLogCommandWindows();
// Closes `window`, with sound 3 when `sound`, and opens the two command windows again when
// `reopen`.
void CloseDetailButton(Framework::MenuWindow* window, bool sound, bool reopen);

// The map while the log shows a moment (`viewing`) or the battle: the map cursor's bits (bit 0
// set while not viewing; viewing clears bits 1 and 2, not viewing sets bit 2), the camera in its
// log view or back in the view it had (the first of its three layers that is not 3), the view
// kind (0 viewing, 2 not) and the battle the event layer reads.
struct BattleLogView {
    static constexpr u8 Viewing = 0, NotViewing = 2;
    u8 viewKind = NotViewing;
    u8 cameraTaken = 0;
    u32 previousView = 3;
    Battle* battle = nullptr;
};
inline BattleLogView g_battleLogView;
inline constexpr u32 BattleLogCameraView = 2;
void SetBattleLogViewMode(bool viewing);
// The battle HUD's end: the event layer's battle forgotten, the pop-up bars, the unit pop-ups
// and the line banner hidden, the log's unit panel and log window destroyed and the view state
// cleared.
void TearDownBattleLogHud();

// Whether the pointer is over the tree menu's panes (while it is open) or the log window's
// area (while that is open); false when either window is missing.
bool IsPointerOverBattleLog(const Framework::PointerBlock& pointer);
// Whether either scroll bar of the log window's list is moving.
bool IsLogListScrolling(const LogWindow& window);

} // namespace Kivo::Application
