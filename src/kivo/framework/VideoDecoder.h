#pragma once
// The movie decoder that the playback controller drives. Its implementation comes with the
// game platform services; this is the set of operations the controller relies on.
#include "common/Types.h"

namespace Kivo::Framework {

class VideoDecoder {
public:
    VideoDecoder() = default;
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;
    virtual ~VideoDecoder() = default;

    // Shows the frame due at `timeUs` (microseconds from the start of the movie).
    virtual void Present(i64 timeUs) = 0;
    // The time of the frame on show, in microseconds.
    virtual i64 GetVideoTime() const = 0;
    virtual bool IsPreparing() const = 0;
    virtual void StartClock() = 0;
    virtual void BeginStop() = 0;
    virtual bool HasStopped() const = 0;
    virtual bool IsRunning() const = 0;
    virtual bool HasReachedEnd() const = 0;
    // Holds (true) or releases (false) the picture.
    virtual void Hold(bool held) = 0;
};

} // namespace Kivo::Framework
