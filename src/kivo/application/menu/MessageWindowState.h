#pragma once
// The state of the message window that event scripts and menus show texts in, as far as the
// game-state reset sets it; the window itself comes with the common menus and dialogs.
#include "common/Types.h"

namespace Kivo::Application {

struct MessageWindowState {
    static constexpr u16 None = 0xFFFF;

    i32 indices[4] = {-1, -1, -1, -1}; // -1: no window, no text
    u16 noneWord = None;
    u32 counters[4] = {};

    void Reset() { *this = MessageWindowState{}; }
};

inline MessageWindowState g_messageWindowState;

} // namespace Kivo::Application
