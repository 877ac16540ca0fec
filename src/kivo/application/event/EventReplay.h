#pragma once
// A story scene played again from a menu (the encyclopedia's event articles): the scene is armed
// as the next step start with the replay flag up, and its end hands the game back to the menu
// through the deferred calls.
#include "common/Types.h"

namespace Kivo::Application {

// The game's event-scene record as the menus see it.
struct EventSceneState {
    // Raised when a replayed scene has handed the game back to the menu that started it; the
    // menu's event player clears it.
    u8 eventReturn = 0;
};
extern EventSceneState g_eventSceneState;

// Arms event scene (chapter a, step b) as a replay, keeping the pending chapter and step for
// the replay's end, and queues the scene change out of the menu: the menu's own scene kind
// (the way back) under the stage's. The caller leaves the menu by running the top deferred
// call. `c` is carried for the log only; the host's scenes need no third argument.
void StartEventReplay(int a, int b, u16 c);

// The replayed scene has ended (the story's replay end, pending chapter and step already
// restored): the replay flag goes down and the top deferred call (the way back) runs. Nothing
// outside a replay.
void EndEventReplay();

} // namespace Kivo::Application
