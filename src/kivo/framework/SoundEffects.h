#pragma once
// Sound effects by sound id. A sound id names a bank and a cue: 0 is no sound, an id with bit 30
// names loaded-bank entry (id & 0x3FFFFFFF) with a cue given apart, any other id is looked up in
// the id ranges of the common sound file. Playing prepares the sound through its bank controller
// (which hands out a play id) and then starts it.
#include "common/Types.h"

namespace KORU::Quil::Engine::Sd::Driver {
class SoundController;
}

namespace Kivo::Framework {

// The play id, -1 when refused (unknown id, no bank, bank paused for a cue that is not forced,
// the engine refused), 0 for sound id 0. Prepares only; the cue is read for loaded-bank ids.
// Without allowOverlap, the first started sound of the same cue is stopped first.
i32 PlayBankSound(i32 soundId, bool allowOverlap, i32 cue);
// Prepares and starts at the volume; loaded-bank ids play cue 0. The second argument is unused.
i32 PlaySe(i32 soundId, i32 unused, bool allowOverlap, f32 volume);
// PlaySe without overlap.
i32 PlaySeVolume(i32 soundId, i32 unused, f32 volume);
// From the resident voice banks: cue0 of the first while the voice setting is 0, else cue1 of
// the second.
i32 PlayVoiceSe(i32 cue0, i32 cue1, i32 unused, f32 volume);
// fade in driver ticks; slot 0 is left alone.
void StopAllBankSounds(const i32* fade);
void StopAllSounds();

// The controller of the sound with that play id, marking each slot searched while it is walked;
// null when the sound has gone.
KORU::Quil::Engine::Sd::Driver::SoundController* FindPlayingSound(i32 playId);
// Starts a prepared sound: volume, then under its lock the engine's play and the started state.
void StartPreparedSound(KORU::Quil::Engine::Sd::Driver::SoundController* sound, f32 volume);

} // namespace Kivo::Framework

namespace sonk {
// Stops the sound with that play id (fade in milliseconds) and stores -1 through the pointer.
void StopById(i32* playId, u32 fadeMs);
} // namespace sonk
