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

// A movie's sound track decoded whole: 16-bit samples interleaved over one or two channels.
struct MovieSoundTrack {
    static constexpr i32 MaxChannels = 2;
    // A track longer than this is cut there (ten minutes at 48 kHz).
    static constexpr u64 MaxFrames = 10ull * 60 * 48000;

    std::vector<i16> samples;
    i32 channels = 0;
    i32 rate = 0;
    // Set when the track broke off: `samples` hold what decoded before.
    std::string error;

    u64 Frames() const { return channels > 0 ? samples.size() / static_cast<u64>(channels) : 0; }
    f64 Milliseconds() const { return rate > 0 ? static_cast<f64>(Frames()) * 1000.0 / rate : 0.0; }
};

// Decodes the sound track of the movie in `bytes`. False when the movie has no sound track or
// none of it decodes (`out->error` says why for a damaged one); a track that breaks off part
// way gives what came before it, with `out->error` set. More than two channels are folded
// into two.
bool DecodeMovieSoundTrack(const std::vector<u8>& bytes, MovieSoundTrack* out);

// The movie file of the game files (2000).
constexpr u16 MovieFileId = 2000;

// Reads movie `index` of the movie file through the game file layer. A missing or unreadable
// movie is logged with the file and index and gives a decoder that has already ended. With
// `sound`, the movie's sound track is decoded into it (empty for a movie without one; a damaged
// track is logged and ends where it broke off).
std::unique_ptr<HostVideoDecoder> OpenMovieFile(u16 index, MovieSoundTrack* sound = nullptr);

} // namespace Kivo::Framework
