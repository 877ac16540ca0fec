#include "kivo/framework/MovieSound.h"

#include "kivo/framework/MovieDecoder.h"
#include "kivo/framework/SoundStream.h"
#include "kivo/framework/SoundStreamClock.h"
#include "nn/os/SteppedClock.h"

namespace Kivo::Framework {

namespace {

// On the host's stepped clock the cue's position and whether it still plays follow the game
// steps since it was started (the sound engine plays it on a thread of its own, whose first step
// with it would race the game's), so a movie with a cue shows the same pictures on the same
// steps on any machine. Otherwise they are the engine's.
class StreamZero final : public MovieSoundStream {
public:
    f32 GetPositionMs() const override {
        if (!Owns()) return 0.0f;
        if (!stepped_) return GetStreamPlaybackMs(0);
        return static_cast<f32>(SteppedSteps()) * StepMs;
    }
    u32 GetState() const override {
        if (!stepped_ || !Owns()) return static_cast<u32>(GetStreamState(0));
        if (stopped_) return StateIdle;
        const f32 length = GetStreamLengthMs(0);
        if (length > 0.0f && static_cast<f32>(SteppedSteps()) * StepMs >= length) return StateIdle;
        return StatePlaying;
    }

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
        stepped_ = nn::os::host::IsSteppedClock();
        stopped_ = false;
        pausedAt_ = 0;
        heldSteps_ = 0;
        startStep_ = nn::os::host::GetClockStep();
    }

    void Pause() override {
        if (!Owns()) return;
        GetSoundStream(0)->Pause(0);
        if (stepped_ && pausedAt_ == 0) pausedAt_ = nn::os::host::GetClockStep() + 1;
    }

    void Resume() override {
        SoundStream* stream = GetSoundStream(0);
        if (!Owns()) return;
        if (stream->paused != 0) stream->Resume(0);
        if (stepped_ && pausedAt_ != 0) {
            heldSteps_ += nn::os::host::GetClockStep() + 1 - pausedAt_;
            pausedAt_ = 0;
        }
    }

    bool IsPaused() const override { return Owns() && GetSoundStream(0)->IsPaused(); }

    void Stop(i32 fadeMs) override {
        if (!Owns()) return;
        StopStream(0, fadeMs > 0 ? static_cast<u32>(fadeMs) : 0u);
        stopped_ = true;
    }

private:
    static constexpr f32 StepMs = 1000.0f / 60.0f;

    bool Owns() const {
        SoundStream* stream = GetSoundStream(0);
        if (!started_ || stream == nullptr) return false;
        stream->Lock();
        const bool same = stream->playCount == playCount_;
        stream->Unlock();
        return same;
    }
    // Steps the cue has sounded: none on the step it was started (the engine takes it up on its
    // next), none while paused.
    u64 SteppedSteps() const {
        const u64 now = pausedAt_ != 0 ? pausedAt_ - 1 : nn::os::host::GetClockStep();
        const u64 since = now > startStep_ ? now - startStep_ : 0;
        return since > heldSteps_ ? since - heldSteps_ : 0;
    }

    i32 playCount_ = 0;
    bool started_ = false;
    bool stepped_ = false;
    bool stopped_ = false;
    u64 startStep_ = 0;
    u64 pausedAt_ = 0; // the step a pause began, plus one; 0 while not paused
    u64 heldSteps_ = 0;
};

} // namespace

MovieSoundStream* MovieSoundOnStream0() {
    static StreamZero stream;
    return &stream;
}

} // namespace Kivo::Framework
