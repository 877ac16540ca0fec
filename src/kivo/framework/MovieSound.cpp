#include "kivo/framework/MovieSound.h"

#include "kivo/framework/MovieDecoder.h"
#include "kivo/framework/SoundStream.h"
#include "kivo/framework/SoundStreamClock.h"

namespace Kivo::Framework {

namespace {

class StreamZero final : public MovieSoundStream {
public:
    f32 GetPositionMs() const override { return Owns() ? GetStreamPlaybackMs(0) : 0.0f; }
    u32 GetState() const override { return static_cast<u32>(GetStreamState(0)); }

    void PlayFromMemory(const void* data, u64 size) override {
        SoundStream* stream = GetSoundStream(0);
        if (stream == nullptr || data == nullptr || size == 0 || size > 0x7FFFFFFFu) {
            started_ = false;
            return;
        }
        // The manager keeps the cue's bytes until it releases the movie.
        stream->PlayMemory(data, static_cast<i32>(size), 0);
        stream->Lock();
        playCount_ = stream->playCount;
        stream->Unlock();
        started_ = true;
    }

    void Pause() override {
        if (Owns()) GetSoundStream(0)->Pause(0);
    }

    void Resume() override {
        SoundStream* stream = GetSoundStream(0);
        if (Owns() && stream->paused != 0) stream->Resume(0);
    }

    bool IsPaused() const override { return Owns() && GetSoundStream(0)->IsPaused(); }

    void Stop(i32 fadeMs) override {
        if (Owns()) StopStream(0, fadeMs > 0 ? static_cast<u32>(fadeMs) : 0u);
    }

private:
    bool Owns() const {
        SoundStream* stream = GetSoundStream(0);
        if (!started_ || stream == nullptr) return false;
        stream->Lock();
        const bool same = stream->playCount == playCount_;
        stream->Unlock();
        return same;
    }

    i32 playCount_ = 0;
    bool started_ = false;
};

} // namespace

MovieSoundStream* MovieSoundOnStream0() {
    static StreamZero stream;
    return &stream;
}

} // namespace Kivo::Framework
