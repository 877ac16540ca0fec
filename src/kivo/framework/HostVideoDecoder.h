#pragma once
// The host's movie decoder: reads a movie file from memory with FFmpeg's libraries and keeps the
// picture on show as RGBA pixels. It decodes on the thread that presents (the main thread, once
// a game frame), so a stop completes at once.
#include <memory>
#include <string>
#include <vector>

#include "kivo/framework/VideoDecoder.h"

namespace Kivo::Framework {

class HostVideoDecoder final : public VideoDecoder {
public:
    static constexpr i32 MaxSide = 4096;

    // Takes the file's bytes. A movie that cannot be opened gives a decoder that has already
    // ended (not running); Error() says why. `name` is for the log.
    HostVideoDecoder(std::vector<u8> bytes, std::string name);
    ~HostVideoDecoder() override;

    void Present(i64 timeUs) override;
    i64 GetVideoTime() const override;
    bool IsPreparing() const override { return false; }
    void StartClock() override {}
    void BeginStop() override;
    bool HasStopped() const override;
    bool IsRunning() const override;
    bool HasReachedEnd() const override;
    void Hold(bool held) override;

    bool IsOpen() const;
    const std::string& Error() const;
    i32 Width() const;
    i32 Height() const;
    // The picture on show: Width() x Height() RGBA pixels, rows top-down; empty before the first.
    const std::vector<u8>& Pixels() const;
    // Pictures shown so far; a change means new pixels.
    u32 FramesShown() const;
    bool HasSoundTrack() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

// The movie file of the game files (2000).
constexpr u16 MovieFileId = 2000;

// Reads movie `index` of the movie file through the game file layer. A missing or unreadable
// movie is logged with the file and index and gives a decoder that has already ended.
std::unique_ptr<HostVideoDecoder> OpenMovieFile(u16 index);

} // namespace Kivo::Framework
