#pragma once
// The console movie decoder: plays a movie file of the game content through the movie player
// and keeps its frames as luma/chroma texture pairs. Decoded frames land in three frame
// buffers; once per drawn frame the newest ready one is copied into one of two texture pairs,
// and a buffer is reused only two game updates after its copy.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "common/Types.h"
#include "kivo/framework/MoviePlayer.h"
#include "kivo/framework/MovieStreamReader.h"
#include "kivo/framework/VideoDecoder.h"

namespace Ov::Graphics {
class Texture;
}

namespace Kivo::Framework {

// One texture pair; `first` stays empty.
struct MovieTextureSet {
    std::shared_ptr<Ov::Graphics::Texture> first;
    std::shared_ptr<Ov::Graphics::Texture> luma;
    std::shared_ptr<Ov::Graphics::Texture> chroma;
};

// Frame memory is CPU memory on this host: the copy into the textures is an upload.
struct MovieFrameBuffer {
    enum State : u32 { Free = 0, Ready = 2, Uploaded = 3, Held = 4 };
    void* pool = nullptr;
    u32 offset = 0;
    u8* buffer = nullptr;
    u32 state = Free;
};

class VideoSwitchDecoder final : public VideoDecoder {
public:
    class Impl;

    VideoSwitchDecoder();
    ~VideoSwitchDecoder() override;

    u64 GetPosition() override;
    bool IsOpening() override;
    void Start() override;
    void Stop() override;
    bool IsClosed() override;
    bool Update() override;
    bool IsStopped() override;
    MovieTextureSet* GetFrameTextures() override;
    void SetPause(bool pause) override;
    bool Open(i32 openHint) override;
    i64 GetDurationUs() override;
    u64 GetPictureCount() override;
    void Abandon() override;

    // At the start of each drawn frame while a movie plays: the newest ready frame into the
    // texture pair the last update flipped to.
    static void UploadFrame();

    Impl* impl = nullptr;
    u64 lastPosition = 0;
    i64 durationUs = 0;
};

class VideoSwitchDecoder::Impl final : public MovieVideoRenderer {
public:
    static constexpr i32 FrameCount = 3;

    Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() override;

    MovieResult Open(i32 width, i32 height) override;
    void SetFrameInterval(i32) override {}
    void GetBuffer(i32 frame, void** data, u64* size) override;
    void OnFrameReady(i32 width, i32 height, i32 yOffset, i32 yStride, i32 uvOffset, i32 colorSpace) override;

    void Close();
    // No more buffers for the output thread: one waiting for a buffer gives up.
    void BeginClose();
    void ReleaseFrames();
    bool AllocateFrame(MovieFrameBuffer& frame);
    bool CreateSet(MovieTextureSet& set);
    // Main thread, once per update: state 3 becomes 4, 4 becomes 0.
    void AgeFrames();
    void Upload();

    static Impl* GetInstance();

    i32 textureIndex = 0;
    MovieTextureSet sets[2];
    std::string path;
    std::unique_ptr<MoviePlayer> player;
    std::unique_ptr<SystemMemoryAllocator> allocator;
    MovieFrameBuffer frames[FrameCount];
    MovieFrameBuffer* writing = nullptr;
    MovieFrameBuffer* pending = nullptr;
    std::mutex lock;
    i32 width = -1;
    i32 height = -1;
    i32 yOffset = -1;
    i32 yStride = -1;
    i32 uvOffset = -1;
    i64 frameBytes = 0;
    u8 hasFrame = 0;
    u8 opening = 0;
    u8 startRequested = 0;
    u8 started = 0;
    u8 rendererReady = 0;
    u8 stopped = 0;
    u8 uploadPending = 0;
    u8 closing = 0;
    // A stop was begun: the player's threads are told to quit and looked at once per update.
    u8 stopping = 0;
    // Left to threads that did not end: never freed.
    u8 abandoned = 0;
    std::atomic<u64> pictures{0};
    StreamReader reader;
    // Stepped runs: Update waits for the frames due at the step.
    bool steppedPacing = false;
};

} // namespace Kivo::Framework
