#include "kivo/framework/MoviePlayer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "kivo/framework/MovieStreamReader.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"
#include "nn/fs/Mount.h"
#include "nn/host/HostOptions.h"
#include "writers/SampleMovieWriter.h"

namespace {

using Kivo::Framework::MovieClock;
using Kivo::Framework::MoviePlayer;
using Kivo::Framework::MovieVideoInputHandler;
using Kivo::Framework::MovieVideoOutputHandler;
using Kivo::Framework::StreamReader;
using Kivo::Framework::SystemMemoryAllocator;

// Three frame buffers handed out in turn; what the output thread announced.
class CountingRenderer final : public Kivo::Framework::MovieVideoRenderer {
public:
    Kivo::Framework::MovieResult Open(i32 width, i32 height) override {
        opened = width * 1000 + height;
        for (auto& b : buffers)
            b.assign(static_cast<size_t>(width) * 32 * 2 * height + 4096, 0);
        return 0;
    }
    void SetFrameInterval(i32 interval) override { frameInterval = interval; }
    void GetBuffer(i32 frame, void** data, u64* size) override {
        auto& b = buffers[static_cast<size_t>(frame) % 3];
        *data = b.data();
        *size = b.size();
    }
    void OnFrameReady(i32, i32, i32 yOffset, i32 yStride, i32 uvOffset, i32) override {
        planes = yOffset * 1000000 + yStride * 10000 + uvOffset;
        ++frames;
    }
    std::vector<u8> buffers[3];
    std::atomic<int> frames{0};
    std::atomic<i64> planes{0};
    std::atomic<int> opened{0};
    std::atomic<int> frameInterval{0};
};

const std::vector<u8>& PlayerSampleMovie() {
    static const std::vector<u8> bytes = [] {
        kivo::tools::SampleMovieSpec spec;
        // 0.8 s: long enough that a pause right after the start comes before the end.
        spec.frames = 24;
        spec.toneHz = 0.0;
        std::string error;
        std::vector<u8> b = kivo::tools::WriteSampleMovie(spec, &error);
        EXPECT_FALSE(b.empty()) << error;
        return b;
    }();
    return bytes;
}

class MoviePlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
        char pattern[] = "/tmp/kivo-player-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        nn::host::Options().dataDir = dir_;
        if (nn::fs::IsMounted("rom")) nn::fs::Unmount("rom");
        std::size_t cacheSize = 0;
        nn::fs::QueryMountRomCacheSize(&cacheSize);
        cache_.resize(cacheSize);
        ASSERT_TRUE(nn::fs::MountRom("rom", cache_.data(), cache_.size()).IsSuccess());
        const std::vector<u8>& movie = PlayerSampleMovie();
        for (const char* name : {"m.webm", "m.avi"})
            std::ofstream(std::filesystem::path(dir_) / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(movie.data()), static_cast<std::streamsize>(movie.size()));
        allocator_ = std::make_unique<SystemMemoryAllocator>(Ov::Memory::MS_movie);
    }

    void TearDown() override {
        allocator_.reset();
        nn::fs::Unmount("rom");
        nn::host::Options().dataDir.clear();
        std::filesystem::remove_all(dir_);
    }

    static bool WaitForState(MoviePlayer& player, i32 want, int ms) {
        for (int i = 0; i < ms; ++i) {
            i32 s = -1;
            player.GetState(&s);
            if (s == want) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Initialised, opened and prepared on the player's thread.
    void PrepareSample(MoviePlayer& player) {
        ASSERT_EQ(player.Initialize(), 0);
        ASSERT_EQ(player.SetDataSource(&reader_, "rom:/m.webm"), 0);
        i32 track = -1;
        ASSERT_EQ(player.SelectVideoTrack(&track), 0);
        EXPECT_EQ(track, 0);
        ASSERT_EQ(player.SetDecoderMode(movie::DecoderMode_Copy), 0);
        ASSERT_EQ(player.Prepare(false), 0);
        ASSERT_TRUE(WaitForState(player, MoviePlayer::StatePrepared, 3000));
    }

    std::string dir_;
    std::vector<u8> cache_;
    std::unique_ptr<SystemMemoryAllocator> allocator_;
    StreamReader reader_;
};

TEST_F(MoviePlayerTest, StateChangesFollowTheTable) {
    const i32 states[] = {0, 1, 2, 3, 4, 5, 6, 9};
    // Allowed targets of each state, as bits of the target's value.
    const struct {
        i32 from;
        u32 to;
    } allowed[] = {{0, 1u << 1},
                   {1, 1u << 2},
                   {2, (1u << 1) | (1u << 3)},
                   {3, 1u << 4},
                   {4, (1u << 5) | (1u << 6)},
                   {5, 1u << 2},
                   {6, (1u << 4) | (1u << 5) | (1u << 6)},
                   {9, (1u << 4) | (1u << 5)}};
    for (const auto& a : allowed)
        for (i32 to : states)
            EXPECT_EQ(MoviePlayer::CanChangeState(a.from, to), ((a.to >> to) & 1u) != 0) << a.from << " -> " << to;

    CountingRenderer renderer;
    MoviePlayer player(&renderer);
    EXPECT_EQ(player.SetState(11), Kivo::Framework::MovieResultBadState);
    EXPECT_EQ(player.SetState(3), Kivo::Framework::MovieResultNotAllowed);
    EXPECT_EQ(player.SetState(0), 0) << "the state it is in";
    EXPECT_EQ(player.Play(), Kivo::Framework::MovieResultNotAllowed);
    EXPECT_EQ(player.SelectVideoTrack(nullptr), Kivo::Framework::MovieResultNoExtractor);
    ASSERT_EQ(player.Initialize(), 0);
    EXPECT_EQ(player.Initialize(), 0) << "twice";
    struct Source {
        const char* path;
        Kivo::Framework::MovieResult want;
    } sources[] = {{nullptr, Kivo::Framework::MovieResultNullArgument},
                   {"rom:/m.avi", Kivo::Framework::MovieResultUnsupported},
                   {"rom:/none", Kivo::Framework::MovieResultUnsupported},
                   {"rom:/m.webm", 0}};
    for (const Source& s : sources)
        EXPECT_EQ(player.SetDataSource(&reader_, s.path), s.want) << (s.path ? s.path : "null");
    EXPECT_EQ(player.VideoType(), 2);
}

TEST_F(MoviePlayerTest, APreparedMoviePlaysItsFramesToTheEndAndStops) {
    CountingRenderer renderer;
    MoviePlayer player(&renderer);
    PrepareSample(player);
    EXPECT_EQ(player.SetDecoderMode(2), Kivo::Framework::MovieResultModeRefused);
    EXPECT_EQ(player.Stop(), Kivo::Framework::MovieResultNotAllowed) << "from prepared";
    ASSERT_EQ(player.Play(), 0);
    i32 state = -1;
    player.GetState(&state);
    EXPECT_EQ(state, MoviePlayer::StatePlaying);
    EXPECT_EQ(renderer.opened.load(), 160 * 1000 + 90);
    EXPECT_EQ(renderer.frameInterval.load(), 2) << "30 frames a second";
    ASSERT_TRUE(WaitForState(player, MoviePlayer::StateCompleted, 4000)) << "the end mark reached the player";
    EXPECT_GE(renderer.frames.load(), 1);
    EXPECT_LE(renderer.frames.load(), 24);
    EXPECT_EQ(renderer.planes.load(), 0 * 1000000 + 160 * 10000 + 160 * 90) << "offset, stride, chroma offset";
    u64 position = 0;
    ASSERT_EQ(player.GetPosition(&position), 0);
    EXPECT_LE(position, 800000u);
    EXPECT_EQ(player.Stop(), 0) << "from completed";
    player.GetState(&state);
    EXPECT_EQ(state, MoviePlayer::StateStopped);
    // A stopped player has let its streams go: preparing again finds no track.
    EXPECT_EQ(player.Prepare(true), Kivo::Framework::MovieResultUnsupported);
    player.GetState(&state);
    EXPECT_EQ(state, MoviePlayer::StatePreparing);
}

TEST_F(MoviePlayerTest, APauseHoldsTheFramesAndAResumeGoesOnFromThere) {
    CountingRenderer renderer;
    MoviePlayer player(&renderer);
    PrepareSample(player);
    ASSERT_EQ(player.Play(), 0);
    ASSERT_EQ(player.Pause(), 0);
    i32 state = -1;
    player.GetState(&state);
    EXPECT_EQ(state, MoviePlayer::StatePaused);
    const int atPause = renderer.frames.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_LE(renderer.frames.load(), atPause + 1) << "at most the frame in hand";
    ASSERT_EQ(player.Resume(), 0);
    ASSERT_TRUE(WaitForState(player, MoviePlayer::StateCompleted, 4000));
    EXPECT_GT(renderer.frames.load(), atPause + 1) << "the frames held while paused still show";
    EXPECT_EQ(player.Stop(), 0);
}

TEST_F(MoviePlayerTest, TheInputThreadFeedsFreeBuffersFlushesThemAndQuits) {
    movie::Extractor extractor(movie::ContainerType_WebM);
    ASSERT_EQ(extractor.SetDataSource(&reader_, "rom:/m.webm"), movie::Status_Success);
    ASSERT_EQ(extractor.SelectTrack(0), movie::Status_Success);
    movie::MediaData format;
    extractor.GetTrackConfiguration(0, &format);
    movie::Decoder decoder(movie::DecoderType_Vp8, movie::DecoderOutputFormat_Nv12, movie::DecoderMode_Copy, 16);
    ASSERT_EQ(decoder.Configure(format), movie::Status_Success);
    MovieVideoInputHandler input(&extractor, 0, &decoder);
    EXPECT_EQ(input.FeedOne(), Kivo::Framework::MovieResultNothingToFeed) << "no free buffer";
    i32 index = -1, left = 0;
    ASSERT_EQ(decoder.AcquireInputBufferIndex(&index, &left), movie::Status_Success);
    input.AddFreeInput(index);
    EXPECT_EQ(input.FeedOne(), 0);
    EXPECT_EQ(input.FreeInputCount(), 0u);

    for (int i = 0; i < 3; ++i)
        input.AddFreeInput(100 + i);
    ASSERT_EQ(input.Start(), 0);
    input.Post(MovieVideoInputHandler::Flush);
    for (int i = 0; i < 2000 && input.FreeInputCount() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(input.FreeInputCount(), 0u) << "a flush empties the queued inputs";
    input.Stop();
    input.AddFreeInput(7);
    input.Post(MovieVideoInputHandler::Flush);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(input.FreeInputCount(), 1u) << "no thread reads the queue after the quit";
}

std::atomic<i64> g_playerNow{0};
i64 PlayerNow() {
    return g_playerNow.load();
}

TEST(MovieOutputTest, FramesArePacedAgainstTheClockAndAPauseReanchorsIt) {
    CountingRenderer renderer;
    MovieVideoOutputHandler output(&renderer, movie::DecoderMode_Copy, movie::DecoderOutputFormat_Nv12);
    MovieClock clock(PlayerNow);
    output.Start(&clock, nullptr);
    const i64 t0 = 10'000'000;
    struct Case {
        i64 now;
        i64 pts;
        bool drop;
        i64 sleepUs;
    } cases[] = {
        {t0, 0, false, 0},         // due now
        {t0, 10000, false, 10000}, // due in 10 ms: the thread sleeps until then
        {t0 + 40000, 0, false, 0}, // 40 ms late: still shown
        {t0 + 40001, 0, true, 0},  // later: dropped
        {t0 + 50000, 60000, false, 10000},
    };
    for (const Case& c : cases) {
        g_playerNow = t0;
        clock.Reset();
        ASSERT_EQ(clock.Anchor(0, t0, 1 << 30), movie::Status_Success);
        g_playerNow = c.now;
        EXPECT_EQ(output.CheckLate(c.pts), c.drop) << c.now - t0 << " " << c.pts;
        EXPECT_EQ(output.SleepUs(), c.sleepUs) << c.now - t0 << " " << c.pts;
    }
    // A pause lets the clock go; the first frame after the resume anchors it again, so time spent
    // paused is skipped.
    ASSERT_EQ(clock.Anchor(0, t0, 1 << 30), movie::Status_Success);
    output.Pause();
    EXPECT_FALSE(clock.IsAnchored());
    g_playerNow = t0 + 5'000'000;
    output.Resume();
    EXPECT_FALSE(output.CheckLate(200000)) << "due now, not five seconds late";
    EXPECT_TRUE(clock.IsAnchored());
    i64 due = 0;
    ASSERT_EQ(clock.GetRealTimeFor(233333, &due), movie::Status_Success);
    EXPECT_EQ(due, t0 + 5'000'000 + 33333);

    // Not anchored: paced by the step from the previous frame.
    clock.Reset();
    g_playerNow = t0;
    output.CheckLate(100000);
    EXPECT_FALSE(output.CheckLate(133333));
    EXPECT_EQ(output.SleepUs(), 33333);
}

} // namespace
