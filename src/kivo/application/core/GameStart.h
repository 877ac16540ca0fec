#pragma once
// The start of a game once the title has ended: the screen goes black under everything and the
// start request, a deferred game-state call, runs when the title goes.
#include "common/Types.h"

namespace Kivo::Application {

// Channel 4 black at once; the start request with value 1 (a new game).
void QueueNewGameStart();
// Channel 4 black and channel 2 clear at once; the start request with the resume mode.
void QueueResumeStart(int resumeMode);

} // namespace Kivo::Application
