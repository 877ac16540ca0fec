#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "nn/audio/AudioOut.h"
#include "nn/hid/HidHost.h"
#include "nn/hid/Npad.h"
#include "nn/hid/Vibration.h"
#include "sonk/mixer/MixVoice.h"
#include "sonk/mixer/Mixer.h"
#include "sonk/output/AudioOutput.h"
#include "sonk/SonkTestSupport.h"

namespace {

using sonk::Mixer;
using sonk::MixOutput;
using sonk::MixVoice;
using sonk::OutputStage;
using sonk::SubmixStage;

sonk::MixerParams Params(i32 workers, bool vibration = false) {
    sonk::MixerParams p{};
    p.sampleRate = 48000;
    p.laneCount = 8;
    p.frameLength = 256;
    p.voiceCount = 32;
    p.submixCount = 4;
    p.workerPriority = 0;
    p.workerCoreMask = -1;
    p.workerCount = workers;
    p.vibration = vibration;
    p.tvVolume = p.speakerVolume = p.externalVolume = 1.0f;
    return p;
}

class MixerTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (Mixer::IsStarted()) Mixer::Shutdown();
    }
    sonk_test::ScopedEngineHeap hooks;
};

MixVoice* MonoVoice(const MixOutput* outputs, i32 count, const std::vector<f32>& data, f32 lane0, f32 lane1) {
    MixVoice* v = nullptr;
    EXPECT_EQ(Mixer::CreateVoice(&v, 48000, 1, sonk::MixSampleFormat_Float, nullptr, outputs, count, nullptr, 0, false),
              0);
    f32 matrix[8] = {lane0, lane1};
    v->SetMatrix(matrix);
    v->QueueBlock(data.data(), i32(data.size() * 4), 0, 0);
    v->Play();
    return v;
}

TEST_F(MixerTest, StartRefusesMoreThanEightLanesAndUnknownRecords) {
    sonk::MixerParams p = Params(0);
    p.laneCount = 9;
    EXPECT_EQ(Mixer::Start(p), -1);
    EXPECT_FALSE(Mixer::IsStarted());
    p = Params(0);
    p.sampleRate = 44100; // the output opens only at 48000 or 32000
    EXPECT_EQ(Mixer::Start(p), -1);
    EXPECT_FALSE(Mixer::IsStarted());

    p = Params(0);
    p.tvVolume = 0.5f;
    p.externalVolume = 0.25f;
    ASSERT_EQ(Mixer::Start(p), 0);
    // The device volumes are set by name.
    nn::audio::AudioDeviceName names[16];
    const i32 count = nn::audio::ListAudioDeviceName(names, 16);
    for (i32 i = 0; i < count; ++i) {
        f32 v = 0.0f;
        nn::audio::GetAudioDeviceOutputVolume(&v, &names[i]);
        const std::string name = names[i].name;
        EXPECT_EQ(v, name == "AudioTvOutput" ? 0.5f : (name == "AudioStereoJackOutput" ? 0.25f : 1.0f)) << name;
        nn::audio::SetAudioDeviceOutputVolume(&names[i], 1.0f);
    }
    OutputStage* root = nullptr;
    EXPECT_EQ(Mixer::CreateRootStage(&root, nullptr, 0, sonk::OutputRecordKind_Vibration, 0, 1.0f), -1);
    EXPECT_EQ(root, nullptr);
    EXPECT_EQ(Mixer::CreateRootStage(&root, nullptr, 0, sonk::OutputRecordKind_Main, 0, 1.0f), 0);
    EXPECT_EQ(Mixer::GetRootStage(sonk::OutputRecordKind_Main), root);
    EXPECT_EQ(Mixer::LanesForLayout(0), 8);
    EXPECT_EQ(Mixer::LanesForLayout(1), 0);
    EXPECT_EQ(Mixer::GetFrameBufferBytes(), 256 * 128);
}

TEST_F(MixerTest, FeederRowRendersBeforeTheRowItFeeds) {
    ASSERT_EQ(Mixer::Start(Params(0)), 0);
    OutputStage* root = nullptr;
    ASSERT_EQ(Mixer::CreateRootStage(&root, nullptr, 0, sonk::OutputRecordKind_Main, 0, 1.0f), 0);
    SubmixStage* b = nullptr;
    SubmixStage* a = nullptr;
    const MixOutput toRoot{root, 1.0f};
    ASSERT_EQ(Mixer::CreateSubmixStage(&b, &toRoot, 1, nullptr, 0, 0), 0);
    const MixOutput toB{b, 0.5f};
    ASSERT_EQ(Mixer::CreateSubmixStage(&a, &toB, 1, nullptr, 0, 0), 0);
    EXPECT_EQ(b->GetLevel(), 0);
    EXPECT_EQ(a->GetLevel(), 1);

    const std::vector<f32> data(1024, 0.8f);
    const MixOutput toA{a, 1.0f};
    MonoVoice(&toA, 1, data, 1.0f, 0.0f);
    Mixer::RenderFrame();
    // The voice reached the output through both rows within the same frame.
    EXPECT_FLOAT_EQ(root->GetBuffer()[0], 0.4f);
    EXPECT_FLOAT_EQ(root->GetBuffer()[255 * 8], 0.4f);
    EXPECT_EQ(root->GetBuffer()[1], 0.0f);
}

TEST_F(MixerTest, StoppedVoicesLeaveTheGraphAndFreeTheirObjects) {
    ASSERT_EQ(Mixer::Start(Params(0)), 0);
    OutputStage* root = nullptr;
    ASSERT_EQ(Mixer::CreateRootStage(&root, nullptr, 0, sonk::OutputRecordKind_Main, 0, 1.0f), 0);
    const MixOutput out{root, 1.0f};
    std::vector<MixVoice*> voices;
    for (;;) {
        MixVoice* v = nullptr;
        if (Mixer::CreateVoice(&v, 48000, 2, 1, nullptr, &out, 1, nullptr, 0, false) != 0) {
            EXPECT_EQ(v, nullptr);
            break;
        }
        voices.push_back(v);
    }
    EXPECT_EQ(voices.size(), 32u + 4u); // voices take the room that rows left unused
    // A voice of nine channels is listed but stays idle until it is stopped.
    voices.back()->Stop();
    Mixer::RenderFrame();
    MixVoice* wide = nullptr;
    ASSERT_EQ(Mixer::CreateVoice(&wide, 48000, 9, 1, nullptr, &out, 1, nullptr, 0, false), 0);
    EXPECT_EQ(wide->GetState(), sonk::MixVoiceState_Idle);
    EXPECT_EQ(wide->Play(), -1);
    Mixer::RenderFrame();
    voices.back() = wide;
    for (MixVoice* v : voices)
        v->Stop();
    Mixer::RenderFrame();
    MixVoice* again = nullptr;
    EXPECT_EQ(Mixer::CreateVoice(&again, 48000, 2, 1, nullptr, &out, 1, nullptr, 0, false), 0);
    MixVoice* heap = nullptr;
    EXPECT_EQ(Mixer::CreateVoice(&heap, 48000, 2, 1, nullptr, &out, 1, nullptr, 0, true), 0);
    heap->Stop();
    Mixer::RenderFrame();
}

// Each voice renders from its own matrix slot, also when render workers take two voices at once;
// a stopped voice's slot is freed by the mixer and the next voice finds it cleared.
TEST_F(MixerTest, VoicesRenderFromTheirOwnMatrixSlots) {
    for (i32 workers : {0, 2}) {
        SCOPED_TRACE(workers);
        ASSERT_EQ(Mixer::Start(Params(workers)), 0);
        OutputStage* root = nullptr;
        ASSERT_EQ(Mixer::CreateRootStage(&root, nullptr, 0, sonk::OutputRecordKind_Main, 0, 1.0f), 0);
        const MixOutput out{root, 1.0f};
        const std::vector<f32> loud(2048, 0.8f), soft(2048, 0.4f);
        MixVoice* a = MonoVoice(&out, 1, loud, 1.0f, 0.0f);
        MixVoice* b = MonoVoice(&out, 1, soft, 0.0f, 0.5f);
        b->SetGain(0.5f);
        ASSERT_NE(a->GetSlot(), nullptr);
        ASSERT_NE(b->GetSlot(), nullptr);
        EXPECT_NE(a->GetSlot(), b->GetSlot());
        // The slot holds the levels, channel-major: row = channel, column = lane.
        EXPECT_EQ(a->GetSlot()->matrix[0], 1.0f);
        EXPECT_EQ(b->GetSlot()->matrix[1], 0.5f);
        EXPECT_EQ(b->GetSlot()->gain, 0.5f);
        Mixer::RenderFrame();
        const f32* frame = root->GetBuffer();
        for (i32 f : {0, 100, 255}) {
            EXPECT_FLOAT_EQ(frame[f * 8 + 0], 0.8f) << f;
            // 0.4 x 0.5 level x a gain that ramps from 1 to 0.5 over the first frame
            EXPECT_NEAR(frame[f * 8 + 1], 0.2f - 0.1f * f32(f) / 255.0f, 0.001f) << f;
            for (i32 l = 2; l < 8; ++l)
                EXPECT_EQ(frame[f * 8 + l], 0.0f) << f << " " << l;
        }
        // Levels changed after the frame reach the next one through the slot.
        f32 moved[8] = {0.0f, 0.0f, 1.0f};
        a->SetMatrix(moved);
        Mixer::RenderFrame();
        EXPECT_EQ(root->GetBuffer()[0], 0.0f);
        EXPECT_FLOAT_EQ(root->GetBuffer()[2], 0.8f);
        EXPECT_FLOAT_EQ(root->GetBuffer()[1], 0.1f); // 0.4 x 0.5 level x 0.5 gain

        sonk::MatrixSlot* freed = a->GetSlot();
        const u64 owner = freed->owner;
        EXPECT_NE(owner, 0u);
        a->Stop();
        Mixer::RenderFrame();
        EXPECT_EQ(freed->owner, 0u);
        EXPECT_NE(b->GetSlot()->owner, 0u);
        MixVoice* c = nullptr;
        ASSERT_EQ(Mixer::CreateVoice(&c, 48000, 1, sonk::MixSampleFormat_Float, nullptr, &out, 1, nullptr, 0, false), 0);
        EXPECT_EQ(c->GetSlot(), freed); // the lowest free slot
        EXPECT_NE(freed->owner, owner);
        EXPECT_EQ(c->GetGain(), 1.0f);
        f32 levels[8];
        ASSERT_EQ(c->GetMatrix(levels), 0);
        for (f32 v : levels)
            EXPECT_EQ(v, 0.0f);
        Mixer::Shutdown();
    }
}

// Renders frames of a graph with voices at several pitches over two rows.
std::vector<f32> RenderGraph(i32 workers) {
    EXPECT_EQ(Mixer::Start(Params(workers)), 0);
    OutputStage* root = nullptr;
    EXPECT_EQ(Mixer::CreateRootStage(&root, nullptr, 0, sonk::OutputRecordKind_Main, 0, 0.9f), 0);
    SubmixStage* low = nullptr;
    SubmixStage* high = nullptr;
    const MixOutput toRoot{root, 1.0f};
    Mixer::CreateSubmixStage(&low, &toRoot, 1, nullptr, 0, 0);
    const MixOutput both[2] = {{low, 0.7f}, {root, 0.3f}};
    Mixer::CreateSubmixStage(&high, both, 2, nullptr, 0, 0);
    static std::vector<f32> data;
    data.resize(4096);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = std::sin(f32(i) * 0.01f);
    for (int i = 0; i < 24; ++i) {
        sonk::MixStage* stages[3] = {root, low, high};
        const MixOutput target{stages[i % 3], 0.1f + 0.01f * f32(i)};
        MixVoice* v = MonoVoice(&target, 1, data, 0.5f, 0.25f * f32(i % 4));
        v->SetPitch(0.5f + 0.1f * f32(i % 7));
    }
    std::vector<f32> frames;
    for (int f = 0; f < 12; ++f) {
        Mixer::RenderFrame();
        frames.insert(frames.end(), root->GetBuffer(), root->GetBuffer() + 256 * 8);
    }
    Mixer::Shutdown();
    return frames;
}

TEST_F(MixerTest, WorkersRenderBitIdenticalFrames) {
    const std::size_t before = sonk_test::TrackingHeap::Get().LiveCount();
    const std::vector<f32> single = RenderGraph(0);
    EXPECT_EQ(sonk_test::TrackingHeap::Get().LiveCount(), before); // shutdown returns every block
    const std::vector<f32> parallel = RenderGraph(2);
    EXPECT_EQ(sonk_test::TrackingHeap::Get().LiveCount(), before);
    ASSERT_EQ(single.size(), parallel.size());
    EXPECT_EQ(std::memcmp(single.data(), parallel.data(), single.size() * sizeof(f32)), 0);
    f32 peak = 0.0f;
    for (f32 v : single)
        peak = std::fmax(peak, std::fabs(v));
    EXPECT_GT(peak, 0.1f); // the graph did mix something
}

// Polls without a fixed expectation of speed; gives up after 20 s.
template <typename F> bool Eventually(F condition) {
    for (int i = 0; i < 2000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(MixerTest, VibrationRecordReachesTheControllerHandles) {
    nn::hid::host::ResetForTest();
    ASSERT_EQ(Mixer::Start(Params(0, true)), 0);
    OutputStage* root = nullptr;
    OutputStage* vib = nullptr;
    ASSERT_EQ(Mixer::CreateRootStage(&root, nullptr, 0, sonk::OutputRecordKind_Main, 0, 1.0f), 0);
    ASSERT_EQ(Mixer::CreateRootStage(&vib, nullptr, 0, sonk::OutputRecordKind_Vibration, 0, 1.0f), 0);
    // A loud 40 Hz square wave, sent only to the vibration record.
    static std::vector<f32> data(48000);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = (i / 600) % 2 ? 0.9f : -0.9f;
    const MixOutput toVib{vib, 1.0f};
    MonoVoice(&toVib, 1, data, 1.0f, 0.0f);

    nn::hid::VibrationDeviceHandle handheld[2];
    ASSERT_EQ(nn::hid::GetVibrationDeviceHandles(handheld, 2, nn::hid::NpadId_Handheld, nn::hid::NpadStyleHandheld), 2);
    nn::hid::VibrationDeviceHandle player[2];
    ASSERT_EQ(nn::hid::GetVibrationDeviceHandles(player, 2, nn::hid::NpadId_No1, nn::hid::NpadStyleFullKey), 2);

    ASSERT_EQ(sonk::AudioOutput::StartThread(), 0);
    EXPECT_TRUE(Eventually([&] { return nn::hid::host::GetSentVibrationCount(handheld[1]) > 0; }));
    EXPECT_EQ(nn::hid::host::GetSentVibrationCount(player[0]), 0);
    EXPECT_GT(nn::hid::host::GetSentVibrationValue(handheld[0]).amplitudeLow, 0.3f);

    // Player 1 connects: the values move to its handles.
    nn::hid::host::SetNpadStyleSet(nn::hid::NpadId_No1, nn::hid::NpadStyleFullKey);
    EXPECT_TRUE(Eventually([&] { return nn::hid::host::GetSentVibrationCount(player[1]) > 0; }));

    // A suspended output releases nothing, so nothing is rendered or sent until it resumes.
    Mixer::SuspendOutput();
    // Buffers released before the stop may still be on their way; wait until the count has
    // rested for 300 ms (a loaded machine can hold the output thread back that long).
    int held = nn::hid::host::GetSentVibrationCount(player[1]);
    for (int i = 0, still = 0; i < 200 && still < 6; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const int now = nn::hid::host::GetSentVibrationCount(player[1]);
        still = now == held ? still + 1 : 0;
        held = now;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(nn::hid::host::GetSentVibrationCount(player[1]), held);
    Mixer::ResumeOutput();
    EXPECT_TRUE(Eventually([&] { return nn::hid::host::GetSentVibrationCount(player[1]) > held; }));
    Mixer::Shutdown();
    nn::hid::host::ResetForTest();
}

} // namespace

namespace {

// The update side working while the output thread and two workers render: voices come and go,
// their parameters change under the voice-parameter lock, blocks are queued as they run out.
TEST_F(MixerTest, UpdateSideAndRenderWorkersShareTheGraph) {
    sonk::MixerParams p = Params(2, true);
    ASSERT_EQ(Mixer::Start(p), 0);
    OutputStage* root = nullptr;
    OutputStage* vib = nullptr;
    ASSERT_EQ(Mixer::CreateRootStage(&root, nullptr, 0, sonk::OutputRecordKind_Main, 0, 1.0f), 0);
    ASSERT_EQ(Mixer::CreateRootStage(&vib, nullptr, 0, sonk::OutputRecordKind_Vibration, 0, 1.0f), 0);
    SubmixStage* row = nullptr;
    const MixOutput toRoot{root, 1.0f};
    ASSERT_EQ(Mixer::CreateSubmixStage(&row, &toRoot, 1, nullptr, 0, 0), 0);
    static std::vector<i16> data(2048, 1000);
    const MixOutput targets[2] = {{row, 0.5f}, {vib, 1.0f}};
    ASSERT_EQ(sonk::AudioOutput::StartThread(), 0);

    std::vector<MixVoice*> live;
    for (int pass = 0; pass < 60; ++pass) {
        if (live.size() < 8) {
            MixVoice* v = nullptr;
            if (Mixer::CreateVoice(&v, 32000, 1, sonk::MixSampleFormat_Int16, nullptr, targets, 2, nullptr, 0,
                                   pass % 5 == 0) == 0) {
                f32 matrix[8] = {0.5f, 0.5f};
                v->SetMatrix(matrix);
                v->Play();
                live.push_back(v);
            }
        }
        Mixer::LockVoiceParams();
        for (std::size_t i = 0; i < live.size(); ++i) {
            live[i]->SetGain(0.1f * f32((pass + i) % 10));
            live[i]->SetPitch(0.5f + 0.25f * f32(i % 4));
        }
        Mixer::UnlockVoiceParams();
        for (MixVoice* v : live)
            v->QueueBlock(data.data(), i32(data.size() * 2), 0, 0); // refused when full
        live[0]->SetOutputGain(0, 0.25f);
        if (pass % 7 == 6) {
            live.front()->Stop();
            live.erase(live.begin());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (MixVoice* v : live)
        v->Stop();
    Mixer::Shutdown();
}

} // namespace
