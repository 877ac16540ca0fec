#pragma once
// Start-up and shut-down of the sound engine under the sound driver, and the engine switches
// the game's suspend callbacks and options use.
#include "common/Types.h"

namespace Kivo::Framework {

// The driver's registries, table and handlers, then the engine from the configuration block.
// False, with a message and everything released again, when the engine does not start.
bool InitializeSoundSystem(const void* configuration, u64 size);
// Controllers first, then the engine, then the event handlers.
void FinalizeSoundSystem();
void SetSoundSuspended(bool suspended);
void SetSoundOutputActive(bool active);

} // namespace Kivo::Framework
