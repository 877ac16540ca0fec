#pragma once
// A movie decoder as the movie manager drives it: the console decoder when the movie opens,
// else the null decoder, which plays nothing and reports itself finished.
#include "common/Types.h"

namespace Kivo::Platform {
class FileDesc;
}

namespace Kivo::Framework {

struct MovieTextureSet;

class VideoDecoder {
public:
    VideoDecoder() = default;
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;
    // Releases `request`.
    virtual ~VideoDecoder();

    // Only recorded: the console decoder paces its frames by its own media clock.
    virtual void SetPresentationTime(i64 timeUs);
    // Microseconds.
    virtual u64 GetPosition() = 0;
    virtual bool IsOpening() = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsClosed() = 0;
    // False on failure.
    virtual bool Update() = 0;
    virtual bool IsStopped() = 0;
    virtual MovieTextureSet* GetFrameTextures() = 0;
    virtual void SetPause(bool pause);
    virtual bool Open(i32 openHint) = 0;
    // The track's length as the file gives it; 0 when unknown.
    virtual i64 GetDurationUs() { return 0; }
    // Pictures handed over so far.
    virtual u64 GetPictureCount() { return 0; }
    // A stop whose threads do not end: what they still use is left to them, the decoder closes.
    virtual void Abandon() {}

    // The movie file's request (owned); its name is the movie's content path.
    Kivo::Platform::FileDesc* request = nullptr;
    // The movie's file and index, for the log.
    u16 fileId = 0xFFFF;
    u16 index = 0xFFFF;
    i64 currentTime = 0;
    i64 previousTime = 0;
    bool paused = false;
};

class VideoNullDecoder final : public VideoDecoder {
public:
    u64 GetPosition() override { return 0; }
    bool IsOpening() override { return false; }
    void Start() override {}
    void Stop() override {}
    bool IsClosed() override { return true; }
    bool Update() override { return true; }
    bool IsStopped() override { return true; }
    MovieTextureSet* GetFrameTextures() override { return nullptr; }
    bool Open(i32) override { return true; }
};

} // namespace Kivo::Framework
