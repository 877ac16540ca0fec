#pragma once
// The movie playback controller: drives one VideoDecoder through its close-down states,
// advances the presentation time once per game frame and keeps the picture in step with the
// movie's sound, which plays as stream 0 of the game sound manager. Main thread only.
#include "common/Types.h"
#include "kivo/framework/VideoDecoder.h"

namespace Kivo::Framework {

// Stream 0 of the game sound manager, as the controller uses it.
class MovieSoundStream {
public:
    static constexpr u32 StateIdle = 0;
    static constexpr u32 StatePlaying = 5;
    virtual ~MovieSoundStream() = default;
    virtual f32 GetPositionMs() const = 0;
    virtual u32 GetState() const = 0;
    virtual void Start(const void* data, u64 size) = 0;
    virtual void Hold() = 0;
    virtual void Release() = 0;
    virtual bool IsHeld() const = 0;
    virtual void Stop(bool soundOnly) = 0;
};

// The game file request that loads the movie's sound data.
class MovieSoundRequest {
public:
    virtual ~MovieSoundRequest() = default;
    virtual bool IsFinished() const = 0;
    // Completes the request; deleting it drops it.
    virtual void Finish() = 0;
};

class MovieDecoder {
public:
    enum CloseState : u32 {
        ClosePlaying = 0,
        CloseStopRequested = 1,
        CloseStopping = 2,
        CloseStopped = 3,
        CloseClosed = 4
    };
    enum SyncState : u32 { SyncInStep = 0, SyncPictureHeld = 1, SyncSoundHeld = 2, SyncDisplayChange = 3 };

    static constexpr i32 DriftSampleCount = 30;
    static constexpr i64 DriftAverageBand = 200;
    static constexpr i64 DriftLimit = 400;
    static constexpr i64 DriftRelease = 17;
    static constexpr i32 DisplayChangeHoldFrames = 120;
    static constexpr f32 FrameStepNs = 16666668.0f;

    // Microseconds. Unless replaced (tests), the game's frame count at 16.667 ms a frame, so a
    // movie shows the same pictures on the same game frames on any machine and under any load.
    using ClockSource = i64 (*)();
    static void SetClockSource(ClockSource source);
    static i64 Now();
    // Once per game frame, from the frame step.
    static void StepFrameClock();
    static u64 FrameClockFrames();
    // Stream 0 of the game sound manager; set by the sound layer.
    static void SetSoundStream(MovieSoundStream* stream);
    static MovieSoundStream* GetSoundStream();

    MovieDecoder();
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;
    ~MovieDecoder();

    static MovieDecoder* GetInstance() { return s_instance; }
    static bool IsActive();

    // Takes a decoder that is opening a movie (owned from now on) and, for a movie with sound,
    // the request loading its sound data (owned) and the buffer it fills (freed by address).
    // Any movie still held is released first.
    void Open(VideoDecoder* movie, MovieSoundRequest* request, void* data, u64 size);
    // A movie whose sound is its own track, made a stream bank (`bank`, freed by address like
    // the cue data; null for a silent movie). The picture keeps to the game clock, so a run
    // shows the same pictures on the same game frames however the sound fares; the sound starts
    // on stream 0 with the first picture (it does not wait for the stream to fall idle) and is
    // held while it runs ahead of the picture.
    void OpenWithTrackSound(VideoDecoder* movie, void* bank, u64 size);
    void Stop(bool soundOnly);
    bool StepClose();
    void Update();
    void Close();
    void Release();

    u32 closeState = 0;
    u32 framesShown = 0;
    f32 videoTime = 0.0f;
    f32 presentTime = 0.0f;
    f32 catchUp = 0.0f;
    u32 hasSound = 0;
    u64 soundSize = 0;
    void* soundData = nullptr;
    MovieSoundRequest* soundRequest = nullptr;
    u32 syncState = 0;
    // The sound follows the picture (OpenWithTrackSound).
    u8 soundFollowsPicture = 0;
    f32 soundOffset = 0.0f;
    i64 driftSamples = 0;
    i64 driftTotal = 0;
    i32 displayModeId = 0;
    i32 holdFrames = 0;
    u8 paused = 0;
    u8 active = 0;
    u8 stopRequested = 0;
    u8 finished = 0;
    u8 started = 0;
    u8 clockStarted = 0;
    u16 startedFlag = 0;
    i64 startTime = 0;
    i64 lastTime = 0;
    VideoDecoder* decoder = nullptr;

    // The steps of Update, open for the frame code and the tests.
    bool Sync();
    void CatchUp();
    void StartClock();

private:
    void AdvanceWithSound();
    i64 StepGameClock();
    void AdvanceWithGameClock();
    void AdvanceWithTrackSound();
    void KeepSoundWithPicture();
    static bool SoundPlaying(MovieSoundStream* stream);

    static MovieDecoder* s_instance;
};

} // namespace Kivo::Framework
