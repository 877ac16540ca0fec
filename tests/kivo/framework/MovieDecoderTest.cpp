// The movie manager over a decoder and a sound stream that the tests drive.
#include <gtest/gtest.h>

#include <vector>

#include "kivo/framework/MovieDecoder.h"

using Kivo::Framework::MovieDecoder;
using Kivo::Framework::MovieSoundStream;
using Kivo::Framework::MovieTextureSet;
using Kivo::Framework::VideoDecoder;

namespace {

class FakeDecoder final : public VideoDecoder {
public:
    u64 GetPosition() override { return positionUs; }
    bool IsOpening() override { return opening; }
    void Start() override { ++starts; }
    void Stop() override {
        stopped = true;
        closed = true;
    }
    bool IsClosed() override { return closed; }
    bool Update() override { return updateOk; }
    bool IsStopped() override { return stopped; }
    MovieTextureSet* GetFrameTextures() override { return nullptr; }
    void SetPause(bool pause) override {
        VideoDecoder::SetPause(pause);
        pauses.push_back(pause);
    }
    bool Open(i32) override { return true; }
    i64 GetDurationUs() override { return durationUs; }
    u64 GetPictureCount() override { return pictures; }

    u64 positionUs = 0;
    i64 durationUs = 0;
    u64 pictures = 0;
    bool opening = false;
    bool stopped = false;
    bool closed = false;
    bool updateOk = true;
    int starts = 0;
    std::vector<bool> pauses;
};

class FakeStream final : public MovieSoundStream {
public:
    f32 GetPositionMs() const override { return positionMs; }
    u32 GetState() const override { return state; }
    void PlayFromMemory(const void*, u64) override { ++plays; }
    void Pause() override { paused = true; }
    void Resume() override { paused = false; }
    bool IsPaused() const override { return paused; }
    void Stop(i32 fadeMs) override { stops.push_back(fadeMs); }

    f32 positionMs = 0.0f;
    u32 state = StateIdle;
    bool paused = false;
    int plays = 0;
    std::vector<i32> stops;
};

i64 g_nowUs = 1000000;
i32 g_display = 1920;

class MovieDecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_nowUs = 1000000;
        g_display = 1920;
        MovieDecoder::SetClockSource([] { return g_nowUs; });
        MovieDecoder::SetDisplaySource([] { return g_display; });
        MovieDecoder::SetSoundStream(&stream);
        movie = std::make_unique<MovieDecoder>();
    }
    void TearDown() override {
        movie.reset();
        MovieDecoder::SetSoundStream(nullptr);
        MovieDecoder::SetDisplaySource(nullptr);
        MovieDecoder::SetClockSource(nullptr);
    }
    // A started movie whose picture is under way, with its sound sounding.
    FakeDecoder* Playing() {
        auto* d = new FakeDecoder();
        movie->decoder = d;
        movie->displayMark = g_display;
        movie->Start();
        movie->Update();
        EXPECT_EQ(movie->playing, 1);
        stream.state = MovieSoundStream::StatePlaying;
        return d;
    }
    // Picture at 10 s, sound `driftMs` ahead of it.
    void SetDrift(FakeDecoder* d, i64 driftMs) {
        d->positionUs = 10000000;
        stream.positionMs = static_cast<f32>(10000 + driftMs);
    }

    FakeStream stream;
    std::unique_ptr<MovieDecoder> movie;
};

TEST_F(MovieDecoderTest, AMissingMovieDoesNotOpenAndIsFinishedAfterTwoUpdates) {
    // No file layer here: no request for the movie, as for a file the content lacks.
    EXPECT_FALSE(movie->Play(0, Kivo::Framework::MovieFileId, 99));
    ASSERT_NE(movie->decoder, nullptr);
    EXPECT_TRUE(movie->decoder->IsClosed());
    movie->Start();
    EXPECT_TRUE(Kivo::Framework::IsMoviePlaying());
    movie->Update();
    EXPECT_FALSE(movie->IsFinished());
    movie->Update();
    EXPECT_TRUE(movie->IsFinished());
    EXPECT_EQ(movie->GetFrameTextures(), nullptr);
}

TEST_F(MovieDecoderTest, StopBeforePlaybackFinishesOnTheNextUpdateAndCompletesInThreeMore) {
    auto* d = new FakeDecoder();
    d->opening = true;
    movie->decoder = d;
    movie->Start();
    movie->RequestStop(0);
    EXPECT_TRUE(movie->IsStopping());
    movie->Update();
    EXPECT_EQ(movie->playing, 1);
    EXPECT_TRUE(movie->IsFinished());
    EXPECT_FALSE(movie->UpdateStop()); // the decoder stops
    EXPECT_TRUE(d->stopped);
    EXPECT_FALSE(movie->UpdateStop()); // closed
    EXPECT_TRUE(movie->UpdateStop());  // released
    EXPECT_TRUE(movie->IsStopDone());
    EXPECT_EQ(movie->decoder, nullptr);
    EXPECT_FALSE(Kivo::Framework::IsMoviePlaying());
    EXPECT_TRUE(movie->UpdateStop());
}

TEST_F(MovieDecoderTest, AFadedStopLetsThePictureRunOnAndAFailingDecoderEndsTheMovie) {
    FakeDecoder* d = Playing();
    movie->soundCue = 5;
    movie->RequestStop(500);
    EXPECT_EQ(stream.stops, std::vector<i32>{500});
    EXPECT_FALSE(movie->IsStopping());
    d->updateOk = false;
    movie->Update();
    EXPECT_TRUE(movie->IsFinished());
}

TEST_F(MovieDecoderTest, HeldPictureAndHeldSoundReleaseAtTheirBounds) {
    struct Case {
        u32 state;
        i64 drift;
        u32 after;
        bool answer;
    };
    const Case cases[] = {
        {MovieDecoder::SyncPictureHeld, -18, MovieDecoder::SyncPictureHeld, true},
        {MovieDecoder::SyncPictureHeld, -17, MovieDecoder::SyncInStep, true},
        {MovieDecoder::SyncSoundHeld, 18, MovieDecoder::SyncSoundHeld, false},
        {MovieDecoder::SyncSoundHeld, 17, MovieDecoder::SyncInStep, false},
    };
    for (const Case& c : cases) {
        FakeDecoder* d = Playing();
        movie->syncState = c.state;
        movie->syncSamples = 30;
        movie->syncSum = 300;
        stream.paused = c.state == MovieDecoder::SyncSoundHeld;
        SetDrift(d, c.drift);
        EXPECT_EQ(movie->CheckSync(), c.answer) << c.state << " " << c.drift;
        EXPECT_EQ(movie->syncState, c.after) << c.state << " " << c.drift;
        const bool released = c.after == MovieDecoder::SyncInStep;
        EXPECT_EQ(movie->syncSamples, released ? 0 : 30);
        if (c.state == MovieDecoder::SyncPictureHeld)
            EXPECT_EQ(d->pauses, released ? std::vector<bool>{false} : std::vector<bool>{});
        else
            EXPECT_EQ(stream.paused, !released);
        movie->Release();
    }
}

TEST_F(MovieDecoderTest, ThirtySamplesOnlyAccumulateThenADriftFarFromTheAverageHolds) {
    FakeDecoder* d = Playing();
    SetDrift(d, -450);
    for (int i = 0; i < 30; ++i)
        EXPECT_TRUE(movie->CheckSync());
    EXPECT_EQ(movie->syncSamples, 30);
    EXPECT_EQ(movie->syncSum, -450 * 30);
    EXPECT_TRUE(d->pauses.empty());
    // More than 399 ms behind: the picture is held.
    EXPECT_FALSE(movie->CheckSync());
    EXPECT_EQ(movie->syncState, MovieDecoder::SyncPictureHeld);
    EXPECT_EQ(d->pauses, std::vector<bool>{true});

    // Sound far behind instead: the sound is held.
    movie->syncState = MovieDecoder::SyncInStep;
    SetDrift(d, 450);
    EXPECT_FALSE(movie->CheckSync());
    EXPECT_EQ(movie->syncState, MovieDecoder::SyncSoundHeld);
    EXPECT_TRUE(stream.paused);
}

TEST_F(MovieDecoderTest, AResolutionChangeHoldsPictureAndSoundFor120Updates) {
    FakeDecoder* d = Playing();
    SetDrift(d, 0);
    g_display = 1280;
    EXPECT_FALSE(movie->CheckSync());
    EXPECT_EQ(movie->syncState, MovieDecoder::SyncDisplayChange);
    EXPECT_TRUE(stream.paused);
    EXPECT_EQ(d->pauses, std::vector<bool>{true});
    int held = 1;
    while (movie->syncState == MovieDecoder::SyncDisplayChange && held < 200) {
        EXPECT_FALSE(movie->CheckSync());
        ++held;
    }
    EXPECT_EQ(held, 121);
    EXPECT_FALSE(stream.paused);
    EXPECT_EQ(d->pauses, (std::vector<bool>{true, false}));
    EXPECT_EQ(movie->displayMark, 1280);
}

TEST_F(MovieDecoderTest, TheVideoClockFollowsTheGameClockUnlessPausedAndPauseReachesTheDecoder) {
    FakeDecoder* d = Playing();
    stream.state = MovieSoundStream::StateIdle;
    g_nowUs += 16667;
    movie->Update(); // the clock starts
    EXPECT_EQ(d->starts, 1);
    g_nowUs += 16667;
    movie->Update();
    EXPECT_EQ(d->currentTime, 16667);
    EXPECT_EQ(d->previousTime, 0);
    Kivo::Framework::SetMoviePaused(true);
    EXPECT_TRUE(movie->IsPaused());
    EXPECT_EQ(d->pauses, std::vector<bool>{true});
    g_nowUs += 16667;
    movie->Update();
    EXPECT_EQ(d->currentTime, 16667);
    Kivo::Framework::SetMoviePaused(false);
    EXPECT_EQ(d->pauses, (std::vector<bool>{true, false}));
    g_nowUs += 16667;
    movie->Update();
    EXPECT_EQ(d->currentTime, 33334);
}

TEST_F(MovieDecoderTest, TheAudioClockMovesInWholeSixtiethsAndACueMovieEndsWithItsSound) {
    FakeDecoder* d = Playing();
    movie->soundCue = 3;
    d->positionUs = 50000;
    stream.positionMs = 50.0f;
    movie->Update(); // sounding: the clock starts and steps
    EXPECT_EQ(movie->clockStarted, 1);
    // 50 ms of sound: two whole steps, the rest kept for the next update.
    EXPECT_FLOAT_EQ(movie->audioClock, 2 * MovieDecoder::FrameStepNs);
    EXPECT_EQ(d->currentTime, static_cast<i64>(2 * MovieDecoder::FrameStepNs / 1000.0f));
    EXPECT_EQ(movie->GetPlaybackTimeMs(), 33u);
    movie->Update();
    EXPECT_FLOAT_EQ(movie->audioClock, 3 * MovieDecoder::FrameStepNs);
    stream.state = MovieSoundStream::StateIdle;
    movie->Update();
    EXPECT_TRUE(movie->IsFinished());
}

// A movie broken in its container ends by itself, as one whose preparation failed: after 120
// updates without a new picture (updates that hold the picture on purpose do not count), or once
// its clock runs a second past the track's length with pictures shown past it.
TEST_F(MovieDecoderTest, NoNewPictureForLongOrAClockPastTheLengthEndsTheMovie) {
    FakeDecoder* d = Playing();
    stream.state = MovieSoundStream::StateIdle;
    const auto updates = [&](int n) {
        for (int i = 0; i < n && !movie->IsFinished(); ++i) {
            g_nowUs += 16667;
            movie->Update();
        }
    };
    updates(100);
    ++d->pictures; // a new picture starts the count again at the next update
    updates(120);
    EXPECT_FALSE(movie->IsFinished());
    Kivo::Framework::SetMoviePaused(true);
    updates(200);
    EXPECT_FALSE(movie->IsFinished()) << "paused updates hold the picture on purpose";
    Kivo::Framework::SetMoviePaused(false);
    testing::internal::CaptureStderr();
    updates(1);
    EXPECT_TRUE(movie->IsFinished());
    EXPECT_TRUE(d->stopped);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "movie: file 65535 index 65535 gives no new picture for 120 updates; it ends\n");

    // A picture every update, a track of 1 s. A decoder that lags behind the clock (its pictures
    // still within the length) is not broken: it plays on.
    movie = std::make_unique<MovieDecoder>();
    d = Playing();
    stream.state = MovieSoundStream::StateIdle;
    d->durationUs = 1000000;
    d->fileId = 2000;
    d->index = 11;
    for (int i = 0; i < 300; ++i) {
        ++d->pictures;
        d->positionUs = static_cast<u64>(i) * 3000;
        g_nowUs += 16667;
        movie->Update();
    }
    EXPECT_FALSE(movie->IsFinished()) << "a slow decoder's pictures are within the length";
    // Pictures shown past the length: the clock's second past it ends the movie.
    movie = std::make_unique<MovieDecoder>();
    d = Playing();
    stream.state = MovieSoundStream::StateIdle;
    d->durationUs = 1000000;
    d->fileId = 2000;
    d->index = 11;
    int played = 0;
    testing::internal::CaptureStderr();
    while (!movie->IsFinished() && played < 300) {
        ++d->pictures;
        d->positionUs = static_cast<u64>(played) * 16667;
        g_nowUs += 16667;
        movie->Update();
        ++played;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "movie: file 2000 index 11 plays on a second past its length (1000 ms); it ends\n");
    // The first update starts the clock; 2 s of it later comes the end.
    EXPECT_EQ(played, 121);
    // A movie of no known length ends at its own end.
    movie = std::make_unique<MovieDecoder>();
    d = Playing();
    stream.state = MovieSoundStream::StateIdle;
    for (int i = 0; i < 300; ++i) {
        ++d->pictures;
        g_nowUs += 16667;
        movie->Update();
    }
    EXPECT_FALSE(movie->IsFinished());
}

} // namespace
