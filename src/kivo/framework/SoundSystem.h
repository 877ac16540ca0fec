#pragma once
// Start-up and shut-down of the sound engine under the sound driver, and the engine switches
// the game's suspend callbacks and options use.
#include "common/Types.h"
#include "sonk/core/Memory.h"

namespace Kivo::Framework {

// The engine configuration under the data root.
constexpr const char* SoundConfigurationName = "sound/sonk.config";

// The driver's registries, table and handlers, then the engine from the configuration read
// through the file layer's files. False, with a message naming the file and everything released
// again, when it cannot be read or the engine does not start from it.
bool InitializeSoundSystem(sonk::AllocCallback allocate, sonk::FreeCallback release);
// The same from a configuration block (null callbacks: the sound library's memory area).
bool InitializeSoundSystem(const void* configuration, u64 size, sonk::AllocCallback allocate = nullptr,
                           sonk::FreeCallback release = nullptr);
// Controllers first, then the engine, then the event handlers.
void FinalizeSoundSystem();
bool IsSoundSystemRunning();
void SetSoundSuspended(bool suspended);
void SetSoundOutputActive(bool active);

} // namespace Kivo::Framework
