#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "sonk/SonkTestSupport.h"
#include "sonk/bus/BusManager.h"
#include "sonk/effect/RealFft.h"
#include "sonk/effect/RowEffects.h"
#include "sonk/param/ConfigManager.h"
#include "writers/EffectPresetWriter.h"
#include "writers/SoundConfigWriter.h"

namespace row_effects_test {

using kivo::tools::Bytes;
using kivo::tools::EffectPresetWriter;
using sonk::Effect;
using sonk::RenderBlock;

constexpr double kPi = 3.14159265358979323846;
constexpr i32 kRate = 48000;

struct Deleter {
    void operator()(Effect* e) const { delete e; }
};
using Owned = std::unique_ptr<Effect, Deleter>;

template <class T> T* As(const Owned& e) {
    return static_cast<T*>(e.get());
}

Owned Build(i32 type) {
    return Owned(sonk::CreateEffect(type));
}

// Runs an interleaved signal through the effect in blocks of 256 frames.
void Feed(Effect* e, std::vector<f32>& s, i32 channels, i32 blockFrames = 256) {
    const i32 frames = i32(s.size()) / channels;
    for (i32 at = 0; at < frames; at += blockFrames) {
        const i32 n = std::min(blockFrames, frames - at);
        if (e->NeedsBlockUpdate()) e->BlockUpdate();
        RenderBlock b{s.data() + std::size_t(at) * std::size_t(channels), n, n, channels};
        e->Render(&b);
    }
}

// One lane of an interleaved signal.
std::vector<f32> Lane(const std::vector<f32>& s, i32 channels, i32 lane) {
    std::vector<f32> out;
    for (std::size_t i = std::size_t(lane); i < s.size(); i += std::size_t(channels))
        out.push_back(s[i]);
    return out;
}

std::vector<f32> Sine(f64 hz, i32 frames, i32 channels, f32 amplitude = 0.5f) {
    std::vector<f32> s(std::size_t(frames * channels));
    for (i32 f = 0; f < frames; ++f)
        for (i32 c = 0; c < channels; ++c)
            s[std::size_t(f * channels + c)] = amplitude * f32(std::sin(2.0 * kPi * hz * f / kRate));
    return s;
}

f64 Rms(const std::vector<f32>& x, std::size_t from, std::size_t to) {
    f64 sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += f64(x[i]) * x[i];
    return std::sqrt(sum / f64(to - from));
}

f64 Db(f64 ratio) {
    return 20.0 * std::log10(ratio);
}

// Time in seconds at which the backward-integrated energy of an impulse response has fallen
// by `db` from its start.
f64 DecayTime(const std::vector<f32>& h, f64 db) {
    std::vector<f64> tail(h.size() + 1, 0.0);
    for (std::size_t i = h.size(); i-- > 0;)
        tail[i] = tail[i + 1] + f64(h[i]) * h[i];
    for (std::size_t i = 0; i < h.size(); ++i)
        if (10.0 * std::log10(tail[i] / tail[0]) <= -db) return f64(i) / kRate;
    return -1.0;
}

class RowEffectsTest : public ::testing::Test {
protected:
    sonk_test::ScopedEngineHeap heap;
};

TEST_F(RowEffectsTest, FactoryBuildsTheRowTypesAndDropsOneWithoutItsBuffers) {
    for (i32 type : {2, 4, 9, 10, 11, 13, 15, 19, 20}) {
        Owned e = Build(type);
        ASSERT_NE(e, nullptr) << type;
        EXPECT_EQ(e->GetTypeId(), type);
        EXPECT_EQ(e->GetFirstParameterId(), sonk::GetEffectTypeInfo(type)->firstParameterId);
        EXPECT_EQ(e->GetParameterIdEnd(), sonk::GetEffectTypeInfo(type)->parameterIdEnd);
    }
    // The diffuser's object comes first, then its lines: a refused line drops the effect.
    sonk_test::TrackingHeap::Get().failAfter = 3;
    EXPECT_EQ(sonk::CreateEffect(13), nullptr);
    sonk_test::TrackingHeap::Get().failAfter = 1;
    EXPECT_EQ(sonk::CreateEffect(4), nullptr);
    sonk_test::TrackingHeap::Get().failAfter = -1;
}

TEST_F(RowEffectsTest, SideChainSendCopiesScaledAndChannelGainScalesEachLane) {
    Owned send = Build(4);
    send->ApplyPreset(EffectPresetWriter::sideChainSend(0.5f).data(), 0, 0.0f);
    send->SetParameter(0x301, 0.25f, 0.0f);
    std::vector<f32> block(8 * 4, 1.0f);
    Feed(send.get(), block, 8);
    const f32* chain = As<sonk::SideChainSendEffect>(send)->GetSideChainBuffer();
    for (i32 i = 0; i < 32; ++i) {
        EXPECT_EQ(block[std::size_t(i)], 1.0f);
        EXPECT_EQ(chain[i], 0.75f);
    }
    send->SetParameter(0x301, 0.0f, 0.0f); // the offset takes effect at the next block
    Feed(send.get(), block, 8);
    const f32* next = As<sonk::SideChainSendEffect>(send)->GetSideChainBuffer();
    EXPECT_EQ(next[0], 0.5f);
    // The next block goes to the other half: the one before stays whole for a reader beside it.
    EXPECT_NE(next, chain);
    EXPECT_EQ(chain[0], 0.75f);
    EXPECT_EQ(As<sonk::SideChainSendEffect>(send)->GetSideChainSamples(), 32);
    f32 out = 9.0f;
    EXPECT_EQ(send->GetParameter(&out, 0x301), -1);
    EXPECT_EQ(send->GetParameter(&out, 0x300), 0);
    EXPECT_EQ(out, 0.5f);

    Owned gain = Build(15);
    std::vector<f32> s(8 * 16, 1.0f);
    Feed(gain.get(), s, 8);
    for (f32 v : s)
        EXPECT_EQ(v, 0.0f); // a new channel gain silences its row
    out = 7.0f;
    EXPECT_EQ(gain->GetParameter(&out, 0xC09), 0);
    EXPECT_EQ(out, 7.0f);
    EXPECT_EQ(gain->GetParameter(&out, 0xC0C), -1);
    gain->ApplyPreset(EffectPresetWriter::channelGain({1, 2, 3, 4, 5, 6, 7, 8}).data(), 0, 0.0f);
    std::vector<f32> eight(8 * 4, 1.0f), two(2 * 4, 1.0f), six(6 * 4, 1.0f);
    Feed(gain.get(), eight, 8);
    Feed(gain.get(), two, 2);
    Feed(gain.get(), six, 6);
    for (i32 i = 0; i < 32; ++i)
        EXPECT_EQ(eight[std::size_t(i)], f32(i % 8 + 1));
    EXPECT_EQ(two[0], 1.0f);
    EXPECT_EQ(two[1], 2.0f);
    for (f32 v : six)
        EXPECT_EQ(v, 1.0f);
    // A fade moves on the update tick, not before it.
    gain->SetParameter(0xC00, 0.0f, 0.1f);
    gain->Update(0.05f);
    EXPECT_EQ(gain->GetParameter(&out, 0xC00), 0);
    EXPECT_NEAR(out, 0.5f, 1e-6f);
}

// The static curve of a steady level: gain = y / a with y = a + min((slope - 1)(g a - t), 0).
f64 StaticGain(f64 thresholdDb, f64 slope, f64 inputDb, f64 level) {
    const f64 t = std::pow(10.0, thresholdDb / 20), g = std::pow(10.0, inputDb / 20);
    const f64 y = level + std::min((slope - 1) * (g * level - t), 0.0);
    return y / level;
}

TEST_F(RowEffectsTest, CompressorSettlesOnItsStaticCurve) {
    struct Case {
        f32 thresholdDb, slope, inputDb, level;
    };
    const Case cases[] = {
        {-6, 0, 0, 1.0f}, {-20, 0.5f, 0, 0.5f}, {-12, 0.25f, 6, 0.3f}, {-10, 0.3f, 0, 0.1f}, {-30, 1.0f, 0, 0.9f},
    };
    for (const Case& c : cases) {
        Owned e = Build(2);
        e->ApplyPreset(EffectPresetWriter::compressor(c.thresholdDb, c.slope, c.inputDb, 0, 50, 5, -1, 0).data(), 0,
                       0.0f);
        // A steady level: a square wave, whose magnitude never moves.
        std::vector<f32> s(2 * kRate);
        for (std::size_t i = 0; i < s.size(); ++i)
            s[i] = ((i / 2) / 40) % 2 == 0 ? c.level : -c.level;
        Feed(e.get(), s, 2);
        const f64 want = StaticGain(c.thresholdDb, c.slope, c.inputDb, c.level);
        const f64 got = std::fabs(s.back()) / (c.level * std::pow(10.0, c.inputDb / 20));
        EXPECT_NEAR(Db(got), Db(want), 0.1) << c.thresholdDb << " " << c.slope << " " << c.level;
        if (c.slope == 1.0f) {
            EXPECT_NEAR(got, 1.0, 1e-5);
        }
    }
    // Digital silence keeps the gain at 1.
    Owned quiet = Build(2);
    std::vector<f32> silence(8 * 1024, 0.0f);
    Feed(quiet.get(), silence, 8);
    EXPECT_EQ(As<sonk::CompressorEffect>(quiet)->GetLaneGain(0), 1.0f);
    f32 out = 0;
    EXPECT_EQ(quiet->GetParameter(&out, 0x100), 0);
    EXPECT_NEAR(out, -6.0f, 1e-4f);
    EXPECT_EQ(quiet->GetParameter(&out, 0x108), -1);
}

TEST_F(RowEffectsTest, CompressorReachesSixtyThreePercentAfterOneAttackTime) {
    Owned e = Build(2);
    e->ApplyPreset(EffectPresetWriter::compressor(-20, 0, 0, 0, 100, 10, -1, 0).data(), 0, 0.0f);
    std::vector<f32> s(2 * 4800, 0.01f); // -40 dBFS
    Feed(e.get(), s, 2);
    ASSERT_NEAR(As<sonk::CompressorEffect>(e)->GetLaneGain(0), 1.0f, 1e-6f);
    const i32 attackFrames = kRate / 100;
    std::vector<f32> step(std::size_t(2 * attackFrames), 1.0f);
    Feed(e.get(), step, 2);
    const f64 target = 0.1; // slope 0 holds the output at the -20 dB threshold
    const f64 reached = (1.0 - As<sonk::CompressorEffect>(e)->GetLaneGain(0)) / (1.0 - target);
    EXPECT_NEAR(reached, 1.0 - std::exp(-1.0), 0.01);
}

// Rows 1 and 2 built by the engine's set-up: a compressor listening to row 2's column 0.
class CompressorSideChainTest : public RowEffectsTest {
protected:
    void SetUp() override {
        kivo::tools::SoundConfigWriter w;
        w.addBus(2, 0, -1, 1.0f, {}, {}, "Master");
        w.addBus(2, 1, 0, 1.0f, {}, {2}, "Music");
        w.addBus(2, 2, 0, 1.0f, {}, {4, 3}, "Effects");
        file = w.build();
        ASSERT_EQ(sonk::CreateConfigManager(file.data(), file.size(), 0.0f), 0);
        ASSERT_EQ(sonk::CreateBusManager(), 0);
        sonk::BusInitRecord init;
        init.voiceCount = 4;
        ASSERT_EQ(sonk::SetupSubmixes(init), 0);
    }
    void TearDown() override {
        sonk::TeardownSubmixes();
        sonk::ReleaseBusManager();
        sonk::ReleaseConfigManager();
    }
    Bytes file;
};

TEST_F(CompressorSideChainTest, AnotherRowsSendDucksItAndItsInputGainActsOnTheDetectorOnly) {
    Effect* compressor = sonk::GetEffectSlot(1, 0);
    Effect* send = sonk::GetEffectSlot(2, 0);
    ASSERT_NE(compressor, nullptr);
    ASSERT_NE(send, nullptr);
    // Threshold -20 dB, slope 0.5, input gain +6 dB, attack and release at once.
    compressor->ApplyPreset(EffectPresetWriter::compressor(-20, 0.5f, 6, 0, 0, 0, 2, 0).data(), 0, 0.0f);
    send->ApplyPreset(EffectPresetWriter::sideChainSend(1.0f).data(), 0, 0.0f);
    std::vector<f32> loud(8 * 64, 0.5f), music(8 * 64, 0.02f);
    Feed(send, loud, 8);
    Feed(compressor, music, 8);
    // The other row's 0.5 is the detector; the input gain scales it, not the music.
    const f64 gainIn = std::pow(10.0, 6 / 20.0), a = 0.5, y = a + (0.5 - 1) * (gainIn * a - 0.1);
    EXPECT_NEAR(music.back(), 0.02 * y / a, 1e-4);
    // A type-3 effect at the address: the compressor listens to itself (0.02 x 2 is below -20 dB)
    // and its input gain acts on the signal again.
    compressor->SetParameter(0x107, 1.0f, 0.0f);
    std::vector<f32> own(8 * 64, 0.02f);
    Feed(compressor, own, 8);
    EXPECT_NEAR(own.back(), 0.02 * gainIn, 1e-5);
}

TEST_F(RowEffectsTest, FeedbackDelayEchoesAtItsDelayWithTheFeedbacksRatio) {
    Owned e = Build(20);
    e->ApplyPreset(EffectPresetWriter::feedbackDelay(1.0f, 1.0f, 0.25f, 0.5f, 1.0f).data(), 0, 0.0f);
    std::vector<f32> s(std::size_t(2 * 40000), 0.0f);
    s[0] = 1.0f;
    Feed(e.get(), s, 2);
    const std::vector<f32> left = Lane(s, 2, 0);
    EXPECT_EQ(left[0], 1.0f);
    const f32 first = left[12000], second = left[24000], third = left[36000];
    EXPECT_NEAR(first, 1.0f, 0.01f);
    EXPECT_NEAR(second / first, 0.5f, 0.01f);
    EXPECT_NEAR(third / second, 0.5f, 0.01f);
    f64 between = 0;
    for (i32 i = 1; i < 12000; ++i)
        between += std::fabs(left[std::size_t(i)]);
    EXPECT_EQ(between, 0.0);

    // Damping 0.2: each echo of a click holds less energy above 4 kHz than the one before.
    Owned dark = Build(20);
    dark->ApplyPreset(EffectPresetWriter::feedbackDelay(0.0f, 1.0f, 0.1f, 0.9f, 0.2f).data(), 0, 0.0f);
    std::vector<f32> click(std::size_t(2 * 4 * 4800 + 2), 0.0f);
    click[0] = 1.0f;
    Feed(dark.get(), click, 2);
    const std::vector<f32> echoes = Lane(click, 2, 0);
    f64 previous = 1e30;
    for (i32 k = 1; k <= 3; ++k) {
        // High-passed energy around echo k: first differences weigh the top of the spectrum.
        f64 high = 0;
        for (i32 i = 4800 * k - 200; i < 4800 * k + 2000; ++i) {
            const f64 d = f64(echoes[std::size_t(i)]) - echoes[std::size_t(i - 1)];
            high += d * d;
        }
        EXPECT_LT(high, previous * 0.9) << k;
        previous = high;
    }

    // Two seconds are clamped to the line; 4 and 6 channels pass unchanged.
    e->SetParameter(0x1402, 2.0f, 0.0f);
    EXPECT_EQ(As<sonk::FeedbackDelayEffect>(e)->GetDelayFrames(), 47999);
    for (i32 channels : {4, 6}) {
        std::vector<f32> block(std::size_t(channels * 256), 0.3f);
        Feed(e.get(), block, channels);
        for (f32 v : block)
            EXPECT_EQ(v, 0.3f);
    }
}

TEST_F(RowEffectsTest, FeedbackDelayBlockRenderedWhileTheLockIsHeldKeepsTheOldDamping) {
    Owned e = Build(20);
    // Damping 0: nothing is fed back, so the second echo shows which coefficients ran.
    e->ApplyPreset(EffectPresetWriter::feedbackDelay(0.0f, 1.0f, 0.001f, 1.0f, 1.0f).data(), 0, 0.0f);
    std::vector<f32> warm(2 * 256, 0.0f);
    Feed(e.get(), warm, 2);
    std::thread holder;
    // The update thread takes the lock while it stages damping 0.
    e->SetParameter(0x1404, 0.0f, 0.0f);
    sonk::FeedbackDelayEffect::LockShared();
    std::vector<f32> held(2 * 256, 0.0f);
    held[0] = 1.0f;
    bool done = false;
    holder = std::thread([&] {
        Feed(e.get(), held, 2);
        done = true;
    });
    holder.join();
    sonk::FeedbackDelayEffect::UnlockShared();
    ASSERT_TRUE(done);
    // Delay 48 frames: the echo at 48 and, with the old damping 1 and feedback 1, again at 96.
    EXPECT_NEAR(held[2 * 48], 1.0f, 1e-3f);
    EXPECT_NEAR(held[2 * 96], 1.0f, 0.01f);
    // The next block takes the staged damping 0: what is fed back from now on is silence.
    std::vector<f32> next(2 * 512, 0.0f);
    Feed(e.get(), next, 2);
    f64 fed = 0;
    for (std::size_t i = 2 * 96; i < next.size(); ++i)
        fed += std::fabs(next[i]);
    EXPECT_LT(fed, 0.05);
}

TEST_F(RowEffectsTest, DiffuserIsTransparentAtItsDefaultsAndFlatWhenDiffusing) {
    Owned e = Build(13);
    std::vector<f32> s = Sine(440, 4096, 8);
    const std::vector<f32> in = s;
    Feed(e.get(), s, 8);
    EXPECT_EQ(s, in);

    // Diffusion 0, wet 1, dry 0: the three stages only delay, by 367 + 512 + 1179 frames.
    Owned delay = Build(13);
    delay->ApplyPreset(EffectPresetWriter::diffuser(0.0f, 1.0f, 0.0f).data(), 0, 0.0f);
    std::vector<f32> pulse(2 * 4096, 0.0f);
    pulse[0] = 1.0f;
    Feed(delay.get(), pulse, 2);
    EXPECT_EQ(pulse[2 * 2058], 1.0f);

    // Diffusion 0.7: the impulse response's magnitude is flat within 0.2 dB, 50 Hz to 20 kHz.
    Owned wash = Build(13);
    wash->ApplyPreset(EffectPresetWriter::diffuser(0.7f, 1.0f, 0.0f).data(), 0, 0.0f);
    std::vector<f32> h(1 << 17, 0.0f);
    h[0] = 1.0f;
    Feed(wash.get(), h, 1);
    for (f64 hz = 50; hz <= 20000; hz *= 1.4) {
        f64 re = 0, im = 0;
        for (std::size_t j = 0; j < h.size(); ++j) {
            re += h[j] * std::cos(2 * kPi * hz * f64(j) / kRate);
            im -= h[j] * std::sin(2 * kPi * hz * f64(j) / kRate);
        }
        EXPECT_NEAR(Db(std::hypot(re, im)), 0.0, 0.2) << hz;
    }

    // Every channel count from 1 to 8 keeps its channels apart on lines of their own.
    for (i32 channels = 1; channels <= 8; ++channels) {
        Owned d = Build(13);
        d->ApplyPreset(EffectPresetWriter::diffuser(0.0f, 1.0f, 0.0f).data(), 0, 0.0f);
        std::vector<f32> x(std::size_t(channels * 2304), 0.0f);
        x[std::size_t(channels - 1)] = 1.0f;
        Feed(d.get(), x, channels);
        for (i32 c = 0; c < channels; ++c)
            EXPECT_EQ(x[std::size_t(2058 * channels + c)], c == channels - 1 ? 1.0f : 0.0f) << channels;
    }
}

TEST_F(RowEffectsTest, EqualizerBandsGiveTheirGainAtTheirFrequency) {
    Owned flat = Build(19);
    std::vector<f32> s = Sine(1000, 4800, 8);
    const std::vector<f32> in = s;
    Feed(flat.get(), s, 8);
    for (std::size_t i = 0; i < s.size(); ++i)
        // The histories are rounded to the spacing around 1.0, which the 40 Hz shelf's poles near
        // z = 1 raise to about -75 dB of a half-scale sine.
        ASSERT_NEAR(s[i], in[i], 5e-4f);

    struct Case {
        i32 band;
        f32 hz, gain, probe;
    };
    const Case cases[] = {
        {0, 100, 2.0f, 10},
        {1, 392, 2.0f, 392},
        {2, 3000, 0.5f, 3000},
        {3, 2000, 3.0f, 20000},
    };
    for (const Case& c : cases) {
        std::array<EffectPresetWriter::EqBand, 4> bands{
            {{40, 1.414f, 1}, {200, 1.414f, 1}, {2000, 1.414f, 1}, {8000, 1.414f, 1}}};
        bands[std::size_t(c.band)] = {c.hz, 1.414f, c.gain};
        Owned e = Build(19);
        e->ApplyPreset(EffectPresetWriter::equalizer(bands, 1.0f).data(), 0, 0.0f);
        std::vector<f32> x = Sine(c.probe, kRate, 2);
        Feed(e.get(), x, 2);
        const std::vector<f32> l = Lane(x, 2, 0);
        const f64 ratio = Rms(l, kRate / 2, kRate) / (0.5 / std::sqrt(2.0));
        // The band formulas take A as an amplitude factor: the centre of a peaking band and the
        // inside of a shelf come out at A squared.
        EXPECT_NEAR(Db(ratio), 2 * Db(c.gain), 0.1) << c.band;
    }
}

TEST_F(RowEffectsTest, EqualizerRecomputesOnUpdateTicksOnly) {
    Owned e = Build(19);
    auto* eq = As<sonk::EqualizerEffect>(e);
    const sonk::BiquadCoefficients before = eq->GetBand(0);
    e->SetParameter(0x1303, 2.0f, 0.0f);
    EXPECT_EQ(eq->GetBand(0).b0, before.b0); // nothing audible before the next update
    e->Update(0.01f);
    EXPECT_NE(eq->GetBand(0).b0, before.b0);

    // A half-second frequency fade moves the coefficients on every tick up to its end only.
    e->SetParameter(0x1305, 400.0f, 0.5f);
    f32 last = eq->GetBand(1).a1;
    for (i32 tick = 1; tick <= 12; ++tick) {
        e->Update(0.0625f);
        const f32 now = eq->GetBand(1).a1;
        if (tick <= 8)
            EXPECT_NE(now, last) << tick;
        else
            EXPECT_EQ(now, last) << tick;
        last = now;
    }
    f32 out = 5.0f;
    EXPECT_EQ(e->GetParameter(&out, 0x1304), 0);
    EXPECT_EQ(out, 5.0f);
    EXPECT_EQ(e->GetParameter(&out, 0x1311), -1);
    EXPECT_EQ(e->GetParameter(&out, 0x1305), 0);
    EXPECT_EQ(out, 400.0f);
    std::vector<f32> six(6 * 256, 0.25f);
    Feed(e.get(), six, 6);
    for (f32 v : six)
        EXPECT_EQ(v, 0.25f);

    // A shelf whose poles would reach the unit circle gets a2 moved onto the bound.
    for (auto kind : {sonk::EqBandKind::LowShelf, sonk::EqBandKind::HighShelf}) {
        const sonk::BiquadCoefficients k = sonk::ComputeEqBand(kind, 48000, 0.01f, 1.414f, 4.0f);
        EXPECT_NEAR(std::fabs(k.a1 + k.a2), 0.99999988f, 1.2e-7f);
        EXPECT_LE(std::fabs(k.a1 + k.a2), 0.99999988f);
    }
}

std::vector<f64> Reference(const std::vector<f32>& x) {
    const std::size_t n = x.size();
    std::vector<f64> out(n, 0.0);
    for (std::size_t k = 0; k < n / 2; ++k) {
        f64 re = 0, im = 0, nyq = 0;
        for (std::size_t j = 0; j < n; ++j) {
            re += x[j] * std::cos(2 * kPi * f64(j * k % n) / f64(n));
            im += x[j] * std::sin(2 * kPi * f64(j * k % n) / f64(n));
            if (k == 0) nyq += (j % 2 == 0 ? 1.0 : -1.0) * x[j];
        }
        out[2 * k] = re;
        out[2 * k + 1] = k == 0 ? nyq : im;
    }
    return out;
}

TEST_F(RowEffectsTest, RealFftMatchesTheDefinitionAndRoundTrips) {
    std::mt19937 random(7);
    std::uniform_real_distribution<f32> value(-1.0f, 1.0f);
    for (i32 n = 2; n <= 2048; n *= 2) {
        std::vector<f32> x(std::size_t(n), 0.0f);
        for (f32& v : x)
            v = value(random);
        std::vector<f32> data = x;
        i32 work[48] = {};
        std::vector<f32> table(std::size_t(n / 2 + 1), 0.0f);
        sonk::RealFft(n, 1, data.data(), work, table.data());
        const std::vector<f64> want = Reference(x);
        f64 scale = 0;
        for (f64 v : want)
            scale = std::max(scale, std::fabs(v));
        for (i32 i = 0; i < n; ++i)
            ASSERT_NEAR(data[std::size_t(i)], want[std::size_t(i)], 1e-4 * scale) << n << " " << i;
        sonk::RealFft(n, -1, data.data(), work, table.data());
        for (i32 i = 0; i < n; ++i)
            ASSERT_NEAR(data[std::size_t(i)], x[std::size_t(i)] * f32(n) / 2, 1e-4 * n) << n << " " << i;
    }

    i32 work[48] = {};
    std::vector<f32> table(256, 0.0f);
    std::vector<f32> c(512, 0.75f);
    sonk::RealFft(512, 1, c.data(), work, table.data());
    EXPECT_NEAR(c[0], 512 * 0.75f, 1e-3f);
    for (std::size_t i = 1; i < c.size(); ++i)
        ASSERT_NEAR(c[i], 0.0f, 1e-3f);
    // Tables built for 512 serve 256 unchanged.
    const std::vector<f32> built = table;
    const i32 w0 = work[0], w1 = work[1];
    std::vector<f32> three(256);
    for (std::size_t j = 0; j < three.size(); ++j)
        three[j] = f32(std::cos(2 * kPi * 3 * f64(j) / 256));
    sonk::RealFft(256, 1, three.data(), work, table.data());
    EXPECT_NEAR(three[6], 128.0f, 1e-3f);
    EXPECT_NEAR(three[7], 0.0f, 1e-3f);
    EXPECT_EQ(table, built);
    EXPECT_EQ(work[0], w0);
    EXPECT_EQ(work[1], w1);
    std::vector<f32> four{1, 2, 3, 5};
    sonk::RealFft(4, 1, four.data(), work, table.data());
    EXPECT_EQ(four, (std::vector<f32>{11, -3, -2, -3}));
}

TEST_F(RowEffectsTest, SpectrumAnalyserFindsItsSineAndTakesOnlyPowersOfTwo) {
    Owned e = Build(9);
    auto* meter = As<sonk::SpectrumAnalyserEffect>(e);
    std::vector<f32> s = Sine(1500, 256, 8);
    const std::vector<f32> in = s;
    Feed(e.get(), s, 8);
    EXPECT_EQ(s, in);
    EXPECT_EQ(meter->GetMeterSize(), 256u);
    std::vector<f32> a(1024, -1.0f), b(1024, -1.0f);
    EXPECT_EQ(e->GetMeter(a.data(), b.data()), 0);
    EXPECT_EQ(a[128], -1.0f); // 128 values written
    i32 peak = 0;
    for (i32 k = 0; k < 128; ++k)
        if (a[std::size_t(k)] > a[std::size_t(peak)]) peak = k;
    EXPECT_EQ(peak, 8); // 1500 Hz / 187.5 Hz

    struct Case {
        f32 size;
        f32 expected;
    };
    for (const Case c : {Case{4096, 2048}, Case{300, 2048}, Case{-5, 2048}, Case{4, 4}, Case{NAN, 4}}) {
        e->SetParameter(0x800, c.size, 0.0f);
        f32 out = 0;
        e->GetParameter(&out, 0x800);
        EXPECT_EQ(out, c.expected) << c.size;
    }

    // Interval 3: an analysis after every third filling of 256 frames.
    Owned third = Build(9);
    third->ApplyPreset(EffectPresetWriter::spectrumAnalyser(256, 3).data(), 0, 0.0f);
    for (i32 filling = 1; filling <= 6; ++filling) {
        std::vector<f32> x = Sine(1500, 256, 8, 0.1f * f32(filling));
        Feed(third.get(), x, 8);
        third->GetMeter(a.data(), b.data());
        const f32 expected = filling < 3 ? 0.0f : (filling < 6 ? 0.3f : 0.6f);
        EXPECT_NEAR(std::sqrt(a[8]) / 128.0f, expected, 0.02f) << filling;
    }
    // A stereo block captures nothing.
    Owned stereo = Build(9);
    std::vector<f32> two = Sine(1500, 512, 2);
    Feed(stereo.get(), two, 2);
    stereo->GetMeter(a.data(), b.data());
    EXPECT_EQ(a[8], 0.0f);
}

TEST_F(RowEffectsTest, CombReverbDecaysInItsReverbTime) {
    // Size 0, the default: the dry level times the input, nothing else.
    Owned e = Build(10);
    e->SetParameter(0x1001, 0.5f, 0.0f);
    std::vector<f32> s = Sine(440, 9600, 8);
    const std::vector<f32> in = s;
    Feed(e.get(), s, 8);
    for (std::size_t i = 0; i < s.size(); ++i)
        ASSERT_EQ(s[i], 0.5f * in[i]);

    // A version-0 preset carries the size only: the rest return to their defaults.
    const Bytes full = EffectPresetWriter::fromValuesOrEmpty(10, {0.7f, 0.3f, 0.4f, 0.5f, 0.6f, 0.01f, 1.0f, 5000.0f});
    e->ApplyPreset(full.data(), 2, 0.0f);
    e->ApplyPreset(full.data(), 0, 0.0f);
    const f32 defaults[8] = {0.7f, 1.0f, 1.0f, 1.0f, 0.2f, 0.08f, 2.0f, 2000.0f};
    for (i32 i = 0; i < 8; ++i) {
        f32 out = -1;
        EXPECT_EQ(e->GetParameter(&out, 0x1000 + i), 0);
        EXPECT_FLOAT_EQ(out, defaults[i]) << i;
    }
    f32 out = 0;
    EXPECT_EQ(e->GetParameter(&out, 0x1008), -1);

    // Size 1, reverb time 1.5 s, damping at its top: the backward-integrated energy of the late
    // reverb falls 60 dB in 1.5 s (a lower damping frequency takes the highs out sooner).
    Owned room = Build(10);
    room->ApplyPreset(
        EffectPresetWriter::fromValuesOrEmpty(10, {1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.02f, 1.5f, 20000.0f}).data(), 2,
        0.0f);
    std::vector<f32> h(std::size_t(2 * 4 * kRate), 0.0f);
    h[0] = 1.0f;
    Feed(room.get(), h, 2);
    // Read off the decay from -5 to -35 dB, as a room's is, past the direct burst, below 200 Hz:
    // the loops' damping low-pass takes the highs out faster than the reverb time says.
    std::vector<f32> left = Lane(h, 2, 0);
    for (i32 pass = 0; pass < 2; ++pass) {
        const f32 k = std::exp(-2.0f * f32(kPi) * 200.0f / kRate);
        f32 y = 0.0f;
        for (f32& v : left)
            v = y = (1.0f - k) * v + k * y;
    }
    EXPECT_NEAR(2.0 * (DecayTime(left, 35.0) - DecayTime(left, 5.0)), 1.5, 0.15);

    // Pre-delay 0 reads the late line one frame behind its write; with the early reflections and
    // the dry signal off, the first sound is that frame.
    Owned near = Build(10);
    near->ApplyPreset(
        EffectPresetWriter::fromValuesOrEmpty(10, {1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 2000.0f}).data(), 2, 0.0f);
    std::vector<f32> pulse(2 * 256, 0.0f);
    pulse[0] = 1.0f;
    Feed(near.get(), pulse, 2);
    EXPECT_EQ(pulse[0], 0.0f);
    EXPECT_NE(pulse[2], 0.0f);

    // Reverb time 0: the combs lose their feedback, so the response ends within its lines.
    Owned dead = Build(10);
    dead->ApplyPreset(
        EffectPresetWriter::fromValuesOrEmpty(10, {1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 2000.0f}).data(), 2, 0.0f);
    std::vector<f32> once(std::size_t(2 * kRate / 2), 0.0f);
    once[0] = 1.0f;
    Feed(dead.get(), once, 2);
    for (std::size_t i = 2 * 12000; i < once.size(); ++i)
        ASSERT_NEAR(once[i], 0.0f, 1e-5f) << i / 2; // only the all-passes' last ripples

    for (i32 channels : {4, 6}) {
        std::vector<f32> block(std::size_t(channels * 256), 0.3f);
        Feed(room.get(), block, channels);
        for (f32 v : block)
            EXPECT_EQ(v, 0.3f);
    }
}

// The decay of a response's energy from -5 to -35 dB below 200 Hz, taken to 60 dB.
f64 LowDecayTime(std::vector<f32> h) {
    for (i32 pass = 0; pass < 2; ++pass) {
        const f32 k = std::exp(-2.0f * f32(kPi) * 200.0f / kRate);
        f32 y = 0.0f;
        for (f32& v : h)
            v = y = (1.0f - k) * v + k * y;
    }
    return 2.0 * (DecayTime(h, 35.0) - DecayTime(h, 5.0));
}

TEST_F(RowEffectsTest, RoomReverbAnswersAnImpulseWithItsTapsAndTail) {
    Owned e = Build(11);
    std::vector<f32> s(std::size_t(8 * 3 * kRate), 0.0f);
    s[0] = 1.0f;
    Feed(e.get(), s, 8);
    const std::vector<f32> left = Lane(s, 8, 0);
    EXPECT_FLOAT_EQ(left[0], 0.707f);
    for (i32 f = 1; f <= 60; ++f)
        ASSERT_EQ(left[std::size_t(f)], 0.0f) << f;
    // One frame of pre-delay and int(1.25 ms): tap 0 (group 2, full at pattern 0.7), weight 0.728.
    EXPECT_NEAR(left[61], 0.3f * 0.707f * 0.70710677f * 0.728f, 1e-5f);
    // The late tail alone (dry and early levels 0) falls 60 dB in the decay time of 1000 ms, on
    // the front channels and on the rear ones that the lanes' sums feed.
    Owned tail = Build(11);
    tail->SetParameter(0x110C, 0.0f, 0.0f);
    tail->SetParameter(0x1101, 0.0f, 0.0f);
    std::vector<f32> t(std::size_t(8 * 3 * kRate), 0.0f);
    t[0] = 1.0f;
    Feed(tail.get(), t, 8);
    for (i32 channel : {0, 1, 4, 5})
        EXPECT_NEAR(LowDecayTime(Lane(t, 8, channel)), 1.0, 0.15) << channel;
    // The reverb feeds the rear lanes too; channel 3 keeps the dry signal only.
    f64 rear = 0, lfe = 0;
    for (std::size_t f = 1; f < std::size_t(kRate); ++f) {
        rear += std::fabs(s[8 * f + 4]) + std::fabs(s[8 * f + 5]);
        lfe += std::fabs(s[8 * f + 3]);
    }
    EXPECT_GT(rear, 1.0);
    EXPECT_EQ(lfe, 0.0);
}

TEST_F(RowEffectsTest, RoomReverbParametersAndPresets) {
    Owned e = Build(11);
    auto* reverb = As<sonk::ReverbEffect>(e);
    f32 out = 0;
    e->SetParameter(0x1100, 1.0f, 0.0f);
    e->GetParameter(&out, 0x1100);
    EXPECT_FLOAT_EQ(out, 1.0f);
    e->GetParameter(&out, 0x110D);
    EXPECT_NEAR(out, 0.0f, 1e-7f);
    e->SetParameter(0x1108, 1.0f, 0.0f);
    e->GetParameter(&out, 0x1108);
    EXPECT_EQ(out, 10.0f);
    e->SetParameter(0x1109, 0.5f, 0.0f);
    e->GetParameter(&out, 0x1109);
    EXPECT_EQ(out, 0.0f);
    EXPECT_EQ(e->GetParameter(&out, 0x1112), -1);

    // Version low byte 0 reads the balance at 0 and nothing from 48 on; 2 reads 64 and 68 last.
    std::vector<f32> block(18, 0.0f);
    block[0] = 0.0f;   // balance: dry 0, wet 1
    block[12] = 0.25f; // dry gain
    block[14] = 440.0f;
    block[15] = 2.0f; // low-shelf gain
    block[16] = 3.0f; // low-shelf gain again
    block[17] = 4.0f; // high-shelf gain again
    for (i32 i = 1; i <= 9; ++i)
        block[std::size_t(i)] = 0.5f;
    struct Case {
        u32 version;
        f32 dry, lowGain, highGain;
    };
    for (const Case c : {Case{0x100, 0.0f, 2.0f, 0.5f}, Case{2, 0.25f, 3.0f, 4.0f}, Case{1, 0.25f, 2.0f, 0.5f}}) {
        Owned p = Build(11);
        ASSERT_EQ(p->ApplyPreset(block.data(), c.version, 0.0f), 0);
        p->GetParameter(&out, 0x110C);
        EXPECT_FLOAT_EQ(out, c.dry) << c.version;
        p->GetParameter(&out, 0x110F);
        EXPECT_FLOAT_EQ(out, c.lowGain) << c.version;
        p->GetParameter(&out, 0x1104);
        EXPECT_FLOAT_EQ(out, c.highGain) << c.version;
    }
    EXPECT_EQ(e->ApplyPreset(nullptr, 0, 0.0f), -1);

    // Pattern 0 with the longest reflections: only the taps without a group remain.
    e->SetParameter(0x110A, 0.0f, 0.0f);
    e->SetParameter(0x1105, 3.0f, 0.0f);
    std::vector<f32> one(8 * 256, 0.0f);
    Feed(e.get(), one, 8);
    const std::set<i32> ungrouped{2, 8, 14, 20, 23, 29, 35, 41, 47, 48};
    for (i32 i = 0; i < sonk::ReverbEffect::Taps; ++i) {
        if (i == 48) continue; // its envelope has ended at the longest length too
        EXPECT_EQ(reverb->GetTapGain(i) != 0.0f, ungrouped.count(i) == 1) << i;
    }

    // A 16-channel block changes channels 0-3 only; 4 and 6 channels stay as they are.
    std::vector<f32> wide(16 * 512, 0.5f);
    Feed(e.get(), wide, 16);
    for (std::size_t i = 0; i < wide.size(); ++i)
        if (i % 16 >= 4) {
            ASSERT_EQ(wide[i], 0.5f) << i;
        }
    for (i32 channels : {4, 6}) {
        std::vector<f32> b(std::size_t(channels * 256), 0.3f);
        Feed(e.get(), b, channels);
        for (f32 v : b)
            EXPECT_EQ(v, 0.3f);
    }
}

TEST_F(RowEffectsTest, ExtremeParameterValuesWriteNoNaN) {
    const f32 extremes[] = {std::numeric_limits<f32>::quiet_NaN(), std::numeric_limits<f32>::infinity(),
                            -std::numeric_limits<f32>::infinity(), 3e38f, -3e38f};
    for (i32 type : {2, 4, 9, 10, 11, 13, 15, 19, 20}) {
        for (f32 v : extremes) {
            // The diffuser and the equalizer clamp nothing: a huge finite gain is theirs to
            // blow up with; what is no number they refuse.
            if ((type == 13 || type == 19) && std::isfinite(v)) continue;
            Owned e = Build(type);
            e->bypassed = 0;
            for (i32 id = e->GetFirstParameterId(); id < e->GetParameterIdEnd(); ++id)
                e->SetParameter(id, v, v);
            for (i32 tick = 0; tick < 3; ++tick)
                e->Update(0.01f);
            std::vector<f32> s = Sine(440, 512, 8);
            Feed(e.get(), s, 8);
            std::vector<f32> after = Sine(440, 512, 8);
            Feed(e.get(), after, 8);
            for (f32 x : after)
                ASSERT_FALSE(std::isnan(x)) << type << " " << v;
        }
    }
}

} // namespace row_effects_test
