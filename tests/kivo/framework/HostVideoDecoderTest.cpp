// The host movie decoder over the generated sample movie, under the playback controller, and
// with damaged or missing movies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "kivo/framework/HostVideoDecoder.h"
#include "kivo/framework/MovieDecoder.h"
#include "kivo/platform/GameFileRead.h"
#include "writers/SampleMovieWriter.h"

namespace {

using Kivo::Framework::HostVideoDecoder;
using Kivo::Framework::MovieDecoder;

constexpr i64 GameFrameUs = 16667;

const kivo::tools::SampleMovieSpec& Spec() {
    static const kivo::tools::SampleMovieSpec spec;
    return spec;
}

const std::vector<u8>& SampleMovie() {
    static const std::vector<u8> bytes = [] {
        std::string error;
        std::vector<u8> b = kivo::tools::WriteSampleMovie(Spec(), &error);
        EXPECT_FALSE(b.empty()) << error;
        return b;
    }();
    return bytes;
}

// Largest channel difference between the decoded pixel and the generated one (lossy coding).
int PixelError(const HostVideoDecoder& movie, int frame, int x, int y) {
    u8 want[3];
    kivo::tools::SampleMoviePixel(Spec(), frame, x, y, want);
    const u8* got = movie.Pixels().data() + (static_cast<size_t>(y) * movie.Width() + x) * 4;
    int worst = std::abs(got[3] - 255);
    for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(got[c] - want[c]));
    return worst;
}

TEST(HostVideoDecoder, SampleMovieDecodesEveryFrameAtItsSizeAndEndsAfterItsLength) {
    HostVideoDecoder movie(SampleMovie(), "sample");
    ASSERT_TRUE(movie.IsOpen()) << movie.Error();
    EXPECT_TRUE(movie.IsRunning());
    EXPECT_TRUE(movie.HasSoundTrack());
    EXPECT_EQ(movie.Width(), Spec().width);
    EXPECT_EQ(movie.Height(), Spec().height);
    ASSERT_EQ(movie.Pixels().size(), static_cast<size_t>(Spec().width * Spec().height * 4));
    EXPECT_EQ(movie.FramesShown(), 1u);
    for (const auto& [x, y] : {std::pair{0, 0}, {80, 45}, {159, 89}})
        EXPECT_LE(PixelError(movie, 0, x, y), 12) << x;

    // One presentation a game frame, as the playback controller advances.
    const i64 lengthUs = static_cast<i64>(Spec().frames) * 1000000 / Spec().framesPerSecond;
    i64 t = 0;
    int presents = 0;
    while (!movie.HasReachedEnd() && presents < 1000) {
        t += GameFrameUs;
        movie.Present(t);
        ++presents;
        if (t == 30 * GameFrameUs) {
            // Half-way the picture on show is the frame of that time: its bar and background.
            const int frame = static_cast<int>(movie.GetVideoTime() * Spec().framesPerSecond / 1000000);
            EXPECT_NEAR(static_cast<double>(movie.GetVideoTime()), static_cast<double>(t), 1000000.0 / 30);
            const int barX = (frame * 3) % Spec().width;
            EXPECT_LE(PixelError(movie, frame, barX + 2, 40), 24);
            EXPECT_LE(PixelError(movie, frame, (barX + 80) % Spec().width, 40), 24);
        }
    }
    EXPECT_EQ(movie.FramesShown(), static_cast<u32>(Spec().frames));
    EXPECT_GE(t, lengthUs);
    EXPECT_LT(t, lengthUs + 2 * GameFrameUs);
    EXPECT_TRUE(movie.Error().empty()) << movie.Error();
}

TEST(HostVideoDecoder, HeldPictureStaysAndStopCompletesAtOnce) {
    HostVideoDecoder movie(SampleMovie(), "sample");
    movie.Present(10 * GameFrameUs);
    const u32 shown = movie.FramesShown();
    movie.Hold(true);
    movie.Present(60 * GameFrameUs);
    EXPECT_EQ(movie.FramesShown(), shown);
    movie.Hold(false);
    movie.Present(60 * GameFrameUs);
    EXPECT_GT(movie.FramesShown(), shown);
    EXPECT_FALSE(movie.HasStopped());
    movie.BeginStop();
    EXPECT_TRUE(movie.HasStopped());
    EXPECT_FALSE(movie.IsRunning());
}

i64 g_now = 0;
i64 Now() {
    return g_now;
}

TEST(HostVideoDecoder, PlaybackControllerRunsTheMovieToItsEndOnTheGameClock) {
    MovieDecoder::SetClockSource(&Now);
    {
        MovieDecoder controller;
        controller.Open(new HostVideoDecoder(SampleMovie(), "sample"), nullptr, nullptr, 0);
        int frames = 0;
        while (!controller.finished && frames < 1000) {
            controller.Update();
            g_now += GameFrameUs;
            ++frames;
        }
        const int lengthFrames =
            static_cast<int>(static_cast<i64>(Spec().frames) * 1000000 / Spec().framesPerSecond / GameFrameUs);
        // A frame to start, a frame to start the clock and the frame that sees the end.
        EXPECT_GE(frames, lengthFrames);
        EXPECT_LE(frames, lengthFrames + 5);
        controller.Stop(false);
        while (!controller.StepClose())
            controller.Update();
        EXPECT_EQ(controller.closeState, MovieDecoder::CloseClosed);
    }
    MovieDecoder::SetClockSource(nullptr);
}

TEST(HostVideoDecoder, DamagedMoviesEndAtOnceOrEarlyWithoutHarm) {
    const std::vector<u8>& good = SampleMovie();
    struct Case {
        const char* name;
        std::vector<u8> bytes;
        bool opens;
    };
    std::vector<u8> garbage(4096);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<u8>(i * 37 + 11);
    std::vector<u8> scrambled = good;
    for (size_t i = scrambled.size() / 3; i < scrambled.size(); i += 7)
        scrambled[i] ^= 0x5A;
    const std::vector<Case> cases = {
        {"empty", {}, false},
        {"header only", std::vector<u8>(good.begin(), good.begin() + 40), false},
        {"not a movie", garbage, false},
        {"cut in half", std::vector<u8>(good.begin(), good.begin() + good.size() / 2), true},
        {"scrambled tail", scrambled, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostVideoDecoder movie(c.bytes, c.name);
        if (!c.opens) {
            EXPECT_FALSE(movie.IsOpen());
            EXPECT_FALSE(movie.IsRunning());
            EXPECT_TRUE(movie.HasReachedEnd());
            EXPECT_FALSE(movie.Error().empty());
            movie.Present(GameFrameUs);
            EXPECT_EQ(movie.FramesShown(), 0u);
            continue;
        }
        int presents = 0;
        for (i64 t = 0; !movie.HasReachedEnd() && presents < 1000; t += GameFrameUs) {
            movie.Present(t);
            ++presents;
        }
        EXPECT_TRUE(movie.HasReachedEnd());
        EXPECT_LE(movie.FramesShown(), static_cast<u32>(Spec().frames));
    }
}

// The sample movie's sound: its stereo 440 Hz tone at a quarter of full scale, as long as its
// pictures; a movie written without a tone has no track.
TEST(HostVideoDecoder, SampleMovieSoundTrackDecodesToItsToneAndLength) {
    Kivo::Framework::MovieSoundTrack track;
    ASSERT_TRUE(Kivo::Framework::DecodeMovieSoundTrack(SampleMovie(), &track)) << track.error;
    EXPECT_TRUE(track.error.empty()) << track.error;
    ASSERT_EQ(track.channels, 2);
    ASSERT_EQ(track.rate, 48000);
    const double lengthMs = 1000.0 * Spec().frames / Spec().framesPerSecond;
    EXPECT_NEAR(track.Milliseconds(), lengthMs, 40.0);

    // Over the middle second: upward zero crossings give the pitch, the peak the level.
    for (int c = 0; c < 2; ++c) {
        int crossings = 0;
        int peak = 0;
        for (u64 i = 24000; i < 72000; ++i) {
            const int before = track.samples[(i - 1) * 2 + c];
            const int now = track.samples[i * 2 + c];
            if (before < 0 && now >= 0) ++crossings;
            peak = std::max(peak, std::abs(now));
        }
        EXPECT_NEAR(crossings, 440, 2) << c;
        EXPECT_NEAR(peak, 8192, 1200) << c;
    }

    kivo::tools::SampleMovieSpec silent = Spec();
    silent.toneHz = 0.0;
    std::string error;
    const std::vector<u8> bytes = kivo::tools::WriteSampleMovie(silent, &error);
    ASSERT_FALSE(bytes.empty()) << error;
    EXPECT_FALSE(Kivo::Framework::DecodeMovieSoundTrack(bytes, &track));
    EXPECT_TRUE(track.error.empty()) << track.error;
    EXPECT_EQ(track.Frames(), 0u);
    HostVideoDecoder movie(bytes, "silent");
    EXPECT_TRUE(movie.IsOpen());
    EXPECT_FALSE(movie.HasSoundTrack());
}

// Damaged movies give no sound or the sound up to where it broke off, never more than the
// whole track, and always return.
TEST(HostVideoDecoder, DamagedSoundTracksEndWhereTheyBreakOff) {
    const std::vector<u8>& good = SampleMovie();
    Kivo::Framework::MovieSoundTrack whole;
    ASSERT_TRUE(Kivo::Framework::DecodeMovieSoundTrack(good, &whole));
    std::vector<u8> garbage(4096);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<u8>(i * 37 + 11);
    std::vector<u8> scrambled = good;
    for (size_t i = scrambled.size() / 3; i < scrambled.size(); i += 7)
        scrambled[i] ^= 0x5A;
    struct Case {
        const char* name;
        std::vector<u8> bytes;
        bool anySound;
    };
    const std::vector<Case> cases = {
        {"empty", {}, false},
        {"not a movie", garbage, false},
        {"cut in half", std::vector<u8>(good.begin(), good.begin() + good.size() / 2), true},
        {"scrambled tail", scrambled, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Kivo::Framework::MovieSoundTrack track;
        const bool decoded = Kivo::Framework::DecodeMovieSoundTrack(c.bytes, &track);
        EXPECT_EQ(decoded, track.Frames() > 0);
        if (!c.anySound) {
            EXPECT_FALSE(decoded);
            continue;
        }
        EXPECT_LT(track.Frames(), whole.Frames());
        EXPECT_EQ(track.samples.size() % 2, 0u);
    }
}

TEST(HostVideoDecoder, MissingMovieFileEndsAtOnceUnderTheController) {
    const Kivo::Platform::GameFileReader previous = Kivo::Platform::g_gameFileReader;
    Kivo::Platform::SetGameFileReader(nullptr);
    std::unique_ptr<HostVideoDecoder> movie = Kivo::Framework::OpenMovieFile(11);
    Kivo::Platform::SetGameFileReader(previous);
    ASSERT_NE(movie, nullptr);
    EXPECT_FALSE(movie->IsRunning());
    EXPECT_TRUE(movie->HasReachedEnd());

    MovieDecoder controller;
    controller.Open(movie.release(), nullptr, nullptr, 0);
    controller.Update();
    EXPECT_EQ(controller.finished, 1);
}

} // namespace
