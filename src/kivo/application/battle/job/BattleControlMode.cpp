#include "kivo/application/battle/job/BattleControlMode.h"

namespace Kivo::Application {

const BattleControlMode BattleNoControlMode{0, 1, 1, 1, 0, 0, 0, 1};

const BattleControlMode BattleControlModeTable[BattleControlModeRows] = {
    {0, 4, 4, 1, 0, 0, 0, 0}, // 0
    {0, 1, 1, 1, 0, 0, 0, 1}, // 1 job phase
    {0, 1, 1, 1, 0, 0, 0, 1}, // 2
    {0, 1, 1, 1, 0, 0, 0, 1}, // 3
    {1, 4, 4, 5, 1, 0, 1, 1}, // 4 free mode
    {0, 4, 1, 0, 3, 0, 1, 1}, // 5 command menu
    {2, 5, 0, 4, 1, 2, 1, 1}, // 6 move selection
    {0, 5, 5, 1, 0, 0, 0, 1}, // 7 move
    {4, 2, 2, 2, 1, 3, 1, 1}, // 8 range selection, computer-side waits
    {2, 5, 5, 4, 1, 2, 1, 1}, // 9 teleport selection
    {0, 3, 3, 1, 0, 0, 0, 1}, // 10 camera wait before an action
    {0, 3, 3, 1, 0, 0, 0, 0}, // 11 action
    {0, 1, 1, 1, 0, 0, 0, 1}, // 12
    {0, 1, 1, 1, 0, 0, 0, 1}, // 13
    {0, 1, 1, 1, 0, 0, 0, 1}, // 14
    {0, 1, 1, 1, 0, 0, 0, 1}, // 15
    {3, 5, 5, 3, 0, 1, 1, 1}, // 16 facing choice
    {0, 1, 1, 1, 0, 0, 0, 1}, // 17
    {0, 0, 0, 0, 0, 0, 1, 1}, // 18 stage event during a result
    {0, 1, 1, 1, 0, 0, 0, 1}, // 19
    {0, 1, 1, 1, 0, 0, 0, 1}, // 20
    {5, 5, 5, 1, 0, 0, 0, 1}, // 21
    {0, 1, 1, 1, 0, 0, 0, 1}, // 22 battle over
    {0, 1, 1, 1, 0, 0, 0, 1}, // 23
    {0, 1, 1, 0, 1, 0, 1, 1}, // 24 rewind
    {0, 0, 0, 0, 0, 0, 1, 1}, // 25 computer-controlled turn
};

const BattleControlMode* GetBattleControlMode(i32 row) {
    if (row < 0 || row >= BattleControlModeRows) return nullptr;
    return &BattleControlModeTable[row];
}

} // namespace Kivo::Application
