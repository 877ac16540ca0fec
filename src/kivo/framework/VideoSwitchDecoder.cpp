#include "kivo/framework/VideoSwitchDecoder.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "kivo/platform/FileSystem.h"
#include "nn/diag/Log.h"
#include "nn/fs/File.h"
#include "nn/os/SteppedClock.h"
#include "ov/framework/ViewFramework.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/Texture.h"
#include "ov/graphics/TextureFactory.h"
#include "ov/memory/Memory.h"
#include "ov/powermanagement/PowerManagementManagerSwitch.h"

namespace Kivo::Framework {

namespace {

VideoSwitchDecoder::Impl* s_impl = nullptr;

// A stepped step waits this long at most for the frames due at it.
constexpr auto SteppedFrameWait = std::chrono::seconds(3);
// A stop looks this long at most, each update, for the player's threads to end.
constexpr i64 ThreadEndWaitUs = 20000;

void KeepAwake() {
    Ov::ViewFramework* fw = Ov::ViewFramework::GetInstance();
    if (fw != nullptr && fw->powerManager) fw->powerManager->ExtendInactivityTime();
}

void WaitForDueFrames(VideoSwitchDecoder::Impl& s) {
    if (!s.steppedPacing) return;
    const auto until = std::chrono::steady_clock::now() + SteppedFrameWait;
    while ((s.player->FrameDue() || s.player->Settling()) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(500));
}

} // namespace

// --- VideoDecoder ---

VideoDecoder::~VideoDecoder() {
    Kivo::Platform::FileDesc::ReleaseIfAny(request);
    request = nullptr;
}

void VideoDecoder::SetPresentationTime(i64 timeUs) {
    previousTime = currentTime;
    currentTime = timeUs;
}

void VideoDecoder::SetPause(bool pause) {
    paused = pause;
}

// --- Impl ---

VideoSwitchDecoder::Impl::Impl() {
    s_impl = this;
    allocator = std::make_unique<SystemMemoryAllocator>(Ov::Memory::MS_movie);
}

VideoSwitchDecoder::Impl::~Impl() {
    Close();
    if (s_impl == this) s_impl = nullptr;
}

VideoSwitchDecoder::Impl* VideoSwitchDecoder::Impl::GetInstance() {
    return s_impl;
}

MovieResult VideoSwitchDecoder::Impl::Open(i32 w, i32 h) {
    if (frameBytes != 0) return MovieResultSuccess;
    if (w <= 0 || h <= 0) return MovieResultOutOfMemory;
    ReleaseFrames();
    width = w;
    height = h;
    frameBytes = static_cast<i64>(w) * h * 3 / 2;
    textureIndex = 0;
    bool made = true;
    for (MovieFrameBuffer& f : frames)
        made = made && AllocateFrame(f);
    for (MovieTextureSet& s : sets)
        made = made && CreateSet(s);
    if (!made) {
        // Not open: a later try starts over.
        ReleaseFrames();
        return MovieResultOutOfMemory;
    }
    nn::diag::LogVerbose(1, "movie: %s opened (%dx%d)", path.c_str(), w, h);
    return MovieResultSuccess;
}

bool VideoSwitchDecoder::Impl::AllocateFrame(MovieFrameBuffer& f) {
    // The frame rounded up to whole pages, and the extra bytes the device keeps with it.
    const u64 size = (static_cast<u64>(frameBytes) + 4095) / 4096 * 4096 + 0x1004;
    void* block = Ov::Memory::Allocate(size, 4096, Ov::Memory::MS_movie, "Decoder", __LINE__);
    if (block == nullptr) return false;
    std::memset(block, 0, size);
    f.pool = block;
    f.offset = 0;
    f.buffer = static_cast<u8*>(block);
    f.state = MovieFrameBuffer::Free;
    return true;
}

bool VideoSwitchDecoder::Impl::CreateSet(MovieTextureSet& s) {
    Ov::Graphics::TextureDescription d;
    d.name = "movie_luma";
    d.format = 10;
    d.width = static_cast<u32>(width);
    d.height = static_cast<u32>(height);
    d.rowPitch = static_cast<u32>(width);
    s.luma = Ov::Graphics::GetPlaneTexture(d);
    d.name = "movie_chroma";
    d.format = 11;
    d.width = static_cast<u32>(width / 2);
    d.height = static_cast<u32>(height / 2);
    d.rowPitch = static_cast<u32>(width & ~1);
    s.chroma = Ov::Graphics::GetPlaneTexture(d);
    return s.luma != nullptr && s.chroma != nullptr;
}

void VideoSwitchDecoder::Impl::ReleaseFrames() {
    std::lock_guard<std::mutex> hold(lock);
    for (MovieFrameBuffer& f : frames) {
        if (f.pool != nullptr) Ov::Memory::Free(f.pool);
        f = {};
    }
    writing = nullptr;
    pending = nullptr;
    frameBytes = 0;
}

void VideoSwitchDecoder::Impl::GetBuffer(i32, void** data, u64* size) {
    *data = nullptr;
    *size = 0;
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(lock);
            for (MovieFrameBuffer& f : frames) {
                if (f.buffer == nullptr || f.state != MovieFrameBuffer::Free) continue;
                writing = &f;
                *data = f.buffer;
                *size = static_cast<u64>(frameBytes);
                return;
            }
            if (closing != 0) return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void VideoSwitchDecoder::Impl::OnFrameReady(i32, i32, i32 y, i32 stride, i32 uv, i32) {
    std::lock_guard<std::mutex> hold(lock);
    if (writing == nullptr) return;
    writing->state = MovieFrameBuffer::Ready;
    // A frame never uploaded is dropped for the newer one.
    if (pending != nullptr && pending != writing) pending->state = MovieFrameBuffer::Free;
    pending = writing;
    writing = nullptr;
    pictures.fetch_add(1);
    yOffset = y;
    yStride = stride;
    uvOffset = uv;
    rendererReady = 1;
}

void VideoSwitchDecoder::Impl::AgeFrames() {
    std::lock_guard<std::mutex> hold(lock);
    for (MovieFrameBuffer& f : frames) {
        if (f.state == MovieFrameBuffer::Uploaded)
            f.state = MovieFrameBuffer::Held;
        else if (f.state == MovieFrameBuffer::Held)
            f.state = MovieFrameBuffer::Free;
    }
}

void VideoSwitchDecoder::Impl::Upload() {
    if (player == nullptr || uploadPending == 0) return;
    uploadPending = 0;
    MovieFrameBuffer* frame = nullptr;
    i32 w = 0, h = 0, y = 0, stride = 0, uv = 0;
    {
        std::lock_guard<std::mutex> hold(lock);
        frame = pending;
        pending = nullptr;
        if (frame == nullptr) return;
        w = width;
        h = height;
        y = yOffset;
        stride = yStride;
        uv = uvOffset;
    }
    // The main thread alone touches a buffer in states 2 to 4.
    Ov::Graphics::GraphicsManager* g = Ov::Graphics::GraphicsManager::GetInstance();
    MovieTextureSet& s = sets[textureIndex];
    const u64 bytes = static_cast<u64>(frameBytes);
    if (g != nullptr && s.luma != nullptr && s.chroma != nullptr && y >= 0 && uv >= 0 && stride >= w &&
        static_cast<u64>(y) + static_cast<u64>(stride) * h <= bytes + 0x1004) {
        Ov::Graphics::ImageRecord plane;
        plane.width = static_cast<u32>(w);
        plane.height = static_cast<u32>(h);
        plane.rowPitch = static_cast<u32>(stride);
        plane.external = frame->buffer + y;
        plane.externalSize = static_cast<u64>(stride) * h;
        g->WriteTexturePixels(s.luma, plane);
        plane.width = static_cast<u32>(w / 2);
        plane.height = static_cast<u32>(h / 2);
        plane.external = frame->buffer + uv;
        plane.externalSize = static_cast<u64>(stride) * (h / 2);
        if (static_cast<u64>(uv) + plane.externalSize <= bytes + 0x1004) g->WriteTexturePixels(s.chroma, plane);
    }
    std::lock_guard<std::mutex> hold(lock);
    frame->state = MovieFrameBuffer::Uploaded;
}

void VideoSwitchDecoder::Impl::BeginClose() {
    std::lock_guard<std::mutex> hold(lock);
    closing = 1;
}

void VideoSwitchDecoder::Impl::Close() {
    BeginClose();
    player.reset();
    ReleaseFrames();
    allocator.reset();
    rendererReady = 0;
}

// --- VideoSwitchDecoder ---

VideoSwitchDecoder::VideoSwitchDecoder() : impl(new Impl()) {}

VideoSwitchDecoder::~VideoSwitchDecoder() {
    // Dropped while it plays: the threads get a short while to end before they are left.
    if (impl->player != nullptr) {
        Stop();
        for (int i = 0; i < 50 && !IsClosed(); ++i) {
        }
        if (!IsClosed()) Abandon();
    }
    if (impl->abandoned != 0) {
        // What the threads left running still use is never freed.
        if (s_impl == impl) s_impl = nullptr;
        impl = nullptr;
        return;
    }
    delete impl;
    impl = nullptr;
}

u64 VideoSwitchDecoder::GetPosition() {
    // Once stopped, where the movie ended (the callers log and time captions by it).
    if (impl->player == nullptr) return lastPosition;
    u64 position = 0;
    return impl->player->GetPosition(&position) == MovieResultSuccess ? position : 0;
}

bool VideoSwitchDecoder::IsOpening() {
    return impl->opening != 0 && impl->stopping == 0;
}

void VideoSwitchDecoder::Start() {
    impl->startRequested = 1;
}

void VideoSwitchDecoder::Stop() {
    Impl& s = *impl;
    if (s.player == nullptr || s.stopping != 0) return;
    lastPosition = GetPosition();
    // Nothing here waits for a thread: the output thread gives up a buffer wait, the player's
    // thread is told to quit, and IsClosed finishes the stop once they have all ended.
    s.BeginClose();
    s.player->BeginStop();
    s.stopping = 1;
    s.stopped = 1;
}

bool VideoSwitchDecoder::IsClosed() {
    Impl& s = *impl;
    if (s.player == nullptr) return true;
    if (s.stopping == 0 || !s.player->ThreadsEnded(ThreadEndWaitUs)) return false;
    s.Close();
    return true;
}

void VideoSwitchDecoder::Abandon() {
    Impl& s = *impl;
    if (s.player == nullptr) return;
    nn::diag::LogVerbose(0, "movie: %s: the player's threads did not end; they are left running", s.path.c_str());
    (void)s.player.release();
    s.abandoned = 1;
}

i64 VideoSwitchDecoder::GetDurationUs() {
    return durationUs;
}

u64 VideoSwitchDecoder::GetPictureCount() {
    return impl->pictures.load();
}

bool VideoSwitchDecoder::IsStopped() {
    return impl->stopped != 0;
}

MovieTextureSet* VideoSwitchDecoder::GetFrameTextures() {
    return impl->rendererReady != 0 && impl->hasFrame != 0 ? &impl->sets[impl->textureIndex] : nullptr;
}

void VideoSwitchDecoder::SetPause(bool pause) {
    paused = pause;
    if (impl->player == nullptr || impl->stopping != 0) return;
    // A refused change (not playing, not paused) is let be.
    if (pause)
        impl->player->Pause();
    else
        impl->player->Resume();
}

bool VideoSwitchDecoder::Open(i32) {
    Impl& s = *impl;
    s.opening = 1;
    s.player = std::make_unique<MoviePlayer>(impl);
    if (s.player->Initialize() != MovieResultSuccess) return false;
    std::string file;
    if (request != nullptr && Kivo::Platform::g_fileSystem != nullptr)
        Kivo::Platform::g_fileSystem->GetFileName(fileId, index, &file);
    const std::string name = "file " + std::to_string(fileId) + " index " + std::to_string(index);
    s.path = name;
    if (file.empty()) {
        nn::diag::LogVerbose(0, "movie: %s is not in the content", name.c_str());
        return false;
    }
    const std::string path = "rom:/" + file;
    nn::fs::FileHandle handle{};
    if (!nn::fs::OpenFile(&handle, path.c_str(), nn::fs::OpenMode_Read).IsSuccess()) {
        nn::diag::LogVerbose(0, "movie: %s (%s) could not be opened", name.c_str(), path.c_str());
        return false;
    }
    nn::fs::CloseFile(handle);
    MovieVideoTrack track;
    if (FindMovieVideoTrack(path.c_str(), &track) == movie::Status_Success)
        nn::diag::LogVerbose(1, "movie: %s (%s): track %d of %d, %s, %dx%d at %d fps, %lld ms", name.c_str(),
                             path.c_str(), track.track, track.trackCount, track.mime.c_str(), track.width, track.height,
                             track.frameRate, static_cast<long long>(track.durationUs / 1000));
    MovieResult r = s.player->SetDataSource(&s.reader, path.c_str());
    i32 selected = -1;
    if (r == MovieResultSuccess) r = s.player->SelectVideoTrack(&selected);
    if (r == MovieResultSuccess && selected < 0) r = MovieResultNoTracks;
    if (r == MovieResultSuccess) durationUs = s.player->DurationUs();
    if (r == MovieResultSuccess) r = s.player->SetDecoderMode(movie::DecoderMode_Copy);
    s.steppedPacing = nn::os::host::IsSteppedClock();
    s.player->SetSteppedPacing(s.steppedPacing);
    if (r == MovieResultSuccess) r = s.player->Prepare(false);
    if (r != MovieResultSuccess) {
        nn::diag::LogVerbose(0, "movie: %s (%s) is no movie the player takes (result 0x%x)", name.c_str(), path.c_str(),
                             static_cast<unsigned>(r));
        return false;
    }
    return true;
}

bool VideoSwitchDecoder::Update() {
    Impl& s = *impl;
    s.AgeFrames();
    if (s.player == nullptr || s.stopped != 0) return true;
    KeepAwake();
    // Stepped runs: the frames due at this step (the clock moved on) are in before they count.
    WaitForDueFrames(s);
    i32 state = MoviePlayer::StateCreated;
    s.player->GetState(&state);
    switch (state) {
    case MoviePlayer::StateCreated:
    case MoviePlayer::StateInitialized:
    case MoviePlayer::StatePreparing:
        s.opening = 1;
        // A preparation that failed leaves the player here: end the movie instead of waiting.
        if (const MovieResult r = s.player->LastResult(); r != MovieResultSuccess) {
            nn::diag::LogVerbose(0, "movie: %s could not be prepared (result 0x%x); it ends", s.path.c_str(),
                                 static_cast<unsigned>(r));
            Stop();
            return false;
        }
        break;
    case MoviePlayer::StatePrepared:
        // So does a renderer that cannot open.
        if (const MovieResult r = s.player->Play(); r != MovieResultSuccess) {
            nn::diag::LogVerbose(0, "movie: %s does not start (result 0x%x); it ends", s.path.c_str(),
                                 static_cast<unsigned>(r));
            Stop();
            return false;
        }
        break;
    case MoviePlayer::StatePlaying: {
        bool pauseNow = false;
        {
            std::lock_guard<std::mutex> hold(s.lock);
            if (s.pending != nullptr) {
                if (s.opening == 0) {
                    s.textureIndex ^= 1;
                    s.uploadPending = 1;
                    s.hasFrame = 1;
                } else {
                    // The first frame is decoded: rest on it until the caller starts the movie.
                    s.opening = 0;
                    pauseNow = true;
                }
            }
        }
        if (pauseNow) s.player->Pause();
        break;
    }
    case MoviePlayer::StatePaused:
        if (s.startRequested != 0 && s.started == 0) {
            s.player->Resume();
            s.started = 1;
        }
        break;
    case MoviePlayer::StateStopped:
    case MoviePlayer::StateCompleted:
        Stop();
        break;
    default:
        break;
    }
    // ... and a start or resume anchors its first frame at this step, not at a later one.
    if (s.player != nullptr) WaitForDueFrames(s);
    return true;
}

void VideoSwitchDecoder::UploadFrame() {
    if (Impl* s = Impl::GetInstance()) s->Upload();
}

} // namespace Kivo::Framework
