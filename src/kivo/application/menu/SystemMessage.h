#pragma once
// The one system message: a balloon over the menus that tells the player something (a text of
// the menu data) and waits until it was read. Whoever opens it polls it each frame until it
// reports finished; the poll is the only place that destroys it.
#include "common/Types.h"

namespace Kivo::Application {

class CommonMessageWindow;

// Opens the system message unless one is open: the menu text `textId` with the voice its label
// names, at (x, y) in quarter menu units, on the modal stack with `modal`. Sets bit 3 of menu
// block word 15 while it exists. `value` is the text's first argument.
bool OpenSystemMessage(i32 textId, const void* unit, int x, int y, int value, bool modal);
// True once there is no system message (it finished closing, or the player read it and
// `closeWhenRead` is clear); starts the close of a read message when `closeWhenRead` is set.
bool PollSystemMessageClose(bool closeWhenRead, bool advancePage);
void SetSystemMessageActive(bool active);
// The open system message; null when there is none.
CommonMessageWindow* GetSystemMessage();

} // namespace Kivo::Application
