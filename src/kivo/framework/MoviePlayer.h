#pragma once
// Plays the video track of one movie file with the multimedia library and hands each decoded
// two-plane frame to a renderer at its presentation time. Four threads: the player's command
// thread, the input thread feeding samples to the decoder, the event thread turning decoder
// events into work, and the output thread pacing frames against the media clock.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "common/Types.h"
#include "kivo/framework/MovieClock.h"
#include "nn/movie/Movie.h"
#include "nn/os/Event.h"
#include "nn/os/MessageQueue.h"
#include "nn/os/MultiWait.h"
#include "nn/os/Thread.h"

namespace Kivo::Framework {

using MovieResult = i32;
constexpr MovieResult MovieResultSuccess = 0;
constexpr MovieResult MovieResultBadState = 0x1000;
constexpr MovieResult MovieResultOutOfMemory = 0x1002;
constexpr MovieResult MovieResultModeRefused = 0x1004;
constexpr MovieResult MovieResultFormatRefused = 0x1006;
constexpr MovieResult MovieResultNothingToFeed = 0x1008;
constexpr MovieResult MovieResultNullArgument = 0x100b;
constexpr MovieResult MovieResultNoThread = 0x100d;
constexpr MovieResult MovieResultNotAllowed = 0x100f;
constexpr MovieResult MovieResultNoTracks = 0x3000;
constexpr MovieResult MovieResultNoExtractor = 0x3003;
constexpr MovieResult MovieResultUnsupported = 0x4000;

// Receives the decoded frames: the output thread asks it for a buffer, copies the frame in
// and announces it.
class MovieVideoRenderer {
public:
    virtual ~MovieVideoRenderer() = default;
    virtual MovieResult Open(i32 width, i32 height) = 0;
    // 60 divided by the frame rate.
    virtual void SetFrameInterval(i32 interval) = 0;
    // A buffer to copy the next frame into; null when there is none.
    virtual void GetBuffer(i32 frame, void** data, u64* size) = 0;
    virtual void OnFrameReady(i32 width, i32 height, i32 yOffset, i32 yStride, i32 uvOffset, i32 colorSpace) = 0;
};

// A thread of the movie with its stack from the movie allocator.
struct MovieThread {
    nn::os::ThreadType thread{};
    void* stack = nullptr;
    bool created = false;
    bool started = false;

    bool Create(const char* name, nn::os::ThreadFunction function, void* argument, std::size_t stackSize);
    void Start();
    // Waits for the thread's end and frees its stack.
    void Join();
    // The thread has returned (or never ran): a Join does not wait.
    bool Ended();
};

class MovieVideoInputHandler {
public:
    enum Message : uintptr_t { Feed = 1, Quit = 2, Flush = 3 };

    MovieVideoInputHandler(movie::Extractor* extractor, i32 track, movie::Decoder* decoder);
    MovieVideoInputHandler(const MovieVideoInputHandler&) = delete;
    MovieVideoInputHandler& operator=(const MovieVideoInputHandler&) = delete;
    ~MovieVideoInputHandler();

    MovieResult Start();
    // Posts the quit message and joins the thread.
    void Stop();
    // Tells the thread to quit without waiting for it.
    void RequestQuit();
    bool Ended() { return thread_.Ended(); }
    void Post(Message message);
    void AddFreeInput(i32 index);
    size_t FreeInputCount();
    // Feeds the current sample into the oldest free input buffer.
    MovieResult FeedOne();

private:
    static void ThreadMain(void* self);
    void Run();

    movie::Extractor* extractor_;
    i32 track_;
    movie::Decoder* decoder_;
    MovieThread thread_;
    std::mutex lock_;
    std::deque<i32> freeInputs_;
    nn::os::MessageQueueType queue_{};
    uintptr_t queueStorage_[256] = {};
    // The end mark has gone to the decoder: nothing more to feed.
    bool fedEnd_ = false;
    std::atomic<bool> quit_{false};
};

class MovieVideoOutputHandler {
public:
    struct Entry {
        i32 index;
        i64 timeUs;
        u32 flags;
    };
    static constexpr i64 MinSleepUs = 2000;
    static constexpr i64 MaxSleepUs = 300000;
    static constexpr i64 DropLateUs = 40001;

    MovieVideoOutputHandler(MovieVideoRenderer* renderer, i32 decoderMode, i32 outputFormat);
    MovieVideoOutputHandler(const MovieVideoOutputHandler&) = delete;
    MovieVideoOutputHandler& operator=(const MovieVideoOutputHandler&) = delete;
    ~MovieVideoOutputHandler();

    void Start(MovieClock* clock, nn::os::EventType* endOfStream);
    void SetDecoder(movie::Decoder* decoder, i32 width, i32 height);
    MovieResult StartOutput(i32 width, i32 height, i32 frameRate);
    void Queue(const Entry& entry);
    i64 QueuedCount();
    void Pause();
    void Resume();
    // Pauses, ends the thread and gives every queued buffer back to the decoder.
    void StopAndReturnBuffers();
    // Tells the thread to quit (and wakes it) without waiting for it.
    void RequestQuit();
    bool ThreadEnded() { return thread_.Ended(); }
    i64 Position();
    // True to drop the frame due at `pts`; sets how long the thread sleeps next.
    bool CheckLate(i64 pts);
    i64 SleepUs();
    // One step of the output thread (nothing until the output started).
    void Step();
    // Stepped runs: a frame is handed over only once its time has come, so the frames shown
    // at a step are the same on any machine.
    void SetSteppedPacing(bool stepped);
    // Whether a frame is due now and not yet handed over (or is being handed over).
    bool FrameDue();
    // The end mark has reached the output thread.
    bool Ended();

private:
    static void ThreadMain(void* self);

    MovieVideoRenderer* renderer_;
    movie::Decoder* decoder_ = nullptr;
    MovieClock* clock_ = nullptr;
    nn::os::EventType* endOfStream_ = nullptr;
    MovieThread thread_;
    std::mutex lock_;
    // Wakes the thread's sleep between steps when it is told to quit.
    std::condition_variable wake_;
    std::deque<Entry> ready_;
    i64 queuedCount_ = 0;
    bool quit_ = false;
    bool active_ = false;
    bool paused_ = false;
    bool reanchor_ = false;
    i32 width_ = 0;
    i32 height_ = 0;
    i32 decoderMode_;
    i32 outputFormat_;
    i64 position_ = 0;
    i64 lastPts_ = 0;
    i64 prevPts_ = 0;
    i64 sleepUs_ = 0;
    i32 deliveredCount_ = 0;
    i64 intervalUs_ = 16667;
    bool stepped_ = false;
    bool delivering_ = false;
    bool ended_ = false;
};

class MovieDecoderEventHandler {
public:
    enum Id : uintptr_t { InputAvailable = 1, OutputAvailable = 2, FormatChanged = 3, Error = 4, Quit = 9 };

    MovieDecoderEventHandler(movie::Decoder* decoder, MovieVideoInputHandler* input, MovieVideoOutputHandler* output,
                             nn::os::EventType* const decoderEvents[4]);
    MovieDecoderEventHandler(const MovieDecoderEventHandler&) = delete;
    MovieDecoderEventHandler& operator=(const MovieDecoderEventHandler&) = delete;
    // Quits and joins the thread.
    ~MovieDecoderEventHandler();

    MovieResult Start();
    // Free input buffers to the input handler, ready output buffers to the output handler.
    void CollectInputs();
    void CollectOutputs();
    // Waits for the decoder's format report (false on timeout) and clears it.
    bool WaitFormat(nn::TimeSpan timeout);
    void RequestQuit() { nn::os::SignalEvent(&quit_); }
    bool Ended() { return thread_.Ended(); }

private:
    static void ThreadMain(void* self);
    void Run();

    movie::Decoder* decoder_;
    MovieVideoInputHandler* input_;
    MovieVideoOutputHandler* output_;
    MovieThread thread_;
    nn::os::MultiWaitType wait_{};
    nn::os::MultiWaitHolderType holders_[5]{};
    nn::os::EventType quit_{};
    nn::os::EventType formatNotice_{};
};

class MoviePlayer {
public:
    enum State : i32 {
        StateCreated = 0,
        StateInitialized = 1,
        StatePreparing = 2,
        StatePrepared = 3,
        StatePlaying = 4,
        StateStopped = 5,
        StatePaused = 6,
        StateCompleted = 9,
    };

    explicit MoviePlayer(MovieVideoRenderer* renderer);
    MoviePlayer(const MoviePlayer&) = delete;
    MoviePlayer& operator=(const MoviePlayer&) = delete;
    ~MoviePlayer();

    static bool CanChangeState(i32 from, i32 to);
    // Values above 10 are refused with MovieResultBadState, refused changes with
    // MovieResultNotAllowed; a change to the current state does nothing.
    MovieResult SetState(i32 to);

    MovieResult Initialize();
    MovieResult SetDataSource(movie::ClientStreamReader* reader, const char* path);
    MovieResult SelectVideoTrack(i32* outTrack);
    MovieResult SetDecoderMode(i32 mode);
    MovieResult Prepare(bool now);
    // Blocks until two frames are decoded (at most about 5.5 s).
    MovieResult Play();
    MovieResult Pause();
    MovieResult Resume();
    MovieResult Stop();
    // A stop in two halves that never blocks on a thread: BeginStop tells the player's thread to
    // quit; ThreadsEnded, asked once per frame, tells the other threads once the player's thread
    // has gone (so nothing creates them any more) and answers whether all of them have ended,
    // waiting `waitUs` at most for them. The player can then be destroyed without waiting.
    void BeginStop();
    bool ThreadsEnded(i64 waitUs);
    MovieResult GetState(i32* out);
    MovieResult GetPosition(u64* out);
    // The outcome of the last preparation.
    MovieResult LastResult();
    i32 VideoType() const { return videoType_; }
    i32 Width() const { return width_; }
    i32 Height() const { return height_; }
    i32 FrameRate() const { return frameRate_; }
    // The selected video track's length; 0 when the file gives none.
    i64 DurationUs() const { return videoDurationUs_; }
    // See MovieVideoOutputHandler::SetSteppedPacing; set before Prepare.
    void SetSteppedPacing(bool stepped) { steppedPacing_ = stepped; }
    bool FrameDue();
    // Stepped runs: whether the player is about to change state on its own thread (a
    // preparation under way, or the end reached and not yet reported).
    bool Settling();

private:
    enum PlayerEvent : uintptr_t { PrepareRequest = 1, Unused = 2, EndOfStream = 4, QuitRequest = 5 };
    static void ThreadMain(void* self);
    void Run();
    void PrepareOnThread();
    void ReleaseStreams();
    bool ThreadsEndedNow();
    i32 CurrentState();

    std::recursive_mutex stateLock_;
    std::recursive_mutex apiLock_;
    i32 state_ = StateCreated;
    std::unique_ptr<movie::Extractor> extractor_;
    std::unique_ptr<movie::Decoder> decoder_;
    i32 videoType_ = 0;
    std::unique_ptr<MovieVideoInputHandler> input_;
    std::unique_ptr<MovieVideoOutputHandler> output_;
    i32 trackCount_ = 0;
    i32 videoTrack_ = -1;
    i32 width_ = 0;
    i32 height_ = 0;
    i32 frameRate_ = 60;
    std::unique_ptr<MovieDecoderEventHandler> eventHandler_;
    std::unique_ptr<MovieClock> clock_;
    MovieThread thread_;
    nn::os::MultiWaitType wait_{};
    nn::os::EventType events_[4]{};
    nn::os::MultiWaitHolderType holders_[4]{};
    nn::os::EventType decoderEvents_[4]{};
    nn::os::EventType* decoderEventPointers_[4] = {};
    MovieResult result_ = MovieResultSuccess;
    bool eventsCreated_ = false;
    i64 durationUs_ = 0;
    i64 videoDurationUs_ = 0;
    bool quitPosted_ = false;
    i32 decoderMode_ = movie::DecoderMode_Copy;
    i32 outputFormat_ = movie::DecoderOutputFormat_Nv12;
    MovieVideoRenderer* renderer_;
    bool steppedPacing_ = false;
};

} // namespace Kivo::Framework
