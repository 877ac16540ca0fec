#include "kivo/framework/MovieDecoder.h"

#include <cstdlib>

#include "kivo/platform/GraphicsDevice.h"
#include "ks/memory/Allocation.h"
#include "ov/threading/ThreadManager.h"

namespace Kivo::Framework {

MovieDecoder* MovieDecoder::s_instance = nullptr;

namespace {

MovieDecoder::ClockSource s_clock = nullptr;
u64 s_gameFrames = 0;
MovieSoundStream* s_soundStream = nullptr;

i32 CurrentDisplayMode() {
    const Kivo::Platform::GraphicsDevice* device = Kivo::Platform::g_graphicsDevice;
    return device != nullptr ? static_cast<i32>(device->displayMode) : 0;
}

} // namespace

void MovieDecoder::SetClockSource(ClockSource source) {
    s_clock = source;
}

i64 MovieDecoder::Now() {
    if (s_clock != nullptr) return s_clock();
    return static_cast<i64>(s_gameFrames * 1000000u / 60u);
}

void MovieDecoder::StepFrameClock() {
    ++s_gameFrames;
}

u64 MovieDecoder::FrameClockFrames() {
    return s_gameFrames;
}

void MovieDecoder::SetSoundStream(MovieSoundStream* stream) {
    s_soundStream = stream;
}

MovieSoundStream* MovieDecoder::GetSoundStream() {
    return s_soundStream;
}

MovieDecoder::MovieDecoder() {
    startTime = lastTime = Now();
    s_instance = this;
}

MovieDecoder::~MovieDecoder() {
    Release();
    if (s_instance == this) s_instance = nullptr;
}

bool MovieDecoder::IsActive() {
    return s_instance != nullptr && s_instance->active != 0;
}

void MovieDecoder::Open(VideoDecoder* movie, MovieSoundRequest* request, void* data, u64 size) {
    Release();
    closeState = ClosePlaying;
    framesShown = 0;
    videoTime = presentTime = catchUp = 0.0f;
    hasSound = request != nullptr ? 1 : 0;
    soundRequest = request;
    soundData = data;
    soundSize = size;
    syncState = SyncInStep;
    soundOffset = 0.0f;
    driftSamples = driftTotal = 0;
    // A display change is one that happens while the movie plays.
    displayModeId = CurrentDisplayMode();
    holdFrames = 0;
    paused = stopRequested = finished = started = clockStarted = 0;
    startedFlag = 0;
    startTime = lastTime = Now();
    decoder = movie;
    active = movie != nullptr ? 1 : 0;
    soundFollowsPicture = 0;
}

void MovieDecoder::OpenWithTrackSound(VideoDecoder* movie, void* bank, u64 size) {
    Open(movie, nullptr, bank, size);
    hasSound = bank != nullptr && size > 0 ? 1 : 0;
    soundFollowsPicture = hasSound;
}

void MovieDecoder::Stop(bool soundOnly) {
    // A movie's own track whose picture has come to its end plays out: where the game's frames
    // run ahead of the sound's clock, its last part is still heard.
    const bool playsOut = soundFollowsPicture && finished && !soundOnly;
    if (hasSound && s_soundStream != nullptr && !playsOut) s_soundStream->Stop(soundOnly);
    if (!soundOnly && decoder != nullptr && closeState == ClosePlaying) {
        stopRequested = 1;
        closeState = CloseStopRequested;
    }
}

bool MovieDecoder::StepClose() {
    switch (closeState) {
    case CloseStopRequested:
        if (started) {
            if (decoder != nullptr) decoder->BeginStop();
            closeState = CloseStopping;
        } else if (!active || decoder == nullptr) {
            // Nothing will ever start this movie (no update runs): nothing to stop.
            closeState = CloseStopped;
        }
        return false;
    case CloseStopping:
        if (decoder == nullptr || decoder->HasStopped()) closeState = CloseStopped;
        return false;
    case CloseStopped:
        Release();
        active = 0;
        closeState = CloseClosed;
        return true;
    default:
        return true;
    }
}

void MovieDecoder::Update() {
    if (decoder == nullptr || !active) return;
    if (started) {
        if (soundFollowsPicture)
            AdvanceWithTrackSound();
        else if (hasSound)
            AdvanceWithSound();
        else
            AdvanceWithGameClock();
    }
    if (!decoder->IsRunning()) {
        finished = 1;
        started = 1;
        return;
    }
    if (started) {
        ++framesShown;
        if (decoder->HasReachedEnd()) finished = 1;
        return;
    }
    if (stopRequested) {
        started = 1;
        finished = 1;
        return;
    }
    if (paused || decoder->IsPreparing()) return;
    if (soundFollowsPicture) {
        // Without a sound manager the movie plays silently.
        if (s_soundStream != nullptr) s_soundStream->Start(soundData, soundSize);
    } else if (hasSound) {
        if (s_soundStream == nullptr || s_soundStream->GetState() != MovieSoundStream::StateIdle) return;
        if (soundRequest != nullptr) {
            if (!soundRequest->IsFinished()) return;
            soundRequest->Finish();
            delete soundRequest;
            soundRequest = nullptr;
        }
        s_soundStream->Start(soundData, soundSize);
    }
    started = 1;
    startedFlag = 1;
}

void MovieDecoder::Close() {
    if (decoder == nullptr) return;
    if (IsActive()) Stop(false);
    do {
        Update();
        Ov::Threading::Sleep(1);
    } while (!StepClose());
    Release();
}

void MovieDecoder::Release() {
    delete decoder;
    decoder = nullptr;
    if (s_soundStream != nullptr) s_soundStream->Release();
    if (soundRequest != nullptr) {
        soundRequest->Finish();
        delete soundRequest;
        soundRequest = nullptr;
    }
    ks::memory::free(soundData);
    soundData = nullptr;
    soundSize = 0;
}

bool MovieDecoder::SoundPlaying(MovieSoundStream* stream) {
    return stream != nullptr && stream->GetState() == MovieSoundStream::StatePlaying && stream->GetPositionMs() > 0.0f;
}

void MovieDecoder::StartClock() {
    startTime = lastTime = Now();
    videoTime = presentTime = catchUp = 0.0f;
    decoder->Present(0);
    decoder->StartClock();
}

void MovieDecoder::AdvanceWithSound() {
    lastTime = Now();
    if (SoundPlaying(s_soundStream)) {
        if (!clockStarted) {
            StartClock();
            clockStarted = 1;
        }
        if (Sync()) CatchUp();
        decoder->Present(static_cast<i64>(videoTime / 1000.0f));
    } else if (clockStarted) {
        finished = 1;
    }
}

// Starts the clock on the first step; the game clock's time since the step before.
i64 MovieDecoder::StepGameClock() {
    if (!clockStarted) {
        StartClock();
        clockStarted = 1;
    }
    const i64 previous = lastTime;
    const i64 now = Now();
    lastTime = now;
    return now - previous;
}

void MovieDecoder::AdvanceWithGameClock() {
    const i64 elapsed = StepGameClock();
    if (SoundPlaying(s_soundStream)) {
        if (Sync()) {
            const f32 before = videoTime;
            CatchUp();
            presentTime += videoTime - before;
        } else if (syncState == SyncPictureHeld) {
            presentTime = videoTime + soundOffset;
        }
    } else if (!paused) {
        presentTime += static_cast<f32>(elapsed) * 1000.0f;
        soundOffset = presentTime;
    }
    decoder->Present(static_cast<i64>(presentTime / 1000.0f));
}

void MovieDecoder::AdvanceWithTrackSound() {
    const i64 elapsed = StepGameClock();
    if (!paused) presentTime += static_cast<f32>(elapsed) * 1000.0f;
    KeepSoundWithPicture();
    decoder->Present(static_cast<i64>(presentTime / 1000.0f));
}

void MovieDecoder::KeepSoundWithPicture() {
    MovieSoundStream* stream = s_soundStream;
    if (stream == nullptr) return;
    const f32 position = stream->GetPositionMs();
    if (position <= 0.0f) {
        // The sound has ended or was replaced: nothing is held any more.
        syncState = SyncInStep;
        return;
    }
    // Sound ahead of the picture is positive, in milliseconds. A sound behind the picture
    // cannot be brought forward; it plays on.
    const i64 drift = static_cast<i64>(position) - static_cast<i64>(presentTime / 1000000.0f);
    if (syncState == SyncSoundHeld) {
        if (drift <= DriftRelease) {
            stream->Release();
            syncState = SyncInStep;
        }
    } else if (drift >= DriftLimit) {
        stream->Hold();
        syncState = SyncSoundHeld;
    }
}

bool MovieDecoder::Sync() {
    MovieSoundStream* stream = s_soundStream;
    if (stream == nullptr || decoder == nullptr) return false;
    const f32 position = stream->GetPositionMs();
    const i64 video = decoder->GetVideoTime();
    if (video < 1000) return false;
    // Sound ahead of the picture is positive, in milliseconds.
    const i64 drift =
        static_cast<i64>((static_cast<f64>(position) * 1000000.0 + soundOffset) / 1000000.0) - video / 1000;

    switch (syncState) {
    case SyncInStep: {
        if (finished || stopRequested) return true;
        const i32 mode = CurrentDisplayMode();
        if (mode != displayModeId) {
            displayModeId = mode;
            decoder->Hold(true);
            stream->Hold();
            holdFrames = DisplayChangeHoldFrames;
            syncState = SyncDisplayChange;
            return false;
        }
        if (driftSamples < DriftSampleCount) {
            driftTotal += drift;
            ++driftSamples;
            return true;
        }
        const i64 average = driftTotal / driftSamples;
        if (std::llabs(average - drift) < DriftAverageBand && std::llabs(drift) < DriftLimit) return true;
        if (drift < 0) {
            decoder->Hold(true);
            syncState = SyncPictureHeld;
        } else {
            stream->Hold();
            syncState = SyncSoundHeld;
        }
        return false;
    }
    case SyncPictureHeld:
        if (drift >= -DriftRelease) {
            driftSamples = driftTotal = 0;
            decoder->Hold(false);
            syncState = SyncInStep;
        }
        return true;
    case SyncSoundHeld:
        if (drift > DriftRelease) return false;
        driftSamples = driftTotal = 0;
        stream->Release();
        syncState = SyncInStep;
        return false;
    default:
        if (--holdFrames <= 0) {
            holdFrames = 0;
            stream->Release();
            decoder->Hold(false);
            syncState = SyncInStep;
        }
        return false;
    }
}

void MovieDecoder::CatchUp() {
    MovieSoundStream* stream = s_soundStream;
    if (!SoundPlaying(stream) || stream->IsHeld()) return;
    catchUp += stream->GetPositionMs() * 1000000.0f - videoTime;
    // Always at least one frame step.
    do {
        catchUp -= FrameStepNs;
        videoTime += FrameStepNs;
    } while (catchUp >= FrameStepNs);
}

} // namespace Kivo::Framework
