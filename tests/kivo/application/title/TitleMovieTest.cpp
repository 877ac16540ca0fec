// The title's movie helpers over the playback controller and the host decoder, with the movie
// served through the game file entry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kivo/application/title/TitleMovie.h"
#include "kivo/framework/MovieDecoder.h"
#include "kivo/platform/GameFileRead.h"
#include "writers/SampleMovieWriter.h"

namespace {

namespace T = Kivo::Application::Title;
using Kivo::Framework::MovieDecoder;

std::vector<u8> g_movie;
i64 g_now = 0;
i64 Now() {
    return g_now;
}

// Serves the sample movie as 2000/10; every other file is missing.
bool ServeMovie(const Kivo::Platform::GameFileRequest& r, Kivo::Platform::GameFileAllocate allocate,
                Kivo::Platform::GameFileReceive receive, void* user) {
    if (r.fileId != 2000 || r.index != 10) return false;
    void* dst = allocate(g_movie.size(), user);
    if (dst == nullptr) return false;
    std::memcpy(dst, g_movie.data(), g_movie.size());
    receive(dst, g_movie.size(), user);
    return true;
}

class TitleMovie : public ::testing::Test {
protected:
    void SetUp() override {
        if (g_movie.empty()) {
            std::string error;
            g_movie = kivo::tools::WriteSampleMovie(spec, &error);
            ASSERT_FALSE(g_movie.empty()) << error;
        }
        previous = Kivo::Platform::g_gameFileReader;
        Kivo::Platform::SetGameFileReader(&ServeMovie);
        MovieDecoder::SetClockSource(&Now);
        player = std::make_unique<MovieDecoder>();
    }
    void TearDown() override {
        player.reset();
        MovieDecoder::SetClockSource(nullptr);
        Kivo::Platform::SetGameFileReader(previous);
    }
    // Game frames until UpdateMovie answers `status` (at most `limit`).
    int FramesUntil(int status, int limit = 1000) {
        for (int n = 1; n <= limit; ++n) {
            g_now += 16667;
            if (T::UpdateMovie() == status) return n;
        }
        return -1;
    }

    kivo::tools::SampleMovieSpec spec;
    Kivo::Platform::GameFileReader previous = nullptr;
    std::unique_ptr<MovieDecoder> player;
};

TEST_F(TitleMovie, PlaysToItsEndThenStopsThroughTheCloseSequence) {
    EXPECT_EQ(T::UpdateMovie(), T::MovieNone);
    T::PrepareMovie(3, 2000, 10);
    T::StartMovie();
    EXPECT_FALSE(T::IsMovieBusy());
    EXPECT_EQ(T::UpdateMovie(), T::MoviePlaying);
    const int frames = FramesUntil(T::MovieAtEnd);
    const int length = spec.frames * 60 / spec.framesPerSecond;
    EXPECT_GE(frames, length - 2);
    EXPECT_LE(frames, length + 4);
    EXPECT_NEAR(T::GetMoviePosition(), spec.frames * 1000 / spec.framesPerSecond, 40);
    EXPECT_FALSE(T::IsMovieStopped());

    T::StopMovie(0);
    EXPECT_EQ(T::UpdateMovie(), T::MovieStopping);
    EXPECT_GT(FramesUntil(T::MovieStoppedDone, 10), 0);
    EXPECT_TRUE(T::IsMovieStopped());
    EXPECT_EQ(T::UpdateMovie(), T::MovieNone);
}

TEST_F(TitleMovie, MissingMovieEndsAtOnceAndStillStops) {
    T::PrepareMovie(3, 2000, 99);
    T::StartMovie();
    EXPECT_EQ(T::UpdateMovie(), T::MovieAtEnd);
    EXPECT_EQ(T::GetMoviePosition(), 0u);
    T::StopMovie(0);
    EXPECT_GT(FramesUntil(T::MovieStoppedDone, 10), 0);
    EXPECT_TRUE(T::IsMovieStopped());
}

} // namespace
