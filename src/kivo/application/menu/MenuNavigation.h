#pragma once
// The button guide's state that menus write each frame, the shared input latch that pop-up
// menus clear when they open and reset when they close, and the select-help request byte.
#include "common/Types.h"

namespace Kivo::Application {

struct MenuNavigationState {
    // The two guide category words; battle menus leave the guide alone while either is 7.
    u32 category[2] = {};
};
inline MenuNavigationState g_menuNavigation;

struct InputLatch {
    u64 words[2] = {};
    u8 latched = 0;
    // The record {0, 0}: what a menu that opens hands it.
    void Clear() { words[0] = words[1] = 0; }
    void Reset() { *this = InputLatch{}; }
};
inline InputLatch g_inputLatch;

// Raised by the select help when its button is pressed while another window is on top.
inline u8 g_selectHelpRequest = 0;

} // namespace Kivo::Application
