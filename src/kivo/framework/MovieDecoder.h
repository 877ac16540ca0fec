#pragma once
// The game's movie manager: one movie decoder at a time (the console decoder when the movie
// opens, else the null decoder), an optional sound cue played on stream slot 0 once the
// picture is ready, and the picture and sound kept in step. Main thread only.
#include "common/Types.h"
#include "kivo/framework/VideoDecoder.h"

namespace Kivo::Platform {
class FileDesc;
}

namespace Kivo::Framework {

struct MovieTextureSet;

// The movie file of the game files.
constexpr u16 MovieFileId = 2000;

// Stream slot 0 of the game sound manager, as the manager uses it.
class MovieSoundStream {
public:
    static constexpr u32 StateIdle = 0;
    static constexpr u32 StatePlaying = 5;
    virtual ~MovieSoundStream() = default;
    virtual f32 GetPositionMs() const = 0;
    virtual u32 GetState() const = 0;
    virtual void PlayFromMemory(const void* data, u64 size) = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual bool IsPaused() const = 0;
    virtual void Stop(i32 fadeMs) = 0;
};

class MovieDecoder {
public:
    enum StopState : i32 { StopIdle = 0, StopRequested = 1, StopDecoder = 2, StopClosed = 3, StopDone = 4 };
    enum SyncState : u32 { SyncInStep = 0, SyncPictureHeld = 1, SyncSoundHeld = 2, SyncDisplayChange = 3 };
    static constexpr f32 FrameStepNs = 16666668.0f;
    // A movie that shows no new picture for this many updates (not held on purpose), or whose
    // clock passes the track's length by this much with pictures shown past it, is broken and ends.
    static constexpr i32 StallUpdates = 120;
    static constexpr i64 OverrunUs = 1000000;
    // A stop whose threads have not ended after this many updates leaves them behind.
    static constexpr i32 StopWaitUpdates = 56;

    // Microseconds. Unless replaced (tests): the system tick in stepped runs, so a movie keeps
    // to the game's steps there, else the system clock.
    using ClockSource = i64 (*)();
    static void SetClockSource(ClockSource source);
    static i64 Now();
    // The display value CheckSync compares; unless replaced, the width of the current screen
    // render target.
    using DisplaySource = i32 (*)();
    static void SetDisplaySource(DisplaySource source);
    // Stream slot 0; set by the sound layer.
    static void SetSoundStream(MovieSoundStream* stream);
    static MovieSoundStream* GetSoundStream();
    // The game's voice setting (on: the second voice set) and the system data's movie
    // sound-cue table; set by the game main.
    using VoiceSource = bool (*)();
    static void SetVoiceSource(VoiceSource source);
    using CueSource = i32 (*)(u16 movie, bool voiceOn);
    static void SetCueSource(CueSource source);

    MovieDecoder();
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;
    ~MovieDecoder();
    static MovieDecoder* GetInstance() { return s_instance; }

    // True when the console decoder opened the movie.
    bool Play(i32 openHint, u16 fileId, u16 index);
    void Start() { active = 1; }
    void Update();
    void RequestStop(i32 fade);
    // One step of the stop sequence; true when done.
    bool UpdateStop();
    void Release();
    void Shutdown();
    bool IsFinished() const { return finished != 0; }
    bool IsPaused() const { return paused != 0; }
    bool IsStopping() const { return stopState != StopIdle; }
    bool IsStopDone() const { return stopState == StopDone; }
    MovieTextureSet* GetFrameTextures();
    u32 GetPlaybackTimeMs();

    void ResetClock();
    void UpdateVideoClock();
    void UpdateAudioClock();
    void StepAudioClock();
    bool CheckSync();

    i32 stopState = StopIdle;
    f32 audioClock = 0.0f;
    f32 videoClock = 0.0f;
    f32 audioResidual = 0.0f;
    i32 soundCue = 0;
    i64 soundSize = 0;
    void* soundData = nullptr;
    Kivo::Platform::FileDesc* soundRequest = nullptr;
    u32 syncState = SyncInStep;
    f32 syncOffset = 0.0f;
    i64 syncSamples = 0;
    i64 syncSum = 0;
    i32 displayMark = 0;
    i32 holdFrames = 0;
    u8 paused = 0;
    u8 active = 0;
    u8 stopRequested = 0;
    u8 finished = 0;
    u8 playing = 0;
    u8 clockStarted = 0;
    i64 lastTime = 0;
    VideoDecoder* decoder = nullptr;
    i32 stallUpdates = 0;
    i32 stopUpdates = 0;
    u64 lastPictures = 0;

private:
    // The end rules of a broken movie, once per update; logs the file when one applies.
    bool Overrun();
    bool StreamSounding() const;
    void LoadCue(u16 index);
    // The cue's read request and bytes.
    void ReleaseCue();

    static MovieDecoder* s_instance;
};

bool IsMoviePlaying();
// Focus hand-over: after the sound engine's suspension, with the same value.
void SetMoviePaused(bool pause);
void PauseMovie();
void ResumeMovie();

// The cue of movie `index` in the movie sound-cue table (column 1 with the voice setting on);
// 0 (no cue) without a table.
i32 MovieSoundCueOf(u16 index, bool voiceOn);
// The streamed-sound file a cue lies in.
u16 MovieSoundCueFile(i32 cue, bool voiceOn);

} // namespace Kivo::Framework
