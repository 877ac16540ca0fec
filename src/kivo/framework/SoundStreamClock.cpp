#include "kivo/framework/SoundStreamClock.h"

#include "kivo/framework/SoundStream.h"
#include "koru/driver/SoundDriver.h"
#include "sonk/object/SoundObjectManager.h"

namespace Kivo::Framework {

namespace {

namespace Sd = KORU::Quil::Engine::Sd;

const SoundStream* Stream(int stream) {
    return stream == 0 || stream == 1 ? GetSoundStream(stream) : nullptr;
}

// The first sound with the stream's play id that has a sound object, asked with `query`.
f32 AskStreamSound(int stream, i32 (*query)(const sonk::Handle*, f32*)) {
    const SoundStream* s = Stream(stream);
    if (s == nullptr || s->playId < 0) return -1.0f;
    for (Sd::BankControllerSlot& slot : Sd::BankControllerTable) {
        Sd::Driver::BankController* bank = slot.controller;
        if (bank == nullptr) continue;
        // The slot is not destroyed while it is searched.
        slot.searching = 1;
        f32 answer = -2.0f;
        for (i32 i = 0; i < bank->SoundCount() && answer == -2.0f; ++i) {
            const Sd::Driver::SoundEntry& e = bank->Sound(i);
            if (static_cast<i32>(e.playId) != s->playId || e.controller == nullptr ||
                e.controller->soundHandle == nullptr)
                continue;
            f32 seconds = 0.0f;
            answer = query(e.controller->soundHandle, &seconds) != 0 ? -1.0f : seconds * 1000.0f;
        }
        slot.searching = 0;
        if (answer != -2.0f) return answer;
    }
    return -1.0f;
}

} // namespace

f32 GetStreamPlaybackMs(int stream) {
    return AskStreamSound(stream, &sonk::GetPlaybackTime);
}

f32 GetStreamLengthMs(int stream) {
    return AskStreamSound(stream, &sonk::GetObjectLength);
}

} // namespace Kivo::Framework
