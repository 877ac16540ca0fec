// The movie manager over the real player and file layer on the stepped clock: a broken movie
// ends by itself with a line naming it, a stop in the middle of a movie comes to its end in a
// bounded number of updates, and a sound movie still plays to its end. The stepped clock is the
// whole process's, so each case runs in a child process of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kivo/framework/MovieDecoder.h"
#include "kivo/platform/FileLayerTestSupport.h"
#include "nn/fs/Mount.h"
#include "nn/os/SteppedClock.h"
#include "support/MovieDamage.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/Texture.h"
#include "writers/SampleMovieWriter.h"

namespace {

using Kivo::Framework::MovieDecoder;

// Plane textures are plain records here: the pictures are counted, not drawn.
class PlaneGraphics final : public Ov::Graphics::GraphicsManager {
public:
    void Initialize() override {}
    void Resize(int, int) override {}
    int GetScreenWidth() const override { return 1280; }
    int GetScreenHeight() const override { return 720; }
    std::shared_ptr<Ov::Graphics::Texture> CreateRenderTexture(const Ov::Graphics::TextureDescription&) override {
        return std::make_shared<Ov::Graphics::Texture>();
    }
};

// Movie 2000/1: 180 pictures 1 ms apart whose block 120 lies 30 s into its cluster; 2000/2: the
// three-second sample movie.
class MoviePlaybackTest : public filelayer_test::FileLayerTest {
protected:
    void WriteMovies() {
        kivo::tools::SampleMovieSpec fast;
        fast.framesPerSecond = 1000;
        fast.frames = 180;
        fast.toneHz = 0.0;
        std::string error;
        std::vector<u8> broken = kivo::tools::WriteSampleMovie(fast, &error);
        if (broken.empty() || !test_support::DamageMovieBlockTime(broken, 120)) Fail("no broken movie: " + error);
        kivo::tools::SampleMovieSpec sample;
        sample.frames = 90;
        const std::vector<u8> whole = kivo::tools::WriteSampleMovie(sample, &error);
        if (whole.empty()) Fail("no sample movie: " + error);
        kivo::tools::FileTableFile movies;
        movies.fileId = Kivo::Framework::MovieFileId;
        kivo::tools::FileTableRange r;
        r.first = 1;
        r.kind = 5;
        r.elements.push_back(Add("2000/1.webm", broken));
        r.elements.push_back(Add("2000/2.webm", whole));
        movies.ranges.push_back(r);
        WriteTable({movies});
        MountLayer();
        std::size_t cacheSize = 0;
        nn::fs::QueryMountRomCacheSize(&cacheSize);
        romCache.resize(cacheSize);
        if (nn::fs::IsMounted("rom")) nn::fs::Unmount("rom");
        if (!nn::fs::MountRom("rom", romCache.data(), romCache.size()).IsSuccess()) Fail("no rom mount");
        nn::os::host::EnableSteppedClock(1000000000LL);
    }

    [[noreturn]] static void Fail(const std::string& why) {
        std::fprintf(stderr, "%s\n", why.c_str());
        Exit(false);
    }
    // The child ends without running the process's destructors under the player's threads.
    [[noreturn]] static void Exit(bool ok) {
        std::fflush(stderr);
        std::_Exit(ok ? 0 : 1);
    }

    // One game step: the clock moves on, then the manager's update.
    static void Step(MovieDecoder& movie) {
        nn::os::host::AdvanceSteppedClock();
        movie.Update();
    }

    std::vector<u8> romCache;
    PlaneGraphics graphics;
};

TEST_F(MoviePlaybackTest, ABrokenMovieEndsWithinTwoHundredUpdatesAndNamesItsFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [this] {
        WriteMovies();
        MovieDecoder movie;
        if (!movie.Play(0, Kivo::Framework::MovieFileId, 1)) Fail("the broken movie does not open");
        movie.Start();
        int updates = 0;
        while (!movie.IsFinished() && updates < 200) {
            Step(movie);
            ++updates;
        }
        if (!movie.IsFinished()) Fail("still playing after 200 updates");
        // Its stop comes to an end as any movie's does.
        movie.RequestStop(0);
        int stops = 0;
        while (stops < 65 && !movie.UpdateStop()) {
            Step(movie);
            ++stops;
        }
        std::fprintf(stderr, "ended after %d updates, stopped after %d\n", updates, stops);
        Exit(movie.IsStopDone());
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0),
                "movie: file 2000 index 1 gives no new picture for 120 updates; it ends\n"
                "ended after [0-9]+ updates, stopped after [0-9]+");
}

TEST_F(MoviePlaybackTest, AStopInTheMiddleOfAMovieEndsWithinSixtyFiveUpdates) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [this] {
        WriteMovies();
        MovieDecoder movie;
        if (!movie.Play(0, Kivo::Framework::MovieFileId, 2)) Fail("the sample movie does not open");
        movie.Start();
        for (int i = 0; i < 60; ++i) Step(movie);
        if (movie.IsFinished() || movie.decoder->GetPictureCount() == 0) Fail("not under way after 60 updates");
        movie.RequestStop(0);
        int calls = 1;
        for (; !movie.UpdateStop() && calls < 65; ++calls) Step(movie);
        std::fprintf(stderr, "stopped after %d calls, %s\n", calls, movie.IsStopDone() ? "done" : "not done");
        Exit(movie.IsStopDone() && movie.decoder == nullptr);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "stopped after [0-9]+ calls, done");
}

TEST_F(MoviePlaybackTest, TheSampleMovieStillPlaysToItsEnd) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [this] {
        WriteMovies();
        MovieDecoder movie;
        if (!movie.Play(0, Kivo::Framework::MovieFileId, 2)) Fail("the sample movie does not open");
        movie.Start();
        int updates = 0;
        while (!movie.IsFinished() && updates < 400) {
            Step(movie);
            ++updates;
        }
        const u32 at = movie.GetPlaybackTimeMs();
        const u64 pictures = movie.decoder->GetPictureCount();
        std::fprintf(stderr, "finished %d after %d updates at %u ms with %llu pictures\n", movie.IsFinished() ? 1 : 0,
                     updates, at, static_cast<unsigned long long>(pictures));
        // The last picture is due at 2967 ms: the movie ends at its own end, before either rule.
        const bool own = movie.stallUpdates < MovieDecoder::StallUpdates && at < 3008 + 1000;
        movie.RequestStop(0);
        for (int i = 0; i < 65 && !movie.UpdateStop(); ++i) Step(movie);
        Exit(movie.IsFinished() && own && at >= 2900 && pictures >= 80 && movie.IsStopDone());
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "finished 1 after [0-9]+ updates at [0-9]+ ms");
}

} // namespace
