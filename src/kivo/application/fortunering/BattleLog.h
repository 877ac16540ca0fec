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

// Whether the pointer is over the tree menu's panes (while it is open) or the log window's
// area (while that is open); false when either window is missing.
bool IsPointerOverBattleLog(const Framework::PointerBlock& pointer);
// Whether either scroll bar of the log window's list is moving.
bool IsLogListScrolling(const LogWindow& window);

} // namespace Kivo::Application
