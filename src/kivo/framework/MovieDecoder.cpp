#include "kivo/framework/MovieDecoder.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "kivo/framework/VideoSwitchDecoder.h"
#include "kivo/platform/FileSystem.h"
#include "kivo/platform/GraphicsDevice.h"
#include "nn/diag/Log.h"
#include "nn/os/SteppedClock.h"
#include "nn/os/Tick.h"
#include "ov/memory/Memory.h"
#include "ov/threading/ThreadManager.h"

namespace Kivo::Framework {

MovieDecoder* MovieDecoder::s_instance = nullptr;

namespace {

MovieDecoder::ClockSource s_clock = nullptr;
MovieDecoder::DisplaySource s_display = nullptr;
MovieDecoder::VoiceSource s_voice = nullptr;
MovieDecoder::CueSource s_cues = nullptr;
MovieSoundStream* s_stream = nullptr;

constexpr u32 ReadFlagsCue = 0x20;
constexpr u32 ReadFlagsMovie = 0x2000000;

i32 DisplayValue() {
    if (s_display != nullptr) return s_display();
    if (Kivo::Platform::g_graphicsDevice == nullptr) return 0;
    return static_cast<i32>(Kivo::Platform::GetCurrentScreenBuffer().GetWidth());
}

bool VoiceOn() {
    return s_voice != nullptr && s_voice();
}

} // namespace

void MovieDecoder::SetClockSource(ClockSource source) {
    s_clock = source;
}

i64 MovieDecoder::Now() {
    if (s_clock != nullptr) return s_clock();
    // Stepped runs: one game frame a step, the same on any machine.
    if (nn::os::host::IsSteppedClock()) return nn::os::ConvertToTimeSpan(nn::os::GetSystemTick()).GetMicroSeconds();
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void MovieDecoder::SetDisplaySource(DisplaySource source) {
    s_display = source;
}

void MovieDecoder::SetSoundStream(MovieSoundStream* stream) {
    s_stream = stream;
}

MovieSoundStream* MovieDecoder::GetSoundStream() {
    return s_stream;
}

void MovieDecoder::SetVoiceSource(VoiceSource source) {
    s_voice = source;
}

void MovieDecoder::SetCueSource(CueSource source) {
    s_cues = source;
}

MovieDecoder::MovieDecoder() {
    lastTime = Now();
    s_instance = this;
}

MovieDecoder::~MovieDecoder() {
    Release();
    if (s_instance == this) s_instance = nullptr;
}

i32 MovieSoundCueOf(u16 index, bool voiceOn) {
    return s_cues != nullptr ? s_cues(index, voiceOn) : 0;
}

u16 MovieSoundCueFile(i32, bool voiceOn) {
    return voiceOn ? 402 : 401;
}

void MovieDecoder::LoadCue(u16 index) {
    const bool voice = VoiceOn();
    soundCue = MovieSoundCueOf(index, voice);
    if (soundCue == 0) return;
    Kivo::Platform::FileSystem* fs = Kivo::Platform::g_fileSystem;
    const u16 file = MovieSoundCueFile(soundCue, voice);
    Kivo::Platform::FileDesc* request =
        fs != nullptr ? fs->Read(file, static_cast<u16>(soundCue), ReadFlagsCue) : nullptr;
    // No free request, or no room for the cue: the movie plays without it.
    if (request == nullptr || request->size <= 0) {
        if (request != nullptr) request->Release();
        nn::diag::LogVerbose(0, "movie: sound cue %d of file %u could not be loaded", soundCue, file);
        soundCue = 0;
        return;
    }
    void* data = Ov::Memory::Allocate(static_cast<u64>(request->size), 16, Ov::Memory::MS_EFFMGC,
                                      "Framework/Common/Decoder/MovieDecoder", 338);
    if (data == nullptr) {
        request->Release();
        soundCue = 0;
        return;
    }
    soundRequest = request;
    soundSize = request->size;
    soundData = data;
    request->Start(data);
    nn::diag::LogVerbose(1, "movie: sound cue %d of file %u (%lld bytes)", soundCue, file,
                         static_cast<long long>(soundSize));
}

bool MovieDecoder::Play(i32 openHint, u16 fileId, u16 index) {
    stopState = StopIdle;
    displayMark = DisplayValue();
    audioClock = videoClock = syncOffset = 0.0f;
    active = stopRequested = finished = playing = 0;
    // A cue of an earlier movie still held goes first.
    ReleaseCue();
    LoadCue(index);

    delete decoder;
    decoder = new VideoSwitchDecoder();
    decoder->fileId = fileId;
    decoder->index = index;
    stallUpdates = stopUpdates = 0;
    lastPictures = 0;
    Kivo::Platform::FileSystem* fs = Kivo::Platform::g_fileSystem;
    decoder->request = fs != nullptr ? fs->Read(fileId, index, ReadFlagsMovie) : nullptr;
    if (decoder->request == nullptr || !decoder->Open(openHint)) {
        nn::diag::LogVerbose(0, "movie: file %u index %u does not open; it ends at once", fileId, index);
        delete decoder;
        decoder = new VideoNullDecoder();
        return false;
    }
    return true;
}

bool MovieDecoder::StreamSounding() const {
    return s_stream != nullptr && s_stream->GetPositionMs() > 0.0f &&
           s_stream->GetState() == MovieSoundStream::StatePlaying;
}

void MovieDecoder::Update() {
    if (decoder == nullptr || active == 0) return;
    if (playing != 0) {
        if (soundCue == 0)
            UpdateVideoClock();
        else
            UpdateAudioClock();
    }
    if (!decoder->Update()) {
        finished = playing = 1;
        return;
    }
    if (finished == 0 && stopRequested == 0 && Overrun()) {
        // A broken movie ends as one whose preparation failed.
        decoder->Stop();
        finished = playing = 1;
        return;
    }
    if (playing != 0) {
        if (decoder->IsStopped()) finished = 1;
        return;
    }
    if (stopRequested != 0) {
        playing = finished = 1;
        return;
    }
    if (paused != 0 || decoder->IsOpening()) return;
    if (soundCue != 0) {
        if (s_stream == nullptr || s_stream->GetState() != MovieSoundStream::StateIdle) return;
        // Stepped runs: the cue's load ends within the step, so the sound starts at the same
        // step on any machine.
        if (soundRequest != nullptr && nn::os::host::IsSteppedClock()) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (!soundRequest->IsFinished() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        if (soundRequest != nullptr && !soundRequest->IsFinished()) return;
        Kivo::Platform::FileDesc::ReleaseIfAny(soundRequest);
        soundRequest = nullptr;
        s_stream->PlayFromMemory(soundData, static_cast<u64>(soundSize));
    }
    playing = 1;
    clockStarted = 0;
}

bool MovieDecoder::Overrun() {
    const u64 pictures = decoder->GetPictureCount();
    if (pictures != lastPictures) {
        lastPictures = pictures;
        stallUpdates = 0;
    } else if (paused == 0 && (syncState == SyncInStep || syncState == SyncSoundHeld) && !decoder->IsStopped()) {
        // Updates that hold the picture on purpose (a pause, a sync or display hold) do not count.
        ++stallUpdates;
    }
    if (stallUpdates >= StallUpdates) {
        nn::diag::LogVerbose(0, "movie: file %u index %u gives no new picture for %d updates; it ends", decoder->fileId,
                             decoder->index, StallUpdates);
        return true;
    }
    const i64 duration = decoder->GetDurationUs();
    const f32 clockNs = soundCue != 0 ? audioClock : videoClock;
    // Only pictures shown past the length tell a broken track: a decoder that falls behind on
    // a busy machine is still within it and ends at the file's end.
    const i64 shown = static_cast<i64>(decoder->GetPosition());
    if (playing != 0 && duration > 0 && shown > duration &&
        static_cast<i64>(clockNs / 1000.0f) > duration + OverrunUs) {
        nn::diag::LogVerbose(0, "movie: file %u index %u plays on a second past its length (%lld ms); it ends",
                             decoder->fileId, decoder->index, static_cast<long long>(duration / 1000));
        return true;
    }
    return false;
}

void MovieDecoder::ResetClock() {
    lastTime = Now();
    audioClock = videoClock = audioResidual = 0.0f;
    if (decoder != nullptr) {
        decoder->SetPresentationTime(0);
        decoder->Start();
    }
}

void MovieDecoder::UpdateVideoClock() {
    if (clockStarted == 0) ResetClock();
    clockStarted = 1;
    const i64 previous = lastTime;
    lastTime = Now();
    if (!StreamSounding()) {
        if (paused == 0) {
            videoClock += static_cast<f32>(lastTime - previous) * 1000.0f;
            syncOffset = videoClock;
        }
    } else {
        const f32 old = audioClock;
        if (CheckSync()) {
            StepAudioClock();
            videoClock += audioClock - old;
        } else if (syncState == SyncPictureHeld) {
            videoClock = audioClock + syncOffset;
        }
    }
    if (decoder != nullptr) decoder->SetPresentationTime(static_cast<i64>(static_cast<u64>(videoClock / 1000.0f)));
}

void MovieDecoder::UpdateAudioClock() {
    lastTime = Now();
    if (StreamSounding()) {
        if (clockStarted == 0) ResetClock();
        clockStarted = 1;
        if (CheckSync()) StepAudioClock();
        if (decoder != nullptr) decoder->SetPresentationTime(static_cast<i64>(audioClock / 1000.0f));
    } else if (clockStarted != 0) {
        // A movie with a cue ends with its sound.
        finished = 1;
    }
}

void MovieDecoder::StepAudioClock() {
    if (!StreamSounding() || s_stream->IsPaused()) return;
    audioResidual += s_stream->GetPositionMs() * 1000000.0f - audioClock;
    do {
        audioResidual -= FrameStepNs;
        audioClock += FrameStepNs;
    } while (audioResidual >= FrameStepNs);
}

bool MovieDecoder::CheckSync() {
    const f32 a = s_stream != nullptr ? s_stream->GetPositionMs() : 0.0f;
    const u64 v = decoder != nullptr ? decoder->GetPosition() : 0;
    if (v < 1000 || syncState > SyncDisplayChange) return false;
    const i64 d = static_cast<i64>((a * 1000000.0f + syncOffset) / 1000000.0f) - static_cast<i64>(v / 1000);
    switch (syncState) {
    case SyncInStep: {
        if (finished != 0 || stopRequested != 0) return true;
        const i32 display = DisplayValue();
        if (display != displayMark) {
            displayMark = display;
            syncState = SyncDisplayChange;
            decoder->SetPause(true);
            holdFrames = 120;
            if (s_stream != nullptr) s_stream->Pause();
            return false;
        }
        if (syncSamples < 30) {
            ++syncSamples;
            syncSum += d;
            return true;
        }
        const i64 avg = syncSum / syncSamples;
        const i64 correction = (std::llabs(avg - d) > 199 || std::llabs(d) > 399) ? d : 0;
        if (correction < 0) {
            decoder->SetPause(true);
            syncState = SyncPictureHeld;
            return false;
        }
        if (correction > 0) {
            if (s_stream != nullptr) s_stream->Pause();
            syncState = SyncSoundHeld;
            return false;
        }
        return true;
    }
    case SyncPictureHeld:
        if (d > -18) {
            syncSamples = syncSum = 0;
            decoder->SetPause(false);
            syncState = SyncInStep;
        }
        return true;
    case SyncSoundHeld:
        if (d > 17) return false;
        syncSamples = syncSum = 0;
        if (s_stream != nullptr) s_stream->Resume();
        syncState = SyncInStep;
        return false;
    default: {
        const i32 old = holdFrames--;
        if (old > 0 && holdFrames != 0) return false;
        if (s_stream != nullptr) s_stream->Resume();
        decoder->SetPause(false);
        syncState = SyncInStep;
        return false;
    }
    }
}

void MovieDecoder::RequestStop(i32 fade) {
    if (soundCue != 0 && s_stream != nullptr) s_stream->Stop(fade);
    if (fade == 0 && decoder != nullptr && stopState == StopIdle) {
        stopRequested = 1;
        stopState = StopRequested;
    }
}

bool MovieDecoder::UpdateStop() {
    switch (stopState) {
    case StopIdle:
    case StopDone:
        return true;
    case StopRequested:
        if (playing != 0) {
            stopState = StopDecoder;
            stopUpdates = 0;
            decoder->Stop();
        }
        return false;
    case StopDecoder:
        if (decoder->IsClosed()) {
            stopState = StopClosed;
        } else if (++stopUpdates >= StopWaitUpdates) {
            // Threads that do not end are left to themselves: the game goes on without them.
            decoder->Abandon();
            stopState = StopClosed;
        }
        return false;
    case StopClosed:
        Release();
        active = 0;
        stopState = StopDone;
        return true;
    default:
        return false;
    }
}

void MovieDecoder::Release() {
    delete decoder;
    decoder = nullptr;
    // Stream slot 0 is not left paused.
    if (s_stream != nullptr && s_stream->IsPaused()) s_stream->Resume();
    ReleaseCue();
}

void MovieDecoder::ReleaseCue() {
    Kivo::Platform::FileDesc::ReleaseIfAny(soundRequest);
    soundRequest = nullptr;
    if (soundData != nullptr) Ov::Memory::Free(soundData);
    soundData = nullptr;
    soundSize = 0;
}

void MovieDecoder::Shutdown() {
    if (decoder != nullptr) {
        if (active != 0) RequestStop(0);
        while (!UpdateStop()) {
            Update();
            if (Ov::Threading::ThreadManager* tm = Ov::Threading::ThreadManager::GetInstance())
                tm->Sleep(1);
            else
                break;
        }
    }
    Release();
}

MovieTextureSet* MovieDecoder::GetFrameTextures() {
    return decoder != nullptr ? decoder->GetFrameTextures() : nullptr;
}

u32 MovieDecoder::GetPlaybackTimeMs() {
    if (soundCue != 0) return static_cast<u32>(audioClock / 1000000.0f);
    if (decoder != nullptr) return static_cast<u32>(decoder->GetPosition() / 1000);
    return static_cast<u32>(videoClock / 1000000.0f);
}

bool IsMoviePlaying() {
    const MovieDecoder* m = MovieDecoder::GetInstance();
    return m != nullptr && m->active != 0;
}

void SetMoviePaused(bool pause) {
    MovieDecoder* m = MovieDecoder::GetInstance();
    if (m == nullptr) return;
    m->lastTime = MovieDecoder::Now();
    m->paused = pause ? 1 : 0;
    // In sync states 1 and 3 the sync logic holds the picture.
    if (m->clockStarted != 0 && m->decoder != nullptr &&
        (m->syncState == MovieDecoder::SyncInStep || m->syncState == MovieDecoder::SyncSoundHeld))
        m->decoder->SetPause(pause);
}

void PauseMovie() {
    SetMoviePaused(true);
}

void ResumeMovie() {
    SetMoviePaused(false);
}

} // namespace Kivo::Framework
