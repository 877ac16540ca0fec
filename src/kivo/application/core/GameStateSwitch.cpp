#include "kivo/application/core/GameStateSwitch.h"

#include <cstdio>

namespace Kivo::Application {

GameStateSwitchState g_gameStateSwitch;
GAME_FLAG_WORK g_gameFlagWork;

void GameStateSwitch(int kind) {
    (void)kind;
    i32* request = g_gameStateChangeRequest;
    if (request[0] == 0) return;
    GameStateSwitchState& sw = g_gameStateSwitch;
    if (request[0] == GameStateChangeToTitle) {
        // A scene change in flight finishes first; the request waits for it.
        if (sw.sceneChangeState != 0) return;
        sw.sceneKind = TitleSceneKind;
        sw.sceneChangeState = 1;
    } else {
        std::fprintf(stderr, "kivo: game state change request %d (argument %d) has no handler; dropped\n", request[0], request[1]);
    }
    request[0] = request[1] = 0;
}

} // namespace Kivo::Application
