#pragma once
// Which menus, inputs, help line and cursor marking are live during a battle step. The job
// that runs a step installs its row every frame, so the running step's mode wins.
#include "common/Types.h"

namespace Kivo::Application {

struct BattleControlMode {
    u32 w0 = 0;
    u32 w1 = 1;
    u32 w2 = 1;
    u32 w3 = 1; // help-line kind: 2-4 fixed texts, 5 the free-mode help
    u32 w4 = 0; // cursor panel mode: 1-3 how the cursor cell is marked, 0 none
    u32 w5 = 0;
    u8 b0 = 0;
    u8 b1 = 1;
};

inline constexpr int BattleControlModeRows = 26;
// The mode of a turn nobody controls.
extern const BattleControlMode BattleNoControlMode;
// Rows 0-25, numbered by the control codes and battle phases they serve.
extern const BattleControlMode BattleControlModeTable[BattleControlModeRows];

// Row `row`, or null outside the table.
const BattleControlMode* GetBattleControlMode(i32 row);

} // namespace Kivo::Application
