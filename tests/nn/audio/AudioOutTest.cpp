#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>
#include "nn/audio/AudioOut.h"
#include "nn/hid/VibrationConverter.h"
#include "nn/host/HostOptions.h"
#include "nn/os/Event.h"
#include "support/ScratchDir.h"

namespace {

using namespace nn::audio;

struct OptionsGuard {
    OptionsGuard() : saved(nn::host::Options()) {}
    ~OptionsGuard() { nn::host::Options() = saved; }
    nn::host::HostOptions saved;
};

u32 Le32(const std::vector<u8>& d, std::size_t at) {
    return u32(d[at]) | u32(d[at + 1]) << 8 | u32(d[at + 2]) << 16 | u32(d[at + 3]) << 24;
}

TEST(AudioOutTest, RefusesParametersTheDeviceCannotTake) {
    AudioOutParameter p;
    InitializeAudioOutParameter(&p);
    EXPECT_EQ(p.sampleRate, 48000);
    AudioOut out{};
    nn::os::SystemEventType event{};
    p.sampleRate = 44100;
    EXPECT_TRUE(OpenDefaultAudioOut(&out, &event, p).IsFailure());
    p.sampleRate = 48000;
    p.channelCount = 3;
    EXPECT_TRUE(OpenDefaultAudioOut(&out, &event, p).IsFailure());
    EXPECT_EQ(out.impl, nullptr);
}

// Plays buffers into a sink and waits for each release the way the output thread does.
void PlayBuffers(AudioOut* out, nn::os::SystemEventType* event, std::vector<std::vector<i16>>& data,
                 bool paced = true) {
    std::vector<AudioOutBuffer> buffers(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        SetAudioOutBufferInfo(&buffers[i], data[i].data(), data[i].size() * 2, data[i].size() * 2);
        ASSERT_TRUE(AppendAudioOutBuffer(out, &buffers[i]));
    }
    ASSERT_TRUE(StartAudioOut(out).IsSuccess());
    std::size_t released = 0;
    const auto start = std::chrono::steady_clock::now();
    while (released < data.size()) {
        ASSERT_TRUE(nn::os::TimedWaitEvent(event, nn::TimeSpan::FromSeconds(5)));
        while (AudioOutBuffer* b = GetReleasedAudioOutBuffer(out)) {
            EXPECT_EQ(b, &buffers[released]); // released in the order appended
            ++released;
        }
    }
    // The timed sinks take each buffer's own length to play it: 256 frames at 48 kHz. (SDL's
    // device takes what it buffers ahead at once.)
    if (paced) {
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(5333 * (data.size() - 1)));
    }
}

TEST(AudioOutTest, NullSinkReleasesBuffersInOrderAtDevicePace) {
    OptionsGuard guard;
    nn::host::Options().audioOut.clear();
    nn::host::Options().window = false;
    AudioOutParameter p;
    InitializeAudioOutParameter(&p);
    p.channelCount = 6;
    AudioOut out{};
    nn::os::SystemEventType event{};
    ASSERT_TRUE(OpenDefaultAudioOut(&out, &event, p).IsSuccess());
    EXPECT_EQ(GetAudioOutChannelCount(&out), 6);
    EXPECT_EQ(GetAudioOutSampleRate(&out), 48000);
    EXPECT_EQ(GetAudioOutSampleFormat(&out), SampleFormat_PcmInt16);
    EXPECT_EQ(GetSampleByteSize(GetAudioOutSampleFormat(&out)), 2u);
    std::vector<std::vector<i16>> data(4, std::vector<i16>(256 * 6, 0));
    PlayBuffers(&out, &event, data);
    CloseAudioOut(&out);
    nn::os::FinalizeEvent(&event);
}

TEST(AudioOutTest, NullSinkThatRanDryPlaysTheNextAppendedBuffer) {
    OptionsGuard guard;
    nn::host::Options().audioOut.clear();
    nn::host::Options().window = false;
    AudioOutParameter p;
    InitializeAudioOutParameter(&p);
    AudioOut out{};
    nn::os::SystemEventType event{};
    ASSERT_TRUE(OpenDefaultAudioOut(&out, &event, p).IsSuccess());
    std::vector<i16> data(512);
    AudioOutBuffer buffer;
    SetAudioOutBufferInfo(&buffer, data.data(), 1024, 1024);
    ASSERT_TRUE(AppendAudioOutBuffer(&out, &buffer));
    StartAudioOut(&out);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(nn::os::TimedWaitEvent(&event, nn::TimeSpan::FromSeconds(5))) << round;
        ASSERT_EQ(GetReleasedAudioOutBuffer(&out), &buffer);
        // Nothing is queued now; the device waits for the late producer.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(AppendAudioOutBuffer(&out, &buffer));
    }
    CloseAudioOut(&out);
    nn::os::FinalizeEvent(&event);
}

TEST(AudioOutTest, WavSinkWritesWhatIsReleasedAndFinishesTheHeader) {
    OptionsGuard guard;
    const std::string path = test_support::ScratchPath("audio_out_test").string() + ".wav";
    nn::host::Options().audioOut = path;
    AudioOutParameter p;
    InitializeAudioOutParameter(&p); // the device defaults: stereo
    AudioOut out{};
    nn::os::SystemEventType event{};
    ASSERT_TRUE(OpenDefaultAudioOut(&out, &event, p).IsSuccess());
    std::vector<std::vector<i16>> data(3, std::vector<i16>(256 * 2));
    for (std::size_t b = 0; b < data.size(); ++b)
        for (std::size_t i = 0; i < data[b].size(); ++i)
            data[b][i] = i16(b * 1000 + i);
    PlayBuffers(&out, &event, data);
    CloseAudioOut(&out);
    nn::os::FinalizeEvent(&event);

    std::ifstream in(path, std::ios::binary);
    const std::vector<u8> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(file.size(), 44u + 3 * 256 * 2 * 2);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    EXPECT_EQ(Le32(file, 4), file.size() - 8);
    EXPECT_EQ(file[22], 2);            // channels
    EXPECT_EQ(Le32(file, 24), 48000u); // rate
    EXPECT_EQ(Le32(file, 40), 3u * 256 * 2 * 2);
    EXPECT_EQ(i16(file[44 + 2 * 513] | file[45 + 2 * 513] << 8), 1000 + 1); // second buffer, second sample
    std::remove(path.c_str());
}

// When every display frame is a game step, each step lets a 60th of a second play (800 frames
// at 48 kHz), whole buffers only, and returns once the engine has queued its buffers again: what
// has been played after each step does not depend on the machine. The eighth step's grant covers
// one buffer more than was queued, which plays as soon as the engine gives it back.
TEST(AudioOutTest, SteppedWavSinkPlaysEachStepsGrantBeforeTheStepEnds) {
    OptionsGuard guard;
    const std::string path = test_support::ScratchPath("audio_out_stepped").string() + ".wav";
    nn::host::Options().audioOut = path;
    nn::host::Options().stepPerFrame = true;
    AudioOutParameter p;
    InitializeAudioOutParameter(&p);
    AudioOut out{};
    nn::os::SystemEventType event{};
    ASSERT_TRUE(OpenDefaultAudioOut(&out, &event, p).IsSuccess());
    constexpr std::size_t kSamples = 256 * 2;
    std::vector<std::vector<i16>> data(3, std::vector<i16>(kSamples));
    std::vector<AudioOutBuffer> buffers(3);
    std::atomic<int> filled{0}; // buffers handed to the sink so far
    auto fill = [&](AudioOutBuffer* b) {
        const int n = filled.load();
        i16* samples = static_cast<i16*>(GetAudioOutBufferDataPointer(b));
        for (std::size_t i = 0; i < kSamples; ++i)
            samples[i] = i16(n * 7 + int(i % 7));
        filled.store(n + 1);
        ASSERT_TRUE(AppendAudioOutBuffer(&out, b));
    };
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        SetAudioOutBufferInfo(&buffers[i], data[i].data(), kSamples * 2, kSamples * 2);
        fill(&buffers[i]);
    }
    ASSERT_TRUE(StartAudioOut(&out).IsSuccess());
    // The engine's output thread: each released buffer is filled again and given back.
    std::atomic<bool> stop{false};
    std::thread engine([&] {
        while (!stop.load()) {
            if (!nn::os::TimedWaitEvent(&event, nn::TimeSpan::FromMilliSeconds(20))) continue;
            while (AudioOutBuffer* b = GetReleasedAudioOutBuffer(&out))
                fill(b);
        }
    });
    for (int step = 1; step <= 8; ++step) {
        nn::audio::host::AdvanceStep();
        // Played so far: the whole buffers in the steps' grant; each is queued again.
        EXPECT_EQ(filled.load(), 3 + 800 * step / 256) << "step " << step;
    }
    stop.store(true);
    engine.join();
    CloseAudioOut(&out);
    nn::os::FinalizeEvent(&event);

    std::ifstream in(path, std::ios::binary);
    const std::vector<u8> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr std::size_t kPlayed = 800 * 8 / 256;
    ASSERT_EQ(file.size(), 44u + kPlayed * kSamples * 2);
    for (std::size_t n = 0; n < kPlayed; ++n) // in the order filled
        EXPECT_EQ(i16(file[44 + n * kSamples * 2 + 6] | file[45 + n * kSamples * 2 + 6] << 8), i16(n * 7 + 3)) << n;
    std::remove(path.c_str());
}

TEST(AudioOutTest, UnwritableWavFallsBackToTheNullSink) {
    OptionsGuard guard;
    nn::host::Options().audioOut = "/nonexistent-dir/x/tone.wav";
    AudioOutParameter p;
    InitializeAudioOutParameter(&p);
    AudioOut out{};
    nn::os::SystemEventType event{};
    ASSERT_TRUE(OpenDefaultAudioOut(&out, &event, p).IsSuccess());
    std::vector<std::vector<i16>> data(2, std::vector<i16>(512));
    PlayBuffers(&out, &event, data);
    CloseAudioOut(&out);
    nn::os::FinalizeEvent(&event);
}

TEST(AudioOutTest, SdlSinkPlaysAndReleasesThroughItsCallback) {
    OptionsGuard guard;
    nn::host::Options().audioOut.clear();
    nn::host::Options().window = true;
    setenv("SDL_AUDIODRIVER", "dummy", 1); // SDL's silent device: its callback runs in real time
    AudioOutParameter p;
    InitializeAudioOutParameter(&p);
    p.channelCount = 6;
    AudioOut out{};
    nn::os::SystemEventType event{};
    ASSERT_TRUE(OpenDefaultAudioOut(&out, &event, p).IsSuccess());
    EXPECT_EQ(GetAudioOutChannelCount(&out), 6);
    std::vector<std::vector<i16>> data(4, std::vector<i16>(256 * 6, 100));
    PlayBuffers(&out, &event, data, false);
    StopAudioOut(&out);
    CloseAudioOut(&out);
    nn::os::FinalizeEvent(&event);
    unsetenv("SDL_AUDIODRIVER");
}

TEST(AudioOutTest, DeviceVolumesByName) {
    AudioDeviceName names[16];
    const i32 n = ListAudioDeviceName(names, 16);
    ASSERT_GE(n, 3);
    EXPECT_STREQ(names[0].name, "AudioTvOutput");
    ASSERT_TRUE(SetAudioDeviceOutputVolume(&names[1], 0.25f).IsSuccess());
    f32 v = 0.0f;
    ASSERT_TRUE(GetAudioDeviceOutputVolume(&v, &names[1]).IsSuccess());
    EXPECT_EQ(v, 0.25f);
    SetAudioDeviceOutputVolume(&names[1], 1.0f);
    AudioDeviceName unknown{};
    std::snprintf(unknown.name, sizeof unknown.name, "AudioNoSuchOutput");
    EXPECT_TRUE(SetAudioDeviceOutputVolume(&unknown, 0.5f).IsFailure());
}

std::vector<i16> Sine(f32 hz, f32 amplitude, int n) {
    std::vector<i16> s(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        s[std::size_t(i)] = i16(amplitude * 32767.0f * std::sin(6.2831853f * hz * f32(i) / 48000.0f));
    return s;
}

TEST(VibrationConverterTest, BandsFollowTheSignal) {
    const int chunk = int(nn::hid::VibrationConverter::ChunkDuration / 1000000 * 48000 / 1000);
    EXPECT_EQ(chunk, 240);
    struct Case {
        f32 hz;
        bool lowLouder;
    };
    for (const Case& c : {Case{40.0f, true}, Case{2000.0f, false}}) {
        nn::hid::VibrationConverter converter(48000);
        const std::vector<i16> s = Sine(c.hz, 1.0f, 240 * 20);
        nn::hid::VibrationValue v{};
        for (int k = 0; k < 20; ++k)
            v = converter.ProcessChunk(s.data() + 240 * k, 240);
        if (c.lowLouder) {
            EXPECT_GT(v.amplitudeLow, 0.8f) << c.hz;
            EXPECT_LT(v.amplitudeHigh, 0.4f) << c.hz;
        } else {
            EXPECT_GT(v.amplitudeHigh, 0.8f) << c.hz;
            EXPECT_LT(v.amplitudeLow, 0.2f) << c.hz;
        }
        EXPECT_LE(v.amplitudeLow, 1.0f);
        EXPECT_LE(v.amplitudeHigh, 1.0f);
    }
    nn::hid::VibrationConverter quiet(48000);
    const std::vector<i16> silence(240, 0);
    const nn::hid::VibrationValue v = quiet.ProcessChunk(silence.data(), 240);
    EXPECT_EQ(v.amplitudeLow, 0.0f);
    EXPECT_EQ(v.amplitudeHigh, 0.0f);
    EXPECT_EQ(v.frequencyLow, 160.0f);
}

} // namespace
