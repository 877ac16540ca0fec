#pragma once
// Start-up and shut-down of the sound engine under the sound driver, and the engine switches
// the game's suspend callbacks and options use.
#include "common/Types.h"
#include "sonk/core/Memory.h"
#include "sonk/engine/Engine.h"

namespace Kivo::Framework {

// The engine configuration under the data root.
constexpr const char* SoundConfigurationName = "sound/sonk.config";

// The engine's start record: the two callbacks, then the game's fixed values in their order, and
// the configuration block with its size (the size is this host's: the engine checks the block
// against it).
sonk::InitParams MakeSoundStartRecord(sonk::AllocCallback allocate, sonk::FreeCallback release,
                                      const void* configuration, u64 size);
// The driver's registries, the engine from a configuration block (null callbacks: the sound
// library's memory area), then the emptied bank table and the driver's event handlers. False,
// with everything released again, when the engine does not start from the block.
bool InitializeSoundSystem(const void* configuration, u64 size, sonk::AllocCallback allocate = nullptr,
                           sonk::FreeCallback release = nullptr);
// Controllers first, then the engine, then the event handlers.
void FinalizeSoundSystem();
bool IsSoundSystemRunning();
void SetSoundSuspended(bool suspended);
void SetSoundOutputActive(bool active);

} // namespace Kivo::Framework

namespace Kivo::Application {

// The sound system's start: the configuration read through the file layer's files, the engine
// started from it, the buffer freed again. False, with a message naming the file, when it cannot
// be read or the engine does not start from it; the game then runs without sound.
bool StartSoundSystem(sonk::AllocCallback allocate, sonk::FreeCallback release);

} // namespace Kivo::Application
