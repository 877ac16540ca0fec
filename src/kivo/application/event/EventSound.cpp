#include "kivo/application/event/EventSound.h"

#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/event/EventSoundSlots.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/event/StoryPosition.h"
#include "kivo/framework/SoundManager.h"
#include "kivo/framework/SoundPause.h"
#include "kivo/framework/SoundStream.h"
#include "sonk/core/Handle.h"
#include "sonk/core/HandleCalls.h"

namespace Kivo::Application {

namespace {

// The sound layer's volume fades count driver ticks: 300,000 a second.
constexpr i32 TicksPerFrame = 5000;
// The event's bus level sits on its own volume layer, over the player's.
constexpr i32 EventBusLayer = 1;
constexpr u32 PausedBusMask = 122;

f32 FramesToSeconds(int frames) {
    return frames > 0 ? static_cast<f32>(frames) / 60.0f : 0.0f;
}

} // namespace

namespace EventSound {

void SetStreamVolume(int channel, int frames, f32 volume) {
    Kivo::Framework::SoundStream* s = Kivo::Framework::GetSoundStream(channel);
    if (s == nullptr) return;
    const i32 fade = frames > 0 ? frames * TicksPerFrame : 0;
    s->Lock();
    s->SetVolume(&fade, volume);
    s->Unlock();
}

void FadeMusicVolume(int frames, f32 volume) {
    SetStreamVolume(0, frames, volume);
}

void SetBusVolume(int bus, int frames, f32 volume) {
    const Kivo::Framework::SoundManager* m = Kivo::Framework::g_soundManager;
    if (m == nullptr || !m->engineStarted || bus < 0 || bus >= Kivo::Framework::SoundBusCount) return;
    sonk::Handle h = 0;
    sonk::ClearHandle(&h);
    if (sonk::MakeBusHandle(&h, bus) == 0)
        sonk::SetBusVolume(&h, EventBusLayer,
                           volume < 0.0f   ? 0.0f
                           : volume > 1.0f ? 1.0f
                                           : volume,
                           FramesToSeconds(frames));
}

void StopVoice(int frames) {
    Kivo::Framework::StopStream(1, FramesToMilliseconds(frames));
    g_eventSoundTable.music.fadeFrames = frames > 0 ? frames : 0;
}

void ResumePausedStreams() {
    for (int channel = 0; channel < 2; ++channel) {
        Kivo::Framework::SoundStream* s = Kivo::Framework::GetSoundStream(channel);
        if (s == nullptr) continue;
        s->Lock();
        if (s->IsPaused()) s->Resume(0);
        s->Unlock();
    }
}

void ResumePausedSounds() {
    EventMusicRequest& m = g_eventSoundTable.music;
    if (m.flags[0] == 0) return;
    Kivo::Framework::ReleaseSoundPause(PausedBusMask);
    m.flags[0] = 0;
}

void RestartKeptBankSounds() {
    RestartKeptSlots();
}

int PlayBankSound(int index, int fadeFrames, bool keep, bool skipping) {
    return PlayEventSound(index, fadeFrames, keep, skipping);
}

void PlayMusic(int cue, int volumePercent, bool keepCurrent, bool musicFlag) {
    EventMusicRequest& m = g_eventSoundTable.music;
    if (!keepCurrent) {
        Kivo::Framework::PlayStreamSound(0, cue, 0, true);
        m.flags[1] = 0;
        m.currentMusic = m.requestedMusic = cue;
    }
    SetStreamVolume(0, 0, static_cast<f32>(volumePercent) / 100.0f);
    StoryField::SetByte(StoryField::MusicCue, static_cast<u8>(cue));
    m.flags[1] = musicFlag ? 1 : 0;
}

int StepListCue(int type, int index) {
    if (type < 1 || type > StepResourceListTypes || index < 0) return -1;
    const u8* l = g_eventDataManager.stepResourceLists[type - 1];
    if (l == nullptr) return -1;
    const int count = static_cast<i16>(l[0] | l[1] << 8);
    if (index >= count) return -1;
    const u8* e = l + 2 + 2 * index;
    return e[0] | e[1] << 8;
}

void PlayMusicFromList(int index, int volumePercent, bool keepCurrent, bool musicFlag) {
    const int cue = StepListCue(4, index);
    if (cue >= 0) PlayMusic(cue, volumePercent, keepCurrent, musicFlag);
}

void PlayVoice(int cue, int volumePercent, bool keepCurrent, bool voiceFlag) {
    EventMusicRequest& m = g_eventSoundTable.music;
    if (!keepCurrent) {
        Kivo::Framework::PlayStreamSound(1, cue, 0, true);
        SetStreamVolume(1, 0, static_cast<f32>(volumePercent) / 100.0f);
    }
    m.flags[2] = voiceFlag ? 1 : 0;
}

void PlayVoiceFromList(int index, int volumePercent, bool keepCurrent, bool voiceFlag) {
    const int cue = StepListCue(5, index);
    if (cue >= 0) PlayVoice(cue, volumePercent, keepCurrent, voiceFlag);
}

void PlayVoiceFromListBySetting(int indexOff, int indexOn, int volumePercent, bool keepCurrent, bool voiceFlag) {
    if (g_eventDataManager.stepResourceLists[4] == nullptr) return;
    const bool on =
        g_systemSaveData != nullptr && g_systemSaveData->options.bytes[SYSTEM_OPTION_DATA::VoiceSetting] != 0;
    const int index = on ? indexOn : indexOff & 0xFFFFFF;
    if ((index & 0x8000) != 0) return;
    const int cue = StepListCue(on ? 6 : 5, index);
    if (cue >= 0) PlayVoice(cue, volumePercent, keepCurrent, voiceFlag);
}

void StopMusic(u32 milliseconds, int fadeFrames) {
    Kivo::Framework::StopStream(0, milliseconds);
    g_eventSoundTable.music.fadeFrames = fadeFrames;
    g_eventSoundTable.music.currentMusic = -1;
}

} // namespace EventSound

bool IsStream0StoppedNow() {
    return IsStream0Stopped(false);
}

void StopSoundBuses(u32 mask, u32 milliseconds) {
    const Kivo::Framework::SoundManager* m = Kivo::Framework::g_soundManager;
    if (m == nullptr || !m->engineStarted) return;
    for (int bus = 0; bus < Kivo::Framework::SoundBusCount; ++bus) {
        if ((mask & (1u << bus)) == 0) continue;
        sonk::Handle h = 0;
        sonk::ClearHandle(&h);
        if (sonk::MakeBusHandle(&h, bus) == 0) sonk::Stop(&h, static_cast<f32>(milliseconds) / 1000.0f, 0);
    }
}

} // namespace Kivo::Application
