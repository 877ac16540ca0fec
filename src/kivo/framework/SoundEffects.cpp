#include "kivo/framework/SoundEffects.h"

#include "kivo/framework/SoundBanks.h"
#include "kivo/framework/SoundManager.h"
#include "kivo/framework/SoundStream.h"
#include "koru/driver/SoundDriver.h"
#include "sonk/core/HandleCalls.h"

namespace Kivo::Framework {

namespace {

namespace Sd = KORU::Quil::Engine::Sd;

bool IsForced(i32 slot, i32 cue) {
    if (slot == 1) return true;
    if (slot != 2) return false;
    switch (cue) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 22:
    case 24:
    case 101:
        return true;
    default:
        return false;
    }
}

// The bank slot and local cue of a sound id; false when the id names no slot (outside every
// range, an empty or out-of-range loaded-bank entry, a range whose bank did not load).
bool Resolve(i32 soundId, i32 cue, i32* slot, i32* localCue) {
    if ((soundId & LoadedBankIdBit) != 0) {
        const i32 entry = soundId & ~LoadedBankIdBit;
        *slot = entry >= 0 && entry < LoadedBankCount ? GetLoadedBankSlot(entry) : -1;
        *localCue = cue;
    } else {
        const SoundManager* m = g_soundManager;
        *slot = -1;
        const u32 id = static_cast<u32>(soundId);
        for (i32 i = 0; m != nullptr && m->ranges != nullptr && i < m->rangeCount; ++i) {
            const SoundRangeRecord& r = m->ranges[i];
            if (r.first <= id && id < r.end) {
                *slot = r.controller;
                *localCue = r.cueBase + static_cast<i32>(id - r.first);
                break;
            }
        }
    }
    return *slot >= 0 && *slot < Sd::BankControllerSlotCount;
}

} // namespace

i32 PlayBankSound(i32 soundId, bool allowOverlap, i32 cue) {
    if (soundId == 0) return 0;
    i32 slot = -1, localCue = 0;
    if (!Resolve(soundId, cue, &slot, &localCue)) return -1;
    Sd::Driver::BankController* bank = Sd::BankControllerTable[slot].controller;
    if (bank == nullptr) return -1;
    if (bank->paused == 1 && !IsForced(slot, localCue)) return -1;
    if (!allowOverlap) {
        for (i32 i = 0; i < bank->SoundCount(); ++i) {
            Sd::Driver::SoundController* c = bank->Sound(i).controller;
            if (c->State() == Sd::Driver::SoundStateStarted && c->cue == localCue) {
                if (c->soundHandle != nullptr) sonk::Stop(c->soundHandle, 0.0f, -1);
                break;
            }
        }
    }
    return bank->PlaySound(localCue, 1);
}

Sd::Driver::SoundController* FindPlayingSound(i32 playId) {
    for (Sd::BankControllerSlot& slot : Sd::BankControllerTable) {
        slot.searching = 1;
        Sd::Driver::BankController* bank = slot.controller;
        for (i32 i = 0; bank != nullptr && i < bank->SoundCount(); ++i) {
            const Sd::Driver::SoundEntry& e = bank->Sound(i);
            if (static_cast<i32>(static_cast<u32>(e.playId)) != playId) continue;
            slot.searching = 0;
            if (e.controller != nullptr) return e.controller;
            break;
        }
        slot.searching = 0;
    }
    return nullptr;
}

void StartPreparedSound(Sd::Driver::SoundController* sound, f32 volume) {
    if (sound->soundHandle != nullptr) sonk::SetVolume(sound->soundHandle, volume, 0.0f, -1);
    nn::os::LockMutex(&sound->lock);
    if (sound->soundHandle != nullptr) sonk::Play(sound->soundHandle, -1, 0.0f, 0.0f, 0.0f);
    sound->state.store(Sd::Driver::SoundStateStarted, std::memory_order_release);
    nn::os::UnlockMutex(&sound->lock);
}

namespace {

i32 PlayAndStart(i32 soundId, bool allowOverlap, i32 cue, f32 volume) {
    const i32 playId = PlayBankSound(soundId, allowOverlap, cue);
    if (playId < 0 || soundId == 0) return playId;
    if (Sd::Driver::SoundController* sound = FindPlayingSound(playId)) StartPreparedSound(sound, volume);
    return playId;
}

} // namespace

i32 PlaySe(i32 soundId, i32, bool allowOverlap, f32 volume) {
    return PlayAndStart(soundId, allowOverlap, 0, volume);
}

i32 PlaySeVolume(i32 soundId, i32, f32 volume) {
    return PlayAndStart(soundId, false, 0, volume);
}

i32 PlayVoiceSe(i32 cue0, i32 cue1, i32, f32 volume) {
    const SoundManager* m = g_soundManager;
    if (m == nullptr) return -1;
    const bool first = GetSoundVoiceSetting() == 0;
    const i32 bank = m->voiceBankId[first ? 0 : 1];
    // Before the voice banks load their id is -1, which names no bank.
    if (bank == -1) return -1;
    return PlayAndStart(bank, true, first ? cue0 : cue1, volume);
}

void StopAllBankSounds(const i32* fade) {
    const f32 seconds = Sd::TicksToSeconds(static_cast<u32>(*fade));
    for (i32 s = 1; s < Sd::BankControllerSlotCount; ++s) {
        Sd::Driver::BankController* bank = Sd::BankControllerTable[s].controller;
        for (i32 i = 0; bank != nullptr && i < bank->SoundCount(); ++i) {
            Sd::Driver::SoundController* c = bank->Sound(i).controller;
            if (c != nullptr && c->soundHandle != nullptr) sonk::Stop(c->soundHandle, seconds, -1);
        }
    }
}

void StopAllSounds() {
    StopStreamMusic(GetSoundStream(0), 0);
    StopStreamMusic(GetSoundStream(1), 0);
    const i32 noFade = 0;
    StopAllBankSounds(&noFade);
}

} // namespace Kivo::Framework

namespace sonk {

void StopById(i32* playId, u32 fadeMs) {
    namespace Sd = KORU::Quil::Engine::Sd;
    if (Sd::Driver::SoundController* c = Kivo::Framework::FindPlayingSound(*playId))
        if (c->soundHandle != nullptr) sonk::Stop(c->soundHandle, Sd::MillisecondsToSeconds(fadeMs), -1);
    *playId = -1;
}

} // namespace sonk
