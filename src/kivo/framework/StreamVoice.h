#pragma once
// The game sound layer's helpers for streamed voices: one driver sound (its controller) paused,
// resumed and asked for its state, time and length, and a voice found by its play id among the
// bank controllers.
#include "common/Types.h"

namespace KORU::Quil::Engine::Sd::Driver {
class SoundController;
}

namespace Kivo::Framework {

// A fade of fadeMs / 1000 seconds (in 1/300000 s steps); the voice's state becomes 2 (paused)
// or 0 (playing) under its lock. Nothing for no voice.
void StreamVoicePause(KORU::Quil::Engine::Sd::Driver::SoundController* voice, u32 fadeMs);
void StreamVoiceResume(KORU::Quil::Engine::Sd::Driver::SoundController* voice, u32 fadeMs);
// 0 playing, 2 paused (other driver states as they are).
u32 StreamVoiceGetState(const KORU::Quil::Engine::Sd::Driver::SoundController* voice);
// Milliseconds; -1 when the engine has no such sound.
f32 StreamVoiceGetTimeMs(const KORU::Quil::Engine::Sd::Driver::SoundController* voice);
f32 StreamVoiceGetLengthMs(const KORU::Quil::Engine::Sd::Driver::SoundController* voice);
// The length of the first voice with this play id in the 32 bank controllers (each marked as
// searched while it is walked); -1 when none holds it.
f32 FindVoiceLengthMs(i32 playId);

} // namespace Kivo::Framework
