#pragma once
// What the new-game screens share: the menu data's month-length table, the element-to-deity
// table, the full-screen fade of channel 2 and small pane helpers over the menu framework.
#include "common/Types.h"

namespace Kivo::Framework {
class MenuDrawObject;
class MenuWindow;
struct MenuInputState;
} // namespace Kivo::Framework

namespace Kivo::Application::Title {

// The menu data's month-length table: row m - 1, first byte, the days of month m.
inline constexpr u32 MenuMonthTableWord = 24;
// Points the table at the menu data file (null: none); rows outside the file are left out.
void UseMenuMonthData(const u8* file, u64 size);
// Days of month 1-12 from the table; without the table (or its row, or a row of 0) the
// calendar's own lengths, February with its 29th. 0 for a month outside 1-12.
int GetMonthLength(int month);

// Element 0-5 to deity 1-6.
inline constexpr u8 ElementDeity[6] = {5, 6, 1, 2, 3, 4};

// The new-game screens' full-screen fades: channel 2 at priority 128, colours ARGB.
inline constexpr int NewGameFadeChannel = 2;
// Start, target and current colour at once, finished.
void SetNewGameFadeNow(u32 argb);
// Towards `argb` over `frames` from the channel's current colour.
void StartNewGameFade(u32 argb, u32 frames);
// The same, starting from `from` at once.
void StartNewGameFadeFrom(u32 from, u32 argb, u32 frames);
bool IsNewGameFadeDone();

// Sound effects of these screens: overlap allowed, volume 1.0.
void PlayNewGameSe(int id);

// The window's input record of this frame: its own, else the global one.
const Framework::MenuInputState& WindowInput(const Framework::MenuWindow* window);

// Pane helpers; each does nothing on a missing or dummy object.
void SetPaneInput(Framework::MenuDrawObject* o, bool on);
void PlayPaneAnim(Framework::MenuDrawObject* o, const char* name);
void StopPaneAnim(Framework::MenuDrawObject* o, const char* name);
bool IsPaneAnimRunning(Framework::MenuDrawObject* o, const char* name);
// The frame length of the named animation on the object's pane or below it (0 when none).
int PaneAnimFrames(Framework::MenuDrawObject* o, const char* name);
// The window's layout root object (the first draw object; the dummy without a layout).
Framework::MenuDrawObject* RootObject(const Framework::MenuWindow* window);
// The draw object of the pane with that hash inside the subtree of `group`; without a group
// (or when the subtree has none) the window's first one.
Framework::MenuDrawObject* FindInGroup(const Framework::MenuWindow* window, Framework::MenuDrawObject* group, u32 hash);
// The image shows the named texture of the layout resources.
void SetImageTexture(Framework::MenuDrawObject* o, const char* name);
// The running named animation on the object's pane and below plays at `speed` times its rate.
void SetPaneAnimSpeed(Framework::MenuDrawObject* o, const char* name, f32 speed);
// The play-mode word of the running named animation there (0 once, 1 loop).
void SetPaneAnimMode(Framework::MenuDrawObject* o, const char* name, i32 mode);
// Refreshes the selected state of the pane's button tree (a button pane plays its state again).
void RefreshPaneState(Framework::MenuDrawObject* o);

} // namespace Kivo::Application::Title
