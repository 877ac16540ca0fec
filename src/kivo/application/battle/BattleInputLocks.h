#pragma once
// The battle's input-lock words, read by its menus and HUD windows: the two input locks and the
// third lock the command menus test, the intervention lock that keeps the interrupt indicator
// hidden, and two flags (8 closes the hint window, 32 keeps the wait-turn list as it is).
#include "common/Types.h"

namespace Kivo::Application {

struct BattleInputLocks {
    enum : u32 { CloseHints = 0x8, KeepWaitList = 0x20 };

    u8 input[2] = {};
    u8 third = 0;
    u8 intervention = 0;
    u32 flags = 0;

    // Lock 0 or 1 (the two input locks) or 2 (the third lock); false for any other.
    bool IsLocked(int which) const { return which == 0 || which == 1 ? input[which] != 0 : which == 2 && third != 0; }
    void Reset() { *this = BattleInputLocks{}; }
};

// Cleared when a battle's menus are set up and torn down.
inline BattleInputLocks g_battleInputLocks;

} // namespace Kivo::Application
