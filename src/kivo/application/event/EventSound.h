#pragma once
// The event side's music state over the event sound table: the volume calls of the story steps,
// the stop of the scene buses and the step's music restored after a skip.
#include "common/Types.h"
#include "kivo/application/event/EventProgress.h"

namespace Kivo::Application {

namespace EventSound {
// The music stream's volume (stream channel 0) over `frames` game frames.
void FadeMusicVolume(int frames, f32 volume);
void SetStreamVolume(int channel, int frames, f32 volume);
// The event's own level of sound bus `bus` (the player's bus volume stays as set).
void SetBusVolume(int bus, int frames, f32 volume);
// Stream channel 1 stopped over `frames`, which become the music fade frames.
void StopVoice(int frames);
void ResumePausedStreams();
// The buses of mask 122 resumed when the event had paused them.
void ResumePausedSounds();
// Bank sounds kept playing across a skip start again.
void RestartKeptBankSounds();
// The bank of entry `index` of the step's bank list plays (PlayEventSound): `keep` marks its
// slot to keep playing, even while skipping, when nothing starts.
int PlayBankSound(int index, int fadeFrames, bool keep, bool skipping);
// Stream 0 stopped over `milliseconds`, the music fade frames := `fadeFrames`, no current cue.
void StopMusic(u32 milliseconds, int fadeFrames);
// Unless `keepCurrent`, `cue` starts on stream channel 0 and becomes the current and requested
// cue; always the channel's volume := percent / 100 at once, the story position's music cue :=
// cue and the music-paused flag := `musicFlag`.
void PlayMusic(int cue, int volumePercent, bool keepCurrent, bool musicFlag);
// The cue at `index` of the step's music list (resource list 4); nothing past the list.
void PlayMusicFromList(int index, int volumePercent, bool keepCurrent, bool musicFlag);
// Unless `keepCurrent`, `cue` starts on stream channel 1 at percent / 100; the voice-paused flag
// := `voiceFlag`.
void PlayVoice(int cue, int volumePercent, bool keepCurrent, bool voiceFlag);
// The cue at `index` of the step's voice list (resource list 5).
void PlayVoiceFromList(int index, int volumePercent, bool keepCurrent, bool voiceFlag);
// With the voice setting off the cue at the low 24 bits of `indexOff` of list 5, with it on the
// one at `indexOn` of list 6; an index with bit 15 set plays nothing.
void PlayVoiceFromListBySetting(int indexOff, int indexOn, int volumePercent, bool keepCurrent, bool voiceFlag);
// The cue at `index` of the current step's resource list `type` (1-6), or -1 when the step has
// no such list or the index lies outside it.
int StepListCue(int type, int index);

} // namespace EventSound

// Frames of the game (60 a second) as milliseconds.
inline u32 FramesToMilliseconds(int frames) {
    return frames > 0 ? static_cast<u32>(frames) * 1000u / 60u : 0u;
}

bool IsStream0StoppedNow();
// The buses whose bits are set in `mask` stop over `milliseconds` (0: at once).
void StopSoundBuses(u32 mask, u32 milliseconds);

} // namespace Kivo::Application
