#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "sonk/SonkTestSupport.h"
#include "sonk/effect/RoomEffects.h"
#include "sonk/effect/ShiftEffects.h"
#include "writers/EffectPresetWriter.h"

namespace shift_room_effects_test {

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

void Feed(Effect* e, std::vector<f32>& s, i32 channels, i32 blockFrames = 256) {
    const i32 frames = i32(s.size()) / channels;
    for (i32 at = 0; at < frames; at += blockFrames) {
        const i32 n = std::min(blockFrames, frames - at);
        RenderBlock b{s.data() + std::size_t(at) * std::size_t(channels), n, n, channels};
        e->Render(&b);
    }
}

std::vector<f32> Lane(const std::vector<f32>& s, i32 channels, i32 lane) {
    std::vector<f32> out;
    for (std::size_t i = std::size_t(lane); i < s.size(); i += std::size_t(channels))
        out.push_back(s[i]);
    return out;
}

// The same sine on the given lanes of an interleaved signal, silence on the others.
std::vector<f32> Sine(f64 hz, i32 frames, i32 channels, f32 amplitude, std::vector<i32> lanes = {}) {
    std::vector<f32> s(std::size_t(frames * channels), 0.0f);
    for (i32 f = 0; f < frames; ++f)
        for (i32 c = 0; c < channels; ++c)
            if (lanes.empty() || std::find(lanes.begin(), lanes.end(), c) != lanes.end())
                s[std::size_t(f * channels + c)] = amplitude * f32(std::sin(2.0 * kPi * hz * f / kRate));
    return s;
}

std::vector<f32> Noise(i32 frames, i32 channels, u32 seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<f32> d(-0.5f, 0.5f);
    std::vector<f32> s(std::size_t(frames * channels));
    for (f32& v : s)
        v = d(rng);
    return s;
}

// Amplitude of the component at hz in x[from, to) (a Hann-windowed single-bin DFT).
f64 Level(const std::vector<f32>& x, f64 hz, std::size_t from, std::size_t to) {
    f64 re = 0, im = 0, wsum = 0;
    const f64 n = f64(to - from);
    for (std::size_t i = from; i < to; ++i) {
        const f64 w = 0.5 - 0.5 * std::cos(2.0 * kPi * f64(i - from) / n);
        re += w * x[i] * std::cos(2.0 * kPi * hz * f64(i) / kRate);
        im += w * x[i] * std::sin(2.0 * kPi * hz * f64(i) / kRate);
        wsum += w;
    }
    return 2.0 * std::sqrt(re * re + im * im) / wsum;
}

// The strongest frequency between lo and hi in steps.
f64 Peak(const std::vector<f32>& x, f64 lo, f64 hi, f64 step, std::size_t from, std::size_t to) {
    f64 best = lo, bestLevel = -1;
    for (f64 hz = lo; hz <= hi; hz += step) {
        const f64 l = Level(x, hz, from, to);
        if (l > bestLevel) bestLevel = l, best = hz;
    }
    return best;
}

f64 Db(f64 ratio) {
    return 20.0 * std::log10(ratio);
}

// Gain of an impulse response at hz.
f64 Response(const std::vector<f32>& h, f64 hz) {
    f64 re = 0, im = 0;
    for (std::size_t i = 0; i < h.size(); ++i) {
        re += h[i] * std::cos(2.0 * kPi * hz * f64(i) / kRate);
        im -= h[i] * std::sin(2.0 * kPi * hz * f64(i) / kRate);
    }
    return std::sqrt(re * re + im * im);
}

// Reverberation time from the backward-integrated energy: the slope between -5 and -35 dB,
// extended to 60 dB.
f64 T60(const std::vector<f32>& h) {
    std::vector<f64> tail(h.size() + 1, 0.0);
    for (std::size_t i = h.size(); i-- > 0;)
        tail[i] = tail[i + 1] + f64(h[i]) * h[i];
    f64 t5 = -1, t35 = -1;
    for (std::size_t i = 0; i < h.size(); ++i) {
        const f64 db = 10.0 * std::log10(tail[i] / tail[0]);
        if (t5 < 0 && db <= -5) t5 = f64(i) / kRate;
        if (t35 < 0 && db <= -35) t35 = f64(i) / kRate;
    }
    return t5 < 0 || t35 < 0 ? -1.0 : (t35 - t5) * 2.0;
}

bool AllFinite(const std::vector<f32>& s) {
    return std::all_of(s.begin(), s.end(), [](f32 v) { return std::isfinite(v); });
}

class ShiftRoomEffectsTest : public ::testing::Test {
protected:
    sonk_test::ScopedEngineHeap heap;
};

TEST_F(ShiftRoomEffectsTest, FactoryBuildsTheNewTypesAndDropsOneWithoutItsBuffers) {
    const std::size_t live = sonk_test::TrackingHeap::Get().LiveCount();
    for (i32 type : {1, 8, 12, 14, 16, 17, 21}) {
        Owned e = Build(type);
        ASSERT_NE(e, nullptr) << type;
        EXPECT_EQ(e->GetTypeId(), type);
        EXPECT_EQ(e->GetFirstParameterId(), sonk::GetEffectTypeInfo(type)->firstParameterId);
        EXPECT_EQ(e->GetParameterIdEnd(), sonk::GetEffectTypeInfo(type)->parameterIdEnd);
        EXPECT_EQ(EffectPresetWriter::blockSize(type), u32(sonk::GetEffectTypeInfo(type)->presetRecordBytes));
    }
    // The object comes first, then its rings: a refused ring drops the effect.
    for (i32 type : {1, 12, 14, 16}) {
        sonk_test::TrackingHeap::Get().failAfter = 1;
        EXPECT_EQ(sonk::CreateEffect(type), nullptr) << type;
    }
    sonk_test::TrackingHeap::Get().failAfter = -1;
    EXPECT_EQ(sonk_test::TrackingHeap::Get().LiveCount(), live);
}

// ---- frequency shift ----

TEST_F(ShiftRoomEffectsTest, FrequencyShiftOfZeroIsAFourSampleDelay) {
    for (i32 channels : {1, 2, 8, 10}) {
        Owned e = Build(8);
        e->SetParameter(0x700, 0.0f, 0.0f);
        const std::vector<f32> in = Noise(600, channels, 3);
        std::vector<f32> out = in;
        Feed(e.get(), out, channels);
        const i32 lanes = std::min(channels, 8);
        for (i32 f = 0; f < 600; ++f)
            for (i32 c = 0; c < channels; ++c) {
                const std::size_t i = std::size_t(f * channels + c);
                const f32 want = c >= lanes ? in[i] : (f < 4 ? 0.0f : in[i - std::size_t(4 * channels)]);
                ASSERT_EQ(out[i], want) << channels << " " << f << " " << c;
            }
    }
}

TEST_F(ShiftRoomEffectsTest, FrequencyShiftMovesASineByItsShift) {
    struct Case {
        f32 shift;
        f64 wanted, image;
    };
    for (const Case& k : {Case{100.0f, 1100.0, 900.0}, Case{-200.0f, 800.0, 1200.0}}) {
        Owned e = Build(8);
        e->ApplyPreset(EffectPresetWriter::frequencyShift(k.shift).data(), 0, 0.0f);
        std::vector<f32> s = Sine(1000.0, 48000, 8, 0.5f);
        Feed(e.get(), s, 8);
        const std::vector<f32> l = Lane(s, 8, 3);
        EXPECT_NEAR(Peak(l, 500.0, 1500.0, 5.0, 4800, 48000), k.wanted, 5.0) << k.shift;
        const f64 wanted = Level(l, k.wanted, 4800, 48000);
        // The carrier is gone; the short quadrature filter leaves part of the image sideband.
        EXPECT_LT(Db(Level(l, 1000.0, 4800, 48000) / wanted), -30.0) << k.shift;
        EXPECT_LT(Db(Level(l, k.image, 4800, 48000) / wanted), -5.0) << k.shift;
    }
}

TEST_F(ShiftRoomEffectsTest, FrequencyShiftPhaseStaysWithinOneTurn) {
    for (f32 shift : {100.0f, -200.0f, 23999.0f, -47000.0f, 3e9f}) {
        Owned e = Build(8);
        e->SetParameter(0x700, shift, 0.0f);
        f32 none = 0.0f;
        for (i32 b = 0; b < 100000; ++b) {
            RenderBlock block{&none, 16, 16, 0}; // no channels: the phase still runs
            e->Render(&block);
        }
        const f32 phase = As<sonk::FrequencyShiftEffect>(e)->GetPhase();
        EXPECT_GE(phase, 0.0f) << shift;
        EXPECT_LE(phase, 6.2831855f) << shift;
    }
    Owned e = Build(8);
    f32 out = 0.0f;
    EXPECT_EQ(e->GetParameter(&out, 0x700), 0);
    EXPECT_EQ(out, 1.0f);
    EXPECT_EQ(e->GetParameter(&out, 0x701), -1);
    e->SetParameter(0x700, 300.0f, 1.0f);
    e->Update(0.5f);
    e->GetParameter(&out, 0x700);
    EXPECT_NEAR(out, 150.5f, 1e-3f);
}

// ---- low-frequency meter ----

TEST_F(ShiftRoomEffectsTest, LowFrequencyMeterReadsItsTwoBands) {
    struct Case {
        f64 hz;
        f32 amplitude;
        bool low, mid;
    };
    for (const Case& k :
         {Case{0.0, 0.0f, false, false}, Case{94.0, 0.5f, true, false}, Case{300.0, 0.1f, false, true}}) {
        Owned e = Build(21);
        std::vector<f32> s = Sine(k.hz, 256 * 32, 8, k.amplitude, {0, 1});
        const std::vector<f32> in = s;
        Feed(e.get(), s, 8);
        EXPECT_EQ(s, in); // the audio is left alone
        f32 low = -1, mid = -1;
        ASSERT_EQ(e->GetParameter(&low, 0x1700), 0);
        ASSERT_EQ(e->GetParameter(&mid, 0x1701), 0);
        if (k.hz == 94.0) {
            EXPECT_GT(low, 200.0f);
        } else {
            EXPECT_EQ(low, 0.0f) << k.hz;
        }
        if (k.mid) {
            EXPECT_GT(mid, 200.0f);
        } else if (k.hz == 0.0) {
            EXPECT_EQ(mid, 0.0f);
        }
        // A 2-channel row is not analysed: the results keep the last spectrum's values.
        std::vector<f32> stereo(2 * 256 * 20, 0.0f);
        Feed(e.get(), stereo, 2);
        f32 low2 = -1, mid2 = -1;
        e->GetParameter(&low2, 0x1700);
        e->GetParameter(&mid2, 0x1701);
        EXPECT_EQ(low2, low) << k.hz;
        EXPECT_EQ(mid2, mid) << k.hz;
        EXPECT_EQ(e->GetParameter(&low2, 0x1702), -1);
    }
}

// ---- resampling pitch shift ----

TEST_F(ShiftRoomEffectsTest, ResamplingPitchShiftAtRatioOneIsAThirtyTwoFrameDelay) {
    Owned e = Build(16);
    const std::vector<f32> in = Noise(256 * 8, 8, 5);
    std::vector<f32> out = in;
    Feed(e.get(), out, 8);
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], i < 32 * 8 ? 0.0f : in[i - 32 * 8]) << i;
    // Other layouts pass unchanged.
    std::vector<f32> stereo = Noise(512, 2, 6);
    const std::vector<f32> stereoIn = stereo;
    Feed(e.get(), stereo, 2);
    EXPECT_EQ(stereo, stereoIn);
}

TEST_F(ShiftRoomEffectsTest, ResamplingPitchShiftRaisesASteadyToneAndKeepsItsLength) {
    Owned e = Build(16);
    e->ApplyPreset(EffectPresetWriter::resamplingPitchShift(1.5f).data(), 0, 0.0f);
    std::vector<f32> s = Sine(200.0, 256 * 120, 8, 0.3f);
    Feed(e.get(), s, 8);
    const std::vector<f32> l = Lane(s, 8, 0);
    EXPECT_NEAR(Peak(l, 100.0, 600.0, 2.0, 256 * 20, l.size()), 300.0, 6.0);
    EXPECT_GT(Level(l, 300.0, 256 * 20, l.size()), 0.1);
    EXPECT_LE(As<sonk::ResamplingPitchShiftEffect>(e)->GetCrossingCount(), 256);
}

TEST_F(ShiftRoomEffectsTest, ResamplingPitchShiftServesSilenceAndNoiseWithinItsBounds) {
    {
        // Silence has no crossings: the stretch supplies every block.
        Owned e = Build(16);
        e->SetParameter(0xD00, 1.5f, 0.0f);
        std::vector<f32> s(8 * 256 * 10, 0.0f);
        Feed(e.get(), s, 8);
        EXPECT_EQ(As<sonk::ResamplingPitchShiftEffect>(e)->GetCrossingCount(), 0);
        EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](f32 v) { return v == 0.0f; }));
    }
    {
        Owned e = Build(16);
        e->SetParameter(0xD00, 1.9f, 0.0f);
        i32 most = 0;
        for (i32 b = 0; b < 200; ++b) {
            std::vector<f32> s = Noise(256, 8, u32(b));
            Feed(e.get(), s, 8);
            most = std::max(most, As<sonk::ResamplingPitchShiftEffect>(e)->GetCrossingCount());
            ASSERT_TRUE(AllFinite(s));
        }
        EXPECT_LE(most, 256);
        EXPECT_GT(most, 2);
    }
    // Ratios outside 1-2 act as the nearest bound.
    struct Case {
        f32 asked, actsAs;
    };
    for (const Case& k : {Case{3.0f, 2.0f}, Case{0.5f, 1.0f}, Case{-7.0f, 1.0f}}) {
        Owned a = Build(16), b = Build(16);
        a->SetParameter(0xD00, k.asked, 0.0f);
        b->SetParameter(0xD00, k.actsAs, 0.0f);
        std::vector<f32> sa = Sine(220.0, 256 * 20, 8, 0.4f), sb = sa;
        Feed(a.get(), sa, 8);
        Feed(b.get(), sb, 8);
        EXPECT_EQ(sa, sb) << k.asked;
    }
    // A bypassed shifter returns to ratio 1 at its next update.
    Owned e = Build(16);
    e->SetParameter(0xD00, 1.5f, 0.0f);
    e->bypassed = 1;
    e->Update(0.01f);
    f32 r = 0.0f;
    EXPECT_EQ(e->GetParameter(&r, 0xD00), 0);
    EXPECT_EQ(r, 1.0f);
    EXPECT_EQ(As<sonk::ResamplingPitchShiftEffect>(e)->GetRatio(), 1.0f);
}

// ---- swept band-pass ----

TEST_F(ShiftRoomEffectsTest, SweptBandPassDefaultsPassAndItsFixedBandHasItsQ) {
    for (i32 channels : {2, 4, 8}) {
        Owned e = Build(17);
        std::vector<f32> s = Noise(1024, channels, 9);
        const std::vector<f32> in = s;
        Feed(e.get(), s, channels);
        EXPECT_EQ(s, in) << channels;
    }
    Owned e = Build(17);
    e->ApplyPreset(EffectPresetWriter::sweptBandPass({1, 1, 0, 0, 0, 0, 0, 1}).data(), 0, 0.0f);
    std::vector<f32> h(2 * 48000, 0.0f);
    h[0] = 1.0f;
    Feed(e.get(), h, 2);
    const std::vector<f32> ir = Lane(h, 2, 0);
    const f64 centre = 0.499 * kRate / (2.0 * kPi);
    f64 peak = 0, peakHz = 0;
    for (f64 hz = centre - 20; hz <= centre + 20; hz += 0.25) {
        const f64 g = Response(ir, hz);
        if (g > peak) peak = g, peakHz = hz;
    }
    EXPECT_NEAR(peakHz, centre, 1.0);
    EXPECT_NEAR(Db(peak), 0.0, 0.05);
    f64 lo = peakHz, hi = peakHz;
    while (Response(ir, lo) > peak / std::sqrt(2.0))
        lo -= 0.1;
    while (Response(ir, hi) > peak / std::sqrt(2.0))
        hi += 0.1;
    EXPECT_NEAR(hi - lo, centre / 100.0, centre / 1000.0);
}

TEST_F(ShiftRoomEffectsTest, SweptBandPassParametersReadBackInTheirOwnUnits) {
    Owned e = Build(17);
    struct Case {
        i32 id;
        f32 value;
    };
    for (const Case& k : {Case{0xE00, 0.3f}, Case{0xE01, 0.5f}, Case{0xE02, 5.0f}, Case{0xE03, 0.25f},
                          Case{0xE04, 7.0f}, Case{0xE06, 0.5f}, Case{0xE07, 2.0f}}) {
        e->SetParameter(k.id, k.value, 0.0f);
        f32 out = -99.0f;
        ASSERT_EQ(e->GetParameter(&out, k.id), 0);
        EXPECT_NEAR(out, k.value, 1e-5f * std::max(1.0f, k.value)) << std::hex << k.id;
    }
    f32 out = 0.0f;
    EXPECT_EQ(e->GetParameter(&out, 0xE08), -1);
    // A centre of 0 would make the sweep depth's logarithm infinite: it stops at its bound.
    e->SetParameter(0xE00, 0.0f, 0.0f);
    e->GetParameter(&out, 0xE00);
    EXPECT_NEAR(out, sonk::SweptBandPassEffect::MinCentre / 0.499f, 1e-6f);
    e->ApplyPreset(EffectPresetWriter::sweptBandPass({0, 1, 500, 1, 900, 1, 0, 1}).data(), 0, 0.0f);
    std::vector<f32> s = Noise(48000, 8, 2);
    Feed(e.get(), s, 8);
    EXPECT_TRUE(AllFinite(s));
}

TEST_F(ShiftRoomEffectsTest, SweptBandPassSweepsWithItsOscillatorsPeriod) {
    // A tone at the band's resting centre: as the centre moves off it the tone drops out of the
    // narrow band, so the level per block follows the oscillator.
    const f64 centre = 0.499 * kRate / (2.0 * kPi);
    constexpr i32 kPeriodBlocks = 40;
    auto levels = [&](f32 rate) {
        Owned e = Build(17);
        e->ApplyPreset(EffectPresetWriter::sweptBandPass({1, 1, 0, 0, rate, 0.02f, 0, 1}).data(), 0, 0.0f);
        std::vector<f32> s = Sine(centre, 256 * 200, 2, 0.5f);
        Feed(e.get(), s, 2);
        std::vector<f64> rms;
        for (i32 b = 40; b < 200; ++b) {
            f64 sum = 0;
            for (i32 f = 0; f < 256; ++f)
                sum += f64(s[std::size_t(2 * (b * 256 + f))]) * s[std::size_t(2 * (b * 256 + f))];
            rms.push_back(std::sqrt(sum / 256));
        }
        return rms;
    };
    const std::vector<f64> still = levels(0.0f);
    const auto [stillLo, stillHi] = std::minmax_element(still.begin(), still.end());
    EXPECT_LT(*stillHi / *stillLo, 1.02);
    // 88200 / 40 per block: one turn every 40 blocks.
    const std::vector<f64> swept = levels(88200.0f / kPeriodBlocks);
    const auto [lo, hi] = std::minmax_element(swept.begin(), swept.end());
    EXPECT_GT(*hi / *lo, 1.5);
    for (std::size_t b = 0; b + kPeriodBlocks < swept.size(); ++b)
        EXPECT_NEAR(swept[b + kPeriodBlocks] / swept[b], 1.0, 0.05) << b;
}

// ---- early reflections ----

// An impulse on one channel of an otherwise silent 8-channel signal, through the effect.
std::vector<f32> Impulse(Effect* e, i32 channel, i32 frames) {
    std::vector<f32> s(std::size_t(frames * 8), 0.0f);
    s[std::size_t(channel)] = 1.0f;
    Feed(e, s, 8);
    return s;
}

TEST_F(ShiftRoomEffectsTest, EarlyReflectionsAnswerAnImpulseWithPatternZero) {
    const sonk::RoomPattern& p = sonk::kRoomPatterns[0];
    struct Case {
        i32 channel;
        const f32* times;
        f32 scale;
    };
    // Channel 1 reads the first list, channel 0 the second; the centre folds into both at 0.7071.
    for (const Case& k : {Case{0, p.second, 1.0f}, Case{1, p.first, 1.0f}, Case{2, nullptr, 0.7071f}}) {
        Owned e = Build(12);
        const std::vector<f32> s = Impulse(e.get(), k.channel, 8000);
        for (i32 f = 0; f < 8000; ++f)
            ASSERT_EQ(s[std::size_t(f * 8 + 2)], 0.0f) << f;
        const i32 out = k.channel == 2 ? 0 : k.channel;
        const f32* times = k.times != nullptr ? k.times : p.second;
        for (i32 t = 0; t < 19; ++t) {
            const i32 at = i32(48000.0f * 0.001f * times[t]);
            EXPECT_NEAR(s[std::size_t(at * 8 + out)], k.scale * p.gain[t], 2e-4f) << k.channel << " tap " << t;
            if (k.channel != 0) continue;
            // One frame later the spread copy reaches every channel.
            for (i32 j : {1, 4, 5, 6, 7})
                EXPECT_NEAR(s[std::size_t((at + 1) * 8 + j)], 0.125f * sonk::kSpeakerSpread[j][0] * p.gain[t], 2e-4f)
                    << "tap " << t << " channel " << j;
        }
        if (k.channel == 2)
            for (i32 t = 0; t < 19; ++t) {
                const i32 at = i32(48000.0f * 0.001f * p.first[t]);
                EXPECT_NEAR(s[std::size_t(at * 8 + 1)], 0.7071f * p.gain[t], 2e-4f) << "tap " << t;
            }
        // Nothing before the first tap.
        for (i32 f = 0; f < 83; ++f)
            for (i32 c = 0; c < 8; ++c)
                ASSERT_EQ(s[std::size_t(f * 8 + c)], 0.0f);
    }
}

TEST_F(ShiftRoomEffectsTest, EarlyReflectionParametersAndPatterns) {
    using Band = EffectPresetWriter::EqBand;
    const std::array<Band, 5> flat{Band{40, 1.414f, 1}, Band{200, 1.414f, 1}, Band{800, 1.414f, 1},
                                   Band{2000, 1.414f, 1}, Band{8000, 1.414f, 1}};
    Owned three = Build(12), seven = Build(12);
    three->ApplyPreset(EffectPresetWriter::earlyReflection(1, 0, 0, 3, flat).data(), 0, 0.0f);
    seven->ApplyPreset(EffectPresetWriter::earlyReflection(1, 0, 0, 7, flat).data(), 0, 0.0f);
    auto* e3 = As<sonk::EarlyReflectionEffect>(three);
    auto* e7 = As<sonk::EarlyReflectionEffect>(seven);
    EXPECT_EQ(e3->GetTap(0, 0), i32(48.0f * 32.56f));
    EXPECT_EQ(e3->GetTap(1, 4), i32(48.0f * 126.19f));
    for (i32 k = 5; k < 19; ++k) {
        EXPECT_EQ(e3->GetTap(0, k), 0) << k;
        EXPECT_EQ(e3->GetTap(1, k), 0) << k;
    }
    for (i32 k = 0; k < 19; ++k)
        EXPECT_EQ(e7->GetTap(0, k), e3->GetTap(0, k)) << k;
    f32 out = 0.0f;
    seven->GetParameter(&out, 0x900);
    EXPECT_EQ(out, 3.0f);

    // The delay is held in frames, up to the history less one.
    three->SetParameter(0x903, 1000.0f, 0.0f);
    EXPECT_EQ(three->GetParameter(&out, 0x903), 0);
    EXPECT_NEAR(out, 499.979f, 1e-3f);
    three->SetParameter(0x904, 77.9f, 0.0f);
    three->GetParameter(&out, 0x904);
    EXPECT_EQ(out, 77.0f);
    out = 5.0f;
    EXPECT_EQ(three->GetParameter(&out, 0x905), 0);
    EXPECT_EQ(out, 0.0f);
    EXPECT_EQ(three->GetParameter(&out, 0x919), -1);
    EXPECT_EQ(three->ApplyPreset(nullptr, 0, 0.0f), -1);

    // A 6 dB band at 2 kHz (A = 2 gives A squared at its centre with these formulas) is heard
    // once the next block takes the pending coefficients, not while the lock is held.
    Owned e = Build(12);
    e->SetParameter(0x914, 2.0f, 0.0f);
    e->Update(0.01f); // a band ramp moved: the equaliser is designed and pending
    sonk::EarlyReflectionEffect::LockShared();
    std::vector<f32> held;
    std::thread render([&] { held = Impulse(e.get(), 0, 256); });
    render.join();
    sonk::EarlyReflectionEffect::UnlockShared();
    EXPECT_NEAR(held[83 * 8], 0.628f, 2e-4f); // flat bands still
    Owned fresh = Build(12);
    fresh->SetParameter(0x914, 2.0f, 0.0f);
    fresh->Update(0.01f);
    const std::vector<f32> s = Impulse(fresh.get(), 0, 24000);
    const std::vector<f32> l = Lane(s, 8, 0);
    const std::vector<f32> ref = Lane(Impulse(Build(12).get(), 0, 24000), 8, 0);
    EXPECT_NEAR(Db(Response(l, 2000.0) / Response(ref, 2000.0)), 12.04, 0.5);
    EXPECT_NEAR(Db(Response(l, 200.0) / Response(ref, 200.0)), 0.0, 0.5);
}

// ---- velvet-noise reverb ----

TEST_F(ShiftRoomEffectsTest, VelvetReverbDrySpreadsTheFoldedInputBack) {
    Owned e = Build(14);
    e->SetParameter(0xB04, 0.0f, 0.0f);
    e->SetParameter(0xB05, 1.0f, 0.0f);
    e->Update(0.0f);
    const std::vector<f32> in = Noise(512, 8, 4);
    std::vector<f32> s = in;
    Feed(e.get(), s, 8);
    for (i32 f = 0; f < 512; ++f) {
        const f32* x = &in[std::size_t(f * 8)];
        const f32* y = &s[std::size_t(f * 8)];
        const f32 m = (x[2] + x[3]) * 0.631f;
        ASSERT_NEAR(y[0], 0.921f * (x[0] + m), 1e-6f);
        ASSERT_NEAR(y[1], 0.921f * (x[1] + m), 1e-6f);
        ASSERT_NEAR(y[2], 0.1945f * (x[0] + x[1] + 2 * m), 1e-6f);
        ASSERT_EQ(y[3], y[2]);
        ASSERT_NEAR(y[4], 0.562f * (x[4] + x[6]), 1e-6f);
        ASSERT_EQ(y[6], y[4]);
        ASSERT_NEAR(y[5], 0.562f * (x[5] + x[7]), 1e-6f);
    }
}

TEST_F(ShiftRoomEffectsTest, VelvetReverbDecaysInItsDecayTime) {
    for (f32 decay : {800.0f, 2000.0f}) {
        Owned e = Build(14);
        e->SetParameter(0xB00, decay, 0.0f);
        e->Update(0.0f);
        const std::vector<f32> s = Impulse(e.get(), 0, i32(48000 * decay / 1000.0f * 1.5f));
        const f64 t = T60(Lane(s, 8, 0));
        EXPECT_NEAR(t, decay / 1000.0, 0.15 * decay / 1000.0) << decay;
        EXPECT_TRUE(AllFinite(s));
    }
}

TEST_F(ShiftRoomEffectsTest, VelvetTapsFollowTheirDensity) {
    using Table = sonk::VelvetNoiseReverbEffect::TapTable;
    Owned a = Build(14), b = Build(14);
    const Table& ta = As<sonk::VelvetNoiseReverbEffect>(a)->GetPublishedTaps();
    const Table& tb = As<sonk::VelvetNoiseReverbEffect>(b)->GetPublishedTaps();
    // Default density 100 at 48 kHz: 34 grid slots 480 frames apart, each jittered back by less
    // than 240 frames.
    EXPECT_EQ(ta.countA + ta.countB, 34);
    for (i32 k = 0; k < ta.countA; ++k) {
        EXPECT_GE(ta.positionA[k], 0);
        EXPECT_LT(ta.positionA[k], 16384);
    }
    EXPECT_EQ(std::memcmp(&ta, &tb, sizeof(Table)), 0);
    const Table before = ta;
    a->SetParameter(0xB01, 100.0f, 0.0f);
    EXPECT_EQ(std::memcmp(&ta, &before, sizeof(Table)), 0);

    struct Case {
        f32 density;
        i32 minTaps, maxTaps;
    };
    // Fewer than eight taps; an interval held at 2 frames (the lists fill up); no tap in the
    // ring; densities below 1 are raised to 1.
    for (const Case& k : {Case{12.0f, 4, 4}, Case{1e9f, 256, 256}, Case{2.0f, 0, 0}, Case{-5.0f, 0, 0}}) {
        Owned e = Build(14);
        e->SetParameter(0xB01, k.density, 0.0f);
        const Table& t = As<sonk::VelvetNoiseReverbEffect>(e)->GetPublishedTaps();
        EXPECT_GE(t.countA + t.countB, k.minTaps) << k.density;
        EXPECT_LE(t.countA + t.countB, k.maxTaps) << k.density;
        EXPECT_TRUE(std::isfinite(t.normaliser));
        const std::vector<f32> s = Impulse(e.get(), 0, 48000);
        EXPECT_TRUE(AllFinite(s)) << k.density;
        f64 after = 0;
        for (std::size_t i = 8 * 256; i < s.size(); ++i)
            after += std::fabs(s[i]);
        if (k.maxTaps == 0)
            EXPECT_LT(after, 1e-3) << k.density; // the wet path is silent
        else
            EXPECT_GT(after, 1e-3) << k.density;
    }
    f32 out = 0.0f;
    Owned e = Build(14);
    e->SetParameter(0xB01, -5.0f, 0.0f);
    EXPECT_EQ(e->GetParameter(&out, 0xB01), 0);
    EXPECT_EQ(out, 1.0f);
    out = 3.0f;
    EXPECT_EQ(e->GetParameter(&out, 0xB02), 0);
    EXPECT_EQ(out, 3.0f);
    EXPECT_EQ(e->GetParameter(&out, 0xB06), 0);
    EXPECT_EQ(out, 0.0f);
    EXPECT_EQ(e->GetParameter(&out, 0xB1A), -1);
    e->SetParameter(0xB03, 5.0f, 0.0f);
    e->GetParameter(&out, 0xB03);
    EXPECT_EQ(out, 0.99f);
}

TEST_F(ShiftRoomEffectsTest, VelvetBlockRenderedWhileTheUpdateThreadPublishesKeepsThePreviousTables) {
    Owned e = Build(14);
    std::vector<f32> warm(8 * 256, 0.0f);
    Feed(e.get(), warm, 8);
    sonk::VelvetNoiseReverbEffect::LockShared();
    e->SetParameter(0xB04, 0.0f, 0.0f);
    e->SetParameter(0xB05, 1.0f, 0.0f);
    e->Update(0.0f); // publishes dry 1, wet 0 under the (recursive) lock held here
    std::vector<f32> held(8 * 256, 0.0f);
    std::thread render([&] {
        held[0] = 1.0f;
        Feed(e.get(), held, 8);
    });
    render.join();
    sonk::VelvetNoiseReverbEffect::UnlockShared();
    EXPECT_EQ(held[0], 0.0f); // still dry 0
    std::vector<f32> next(8 * 256, 0.0f);
    next[0] = 1.0f;
    Feed(e.get(), next, 8);
    EXPECT_NEAR(next[0], 0.921f, 1e-6f); // dry 1 now
}

TEST_F(ShiftRoomEffectsTest, ExtremeParameterValuesWriteNoNaN) {
    const f32 inf = std::numeric_limits<f32>::infinity();
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    for (i32 type : {1, 8, 12, 14, 16, 17, 21}) {
        const sonk::EffectTypeInfo* info = sonk::GetEffectTypeInfo(type);
        for (f32 v : {nan, inf, -inf, 3e38f, -3e38f, 0.0f, -1.0f, 1e9f}) {
            Owned e = Build(type);
            for (i32 id = info->firstParameterId; id < info->parameterIdEnd; ++id)
                e->SetParameter(id, v, 0.0f);
            e->Update(0.02f);
            std::vector<f32> s = Noise(512, 8, 1);
            Feed(e.get(), s, 8);
            // After a settled block of ordinary input nothing that is no number remains.
            std::vector<f32> again = Noise(4096, 8, 2);
            Feed(e.get(), again, 8);
            for (std::size_t i = again.size() - 512; i < again.size(); ++i)
                ASSERT_FALSE(std::isnan(again[i])) << type << " " << v;
        }
    }
}

// ---- FDN reverb ----

TEST_F(ShiftRoomEffectsTest, FdnReverbParametersAndTheirRules) {
    Owned e = Build(1);
    struct Read {
        i32 id;
        f32 value;
    };
    for (const Read& k : {Read{8, 500.0f}, Read{5, 20.0f}, Read{6, 0.0f}, Read{14, 1.414f}, Read{16, 0.0f},
                          Read{13, 40.0f}, Read{29, 8000.0f}, Read{1, 1.0f}, Read{2, 0.0f}}) {
        f32 out = -1.0f;
        ASSERT_EQ(e->GetParameter(&out, k.id), 0) << k.id;
        EXPECT_FLOAT_EQ(out, k.value) << k.id;
    }
    f32 out = 7.0f;
    EXPECT_EQ(e->GetParameter(&out, 37), -1);
    EXPECT_EQ(e->GetParameter(&out, 53), -1);
    EXPECT_EQ(out, 7.0f);
    struct Rule {
        i32 id;
        f32 set, reads;
    };
    const f32 largest = sonk::FdnReverbEffect::MaxRoomSize();
    for (const Rule& k : {Rule{6, 600.0f, 499.97916f}, Rule{5, 0.5f, 1.0f}, Rule{8, 1.0f, 10.0f}, Rule{9, 2.0f, 0.99f},
                          Rule{3, 7.0f, 3.0f}, Rule{5, 50.0f, largest}}) {
        e->SetParameter(k.id, k.set, 0.0f);
        e->GetParameter(&out, k.id);
        EXPECT_NEAR(out, k.reads, 1e-3f) << k.id;
    }
    // A set with fade time 0 takes effect at the next update, whatever its dt; a room of 50 keeps
    // every line inside its ring.
    auto* fdn = As<sonk::FdnReverbEffect>(e);
    EXPECT_EQ(fdn->GetLineDelay(0), 3339);
    e->Update(0.0f);
    for (i32 k = 0; k < 16; ++k)
        EXPECT_LT(fdn->GetLineDelay(k), sonk::FdnReverbEffect::LineFrames) << k;
    EXPECT_GT(fdn->GetLineDelay(15), 12000);
    std::vector<f32> s = Noise(48000, 8, 7);
    Feed(e.get(), s, 8);
    EXPECT_TRUE(AllFinite(s));
    EXPECT_EQ(e->ApplyPreset(nullptr, 0, 0.0f), -1);
}

TEST_F(ShiftRoomEffectsTest, FdnReverbKeepsItsChannelsApartAndPassesOtherLayouts) {
    using Band = EffectPresetWriter::EqBand;
    const std::array<Band, 5> bands{Band{40, 1.414f, 1}, Band{200, 1.414f, 1}, Band{800, 1.414f, 1},
                                    Band{2000, 1.414f, 1}, Band{8000, 1.414f, 1}};
    {
        Owned e = Build(1);
        std::vector<f32> s = Noise(512, 2, 1);
        const std::vector<f32> in = s;
        Feed(e.get(), s, 2);
        EXPECT_EQ(s, in);
        std::vector<f32> silent(8 * 48000, 0.0f);
        Feed(e.get(), silent, 8);
        EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](f32 v) { return v == 0.0f; }));
    }
    {
        // Dry 1, wet 0: the centre folded into the front pair.
        EffectPresetWriter::FdnSettings dry;
        dry.wet = 0;
        dry.dry = 1;
        Owned e = Build(1);
        e->ApplyPreset(EffectPresetWriter::fdnReverb(dry, bands).data(), 0, 0.0f);
        const std::vector<f32> in = Noise(4096, 8, 2);
        std::vector<f32> s = in;
        Feed(e.get(), s, 8);
        for (std::size_t f = 0; f < 4096; ++f) {
            const f32* x = &in[f * 8];
            const f32* y = &s[f * 8];
            ASSERT_EQ(y[2], 0.0f);
            ASSERT_FLOAT_EQ(y[0], x[0] + 0.7071f * x[2]);
            ASSERT_FLOAT_EQ(y[1], x[1] + 0.7071f * x[2]);
            ASSERT_EQ(y[3], x[3]);
        }
    }
    // Whatever the settings, the centre and low-frequency channels carry no reverberation.
    for (i32 pattern : {0, 3}) {
        EffectPresetWriter::FdnSettings wet;
        wet.dry = 0.5f;
        wet.diffusion = 0.7f;
        wet.pattern = pattern;
        wet.preDelayMs = 20;
        Owned e = Build(1);
        e->ApplyPreset(EffectPresetWriter::fdnReverb(wet, bands).data(), 0, 0.0f);
        const std::vector<f32> in = Noise(24000, 8, 3);
        std::vector<f32> s = in;
        Feed(e.get(), s, 8);
        f64 front = 0;
        for (std::size_t f = 0; f < 24000; ++f) {
            ASSERT_EQ(s[f * 8 + 2], 0.0f);
            ASSERT_EQ(s[f * 8 + 3], 0.5f * in[f * 8 + 3]);
            front += std::fabs(s[f * 8 + 4] - 0.5f * in[f * 8 + 4]);
        }
        EXPECT_GT(front, 1.0) << pattern; // the rear pair does
    }
}

TEST_F(ShiftRoomEffectsTest, FdnReverbDecaysInItsDecayTimeAndDiffusesThroughThreeLines) {
    using Band = EffectPresetWriter::EqBand;
    const std::array<Band, 5> bands{Band{40, 1.414f, 1}, Band{200, 1.414f, 1}, Band{800, 1.414f, 1},
                                    Band{2000, 1.414f, 1}, Band{8000, 1.414f, 1}};
    {
        EffectPresetWriter::FdnSettings late;
        late.decayMs = 2000;
        late.earlyLevel = 0;
        late.damping = 0;
        Owned e = Build(1);
        e->ApplyPreset(EffectPresetWriter::fdnReverb(late, bands).data(), 0, 0.0f);
        const std::vector<f32> s = Impulse(e.get(), 0, 48000 * 4);
        for (i32 lane : {0, 1, 4, 5}) {
            const f64 t = T60(Lane(s, 8, lane));
            EXPECT_NEAR(t, 2.0, 0.3) << lane;
        }
        // Still ringing after three seconds.
        f64 tail = 0;
        for (std::size_t f = 48000 * 3; f < 48000 * 4; ++f)
            tail += std::fabs(s[f * 8]);
        EXPECT_GT(tail, 1e-6);
    }
    {
        // Diffusion 0: the three all-pass filters are plain delays of 367, 512 and 1179 frames, so
        // with the early path off the first reflection comes back 2058 frames after itself.
        EffectPresetWriter::FdnSettings plain;
        plain.earlyLevel = 0;
        Owned e = Build(1);
        e->ApplyPreset(EffectPresetWriter::fdnReverb(plain, bands).data(), 0, 0.0f);
        const std::vector<f32> l = Lane(Impulse(e.get(), 0, 3300), 8, 0);
        std::size_t first = 0;
        while (first < l.size() && std::fabs(l[first]) < 1e-3f)
            ++first;
        EXPECT_NEAR(f64(first), 83.0 + 2058.0, 2.0);
        for (std::size_t i = 0; i < 83 + 2058 - 8; ++i)
            ASSERT_LT(std::fabs(l[i]), 1e-4f) << i;
        // Diffusing, the same reflection is smeared out: its first copy is far weaker.
        plain.diffusion = 0.7f;
        Owned d = Build(1);
        d->ApplyPreset(EffectPresetWriter::fdnReverb(plain, bands).data(), 0, 0.0f);
        const std::vector<f32> m = Lane(Impulse(d.get(), 0, 3300), 8, 0);
        EXPECT_LT(std::fabs(m[first]) + std::fabs(m[first + 1]),
                  0.5f * (std::fabs(l[first]) + std::fabs(l[first + 1])));
    }
}

TEST_F(ShiftRoomEffectsTest, FeedbackButterfliesAreTheHadamardProduct) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<f32> d(-1.0f, 1.0f);
    f32 m[16][8], copy[16][8], z[16][8], gains[16];
    for (i32 k = 0; k < 16; ++k) {
        gains[k] = d(rng);
        for (i32 l = 0; l < 8; ++l)
            copy[k][l] = m[k][l] = d(rng);
    }
    sonk::FdnReverbEffect::MixFeedback(m, z, gains);
    for (i32 i = 0; i < 16; ++i)
        for (i32 l = 0; l < 8; ++l) {
            EXPECT_FLOAT_EQ(m[i][l], copy[i][l] * gains[i]);
            f64 want = 0;
            for (i32 j = 0; j < 16; ++j)
                want += (__builtin_popcount(unsigned(i & j)) % 2 == 0 ? 1.0 : -1.0) * f64(copy[j][l]) * gains[j];
            EXPECT_NEAR(z[i][l], want, 1e-5) << i << " " << l;
        }
}

TEST_F(ShiftRoomEffectsTest, PassBandsHaveTheirCornerAtTheirFrequency) {
    struct Case {
        sonk::EqBandKind kind;
        f64 hz, corner, pass, stop;
    };
    // Width 1.414 (Q 0.707): -3 dB at the corner, flat in the pass band.
    for (const Case& k : {Case{sonk::EqBandKind::HighPass, 40, 40, 1000, 10},
                          Case{sonk::EqBandKind::LowPass, 8000, 8000, 1000, 20000}}) {
        const sonk::BiquadCoefficients c = sonk::ComputeEqBand(k.kind, f32(kRate), f32(k.hz), 1.414f, 1.0f);
        auto gain = [&](f64 hz) {
            const f64 w = 2.0 * kPi * hz / kRate;
            const std::complex<f64> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2 * w);
            return std::abs((f64(c.b0) + f64(c.b1) * z1 + f64(c.b2) * z2) / (1.0 + f64(c.a1) * z1 + f64(c.a2) * z2));
        };
        EXPECT_NEAR(Db(gain(k.corner)), -3.01, 0.05);
        EXPECT_NEAR(Db(gain(k.pass)), 0.0, 0.05);
        EXPECT_LT(Db(gain(k.stop)), -10.0);
    }
}

} // namespace shift_room_effects_test
