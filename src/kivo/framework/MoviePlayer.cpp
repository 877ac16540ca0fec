#include "kivo/framework/MoviePlayer.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <string>

#include "kivo/framework/MovieStreamReader.h"

namespace Kivo::Framework {

namespace {

constexpr int MoviePriority = 16;
constexpr u64 MovieCoreMask = 6;
constexpr std::size_t PlayerStackSize = 128 * 1024;
constexpr std::size_t HandlerStackSize = 256 * 1024;
constexpr std::size_t EventStackSize = 128 * 1024;

} // namespace

bool MovieThread::Create(const char* name, nn::os::ThreadFunction function, void* argument, std::size_t stackSize) {
    stack = movie::Allocate(stackSize, nn::os::ThreadStackAlignment);
    if (stack == nullptr) return false;
    if (nn::os::CreateThread(&thread, function, argument, stack, stackSize, MoviePriority).IsFailure()) {
        movie::Free(stack);
        stack = nullptr;
        return false;
    }
    nn::os::SetThreadName(&thread, name);
    nn::os::SetThreadCoreMask(&thread, nn::os::IdealCoreDontCare, MovieCoreMask);
    created = true;
    return true;
}

void MovieThread::Start() {
    if (!created || started) return;
    nn::os::StartThread(&thread);
    started = true;
}

void MovieThread::Join() {
    if (created) {
        if (started) nn::os::WaitThread(&thread);
        nn::os::DestroyThread(&thread);
    }
    created = false;
    started = false;
    movie::Free(stack);
    stack = nullptr;
}

bool MovieThread::Ended() {
    return !created || !started || nn::os::TryWaitThread(&thread);
}

// --- input ---

MovieVideoInputHandler::MovieVideoInputHandler(movie::Extractor* extractor, i32 track, movie::Decoder* decoder)
    : extractor_(extractor), track_(track), decoder_(decoder) {
    nn::os::InitializeMessageQueue(&queue_, queueStorage_, 256);
}

MovieVideoInputHandler::~MovieVideoInputHandler() {
    Stop();
    nn::os::FinalizeMessageQueue(&queue_);
}

MovieResult MovieVideoInputHandler::Start() {
    if (thread_.created) return MovieResultSuccess;
    if (!thread_.Create("MovieVideoInputReadThread", ThreadMain, this, HandlerStackSize)) return MovieResultNoThread;
    thread_.Start();
    return MovieResultSuccess;
}

void MovieVideoInputHandler::Stop() {
    if (!thread_.created) return;
    RequestQuit();
    thread_.Join();
}

void MovieVideoInputHandler::RequestQuit() {
    quit_.store(true);
    // A full queue wakes the thread anyway; it sees the flag at its next message.
    (void)nn::os::TryJamMessageQueue(&queue_, Quit);
}

void MovieVideoInputHandler::Post(Message message) {
    nn::os::TrySendMessageQueue(&queue_, message);
}

void MovieVideoInputHandler::AddFreeInput(i32 index) {
    std::lock_guard<std::mutex> hold(lock_);
    freeInputs_.push_back(index);
}

size_t MovieVideoInputHandler::FreeInputCount() {
    std::lock_guard<std::mutex> hold(lock_);
    return freeInputs_.size();
}

void MovieVideoInputHandler::ThreadMain(void* self) {
    static_cast<MovieVideoInputHandler*>(self)->Run();
}

void MovieVideoInputHandler::Run() {
    for (;;) {
        uintptr_t message = 0;
        nn::os::ReceiveMessageQueue(&message, &queue_);
        if (quit_.load()) return;
        switch (message) {
        case Quit:
            return;
        case Flush: {
            std::lock_guard<std::mutex> hold(lock_);
            freeInputs_.clear();
            break;
        }
        default:
            // A failed feed waits for the next freed buffer: each one posts a feed message.
            FeedOne();
            break;
        }
    }
}

MovieResult MovieVideoInputHandler::FeedOne() {
    if (fedEnd_) return MovieResultNothingToFeed;
    i32 track = -1;
    if (extractor_->GetSampleTrackIndex(&track) != movie::Status_Success) track = track_;
    if (track != track_) return MovieResultNothingToFeed;
    i32 index = -1;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (freeInputs_.empty()) return MovieResultNothingToFeed;
        index = freeInputs_.front();
        freeInputs_.pop_front();
    }
    movie::Buffer buffer;
    if (decoder_->GetInputBuffer(index, &buffer) != movie::Status_Success) return MovieResultNothingToFeed;
    buffer.SetRange(0, 0);
    const bool read = extractor_->Read(&buffer) == movie::Status_Success && buffer.Size() > 0;
    const u32 flags = read ? 0 : movie::BufferFlag_EndOfStream;
    i64 time = 0;
    extractor_->GetSampleTime(&time);
    decoder_->SendInputBufferForDecode(index, buffer.Offset(), buffer.Size(), time, flags);
    extractor_->Advance();
    if (!read) fedEnd_ = true;
    return MovieResultSuccess;
}

// --- output ---

MovieVideoOutputHandler::MovieVideoOutputHandler(MovieVideoRenderer* renderer, i32 decoderMode, i32 outputFormat)
    : renderer_(renderer), decoderMode_(decoderMode), outputFormat_(outputFormat) {}

MovieVideoOutputHandler::~MovieVideoOutputHandler() {
    StopAndReturnBuffers();
}

void MovieVideoOutputHandler::Start(MovieClock* clock, nn::os::EventType* endOfStream) {
    std::lock_guard<std::mutex> hold(lock_);
    clock_ = clock;
    endOfStream_ = endOfStream;
    quit_ = false;
    paused_ = false;
}

void MovieVideoOutputHandler::SetDecoder(movie::Decoder* decoder, i32 width, i32 height) {
    std::lock_guard<std::mutex> hold(lock_);
    decoder_ = decoder;
    width_ = width;
    height_ = height;
}

MovieResult MovieVideoOutputHandler::StartOutput(i32 width, i32 height, i32 frameRate) {
    std::lock_guard<std::mutex> hold(lock_);
    width_ = width;
    height_ = height;
    lastPts_ = 0;
    prevPts_ = 0;
    reanchor_ = true;
    if (frameRate == 15 || frameRate == 20 || frameRate == 30 || frameRate == 60)
        renderer_->SetFrameInterval(60 / frameRate);
    intervalUs_ = frameRate > 0 ? 1000000 / frameRate : 16667;
    ended_ = false;
    const MovieResult opened = renderer_->Open(width, height);
    if (opened != MovieResultSuccess) return opened;
    active_ = true;
    if (!thread_.created) {
        if (!thread_.Create("MovieVideoOutputHandlerThread", ThreadMain, this, HandlerStackSize))
            return MovieResultBadState;
        thread_.Start();
    }
    return MovieResultSuccess;
}

void MovieVideoOutputHandler::Queue(const Entry& entry) {
    std::lock_guard<std::mutex> hold(lock_);
    ready_.push_back(entry);
    ++queuedCount_;
}

i64 MovieVideoOutputHandler::QueuedCount() {
    std::lock_guard<std::mutex> hold(lock_);
    return queuedCount_;
}

void MovieVideoOutputHandler::Pause() {
    std::lock_guard<std::mutex> hold(lock_);
    paused_ = true;
    if (clock_ != nullptr) clock_->Reset();
}

void MovieVideoOutputHandler::Resume() {
    std::lock_guard<std::mutex> hold(lock_);
    paused_ = false;
    reanchor_ = true;
}

void MovieVideoOutputHandler::RequestQuit() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        paused_ = true;
        quit_ = true;
    }
    wake_.notify_all();
}

void MovieVideoOutputHandler::StopAndReturnBuffers() {
    RequestQuit();
    // The thread goes before the buffers, so none is copied from after it went back.
    thread_.Join();
    std::lock_guard<std::mutex> hold(lock_);
    if (decoder_ != nullptr)
        for (const Entry& e : ready_)
            decoder_->ReleaseOutputBufferIndex(e.index);
    ready_.clear();
    queuedCount_ = 0;
    active_ = false;
}

i64 MovieVideoOutputHandler::Position() {
    std::lock_guard<std::mutex> hold(lock_);
    return position_;
}

i64 MovieVideoOutputHandler::SleepUs() {
    std::lock_guard<std::mutex> hold(lock_);
    return sleepUs_;
}

bool MovieVideoOutputHandler::CheckLate(i64 pts) {
    const i64 now = clock_ != nullptr ? clock_->Now() : MovieClock::NowUs();
    lastPts_ = pts;
    if (reanchor_ && clock_ != nullptr) {
        reanchor_ = false;
        clock_->Anchor(pts, now, std::numeric_limits<i64>::max());
    }
    i64 due = 0;
    if (clock_ == nullptr || clock_->GetRealTimeFor(pts, &due) != movie::Status_Success) due = pts - prevPts_ + now;
    const i64 lateness = now - due;
    sleepUs_ = -lateness;
    prevPts_ = pts;
    if (lateness >= DropLateUs) {
        sleepUs_ = 0;
        return true;
    }
    if (lateness >= 1) sleepUs_ = 0;
    return false;
}

void MovieVideoOutputHandler::SetSteppedPacing(bool stepped) {
    std::lock_guard<std::mutex> hold(lock_);
    stepped_ = stepped;
}

bool MovieVideoOutputHandler::FrameDue() {
    std::lock_guard<std::mutex> hold(lock_);
    if (!active_ || paused_ || quit_) return false;
    if (delivering_ || reanchor_) return !ended_;
    const i64 now = clock_ != nullptr ? clock_->Now() : MovieClock::NowUs();
    i64 due = 0;
    if (ready_.empty()) {
        // The decoder is behind: wait for it when the next frame's time has come.
        if (ended_ || clock_ == nullptr) return false;
        return clock_->GetRealTimeFor(position_ + intervalUs_, &due) == movie::Status_Success && due <= now;
    }
    const Entry& front = ready_.front();
    if ((front.flags & movie::BufferFlag_EndOfStream) != 0) return true;
    if (clock_ == nullptr || clock_->GetRealTimeFor(front.timeUs, &due) != movie::Status_Success) return true;
    return due <= now;
}

bool MovieVideoOutputHandler::Ended() {
    std::lock_guard<std::mutex> hold(lock_);
    return ended_;
}

void MovieVideoOutputHandler::ThreadMain(void* self) {
    auto* h = static_cast<MovieVideoOutputHandler*>(self);
    for (;;) {
        bool paused = false;
        {
            std::lock_guard<std::mutex> hold(h->lock_);
            if (h->quit_) return;
            paused = h->paused_;
        }
        if (!paused) h->Step();
        // The wait ends early when the thread is told to quit.
        std::unique_lock<std::mutex> held(h->lock_);
        h->sleepUs_ = std::clamp(h->sleepUs_, MinSleepUs, MaxSleepUs);
        h->wake_.wait_for(held, std::chrono::microseconds(h->sleepUs_), [h] { return h->quit_; });
    }
}

void MovieVideoOutputHandler::Step() {
    Entry entry{};
    bool endOfStream = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!active_ || paused_ || ready_.empty() || decoder_ == nullptr) return;
        entry = ready_.front();
        const bool late = CheckLate(entry.timeUs);
        endOfStream = (entry.flags & movie::BufferFlag_EndOfStream) != 0;
        // A late frame, and the end mark (which carries no picture), are not shown.
        if (late || endOfStream) {
            decoder_->ReleaseOutputBufferIndex(entry.index);
            ready_.pop_front();
            if (endOfStream) ended_ = true;
            if (endOfStream && endOfStream_ != nullptr) nn::os::SignalEvent(endOfStream_);
            return;
        }
        if (decoderMode_ != movie::DecoderMode_Copy || outputFormat_ != movie::DecoderOutputFormat_Nv12) return;
        if (stepped_ && sleepUs_ > 0) {
            sleepUs_ = 0;
            return;
        }
        delivering_ = true;
    }
    struct DeliveryEnd {
        MovieVideoOutputHandler* h;
        ~DeliveryEnd() {
            std::lock_guard<std::mutex> hold(h->lock_);
            h->delivering_ = false;
        }
    } deliveryEnd{this};
    // The renderer may wait for a buffer of its own to free up: not under the handler's lock,
    // which the game side takes to pause.
    void* data = nullptr;
    u64 size = 0;
    renderer_->GetBuffer(deliveredCount_, &data, &size);
    if (data == nullptr) return;
    i32 yStride = 0, uvOffset = 0, yOffset = 0, colorSpace = 0, width = 0, height = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!active_ || paused_ || ready_.empty() || ready_.front().index != entry.index) return;
        ++deliveredCount_;
        position_ = entry.timeUs;
        movie::MediaData format;
        decoder_->GetOutputBufferFormat(entry.index, &format);
        format.FindInt32("nv12-y-stride", &yStride);
        format.FindInt32("nv12-uv-offset", &uvOffset);
        format.FindInt32("nv12-y-offset", &yOffset);
        format.FindInt32("nv12-colorspace", &colorSpace);
        movie::Buffer buffer;
        buffer.SetDataAndCapacity(data, size);
        if (decoder_->GetOutputBuffer(entry.index, &buffer) != movie::Status_Success) return;
        decoder_->ReleaseOutputBufferIndex(entry.index);
        ready_.pop_front();
        width = width_;
        height = height_;
    }
    renderer_->OnFrameReady(width, height, yOffset, yStride, uvOffset, colorSpace);
}

// --- decoder events ---

MovieDecoderEventHandler::MovieDecoderEventHandler(movie::Decoder* decoder, MovieVideoInputHandler* input,
                                                   MovieVideoOutputHandler* output,
                                                   nn::os::EventType* const decoderEvents[4])
    : decoder_(decoder), input_(input), output_(output) {
    nn::os::InitializeEvent(&quit_, false, nn::os::EventClearMode_ManualClear);
    nn::os::InitializeEvent(&formatNotice_, false, nn::os::EventClearMode_ManualClear);
    nn::os::InitializeMultiWait(&wait_);
    const uintptr_t ids[5] = {InputAvailable, OutputAvailable, FormatChanged, Error, Quit};
    for (int i = 0; i < 5; ++i) {
        nn::os::InitializeMultiWaitHolder(&holders_[i], i < 4 ? decoderEvents[i] : &quit_);
        nn::os::SetMultiWaitHolderUserData(&holders_[i], ids[i]);
        nn::os::LinkMultiWaitHolder(&wait_, &holders_[i]);
    }
}

MovieDecoderEventHandler::~MovieDecoderEventHandler() {
    nn::os::SignalEvent(&quit_);
    thread_.Join();
    for (nn::os::MultiWaitHolderType& h : holders_)
        nn::os::FinalizeMultiWaitHolder(&h);
    nn::os::FinalizeMultiWait(&wait_);
    nn::os::FinalizeEvent(&formatNotice_);
    nn::os::FinalizeEvent(&quit_);
}

MovieResult MovieDecoderEventHandler::Start() {
    if (thread_.created) return MovieResultSuccess;
    if (!thread_.Create("MovieDecoderEventHandler", ThreadMain, this, EventStackSize)) return MovieResultNoThread;
    thread_.Start();
    return MovieResultSuccess;
}

void MovieDecoderEventHandler::CollectInputs() {
    i32 index = -1, remaining = 0;
    while (decoder_->AcquireInputBufferIndex(&index, &remaining) == movie::Status_Success) {
        input_->AddFreeInput(index);
        input_->Post(MovieVideoInputHandler::Feed);
    }
}

void MovieDecoderEventHandler::CollectOutputs() {
    i32 index = -1, remaining = 0;
    i64 time = 0;
    u32 flags = 0;
    while (decoder_->AcquireOutputBufferIndex(&index, &time, &flags, &remaining) == movie::Status_Success)
        output_->Queue({index, time, flags});
}

bool MovieDecoderEventHandler::WaitFormat(nn::TimeSpan timeout) {
    const bool seen = nn::os::TimedWaitEvent(&formatNotice_, timeout);
    nn::os::ClearEvent(&formatNotice_);
    return seen;
}

void MovieDecoderEventHandler::ThreadMain(void* self) {
    static_cast<MovieDecoderEventHandler*>(self)->Run();
}

void MovieDecoderEventHandler::Run() {
    for (;;) {
        nn::os::MultiWaitHolderType* h = nn::os::WaitAny(&wait_);
        nn::os::ClearEvent(h->event);
        switch (nn::os::GetMultiWaitHolderUserData(h)) {
        case InputAvailable:
            CollectInputs();
            break;
        case OutputAvailable:
            CollectOutputs();
            break;
        case FormatChanged:
            nn::os::SignalEvent(&formatNotice_);
            break;
        case Quit:
            return;
        default:
            break;
        }
    }
}

// --- player ---

MoviePlayer::MoviePlayer(MovieVideoRenderer* renderer) : renderer_(renderer) {}

MoviePlayer::~MoviePlayer() {
    if (CurrentState() != StateCreated && eventsCreated_) {
        nn::os::SignalEvent(&events_[3]);
        thread_.Join();
    }
    eventHandler_.reset();
    if (output_) output_->StopAndReturnBuffers();
    ReleaseStreams();
    output_.reset();
    if (eventsCreated_) {
        for (nn::os::MultiWaitHolderType& h : holders_)
            nn::os::FinalizeMultiWaitHolder(&h);
        nn::os::FinalizeMultiWait(&wait_);
        for (nn::os::EventType& e : events_)
            nn::os::FinalizeEvent(&e);
        for (nn::os::EventType& e : decoderEvents_)
            nn::os::FinalizeEvent(&e);
    }
}

bool MoviePlayer::CanChangeState(i32 from, i32 to) {
    switch (from) {
    case StateCreated:
        return to == StateInitialized;
    case StateInitialized:
        return to == StatePreparing;
    case StatePreparing:
        return to == StateInitialized || to == StatePrepared;
    case StatePrepared:
        return to == StatePlaying;
    case StatePlaying:
        return to == StateStopped || to == StatePaused;
    case StateStopped:
        return to == StatePreparing;
    case StatePaused:
        return to == StatePlaying || to == StateStopped || to == StatePaused;
    case StateCompleted:
        return to == StatePlaying || to == StateStopped;
    default:
        return false;
    }
}

MovieResult MoviePlayer::SetState(i32 to) {
    if (to > 10) return MovieResultBadState;
    std::lock_guard<std::recursive_mutex> hold(stateLock_);
    if (state_ == to) return MovieResultSuccess;
    if (!CanChangeState(state_, to)) return MovieResultNotAllowed;
    state_ = to;
    return MovieResultSuccess;
}

i32 MoviePlayer::CurrentState() {
    std::lock_guard<std::recursive_mutex> hold(stateLock_);
    return state_;
}

MovieResult MoviePlayer::Initialize() {
    std::lock_guard<std::recursive_mutex> api(apiLock_);
    movie::SetCoreMask(MovieCoreMask);
    if (CurrentState() == StateInitialized) return MovieResultSuccess;
    if (!eventsCreated_) {
        nn::os::InitializeMultiWait(&wait_);
        const uintptr_t ids[4] = {PrepareRequest, Unused, EndOfStream, QuitRequest};
        for (int i = 0; i < 4; ++i) {
            nn::os::InitializeEvent(&events_[i], false, nn::os::EventClearMode_ManualClear);
            nn::os::InitializeMultiWaitHolder(&holders_[i], &events_[i]);
            nn::os::SetMultiWaitHolderUserData(&holders_[i], ids[i]);
            nn::os::LinkMultiWaitHolder(&wait_, &holders_[i]);
            nn::os::InitializeEvent(&decoderEvents_[i], false, nn::os::EventClearMode_ManualClear);
            decoderEventPointers_[i] = &decoderEvents_[i];
        }
        eventsCreated_ = true;
    }
    // Without a stack or a thread the player has no command thread.
    if (!thread_.created && thread_.Create("MoviePlayerThread", ThreadMain, this, PlayerStackSize)) thread_.Start();
    return SetState(StateInitialized);
}

MovieResult MoviePlayer::SetDataSource(movie::ClientStreamReader* reader, const char* path) {
    std::lock_guard<std::recursive_mutex> api(apiLock_);
    if (path == nullptr) return MovieResultNullArgument;
    const movie::ContainerType type = movie::ContainerTypeOf(path);
    if (type == movie::ContainerType_None) return MovieResultUnsupported;
    extractor_ = std::make_unique<movie::Extractor>(type);
    const movie::Status opened = extractor_->SetDataSource(reader, path);
    if (opened != movie::Status_Success) return opened;
    extractor_->GetTrackCount(&trackCount_);
    if (trackCount_ < 1) return MovieResultNoTracks;
    videoType_ = 0;
    for (i32 i = 0; i < trackCount_; ++i) {
        movie::MediaData format;
        if (extractor_->GetTrackConfiguration(i, &format) != movie::Status_Success) continue;
        format.FindInt64("durationUs", &durationUs_);
        std::string mime;
        format.FindString("mime", &mime);
        const i32 type = MovieVideoTypeOf(mime);
        if (type != 0) videoType_ = type;
    }
    return videoType_ != 0 ? MovieResultSuccess : MovieResultUnsupported;
}

MovieResult MoviePlayer::SelectVideoTrack(i32* outTrack) {
    std::lock_guard<std::recursive_mutex> api(apiLock_);
    if (!extractor_) return MovieResultNoExtractor;
    for (i32 i = 0; i < trackCount_; ++i) {
        movie::MediaData format;
        std::string mime;
        if (extractor_->GetTrackConfiguration(i, &format) != movie::Status_Success) continue;
        format.FindString("mime", &mime);
        if (mime.size() < 6 || mime.compare(0, 6, "video/") != 0) continue;
        const movie::Status selected = extractor_->SelectTrack(i);
        videoTrack_ = i;
        if (outTrack != nullptr) *outTrack = i;
        format.FindInt32("width", &width_);
        format.FindInt32("height", &height_);
        videoDurationUs_ = 0;
        format.FindInt64("durationUs", &videoDurationUs_);
        return selected;
    }
    return MovieResultBadState;
}

MovieResult MoviePlayer::SetDecoderMode(i32 mode) {
    std::lock_guard<std::recursive_mutex> api(apiLock_);
    if (mode != decoderMode_ && CurrentState() > StateInitialized) return MovieResultModeRefused;
    decoderMode_ = mode;
    return MovieResultSuccess;
}

MovieResult MoviePlayer::Prepare(bool now) {
    std::lock_guard<std::recursive_mutex> api(apiLock_);
    const MovieResult changed = SetState(StatePreparing);
    if (changed != MovieResultSuccess) return changed;
    if (now) {
        PrepareOnThread();
        return result_;
    }
    nn::os::SignalEvent(&events_[0]);
    return MovieResultSuccess;
}

void MoviePlayer::PrepareOnThread() {
    std::lock_guard<std::recursive_mutex> api(apiLock_);
    if (videoTrack_ < 0 || !extractor_) {
        result_ = MovieResultUnsupported;
        return;
    }
    movie::MediaData format;
    extractor_->GetTrackConfiguration(videoTrack_, &format);
    decoder_ = std::make_unique<movie::Decoder>(videoType_, outputFormat_, decoderMode_, movie::GetThreadPriority());
    movie::Status s = decoder_->RegisterClientEvents(decoderEventPointers_[0], decoderEventPointers_[1],
                                                     decoderEventPointers_[2], decoderEventPointers_[3]);
    if (s == movie::Status_Success) s = decoder_->Configure(format);
    if (s != movie::Status_Success) {
        result_ = s;
        return;
    }
    input_ = std::make_unique<MovieVideoInputHandler>(extractor_.get(), videoTrack_, decoder_.get());
    if (!output_) output_ = std::make_unique<MovieVideoOutputHandler>(renderer_, decoderMode_, outputFormat_);
    output_->SetSteppedPacing(steppedPacing_);
    // Its result is not used: without the thread the decoder gets no input.
    input_->Start();
    eventHandler_ =
        std::make_unique<MovieDecoderEventHandler>(decoder_.get(), input_.get(), output_.get(), decoderEventPointers_);
    const MovieResult started = eventHandler_->Start();
    if (started != MovieResultSuccess) {
        result_ = started;
        return;
    }
    clock_ = std::make_unique<MovieClock>();
    result_ = MovieResultSuccess;
    SetState(StatePrepared);
}

MovieResult MoviePlayer::Play() {
    std::lock_guard<std::recursive_mutex> api(apiLock_);
    {
        std::lock_guard<std::recursive_mutex> hold(stateLock_);
        if (state_ != StatePlaying && !CanChangeState(state_, StatePlaying)) return MovieResultNotAllowed;
    }
    if (!output_ || !decoder_ || !eventHandler_) return MovieResultBadState;
    output_->Start(clock_.get(), &events_[2]);
    decoder_->Start();
    eventHandler_->WaitFormat(nn::TimeSpan::FromSeconds(5));
    movie::MediaData format;
    decoder_->GetOutputFormat(&format);
    i32 w = 0, h = 0, rate = 0;
    if (format.FindInt32("width", &w) && w > 0) width_ = w;
    if (format.FindInt32("height", &h) && h > 0) height_ = h;
    format.FindInt32("frame-rate", &rate);
    frameRate_ = rate < 1 ? 60 : rate;
    output_->SetDecoder(decoder_.get(), width_, height_);
    for (int i = 0; i < 50 && output_->QueuedCount() <= 1; ++i)
        nn::os::SleepThread(nn::TimeSpan::FromMilliSeconds(10));
    const MovieResult opened = output_->StartOutput(width_, height_, frameRate_);
    if (opened != MovieResultSuccess) return opened;
    return SetState(StatePlaying);
}

MovieResult MoviePlayer::Pause() {
    std::lock_guard<std::recursive_mutex> api(apiLock_);
    {
        std::lock_guard<std::recursive_mutex> hold(stateLock_);
        if (state_ != StatePaused && !CanChangeState(state_, StatePaused)) return MovieResultNotAllowed;
    }
    if (output_) output_->Pause();
    return SetState(StatePaused);
}

MovieResult MoviePlayer::Resume() {
    std::lock_guard<std::recursive_mutex> api(apiLock_);
    {
        std::lock_guard<std::recursive_mutex> hold(stateLock_);
        if (state_ != StatePlaying && !CanChangeState(state_, StatePlaying)) return MovieResultNotAllowed;
    }
    if (eventHandler_) {
        eventHandler_->CollectInputs();
        eventHandler_->CollectOutputs();
    }
    if (output_) output_->Resume();
    return SetState(StatePlaying);
}

void MoviePlayer::ReleaseStreams() {
    // The output handler outlives the decoder: it must not keep its address.
    if (output_) output_->SetDecoder(nullptr, width_, height_);
    if (decoder_) decoder_->Stop();
    if (input_) input_->Stop();
    input_.reset();
    decoder_.reset();
    extractor_.reset();
    clock_.reset();
    videoTrack_ = -1;
    videoType_ = 0;
}

MovieResult MoviePlayer::Stop() {
    std::lock_guard<std::recursive_mutex> api(apiLock_);
    {
        std::lock_guard<std::recursive_mutex> hold(stateLock_);
        if (state_ != StateStopped && !CanChangeState(state_, StateStopped)) return MovieResultNotAllowed;
    }
    eventHandler_.reset();
    if (output_) output_->StopAndReturnBuffers();
    ReleaseStreams();
    return SetState(StateStopped);
}

void MoviePlayer::BeginStop() {
    // No lock: the player's thread may hold the API lock while it prepares.
    if (eventsCreated_) nn::os::SignalEvent(&events_[3]);
}

bool MoviePlayer::ThreadsEnded(i64 waitUs) {
    // Told to quit, a thread ends within moments: a short wait spares the caller a frame, and
    // only a thread that hangs uses it up.
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(waitUs);
    for (;;) {
        if (ThreadsEndedNow()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
}

bool MoviePlayer::ThreadsEndedNow() {
    if (!thread_.Ended()) return false;
    // The player's thread made the handlers; with it gone they are this thread's alone.
    if (!quitPosted_) {
        quitPosted_ = true;
        if (eventHandler_) eventHandler_->RequestQuit();
        if (output_) output_->RequestQuit();
        if (input_) input_->RequestQuit();
    }
    return (!eventHandler_ || eventHandler_->Ended()) && (!output_ || output_->ThreadEnded()) &&
           (!input_ || input_->Ended());
}

MovieResult MoviePlayer::GetState(i32* out) {
    if (out == nullptr) return MovieResultNullArgument;
    *out = CurrentState();
    return MovieResultSuccess;
}

bool MoviePlayer::FrameDue() {
    std::lock_guard<std::recursive_mutex> api(apiLock_);
    return output_ != nullptr && CurrentState() == StatePlaying && output_->FrameDue();
}

bool MoviePlayer::Settling() {
    const i32 state = CurrentState();
    if (state == StateInitialized || state == StatePreparing)
        return LastResult() == MovieResultSuccess && state == StatePreparing;
    std::lock_guard<std::recursive_mutex> api(apiLock_);
    return state == StatePlaying && output_ != nullptr && output_->Ended();
}

MovieResult MoviePlayer::GetPosition(u64* out) {
    if (out == nullptr) return MovieResultNullArgument;
    std::lock_guard<std::recursive_mutex> api(apiLock_);
    if (!output_) return MovieResultBadState;
    *out = static_cast<u64>(std::max<i64>(output_->Position(), 0));
    return MovieResultSuccess;
}

MovieResult MoviePlayer::LastResult() {
    std::lock_guard<std::recursive_mutex> api(apiLock_);
    return result_;
}

void MoviePlayer::ThreadMain(void* self) {
    static_cast<MoviePlayer*>(self)->Run();
}

void MoviePlayer::Run() {
    for (;;) {
        nn::os::MultiWaitHolderType* h = nn::os::WaitAny(&wait_);
        nn::os::ClearEvent(h->event);
        switch (nn::os::GetMultiWaitHolderUserData(h)) {
        case PrepareRequest:
            PrepareOnThread();
            break;
        case EndOfStream: {
            std::lock_guard<std::recursive_mutex> hold(stateLock_);
            state_ = StateCompleted;
            break;
        }
        case QuitRequest:
            return;
        default:
            break;
        }
    }
}

} // namespace Kivo::Framework
