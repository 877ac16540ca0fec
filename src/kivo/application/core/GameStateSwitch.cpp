#include "kivo/application/core/GameStateSwitch.h"

namespace Kivo::Application {

GameStateSwitchState g_gameStateSwitch;
GAME_FLAG_WORK g_gameFlagWork;

namespace {
u32 g_switchRuns = 0;
}

void GameStateSwitch(int kind) {
    (void)kind;
    ++g_switchRuns;
}

u32 GetGameStateSwitchRuns() {
    return g_switchRuns;
}

} // namespace Kivo::Application
