#pragma once
// What the game frame asks of the menu layer beyond the layer updates: the help request, the
// pointer movement that the save error path drops, the window reset for a new game mode, and
// the menu state object.
#include "common/Types.h"

namespace Kivo::Framework {

struct MenuInputLayer {
    // Set by a menu that asks for the help overlay; the main game modes open it.
    u8 helpRequest = 0;
};

extern MenuInputLayer g_menuInputLayer;

// Drops this frame's pointer movement, drag start and wheel from the mouse device and from the
// menu input state, so that nothing acts on a move made while an error came up.
void ClearMenuPointerMovement();
// A new game mode starts without the windows the old one closed: windows of layer 0 that are
// closed for good are destroyed now, even when the new mode starts with its menus held.
void ResetMenuWindows(int mode);

// The menu state object: its begin and end of a game update (the game frame runs them each
// frame; they have nothing to do yet). Its records (window pointers, index words, flags) are
// reset by the game-state reset.
class MenuState {
public:
    void BeginUpdate() {}
    void EndUpdate() {}

    void* windows[4] = {};
    i16 indices[6] = {-1, -1, -1, -1, -1, -1};
    u32 flags = 0;
};

extern MenuState* g_menuState;
// The menu start-up makes the state object current (its records reset); the shut-down lets it go.
void SetUpMenuState();
void ReleaseMenuState();

} // namespace Kivo::Framework
