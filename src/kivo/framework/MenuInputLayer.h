#pragma once
// The menu input layer and the menu state object as the game frame drives them. Filled in when
// the menu framework exists.
#include "common/Types.h"

namespace Kivo::Framework {

struct PointerInputRecord {
    u64 movementA = 0;
    u64 movementB = 0;
    u32 movementC = 0;
};

struct MenuInputLayer {
    u16 inputSettings = 0;
    u8 inputStateBytes[4] = {};
    u8 menuInputBytes[2] = {};
    u8 mode = 0;
    u32 frameCounter = 0;
    u32 layer0Frame = 0;
    u8 helpRequest = 0;
    u64 pointerWords[2] = {};
    PointerInputRecord pointers[2];

    // What the game frame asked of it, for the frame's own checks.
    u32 inputUpdates = 0;
    u32 layerUpdates = 0;
    u32 layerUpdatesWithInput = 0;
    u32 pausedLayerUpdates = 0;
    u32 systemWindowRuns = 0;
    u32 windowResets = 0;
    i32 lastResetMode = -1;
};

extern MenuInputLayer g_menuInputLayer;

// Copies the current input settings in and runs the layer's update with the pointer records.
void UpdateMenuInput();
// One update of a menu layer (the window system's); `withInput` dispatches this frame's input,
// `hold` keeps all but the always-updated windows still.
void UpdateMenuLayer(int layer, bool withInput, bool hold);
// The always-present layer and the focus layer.
void RunMenuSystemWindows();
// Resets the menu windows for a new game mode.
void ResetMenuWindows(int mode);

class MenuState {
public:
    void BeginUpdate() { ++beginCount; }
    void EndUpdate() { ++endCount; }

    void* windows[4] = {};
    i16 indices[6] = {-1, -1, -1, -1, -1, -1};
    u32 flags = 0;
    u32 beginCount = 0;
    u32 endCount = 0;
};

extern MenuState* g_menuState;

} // namespace Kivo::Framework
