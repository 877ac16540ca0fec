// The movie playback controller over a decoder and a sound stream that the tests drive.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "kivo/framework/MovieDecoder.h"
#include "kivo/platform/GraphicsDevice.h"
#include "ks/memory/CHeap.h"

using Kivo::Framework::MovieDecoder;
using Kivo::Framework::MovieSoundRequest;
using Kivo::Framework::MovieSoundStream;
using Kivo::Framework::VideoDecoder;

namespace {

// Test stand-in: no decoding, every answer is set by the test.
class FakeVideoDecoder : public VideoDecoder {
public:
    explicit FakeVideoDecoder(bool* deleted) : deleted(deleted) {}
    ~FakeVideoDecoder() override {
        if (deleted) *deleted = true;
    }
    void Present(i64 timeUs) override { presented.push_back(timeUs); }
    i64 GetVideoTime() const override { return videoTimeUs; }
    bool IsPreparing() const override { return preparing; }
    void StartClock() override { ++clockStarts; }
    void BeginStop() override {
        ++stopsBegun;
        if (stopsAtOnce) stopped = true;
    }
    bool HasStopped() const override { return stopped; }
    bool IsRunning() const override { return running; }
    bool HasReachedEnd() const override { return atEnd; }
    void Hold(bool held) override { pictureHeld = held; }

    bool* deleted;
    std::vector<i64> presented;
    i64 videoTimeUs = 0;
    bool preparing = false;
    bool stopped = false;
    bool stopsAtOnce = false;
    bool running = true;
    bool atEnd = false;
    bool pictureHeld = false;
    int clockStarts = 0;
    int stopsBegun = 0;
};

class FakeStream : public MovieSoundStream {
public:
    f32 GetPositionMs() const override { return positionMs; }
    u32 GetState() const override { return state; }
    void Start(const void* d, u64 s) override {
        data = d;
        size = s;
        ++starts;
    }
    void Hold() override { held = true; }
    void Release() override { held = false; }
    bool IsHeld() const override { return held; }
    void Stop(bool soundOnly) override { stops.push_back(soundOnly); }

    f32 positionMs = 0.0f;
    u32 state = 0;
    bool held = false;
    const void* data = nullptr;
    u64 size = 0;
    int starts = 0;
    std::vector<bool> stops;
};

class FakeRequest : public MovieSoundRequest {
public:
    explicit FakeRequest(bool* deleted) : deleted(deleted) {}
    ~FakeRequest() override { *deleted = true; }
    bool IsFinished() const override { return finishedLoading; }
    void Finish() override {}
    bool* deleted;
    bool finishedLoading = false;
};

i64 g_nowUs = 1000000;
i64 FakeNow() {
    return g_nowUs;
}

class MovieDecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_nowUs = 1000000;
        MovieDecoder::SetClockSource(&FakeNow);
        MovieDecoder::SetSoundStream(&stream);
        previousDevice = Kivo::Platform::g_graphicsDevice;
        Kivo::Platform::g_graphicsDevice = &device;
    }
    void TearDown() override {
        MovieDecoder::SetSoundStream(nullptr);
        MovieDecoder::SetClockSource(nullptr);
        Kivo::Platform::g_graphicsDevice = previousDevice;
    }
    FakeVideoDecoder* OpenSilent() {
        auto* d = new FakeVideoDecoder(&decoderDeleted);
        movie.Open(d, nullptr, nullptr, 0);
        return d;
    }
    // A movie in step with sample collection over; drift measured at `drift` ms.
    FakeVideoDecoder* InStep() {
        FakeVideoDecoder* d = OpenSilent();
        stream.state = MovieSoundStream::StatePlaying;
        return d;
    }
    void SetDrift(FakeVideoDecoder* d, i64 driftMs) {
        d->videoTimeUs = 10000000;
        stream.positionMs = static_cast<f32>(10000 + driftMs);
    }

    Kivo::Platform::GraphicsDevice device{1920, 1080}; // mode 0
    Kivo::Platform::GraphicsDevice* previousDevice = nullptr;
    FakeStream stream;
    // The flags outlive the decoder, which deletes what it holds when it ends.
    bool decoderDeleted = false;
    bool requestDeleted = false;
    MovieDecoder movie;
};

TEST_F(MovieDecoderTest, PublishesItselfAndReportsActivity) {
    EXPECT_EQ(MovieDecoder::GetInstance(), &movie);
    EXPECT_FALSE(MovieDecoder::IsActive());
    OpenSilent();
    EXPECT_TRUE(MovieDecoder::IsActive());
    {
        MovieDecoder other;
        EXPECT_EQ(MovieDecoder::GetInstance(), &other);
    }
    EXPECT_EQ(MovieDecoder::GetInstance(), nullptr);
}

TEST_F(MovieDecoderTest, CloseStateMachineStepByStep) {
    FakeVideoDecoder* d = OpenSilent();
    movie.Update();
    ASSERT_TRUE(movie.started);
    EXPECT_TRUE(movie.StepClose()); // playing: nothing to close

    movie.Stop(false);
    EXPECT_EQ(movie.closeState, 1u);
    EXPECT_TRUE(movie.stopRequested);
    movie.Stop(false); // only from state 0
    EXPECT_EQ(movie.closeState, 1u);

    EXPECT_FALSE(movie.StepClose());
    EXPECT_EQ(movie.closeState, 2u);
    EXPECT_EQ(d->stopsBegun, 1);
    EXPECT_FALSE(movie.StepClose());
    EXPECT_EQ(movie.closeState, 2u); // the decoder has not stopped yet
    d->stopped = true;
    EXPECT_FALSE(movie.StepClose());
    EXPECT_EQ(movie.closeState, 3u);
    EXPECT_FALSE(decoderDeleted);
    EXPECT_TRUE(movie.StepClose());
    EXPECT_EQ(movie.closeState, 4u);
    EXPECT_TRUE(decoderDeleted);
    EXPECT_EQ(movie.decoder, nullptr);
    EXPECT_FALSE(MovieDecoder::IsActive());
    EXPECT_TRUE(movie.StepClose());
}

TEST_F(MovieDecoderTest, StopRequestedBeforeStartWaitsForTheNextUpdate) {
    FakeVideoDecoder* d = OpenSilent();
    d->preparing = true;
    movie.Stop(false);
    EXPECT_FALSE(movie.StepClose()); // not started: stays requested
    EXPECT_EQ(movie.closeState, 1u);
    movie.Update(); // a stop request starts and finishes at once
    EXPECT_TRUE(movie.started);
    EXPECT_TRUE(movie.finished);
    EXPECT_FALSE(movie.StepClose());
    EXPECT_EQ(movie.closeState, 2u);
}

TEST_F(MovieDecoderTest, CloseRunsTheMachineToTheEnd) {
    FakeVideoDecoder* d = OpenSilent();
    d->stopsAtOnce = true;
    movie.Update();
    movie.Close();
    EXPECT_TRUE(decoderDeleted);
    EXPECT_EQ(movie.closeState, 4u);
    EXPECT_FALSE(MovieDecoder::IsActive());

    // A stop left pending on a movie that no longer updates still closes.
    decoderDeleted = false;
    OpenSilent();
    movie.Stop(false);
    movie.active = 0;
    movie.Close();
    EXPECT_TRUE(decoderDeleted);
}

TEST_F(MovieDecoderTest, StopPassesSoundOnlyAndKeepsThePicture) {
    auto* d = new FakeVideoDecoder(&decoderDeleted);
    movie.Open(d, new FakeRequest(&requestDeleted), nullptr, 0);
    movie.Stop(true);
    ASSERT_EQ(stream.stops.size(), 1u);
    EXPECT_TRUE(stream.stops[0]);
    EXPECT_EQ(movie.closeState, 0u);
    movie.Stop(false);
    EXPECT_FALSE(stream.stops[1]);
    EXPECT_EQ(movie.closeState, 1u);
}

TEST_F(MovieDecoderTest, SoundStartsWhenStreamIdleAndDataLoaded) {
    auto* request = new FakeRequest(&requestDeleted);
    void* data = ks::memory::cheap::Malloc(64);
    auto* d = new FakeVideoDecoder(&decoderDeleted);
    d->preparing = true;
    movie.Open(d, request, data, 64);
    movie.Update();
    EXPECT_FALSE(movie.started); // preparing
    d->preparing = false;
    stream.state = 3;
    movie.Update();
    EXPECT_FALSE(movie.started); // stream 0 still busy
    stream.state = 0;
    movie.Update();
    EXPECT_FALSE(movie.started); // sound data still loading
    request->finishedLoading = true;
    movie.Update();
    EXPECT_TRUE(movie.started);
    EXPECT_EQ(movie.startedFlag, 1);
    EXPECT_TRUE(requestDeleted);
    EXPECT_EQ(stream.starts, 1);
    EXPECT_EQ(stream.data, data);
    EXPECT_EQ(stream.size, 64u);

    // The sound clock: the first playing update starts the decoder's clock at 0.
    stream.state = MovieSoundStream::StatePlaying;
    stream.positionMs = 5.0f;
    movie.Update();
    EXPECT_EQ(d->clockStarts, 1);
    ASSERT_GE(d->presented.size(), 2u);
    EXPECT_EQ(d->presented[0], 0);
    EXPECT_EQ(movie.framesShown, 1u);
    // Sound ending after the clock started finishes the movie.
    stream.state = 0;
    movie.Update();
    EXPECT_TRUE(movie.finished);
}

TEST_F(MovieDecoderTest, WallClockAdvancesPresentTimeUnlessPaused) {
    FakeVideoDecoder* d = OpenSilent();
    movie.Update(); // starts
    movie.Update(); // clock starts, nothing elapsed
    EXPECT_EQ(d->clockStarts, 1);
    g_nowUs += 16000;
    movie.Update();
    EXPECT_EQ(d->presented.back(), 16000);
    movie.paused = 1;
    g_nowUs += 16000;
    movie.Update();
    EXPECT_EQ(d->presented.back(), 16000);
    movie.paused = 0;
    g_nowUs += 20000;
    movie.Update();
    EXPECT_EQ(d->presented.back(), 36000);
    d->atEnd = true;
    movie.Update();
    EXPECT_TRUE(movie.finished);
    d->running = false;
    movie.Update();
    EXPECT_TRUE(movie.finished);
}

TEST_F(MovieDecoderTest, DriftHoldsAgainstTheRunningAverage) {
    struct Case {
        i64 average;
        i64 drift;
        u32 syncState; // 0 no hold, 1 picture held, 2 sound held
    };
    const Case cases[] = {
        {0, 150, 0},   {0, 199, 0},     {0, 200, 2},     {0, -250, 1},   {300, 350, 0},
        {300, 450, 2}, {-350, -399, 0}, {-350, -401, 1}, {-100, 150, 2}, {0, 0, 0},
    };
    for (const Case& c : cases) {
        bool deleted = false; // outlives the decoder, which deletes its video decoder
        MovieDecoder m;
        auto* d = new FakeVideoDecoder(&deleted);
        m.Open(d, nullptr, nullptr, 0);
        stream.state = MovieSoundStream::StatePlaying;
        stream.held = false;
        SetDrift(d, c.average);
        for (int i = 0; i < MovieDecoder::DriftSampleCount; ++i)
            ASSERT_TRUE(m.Sync());
        EXPECT_EQ(m.driftSamples, 30);
        SetDrift(d, c.drift);
        const bool inStep = m.Sync();
        EXPECT_EQ(m.syncState, c.syncState) << c.average << " / " << c.drift;
        EXPECT_EQ(inStep, c.syncState == 0);
        EXPECT_EQ(d->pictureHeld, c.syncState == 1);
        EXPECT_EQ(stream.held, c.syncState == 2);
    }
}

TEST_F(MovieDecoderTest, HoldsReleaseWithin17MsAndSamplingRestarts) {
    FakeVideoDecoder* d = InStep();
    SetDrift(d, 0);
    for (int i = 0; i < 30; ++i)
        movie.Sync();
    SetDrift(d, -500);
    EXPECT_FALSE(movie.Sync());
    EXPECT_EQ(movie.syncState, 1u);
    SetDrift(d, -18);
    EXPECT_TRUE(movie.Sync());
    EXPECT_TRUE(d->pictureHeld);
    SetDrift(d, -17);
    EXPECT_TRUE(movie.Sync());
    EXPECT_EQ(movie.syncState, 0u);
    EXPECT_FALSE(d->pictureHeld);
    EXPECT_EQ(movie.driftSamples, 0);
    // The first 30 measurements after a hold only collect samples.
    SetDrift(d, 1000);
    for (int i = 0; i < 30; ++i)
        EXPECT_TRUE(movie.Sync()) << i;
    EXPECT_FALSE(movie.Sync()); // average 1000, |drift| over 400
    EXPECT_EQ(movie.syncState, 2u);
    EXPECT_TRUE(stream.held);
    SetDrift(d, 18);
    EXPECT_FALSE(movie.Sync());
    EXPECT_TRUE(stream.held);
    SetDrift(d, 17);
    EXPECT_FALSE(movie.Sync());
    EXPECT_EQ(movie.syncState, 0u);
    EXPECT_FALSE(stream.held);
    EXPECT_EQ(movie.driftSamples, 0);
}

TEST_F(MovieDecoderTest, StoppingMovieAndEarlyFramesSkipTheDriftCheck) {
    FakeVideoDecoder* d = InStep();
    d->videoTimeUs = 999;
    EXPECT_FALSE(movie.Sync()); // below 1 ms of video
    EXPECT_EQ(movie.driftSamples, 0);
    SetDrift(d, 0);
    movie.finished = 1;
    EXPECT_TRUE(movie.Sync());
    EXPECT_EQ(movie.driftSamples, 0);
}

TEST_F(MovieDecoderTest, DisplayChangeHoldsBothFor120Updates) {
    FakeVideoDecoder* d = InStep();
    SetDrift(d, 0);
    device.displayMode = 1;
    EXPECT_FALSE(movie.Sync());
    EXPECT_EQ(movie.syncState, 3u);
    EXPECT_EQ(movie.holdFrames, 120);
    EXPECT_TRUE(d->pictureHeld);
    EXPECT_TRUE(stream.held);
    for (int i = 1; i < 120; ++i) {
        EXPECT_FALSE(movie.Sync());
        ASSERT_TRUE(d->pictureHeld && stream.held) << i;
    }
    EXPECT_FALSE(movie.Sync()); // the 120th update releases both
    EXPECT_EQ(movie.syncState, 0u);
    EXPECT_FALSE(d->pictureHeld);
    EXPECT_FALSE(stream.held);
    EXPECT_TRUE(movie.Sync()); // same mode: sampling again
    EXPECT_EQ(movie.driftSamples, 1);
}

TEST_F(MovieDecoderTest, CatchUpStepsAtLeastOneFrame) {
    struct Case {
        f32 positionMs;
        f32 videoTimeBefore;
        f32 videoTimeAfter;
    };
    const Case cases[] = {
        {5.0f, 0.0f, 16666668.0f},         // less than a frame behind: still one step
        {50.0f, 0.0f, 33333336.0f},        // 50 ms: two steps, the rest is carried
        {16.0f, 33333336.0f, 50000004.0f}, // ahead of the sound: one step all the same
    };
    for (const Case& c : cases) {
        bool deleted = false; // outlives the decoder, which deletes its video decoder
        MovieDecoder m;
        m.Open(new FakeVideoDecoder(&deleted), nullptr, nullptr, 0);
        stream.state = MovieSoundStream::StatePlaying;
        stream.held = false;
        stream.positionMs = c.positionMs;
        m.videoTime = c.videoTimeBefore;
        m.CatchUp();
        EXPECT_FLOAT_EQ(m.videoTime, c.videoTimeAfter) << c.positionMs;
        EXPECT_LT(m.catchUp, MovieDecoder::FrameStepNs);
    }
    OpenSilent();
    stream.state = MovieSoundStream::StatePlaying;
    stream.positionMs = 50.0f;
    stream.held = true;
    movie.CatchUp();
    EXPECT_EQ(movie.videoTime, 0.0f); // held sound: no catch-up
}

// A movie with its own sound track: the sound starts with the first picture even while stream
// 0 still plays something, the picture keeps to the game clock whatever the sound's position,
// and a sound running ahead is held until the picture has caught up with it.
TEST_F(MovieDecoderTest, TrackSoundFollowsThePictureOnTheGameClock) {
    auto* d = new FakeVideoDecoder(&decoderDeleted);
    void* bank = ks::memory::cheap::Malloc(64);
    movie.OpenWithTrackSound(d, bank, 64);
    EXPECT_TRUE(movie.hasSound);
    stream.state = MovieSoundStream::StatePlaying; // the stream is busy: no wait for it
    movie.Update();
    ASSERT_TRUE(movie.started);
    EXPECT_EQ(stream.starts, 1);
    EXPECT_EQ(stream.data, bank);
    EXPECT_EQ(stream.size, 64u);

    struct Step {
        i64 advanceUs;
        f32 soundMs;
        i64 presentedUs;
        bool held;
    };
    const Step steps[] = {
        {0, 0.0f, 0, false},              // the clock starts; no sound yet
        {100000, 90.0f, 100000, false},   // in step
        {100000, 150.0f, 200000, false},  // behind the picture: it plays on, the picture too
        {100000, 700.0f, 300000, true},   // 400 ms ahead: the sound is held
        {100000, 700.0f, 400000, true},   // still ahead
        {300000, 700.0f, 700000, false},  // caught up: released
        {100000, 1500.0f, 800000, true},  // ahead again
        {682000, 1500.0f, 1482000, true}, // 18 ms ahead: still held
        {1024, 1500.0f, 1483024, false},  // 17 ms: released
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        g_nowUs += s.advanceUs;
        stream.positionMs = s.soundMs;
        movie.Update();
        EXPECT_EQ(d->presented.back(), s.presentedUs) << i;
        EXPECT_EQ(stream.held, s.held) << i;
    }
    EXPECT_FALSE(d->pictureHeld);

    // A sound-only stop fades the sound while the picture goes on.
    movie.Stop(true);
    EXPECT_EQ(movie.closeState, 0u);
    EXPECT_EQ(stream.stops, (std::vector<bool>{true}));
}

TEST_F(MovieDecoderTest, TrackSoundIsCutBeforeThePicturesEndAndPlaysOutAfterIt) {
    for (const bool atEnd : {false, true}) {
        SCOPED_TRACE(atEnd);
        stream.stops.clear();
        auto* d = new FakeVideoDecoder(&decoderDeleted);
        d->stopsAtOnce = true;
        movie.OpenWithTrackSound(d, ks::memory::cheap::Malloc(64), 64);
        movie.Update();
        movie.Update();
        d->atEnd = atEnd;
        movie.Update();
        EXPECT_EQ(movie.finished, atEnd ? 1 : 0);
        movie.Stop(false);
        EXPECT_EQ(movie.closeState, 1u);
        EXPECT_EQ(stream.stops, atEnd ? std::vector<bool>{} : std::vector<bool>{false});
        while (!movie.StepClose())
            movie.Update();
    }
}

// Without a sound bank (a silent movie, or no memory for it) nothing is started on stream 0.
TEST_F(MovieDecoderTest, TrackSoundWithoutABankPlaysSilently) {
    auto* d = new FakeVideoDecoder(&decoderDeleted);
    movie.OpenWithTrackSound(d, nullptr, 0);
    EXPECT_FALSE(movie.hasSound);
    movie.Update();
    movie.Update();
    g_nowUs += 50000;
    movie.Update();
    EXPECT_EQ(stream.starts, 0);
    EXPECT_EQ(d->presented.back(), 50000);
    movie.Stop(false);
    EXPECT_TRUE(stream.stops.empty());
}

} // namespace
