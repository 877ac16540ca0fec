#include "kivo/framework/StreamVoice.h"

#include "kivo/framework/SoundStream.h"
#include "koru/driver/SoundDriver.h"
#include "sonk/object/SoundObjectManager.h"

namespace Kivo::Framework {

namespace Sd = KORU::Quil::Engine::Sd;

void StreamVoicePause(Sd::Driver::SoundController* voice, u32 fadeMs) {
    PauseSoundController(voice, fadeMs);
}

void StreamVoiceResume(Sd::Driver::SoundController* voice, u32 fadeMs) {
    ResumeSoundController(voice, fadeMs);
}

u32 StreamVoiceGetState(const Sd::Driver::SoundController* voice) {
    return voice != nullptr ? static_cast<u32>(voice->State()) : 0u;
}

f32 StreamVoiceGetTimeMs(const Sd::Driver::SoundController* voice) {
    f32 seconds = 0.0f;
    if (voice == nullptr || sonk::GetPlaybackTime(voice->soundHandle, &seconds) != 0) return -1.0f;
    return seconds * 1000.0f;
}

f32 StreamVoiceGetLengthMs(const Sd::Driver::SoundController* voice) {
    f32 seconds = 0.0f;
    if (voice == nullptr || sonk::GetObjectLength(voice->soundHandle, &seconds) != 0) return -1.0f;
    return seconds * 1000.0f;
}

f32 FindVoiceLengthMs(i32 playId) {
    for (Sd::BankControllerSlot& slot : Sd::BankControllerTable) {
        slot.searching = 1;
        const Sd::Driver::BankController* bank = slot.controller;
        for (i32 i = 0; bank != nullptr && i < bank->SoundCount(); ++i) {
            const Sd::Driver::SoundEntry& e = bank->Sound(i);
            if (static_cast<i32>(static_cast<u32>(e.playId)) != playId || e.controller == nullptr) continue;
            const f32 length = StreamVoiceGetLengthMs(e.controller);
            slot.searching = 0;
            return length;
        }
        slot.searching = 0;
    }
    return -1.0f;
}

} // namespace Kivo::Framework
