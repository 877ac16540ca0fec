// The title's movie helpers over the movie manager and the console decoder, with the movie in
// a content directory the file layer lists and the player reads through the "rom" mount.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "kivo/application/title/TitleMovie.h"
#include "kivo/framework/MovieDecoder.h"
#include "kivo/platform/FileLayerTestSupport.h"
#include "nn/fs/Mount.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/Texture.h"
#include "writers/SampleMovieWriter.h"

namespace {

namespace T = Kivo::Application::Title;
using Kivo::Framework::MovieDecoder;

// Plane textures for the movie's frames; nothing is drawn.
class TitleMovieGraphics final : public Ov::Graphics::GraphicsManager {
public:
    void Initialize() override {}
    void Resize(int, int) override {}
    int GetScreenWidth() const override { return 1920; }
    int GetScreenHeight() const override { return 1080; }
    std::shared_ptr<Ov::Graphics::Texture> CreateRenderTexture(const Ov::Graphics::TextureDescription&) override {
        return std::make_shared<Ov::Graphics::Texture>();
    }
};

class TitleMovie : public filelayer_test::FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        std::string error;
        const std::vector<u8> movie = kivo::tools::WriteSampleMovie(spec, &error);
        ASSERT_FALSE(movie.empty()) << error;
        kivo::tools::FileTableFile movies;
        movies.fileId = Kivo::Framework::MovieFileId;
        kivo::tools::FileTableRange r;
        r.first = 10;
        r.kind = 5;
        r.elements.push_back(Add("movie/10.webm", movie));
        movies.ranges.push_back(r);
        WriteTable({movies});
        MountLayer();
        if (nn::fs::IsMounted("rom")) nn::fs::Unmount("rom");
        std::size_t cacheSize = 0;
        nn::fs::QueryMountRomCacheSize(&cacheSize);
        romCache.resize(cacheSize);
        ASSERT_TRUE(nn::fs::MountRom("rom", romCache.data(), romCache.size()).IsSuccess());
        player = std::make_unique<MovieDecoder>();
    }
    void TearDown() override {
        player.reset();
        nn::fs::Unmount("rom");
        FileLayerTest::TearDown();
    }
    // Game updates (about a display frame each: the player keeps to real time here) until
    // UpdateMovie answers `status`; at most `limit`.
    int UpdatesUntil(int status, int limit) {
        for (int n = 1; n <= limit; ++n) {
            fs->Update();
            if (T::UpdateMovie() == status) return n;
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        return -1;
    }

    kivo::tools::SampleMovieSpec spec;
    std::vector<char> romCache;
    std::unique_ptr<MovieDecoder> player;
    TitleMovieGraphics graphics;
};

TEST_F(TitleMovie, PlaysToItsEndThenStopsThroughTheStopSequence) {
    EXPECT_EQ(T::UpdateMovie(), T::MovieNone);
    T::PrepareMovie(3, Kivo::Framework::MovieFileId, 10);
    T::StartMovie();
    EXPECT_TRUE(Kivo::Framework::IsMoviePlaying());
    // The first frame is decoded while the movie opens; then it shows frames.
    ASSERT_GT(UpdatesUntil(T::MoviePlaying, 400), 0);
    bool shown = false;
    for (int n = 0; n < 400 && !shown; ++n) {
        T::UpdateMovie();
        shown = player->GetFrameTextures() != nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    EXPECT_TRUE(shown);
    ASSERT_GT(UpdatesUntil(T::MovieAtEnd, 600), 0);
    EXPECT_NEAR(T::GetMoviePosition(), (spec.frames - 1) * 1000 / spec.framesPerSecond, 40);
    EXPECT_FALSE(T::IsMovieStopped());

    T::StopMovie(0);
    EXPECT_GT(UpdatesUntil(T::MovieStoppedDone, 10), 0);
    EXPECT_TRUE(T::IsMovieStopped());
    EXPECT_FALSE(Kivo::Framework::IsMoviePlaying());
    EXPECT_EQ(T::UpdateMovie(), T::MovieNone);
}

TEST_F(TitleMovie, AMovieTheContentLacksEndsAtOnceAndStillStops) {
    T::PrepareMovie(3, Kivo::Framework::MovieFileId, 99);
    T::StartMovie();
    EXPECT_EQ(T::UpdateMovie(), T::MoviePlaying);
    EXPECT_EQ(T::UpdateMovie(), T::MovieAtEnd);
    EXPECT_EQ(T::GetMoviePosition(), 0u);
    T::StopMovie(0);
    EXPECT_GT(UpdatesUntil(T::MovieStoppedDone, 10), 0);
    EXPECT_TRUE(T::IsMovieStopped());
}

} // namespace
