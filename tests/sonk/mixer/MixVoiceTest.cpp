#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include "sonk/effect/Effect.h"
#include "sonk/mixer/MixVoice.h"
#include "sonk/SonkTestSupport.h"

namespace {

using sonk::MixFormat;
using sonk::MixOutput;
using sonk::MixVoice;
using sonk::OutputStage;

constexpr MixFormat kFormat{48000, 8, 256, 256 * 128};

// Frame buffers as the mixer's pools hand them out.
struct Buffer {
    Buffer() : data(std::size_t(kFormat.frameBufferBytes / 4), 0.0f) {}
    f32* get() { return data.data(); }
    std::vector<f32> data;
};

struct Listener : sonk::MixVoiceListener {
    void OnBlockDone(u64 user) override { done.push_back(user); }
    void OnCue(f32 cue, f32, f32) override { cues.push_back(cue); }
    std::vector<u64> done;
    std::vector<f32> cues;
};

class MixVoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        main.Setup(kFormat, mainBuffer.get(), nullptr, 0, 0, 1.0f);
        vibration.Setup(kFormat, vibrationBuffer.get(), nullptr, 0, 0, 1.0f);
        // The slot the mixer would give the voice when it joins.
        ASSERT_TRUE(sonk::CreateMatrixTable(slots, MixVoice::MaxChannels, kFormat.lanes, 1));
        sonk::MatrixSlot* slot = nullptr;
        ASSERT_EQ(sonk::RegisterMatrixSlot(&slots, 1, &slot), 0);
        voice.AttachSlot(slot);
    }
    void TearDown() override {
        voice.AttachSlot(nullptr);
        sonk::DestroyMatrixTable(slots);
    }

    // A mono voice routed to lane 0 of the main stage.
    void SetupMono(i32 format, i32 rate = 48000, bool withVibration = false) {
        const MixOutput outputs[2] = {{&main, 1.0f}, {&vibration, 1.0f}};
        ASSERT_EQ(
            voice.Setup(kFormat, rate, 1, format, &listener, outputs, withVibration ? 2 : 1, nullptr, 0, &vibration),
            0);
        f32 matrix[8] = {1.0f};
        voice.SetMatrix(matrix);
    }

    // One mixer frame of this voice alone; returns lane 0 of the main stage.
    std::vector<f32> Frame(i32 lane = 0, OutputStage* stage = nullptr) {
        if (stage == nullptr) stage = &main;
        for (OutputStage* s : {&main, &vibration}) {
            s->BeginFrame();
            s->PlanFrames();
        }
        voice.SyncParameters();
        voice.Process(scratch.get(), vibrationScratch.get());
        for (OutputStage* s : {&main, &vibration})
            s->FinishFrame();
        std::vector<f32> out(256);
        for (int i = 0; i < 256; ++i)
            out[std::size_t(i)] = stage->GetBuffer()[i * 8 + lane];
        return out;
    }

    sonk_test::ScopedEngineHeap hooks;
    sonk::MatrixTable slots;
    Buffer mainBuffer, vibrationBuffer, scratch, vibrationScratch;
    OutputStage main, vibration;
    MixVoice voice;
    Listener listener;
};

std::vector<f32> Ramp(int n) {
    std::vector<f32> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[std::size_t(i)] = 0.001f * f32(i + 1);
    return v;
}

TEST_F(MixVoiceTest, PitchOneCopiesFrameForFrame) {
    SetupMono(sonk::MixSampleFormat_Float);
    const std::vector<f32> src = Ramp(768);
    // Two blocks: a block's last frame is read while stepping into the next one.
    ASSERT_EQ(voice.QueueBlock(src.data(), 512 * 4, 11, 0), 0);
    ASSERT_EQ(voice.QueueBlock(src.data() + 512, 256 * 4, 12, 512), 0);
    voice.Play();
    const std::vector<f32> first = Frame();
    const std::vector<f32> second = Frame();
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(first[std::size_t(i)], src[std::size_t(i)]) << i;
        ASSERT_EQ(second[std::size_t(i)], src[std::size_t(256 + i)]) << i;
    }
    EXPECT_EQ(listener.done, (std::vector<u64>{11}));
}

TEST_F(MixVoiceTest, PitchHalfInterpolatesTwoOutputsPerSourceFrame) {
    SetupMono(sonk::MixSampleFormat_Float);
    const std::vector<f32> src = Ramp(200);
    ASSERT_EQ(voice.QueueBlock(src.data(), 200 * 4, 1, 0), 0);
    voice.SetPitch(0.5f);
    voice.Play();
    const std::vector<f32> out = Frame();
    for (int k = 0; k < 127; ++k) {
        EXPECT_FLOAT_EQ(out[std::size_t(2 * k)], src[std::size_t(k)]) << k;
        EXPECT_FLOAT_EQ(out[std::size_t(2 * k + 1)], 0.5f * (src[std::size_t(k)] + src[std::size_t(k + 1)])) << k;
    }
}

TEST_F(MixVoiceTest, SixteenBitSourceIsScaledAndCrossesBlocks) {
    SetupMono(sonk::MixSampleFormat_Int16);
    std::vector<i16> a(100, 32767), b(300, -16384);
    ASSERT_EQ(voice.QueueBlock(a.data(), 200, 1, 0), 0);
    ASSERT_EQ(voice.QueueBlock(b.data(), 600, 2, 100), 0);
    voice.Play();
    const std::vector<f32> out = Frame();
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[99], 1.0f);
    EXPECT_FLOAT_EQ(out[100], -16384.0f / 32767.0f);
    EXPECT_FLOAT_EQ(out[255], -16384.0f / 32767.0f);
    EXPECT_EQ(listener.done, (std::vector<u64>{1}));
}

TEST_F(MixVoiceTest, CueFrameIsReportedOnceInTheFrameThatReachesIt) {
    SetupMono(sonk::MixSampleFormat_Float);
    const std::vector<f32> src = Ramp(1024);
    ASSERT_EQ(voice.QueueBlock(src.data(), 1024 * 4, 0, 0), 0);
    voice.SetCueFrame(300);
    voice.Play();
    Frame(); // source frames 0-256
    EXPECT_TRUE(listener.cues.empty());
    Frame(); // 256-512
    EXPECT_EQ(listener.cues, (std::vector<f32>{300.0f}));
    Frame();
    EXPECT_EQ(listener.cues.size(), 1u);
}

TEST_F(MixVoiceTest, QueueRefusesAThirdBlockAndBadLengths) {
    SetupMono(sonk::MixSampleFormat_Int16);
    std::vector<i16> data(64);
    EXPECT_EQ(voice.QueueBlock(data.data(), 3, 0, 0), -1); // not whole frames
    EXPECT_EQ(voice.QueueBlock(data.data(), 0, 0, 0), -1);
    EXPECT_EQ(voice.QueueBlock(data.data(), 128, 0, 0), 0);
    EXPECT_EQ(voice.QueueBlock(data.data(), 128, 0, 0), 0);
    EXPECT_EQ(voice.QueueBlock(data.data(), 128, 0, 0), -1);
    voice.Stop();
    EXPECT_EQ(voice.GetState(), sonk::MixVoiceState_Stopped);
    EXPECT_EQ(voice.QueueBlock(data.data(), 128, 0, 0), -1);
    EXPECT_EQ(voice.Play(), -1);
}

TEST_F(MixVoiceTest, StartDelayOfMoreThanAFrame) {
    SetupMono(sonk::MixSampleFormat_Float);
    const std::vector<f32> src = Ramp(600);
    ASSERT_EQ(voice.QueueBlock(src.data(), 600 * 4, 0, 0), 0);
    voice.SetStartDelay(300);
    voice.Play();
    const std::vector<f32> first = Frame();
    EXPECT_EQ(main.GetInputsSnapshot(), 0); // nothing mixed in
    for (f32 v : first)
        ASSERT_EQ(v, 0.0f);
    const std::vector<f32> second = Frame();
    for (int i = 0; i < 44; ++i)
        ASSERT_EQ(second[std::size_t(i)], 0.0f) << i;
    for (int i = 44; i < 256; ++i)
        ASSERT_EQ(second[std::size_t(i)], src[std::size_t(i - 44)]) << i;
}

TEST_F(MixVoiceTest, OutputGainIsClamped) {
    SetupMono(sonk::MixSampleFormat_Float);
    struct Case {
        f32 in, stored;
    };
    for (const Case& c : {Case{5.0f, 3.162f}, Case{-1.0f, 0.0f}, Case{0.5f, 0.5f}}) {
        ASSERT_EQ(voice.SetOutputGain(0, c.in), 0);
        MixOutput out{};
        ASSERT_EQ(voice.GetOutput(&out, 0), 0);
        EXPECT_EQ(out.gain, c.stored);
    }
    EXPECT_EQ(voice.SetOutputGain(1, 1.0f), -1);
}

TEST_F(MixVoiceTest, VibrationOutputGetsTheSignalWithoutTheVoiceGain) {
    SetupMono(sonk::MixSampleFormat_Float, 48000, true);
    const std::vector<f32> src(256, 0.8f);
    ASSERT_EQ(voice.QueueBlock(src.data(), 256 * 4, 0, 0), 0);
    voice.SetGain(0.25f);
    voice.SyncParameters(); // not playing yet: the gain is taken at once
    voice.Play();
    const std::vector<f32> mainOut = Frame();
    std::vector<f32> vib(256);
    for (int i = 0; i < 256; ++i)
        vib[std::size_t(i)] = vibration.GetBuffer()[i * 8];
    EXPECT_FLOAT_EQ(mainOut[100], 0.2f);
    EXPECT_FLOAT_EQ(vib[100], 0.8f);
}

TEST_F(MixVoiceTest, GainRampsLinearlyAcrossTheFrame) {
    SetupMono(sonk::MixSampleFormat_Float);
    const std::vector<f32> src(512, 1.0f);
    ASSERT_EQ(voice.QueueBlock(src.data(), 512 * 4, 0, 0), 0);
    voice.SetGain(0.0f);
    voice.SyncParameters();
    voice.Play();
    voice.SetGain(1.0f);
    const std::vector<f32> out = Frame();
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_NEAR(out[128], 0.5f, 1e-5f);
    EXPECT_NEAR(out[255], 255.0f / 256.0f, 1e-5f);
    const std::vector<f32> next = Frame();
    EXPECT_FLOAT_EQ(next[0], 1.0f);
}

TEST_F(MixVoiceTest, BadSetupStaysIdle) {
    const MixOutput outputs[1] = {{&main, 1.0f}};
    EXPECT_EQ(voice.Setup(kFormat, 48000, 9, 1, nullptr, outputs, 1, nullptr, 0, nullptr), -1);
    EXPECT_EQ(voice.GetState(), sonk::MixVoiceState_Idle);
    EXPECT_EQ(voice.Play(), -1);
    MixVoice other;
    EXPECT_EQ(other.Setup(kFormat, 48000, 1, 0, nullptr, outputs, 1, nullptr, 0, nullptr), -1);
}

// An effect that keeps ringing after its input stops.
struct TailEffect : sonk::Effect {
    bool HasTail() const override { return true; }
    void Process(sonk::RenderBlock* b) override {
        ++calls;
        for (i32 i = 0; i < b->frames * b->channels; ++i)
            b->samples[i] += 0.5f;
    }
    int calls = 0;
};

TEST_F(MixVoiceTest, OutputStageWithoutInputPresentsZerosUnlessAnEffectRings) {
    for (f32& v : mainBuffer.data)
        v = 3.0f; // left over from an earlier frame
    main.BeginFrame();
    main.PlanFrames();
    main.FinishFrame();
    for (f32 v : mainBuffer.data)
        ASSERT_EQ(v, 0.0f);

    auto* tail = new TailEffect();
    sonk::RenderableEffect* chain[1] = {tail};
    OutputStage ringing;
    Buffer buffer;
    ringing.Setup(kFormat, buffer.get(), chain, 1, 0, 2.0f);
    ringing.BeginFrame();
    ringing.PlanFrames();
    ringing.FinishFrame();
    EXPECT_EQ(tail->calls, 1);
    EXPECT_EQ(buffer.data[0], 1.0f); // the tail times the stage gain
    tail->bypassed = 1;
    ringing.BeginFrame();
    ringing.FinishFrame();
    EXPECT_EQ(tail->calls, 1);
    EXPECT_EQ(buffer.data[0], 0.0f);
    delete tail;
}

// Consumes more frames than it delivers, as a time-stretch does.
struct StretchEffect : sonk::Effect {
    f32 GetRateFactor() const override { return 1.3f; }
    void Process(sonk::RenderBlock* b) override {
        frames.push_back(b->frames);
        outFrames.push_back(b->outFrames);
    }
    std::vector<i32> frames, outFrames;
};

TEST_F(MixVoiceTest, RateFactorsPlanFramesAndCarryTheFraction) {
    auto* stretch = new StretchEffect();
    sonk::RenderableEffect* chain[1] = {stretch};
    sonk::SubmixStage row;
    Buffer buffer;
    const MixOutput toMain{&main, 1.0f};
    row.Setup(kFormat, buffer.get(), &toMain, 1, chain, 1, 0);
    const std::vector<i32> expected = {332, 333, 333}; // 332.8, then 0.8 + 332.8, then 0.6 + 332.8
    for (i32 want : expected) {
        main.BeginFrame();
        main.PlanFrames();
        row.BeginFrame();
        row.PlanFrames();
        EXPECT_EQ(row.GetFramesNeeded(), want);
        std::vector<f32> in(std::size_t(want) * 8, 0.1f);
        row.MixIn(in.data(), want, 1.0f);
        row.Process();
        main.FinishFrame();
    }
    EXPECT_EQ(stretch->frames, expected);
    EXPECT_EQ(stretch->outFrames, (std::vector<i32>{256, 256, 256}));
    EXPECT_EQ(main.GetInputsSnapshot(), 1);
    delete stretch;
}

} // namespace
