// The mix rows' effects: Process of one 256-frame 8-lane block of each type against a plain
// per-sample loop of the same arithmetic (scalar, one channel at a time, its values read from the
// parameters as they stand), the real FFT against FFTW's real transform and a plain O(n^2) sum,
// the FDN's feedback butterflies against the 16 x 16 matrix product and the velvet taps' decay
// per group of eight against the decay per tap. The frame budget is 256 / 48000 s = 5.33 ms.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sonk/core/Memory.h"
#include "sonk/effect/RealFft.h"
#include "sonk/effect/RoomEffects.h"
#include "sonk/effect/RowEffects.h"
#include "writers/EffectPresetWriter.h"

namespace {

using kivo::tools::EffectPresetWriter;

void* Allocate(std::size_t size, i32) {
    return std::malloc(size);
}
void Release(void* block) {
    std::free(block);
}

constexpr i32 kFrames = 256;
constexpr i32 kLanes = 8;
constexpr f32 kRate = 48000.0f;

const std::vector<f32>& Input() {
    static const std::vector<f32> in = [] {
        std::vector<f32> s(kFrames * kLanes);
        for (std::size_t i = 0; i < s.size(); ++i)
            s[i] = 0.4f * std::sin(0.031f * f32(i)) + 0.1f * std::sin(0.47f * f32(i));
        return s;
    }();
    return in;
}

// Five equaliser bands whose peaking bands are not flat, so that none is skipped.
std::array<EffectPresetWriter::EqBand, 5> Bands(f32 gain) {
    return {{{40, 1.414f, 1}, {200, 1.414f, gain}, {800, 1.414f, gain}, {2000, 1.414f, gain}, {8000, 1.414f, 1}}};
}

// The effect of a type with a preset that makes every stage work.
sonk::Effect* Configured(i32 type) {
    sonk::InstallMemoryHooks(&Allocate, &Release);
    sonk::Effect* e = sonk::CreateEffect(type);
    switch (type) {
    case 2:
        e->ApplyPreset(EffectPresetWriter::compressor(-30, 0.5f, 0, 0, 200, 10, -1, 0).data(), 0, 0.0f);
        break;
    case 4:
        e->ApplyPreset(EffectPresetWriter::sideChainSend(0.5f).data(), 0, 0.0f);
        break;
    case 9:
        e->ApplyPreset(EffectPresetWriter::spectrumAnalyser(256, 0).data(), 0, 0.0f);
        break;
    case 13:
        e->ApplyPreset(EffectPresetWriter::diffuser(0.7f, 0.5f, 0.5f).data(), 0, 0.0f);
        break;
    case 15:
        e->ApplyPreset(EffectPresetWriter::channelGain({1, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f}).data(), 0, 0.0f);
        break;
    case 19:
        e->ApplyPreset(
            EffectPresetWriter::equalizer(
                {{{80, 1.414f, 1.2f}, {392, 1.414f, 1.4f}, {2000, 1.414f, 0.8f}, {8000, 1.414f, 1.1f}}}, 1.0f)
                .data(),
            0, 0.0f);
        break;
    case 20:
        e->ApplyPreset(EffectPresetWriter::feedbackDelay(1, 0.5f, 0.25f, 0.5f, 0.5f).data(), 0, 0.0f);
        break;
    case 10:
        e->ApplyPreset(
            EffectPresetWriter::fromValuesOrEmpty(10, {1.0f, 1.0f, 1.0f, 1.0f, 0.2f, 0.02f, 1.5f, 8000.0f}).data(), 2,
            0.0f);
        break;
    case 1: {
        EffectPresetWriter::FdnSettings f;
        f.dry = 1;
        f.diffusion = 0.7f;
        f.decayMs = 1500;
        e->ApplyPreset(EffectPresetWriter::fdnReverb(f, Bands(1.2f)).data(), 0, 0.0f);
        break;
    }
    case 8:
        e->ApplyPreset(EffectPresetWriter::frequencyShift(100).data(), 0, 0.0f);
        break;
    case 12:
        e->ApplyPreset(EffectPresetWriter::earlyReflection(0.7f, 1, 0, 0, Bands(1.2f)).data(), 0, 0.0f);
        break;
    case 14:
        e->ApplyPreset(EffectPresetWriter::velvetReverb(800, 100, 0.5f, 1, 0, Bands(1.2f)).data(), 0, 0.0f);
        break;
    case 16:
        e->ApplyPreset(EffectPresetWriter::resamplingPitchShift(1.5f).data(), 0, 0.0f);
        break;
    case 17:
        e->ApplyPreset(EffectPresetWriter::sweptBandPass({0.89f, 0.99f, 100, 0.3f, 0, 0, 0.7f, 0.5f}).data(), 0, 0.0f);
        break;
    default:
        break;
    }
    return e;
}

void BM_EffectProcess(benchmark::State& state) {
    sonk::Effect* e = Configured(i32(state.range(0)));
    std::vector<f32> block(Input());
    for (auto _ : state) {
        std::memcpy(block.data(), Input().data(), block.size() * sizeof(f32));
        if (e->NeedsBlockUpdate()) e->BlockUpdate();
        sonk::RenderBlock b{block.data(), kFrames, kFrames, kLanes};
        e->Render(&b);
        benchmark::DoNotOptimize(block.data());
    }
    delete e;
}
BENCHMARK(BM_EffectProcess)
    ->Arg(2)
    ->Arg(4)
    ->Arg(9)
    ->Arg(10)
    ->Arg(11)
    ->Arg(13)
    ->Arg(15)
    ->Arg(19)
    ->Arg(20)
    ->Arg(1)
    ->Arg(8)
    ->Arg(12)
    ->Arg(14)
    ->Arg(16)
    ->Arg(17)
    ->Arg(21);

// ---- the plain loops, one channel at a time ----

struct PlainState {
    // compressor
    f32 gain[kLanes] = {1, 1, 1, 1, 1, 1, 1, 1};
    // feedback delay
    std::vector<f32> line = std::vector<f32>(48000 * kLanes, 0.0f);
    i32 write = 0;
    f32 lowPass[kLanes] = {};
    // diffuser
    std::vector<f32> stage[3] = {std::vector<f32>(1024 * kLanes), std::vector<f32>(2048 * kLanes),
                                 std::vector<f32>(2048 * kLanes)};
    i32 position[3] = {};
    // equalizer
    f32 h[4][kLanes][4] = {};
    // analyser
    std::vector<f32> capture[2] = {std::vector<f32>(256), std::vector<f32>(256)};
    i32 work[2][48] = {};
    std::vector<f32> table[2] = {std::vector<f32>(128), std::vector<f32>(128)};
    std::vector<f32> sideChain = std::vector<f32>(kFrames * kLanes);
    // frequency shift
    f32 hilbert[kLanes][7] = {};
    f32 shiftPhase = 0;
    // swept band-pass
    f32 band[kLanes][4] = {};
    f32 sweepPhase = 0;
    // comb reverb: per lane its early line, six combs with their damping states, two all-passes
    // and the late line, each with its own position
    struct CombLane {
        std::vector<f32> early = std::vector<f32>(4800), late = std::vector<f32>(5280);
        std::vector<f32> comb[6], allPass[2] = {std::vector<f32>(240), std::vector<f32>(81)};
        f32 state[6] = {};
        i32 at = 0, combAt[6] = {}, allPassAt[2] = {}, lateAt = 0;
        CombLane() {
            const f32 delays[6] = {0.05f, 0.056f, 0.061f, 0.068f, 0.072f, 0.078f};
            for (i32 i = 0; i < 6; ++i)
                comb[i].assign(std::size_t(delays[i] * kRate), 0.0f);
        }
    };
    std::vector<CombLane> combLanes = std::vector<CombLane>(kLanes);
    // low-frequency meter
    std::vector<f32> meterFold = std::vector<f32>(512), meterSpectrum = std::vector<f32>(512),
                     meterTable = std::vector<f32>(256);
    i32 meterFill = 0, meterWork[48] = {}, meterRing[2][16] = {}, meterIndex = 0;
    // velvet reverb: the ring per lane, 32 taps of each sign with a gain each, six stages per lane
    std::vector<f32> velvetRing[4] = {std::vector<f32>(16384), std::vector<f32>(16384), std::vector<f32>(16384),
                                      std::vector<f32>(16384)};
    i32 velvetWrite = 0;
    f32 velvetStage[4][6][4] = {};
    // early reflections: the history per channel, the last reflection of every channel
    std::vector<f32> reflectionHistory[kLanes] = {
        std::vector<f32>(24000), std::vector<f32>(24000), std::vector<f32>(24000), std::vector<f32>(24000),
        std::vector<f32>(24000), std::vector<f32>(24000), std::vector<f32>(24000), std::vector<f32>(24000)};
    i32 reflectionWrite = 0;
    f32 reflectionLast[kLanes] = {}, reflectionBand[5][kLanes][4] = {};
    // FDN: per channel its pre-delay, sixteen lines, their low-passes, three all-passes and
    // the equalisers
    struct FdnLane {
        std::vector<f32> preDelay = std::vector<f32>(24000);
        std::vector<f32> line[16];
        std::vector<f32> allPass[3] = {std::vector<f32>(1024), std::vector<f32>(2048), std::vector<f32>(2048)};
        f32 memory[16] = {}, previousLate = 0, eqA[5][4] = {}, eqB[5][4] = {}, shelf[4] = {};
        FdnLane() {
            for (auto& l : line)
                l.assign(12288, 0.0f);
        }
    };
    std::vector<FdnLane> fdnLanes = std::vector<FdnLane>(kLanes);
    i32 fdnWrite = 0, fdnLineWrite = 0, fdnAllPassWrite[3] = {};
    std::vector<f32> fdnEarly = std::vector<f32>(std::size_t(kFrames + 1) * kLanes);
    // room reverb: per folded lane its shelves, pre-delay, early line, late pre-delay, four
    // diffusers and four long lines with their damping; the frame tables the lanes share
    struct RoomLane {
        std::vector<f32> pre = std::vector<f32>(9600), early = std::vector<f32>(18720),
                         latePre = std::vector<f32>(14400);
        std::vector<f32> diffuser[4], line[4];
        f32 shelf[2][4] = {}, feedback[4] = {}, damp[4] = {};
        RoomLane() {
            for (i32 j = 0; j < 4; ++j) {
                diffuser[j].assign(1680, 0.0f);
                line[j].assign(14400, 0.0f);
            }
        }
    };
    std::vector<RoomLane> roomLanes = std::vector<RoomLane>(4);
    i32 roomWrite = 0;
    std::vector<f32> roomMix = std::vector<f32>(std::size_t(kFrames + 1) * 16),
                     roomEarly = std::vector<f32>(std::size_t(kFrames) * 4),
                     roomLate = std::vector<f32>(std::size_t(kFrames) * 4);
    // resampling pitch shift: per channel its history, analysis and queue; the lane sum
    f32 pitchHistory[kLanes][3] = {};
    std::vector<f32> pitchAnalysis[kLanes], pitchQueue[kLanes];
    std::vector<f32> pitchSum = std::vector<f32>(1024);
    i32 pitchFill = 0;
    PlainState() {
        for (i32 c = 0; c < kLanes; ++c) {
            pitchAnalysis[c].assign(1024, 0.0f);
            pitchQueue[c].assign(2048, 0.0f);
        }
    }
};

// One biquad stage on one value with its four-value state (x1, x2, y1, y2).
f32 PlainBiquad(const sonk::BiquadCoefficients& k, f32 x, f32* h) {
    const f32 y = k.b0 * x + k.b1 * h[0] + k.b2 * h[1] - k.a1 * h[2] - k.a2 * h[3];
    h[1] = h[0];
    h[0] = x;
    h[3] = h[2];
    h[2] = y;
    return y;
}

const sonk::BiquadCoefficients* FiveBands() {
    static const sonk::BiquadCoefficients bands[5] = {
        sonk::ComputeEqBand(sonk::EqBandKind::HighPass, kRate, 40, 1.414f, 1.0f),
        sonk::ComputeEqBand(sonk::EqBandKind::Peaking, kRate, 200, 1.414f, 1.2f),
        sonk::ComputeEqBand(sonk::EqBandKind::Peaking, kRate, 800, 1.414f, 1.2f),
        sonk::ComputeEqBand(sonk::EqBandKind::Peaking, kRate, 2000, 1.414f, 1.2f),
        sonk::ComputeEqBand(sonk::EqBandKind::LowPass, kRate, 8000, 1.414f, 1.0f)};
    return bands;
}

void PlainCompressor(f32* s, PlainState& p) {
    const f32 threshold = std::pow(10.0f, -30.0f / 20.0f), slope = 0.5f, inGain = 1.0f, outGain = 1.0f;
    const f32 release = std::exp(-2.0f / (0.2f * kRate)), attack = std::exp(-1.0f / (0.01f * kRate));
    for (i32 c = 0; c < kLanes; ++c)
        for (i32 f = 0; f < kFrames; ++f) {
            f32& x = s[f * kLanes + c];
            const f32 a = std::fabs(x) + 1.1920929e-07f;
            const f32 y = a + std::fmin((slope - 1.0f) * (inGain * a - threshold), 0.0f);
            const f32 t = (y >= 0.0f ? y / a : 0.0f) + 1.0e-25f;
            const f32 k = p.gain[c] > t ? attack : release;
            p.gain[c] = t + (p.gain[c] - t) * k - 1.0e-25f;
            x = x * inGain * outGain * p.gain[c];
        }
}

void PlainSend(f32* s, PlainState& p) {
    for (i32 c = 0; c < kLanes; ++c)
        for (i32 f = 0; f < kFrames; ++f)
            p.sideChain[std::size_t(f * kLanes + c)] = s[f * kLanes + c] * 0.5f + 0.0f;
}

void PlainGain(f32* s, PlainState&) {
    const f32 gains[kLanes] = {1, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f};
    for (i32 c = 0; c < kLanes; ++c)
        for (i32 f = 0; f < kFrames; ++f)
            s[f * kLanes + c] *= gains[c];
}

void PlainDelay(f32* s, PlainState& p) {
    const i32 delay = i32(0.25f * kRate);
    const f32 coef = std::exp(-6.2831855f * 0.5f);
    for (i32 c = 0; c < kLanes; ++c) {
        i32 w = p.write;
        for (i32 f = 0; f < kFrames; ++f) {
            i32 r = w - delay;
            if (r < 0) r += 48000;
            const f32 d = p.line[std::size_t(r * kLanes + c)];
            p.lowPass[c] = coef * p.lowPass[c] + (1.0f - coef) * d;
            f32& x = s[f * kLanes + c];
            p.line[std::size_t(w * kLanes + c)] = x + 0.5f * p.lowPass[c];
            x = 1.0f * x + 0.5f * d;
            if (++w == 48000) w = 0;
        }
    }
    p.write = (p.write + kFrames) % 48000;
}

void PlainDiffuser(f32* s, PlainState& p) {
    const i32 lengths[3] = {1024, 2048, 2048}, delays[3] = {367, 512, 1179};
    const f32 gains[3] = {0.997f * 0.7f, 0.977f * 0.7f, 0.907f * 0.7f};
    for (i32 c = 0; c < kLanes; ++c)
        for (i32 f = 0; f < kFrames; ++f) {
            f32& x = s[f * kLanes + c];
            f32 in = x;
            for (i32 k = 0; k < 3; ++k) {
                const i32 pos = (p.position[k] + f) % lengths[k];
                const i32 r = (pos - delays[k] + lengths[k]) % lengths[k];
                f32* line = p.stage[k].data() + std::size_t(c) * std::size_t(lengths[k]);
                const f32 d = line[r];
                const f32 w = in - gains[k] * d;
                line[pos] = w;
                in = gains[k] * w + d;
            }
            x = 0.5f * x + 0.5f * in;
        }
    for (i32 k = 0; k < 3; ++k)
        p.position[k] = (p.position[k] + kFrames) % lengths[k];
}

void PlainEqualizer(f32* s, PlainState& p) {
    // The coefficients as the update tick leaves them, derived once here as they stand.
    static const sonk::BiquadCoefficients bands[4] = {
        sonk::ComputeEqBand(sonk::EqBandKind::LowShelf, kRate, 80, 1.414f, 1.2f),
        sonk::ComputeEqBand(sonk::EqBandKind::Peaking, kRate, 392, 1.414f, 1.4f),
        sonk::ComputeEqBand(sonk::EqBandKind::Peaking, kRate, 2000, 1.414f, 0.8f),
        sonk::ComputeEqBand(sonk::EqBandKind::HighShelf, kRate, 8000, 1.414f, 1.1f)};
    for (i32 c = 0; c < kLanes; ++c)
        for (i32 f = 0; f < kFrames; ++f) {
            f32 x = s[f * kLanes + c];
            for (i32 b = 0; b < 4; ++b) {
                f32* h = p.h[b][c];
                const sonk::BiquadCoefficients& k = bands[b];
                const f32 y = k.b0 * x + k.b1 * h[0] + k.b2 * h[1] - k.a1 * h[2] - k.a2 * h[3];
                h[1] = h[0];
                h[0] = (x + 1.0f) - 1.0f;
                h[3] = h[2];
                h[2] = (y + 1.0f) - 1.0f;
                x = y;
            }
            s[f * kLanes + c] = x;
        }
}

void PlainAnalyser(f32* s, PlainState& p) {
    for (i32 c = 0; c < 2; ++c) {
        for (i32 f = 0; f < kFrames; ++f)
            p.capture[c][std::size_t(f)] = s[f * kLanes + c];
        sonk::RealFft(256, 1, p.capture[c].data(), p.work[c], p.table[c].data());
    }
}

void PlainFrequencyShift(f32* s, PlainState& p) {
    const f32 step = 100.0f * 6.2831855f / kRate;
    for (i32 c = 0; c < kLanes; ++c) {
        f32 phase = p.shiftPhase;
        f32* h = p.hilbert[c];
        for (i32 f = 0; f < kFrames; ++f) {
            f32& x = s[f * kLanes + c];
            const f32 q = -0.21220659f * h[0] - 0.63661975f * h[2] + 0.63661975f * h[4] + 0.21220659f * h[6];
            const f32 i = h[3];
            for (i32 k = 6; k > 0; --k)
                h[k] = h[k - 1];
            h[0] = x;
            x = i * std::cos(phase) - q * std::sin(phase);
            phase += step;
            if (phase > 6.2831855f) phase -= 6.2831855f;
        }
    }
    p.shiftPhase = std::fmod(p.shiftPhase + step * kFrames, 6.2831855f);
}

void PlainSweptBandPass(f32* s, PlainState& p) {
    // The centre as the block's oscillators leave it, one band-pass for every frame of the block.
    const f32 w = 0.89f * 0.499f * std::exp2(0.3f * std::log(1.0f / (0.89f * 0.499f)) * std::sin(p.sweepPhase));
    const f32 alpha = std::sin(w) * (100.0f - 99.99f * 0.99f) * 0.5f, norm = 1.0f / (1.0f + alpha);
    const f32 b0 = alpha * norm, b2 = -alpha * norm, a1 = -2.0f * std::cos(w) * norm, a2 = (1.0f - alpha) * norm;
    for (i32 c = 0; c < kLanes; ++c) {
        f32* h = p.band[c];
        for (i32 f = 0; f < kFrames; ++f) {
            f32& x = s[f * kLanes + c];
            const f32 y = b0 * x + b2 * h[1] - a1 * h[2] - a2 * h[3];
            h[1] = h[0];
            h[0] = x;
            h[3] = h[2];
            h[2] = y;
            x = 0.7f * x + 0.5f * y;
        }
    }
    p.sweepPhase += 100.0f * 7.1237933e-05f;
}

// The comb reverb at size 1, 1.5 s, damping from 8000 Hz, the early part at full and the late one
// at 0.2 beside the dry signal.
void PlainComb(f32* s, PlainState& p) {
    static const f32 tapDelay[16] = {0.0043f, 0.0215f, 0.0225f, 0.027f,  0.0298f, 0.0458f, 0.0485f, 0.0572f,
                                     0.0587f, 0.0595f, 0.0612f, 0.0707f, 0.0726f, 0.0747f, 0.0753f, 0.0797f};
    static const f32 tapGain[16] = {0.841f, 0.504f, 0.491f, 0.379f, 0.346f, 0.289f, 0.272f, 0.192f,
                                    0.193f, 0.217f, 0.181f, 0.181f, 0.176f, 0.142f, 0.167f, 0.134f};
    static const f32 delays[6] = {0.05f, 0.056f, 0.061f, 0.068f, 0.072f, 0.078f};
    static const f32 offsets[6] = {58.0f, 637.0f, 688.0f, 426.0f, 1019.0f, 964.0f};
    f32 c[6], g[6];
    for (i32 i = 0; i < 6; ++i) {
        c[i] = std::exp(-6.2831855f * (8000.0f - offsets[i]) / kRate);
        g[i] = std::pow(10.0f, -3.0f * delays[i] / 1.5f);
    }
    const i32 lateOffset = i32(0.02f * kRate);
    for (i32 lane = 0; lane < kLanes; ++lane) {
        PlainState::CombLane& l = p.combLanes[std::size_t(lane)];
        for (i32 f = 0; f < kFrames; ++f) {
            f32& x = s[f * kLanes + lane];
            const i32 n = i32(l.early.size());
            f32 er = 0.0f;
            for (i32 k = 0; k < 16; ++k)
                er += tapGain[k] * l.early[std::size_t((l.at + n - i32(tapDelay[k] * kRate)) % n)];
            l.early[std::size_t(l.at)] = x;
            const f32 in = x + er;
            f32 u = 0.0f;
            for (i32 i = 0; i < 6; ++i) {
                f32& cell = l.comb[i][std::size_t(l.combAt[i])];
                l.state[i] = cell * g[i] * (1.0f - c[i]) + c[i] * l.state[i];
                cell = in + l.state[i];
                u += cell;
                if (++l.combAt[i] == i32(l.comb[i].size())) l.combAt[i] = 0;
            }
            for (i32 a = 0; a < 2; ++a) {
                f32& cell = l.allPass[a][std::size_t(l.allPassAt[a])];
                const f32 d = cell, w = u + 0.7f * d;
                cell = w;
                u = d - 0.7f * w;
                if (++l.allPassAt[a] == i32(l.allPass[a].size())) l.allPassAt[a] = 0;
            }
            const i32 m = i32(l.late.size());
            const f32 tail = l.late[std::size_t((l.lateAt + m - lateOffset) % m)];
            l.late[std::size_t(l.lateAt)] = u;
            if (++l.lateAt == m) l.lateAt = 0;
            if (++l.at == n) l.at = 0;
            x = x + er + 0.2f * tail;
        }
    }
}

// The meter: the front pair folded one channel at a time, 512-point analyses, the two bands'
// powers and their 16-block rings.
void PlainMeter(f32* s, PlainState& p) {
    const i32 from = p.meterFill;
    for (i32 c = 0; c < 2; ++c) {
        i32 at = from;
        for (i32 f = 0; f < kFrames; ++f) {
            p.meterFold[std::size_t(at)] = (c == 0 ? 0.0f : p.meterFold[std::size_t(at)]) + s[f * kLanes + c] * 0.707f;
            if (++at == 512) {
                if (c == 1) {
                    p.meterSpectrum = p.meterFold;
                    sonk::RealFft(512, 1, p.meterSpectrum.data(), p.meterWork, p.meterTable.data());
                }
                at = 0;
            }
        }
    }
    p.meterFill = (from + kFrames) % 512;
    const f32 h = kRate * 0.5f / 256.0f;
    f32 low = 0, mid = 0;
    i32 nLow = 0, nMid = 0;
    for (i32 k = 1; k < 256; ++k) {
        const f32 power = p.meterSpectrum[std::size_t(2 * k)] * p.meterSpectrum[std::size_t(2 * k)] +
                          p.meterSpectrum[std::size_t(2 * k + 1)] * p.meterSpectrum[std::size_t(2 * k + 1)];
        if (h * f32(k + 1) <= 200.0f) {
            if (power > 400.0f) low += power;
            ++nLow;
        } else if (h * f32(k + 1) <= 400.0f) {
            mid += power;
            ++nMid;
        }
    }
    p.meterRing[0][p.meterIndex] = i32(std::fmin(low / f32(std::max(nLow, 1)) * 0.15f, 255.0f));
    p.meterRing[1][p.meterIndex] = i32(std::fmin(mid / f32(std::max(nMid, 1)) * 0.8f, 255.0f));
    p.meterIndex = (p.meterIndex + 1) & 15;
    i32 total[2] = {};
    for (i32 b = 0; b < 2; ++b)
        for (i32 k = 0; k < 16; ++k)
            total[b] += p.meterRing[b][k];
    benchmark::DoNotOptimize(total);
}

// The velvet reverb at 800 ms and density 100: per lane, every tap read with its own gain, the
// ring's damping shelf and the five equaliser stages, then the lanes spread back.
void PlainVelvet(f32* s, PlainState& p) {
    static i32 positionA[32], positionB[32];
    static f32 gainA[32], gainB[32];
    static const bool once = [] {
        for (i32 k = 0; k < 32; ++k) {
            positionA[k] = 480 * k + 17 * (k % 7);
            positionB[k] = 480 * k + 240 + 13 * (k % 5);
            gainA[k] = gainB[k] = std::pow(10.0f, -3.0f * f32(positionA[k]) / (0.8f * kRate));
        }
        return true;
    }();
    (void)once;
    const sonk::BiquadCoefficients* bands = FiveBands();
    const sonk::BiquadCoefficients shelf = sonk::ComputeEqBand(sonk::EqBandKind::HighShelf, kRate, 8000, 0.7f, 0.5f);
    f32 u[4][kFrames];
    for (i32 l = 0; l < 4; ++l) {
        std::vector<f32>& ring = p.velvetRing[l];
        i32 w = p.velvetWrite;
        for (i32 f = 0; f < kFrames; ++f) {
            const f32* x = s + f * kLanes;
            const f32 d = l == 0 ? x[0] + 0.631f * (x[2] + x[3])
                        : l == 1 ? x[1] + 0.631f * (x[2] + x[3])
                        : l == 2 ? x[4] + x[6]
                                 : x[5] + x[7];
            f32 a = 0, b = 0;
            for (i32 k = 0; k < 32; ++k) {
                a += gainA[k] * ring[std::size_t((w - positionA[k]) & 16383)];
                b += gainB[k] * ring[std::size_t((w - positionB[k]) & 16383)];
            }
            const f32 wet = 0.05f * (a - b);
            ring[std::size_t(w)] = PlainBiquad(shelf, 0.999f * (ring[std::size_t(w)] + d * 0.015625f + wet),
                                               p.velvetStage[l][0]);
            f32 y = 256.0f * 0.5f * wet;
            for (i32 k = 0; k < 5; ++k)
                y = PlainBiquad(bands[k], y, p.velvetStage[l][k + 1]);
            u[l][f] = d + y;
            w = (w + 1) & 16383;
        }
    }
    p.velvetWrite = (p.velvetWrite + kFrames) & 16383;
    for (i32 f = 0; f < kFrames; ++f) {
        f32* x = s + f * kLanes;
        x[0] = 0.921f * u[0][f];
        x[1] = 0.921f * u[1][f];
        x[2] = x[3] = 0.1945f * (u[0][f] + u[1][f]);
        x[4] = x[6] = 0.562f * u[2][f];
        x[5] = x[7] = 0.562f * u[3][f];
    }
}

// The early reflections of pattern 1: the centre folded in, then per channel its 19 taps of its
// side's list, the cross-feed of the other channels' last reflections and the five bands.
void PlainEarlyReflections(f32* s, PlainState& p) {
    static i32 first[19], second[19];
    static f32 gain[19];
    static const bool once = [] {
        for (i32 k = 0; k < 19; ++k) {
            first[k] = 300 + 631 * k;
            second[k] = 410 + 587 * k;
            gain[k] = 0.8f / f32(k + 1);
        }
        return true;
    }();
    (void)once;
    const sonk::BiquadCoefficients* bands = FiveBands();
    i32 w = p.reflectionWrite;
    for (i32 f = 0; f < kFrames; ++f) {
        f32* x = s + f * kLanes;
        x[0] += 0.7071f * x[2];
        x[1] += 0.7071f * x[2];
        x[2] = 0.0f;
        f32 next[kLanes];
        for (i32 c = 0; c < kLanes; ++c) {
            std::vector<f32>& h = p.reflectionHistory[c];
            h[std::size_t(w)] = x[c];
            f32 spread = 0.0f;
            for (i32 k = 0; k < kLanes; ++k)
                spread += sonk::kSpeakerSpread[c][k] * p.reflectionLast[k];
            f32 r = 0.0f;
            if (c != 2 && c != 3) {
                const i32* list = c == 1 || c == 5 || c == 7 ? first : second;
                for (i32 k = 0; k < 19; ++k)
                    r += gain[k] * h[std::size_t((w - list[k] + 24000) % 24000)];
            }
            next[c] = r;
            f32 e = r + 0.125f * spread;
            for (i32 b = 0; b < 5; ++b)
                e = PlainBiquad(bands[b], e, p.reflectionBand[b][c]);
            x[c] = c == 2 || c == 3 ? x[c] : x[c] + 0.7f * e;
        }
        std::memcpy(p.reflectionLast, next, sizeof next);
        if (++w == 24000) w = 0;
    }
    p.reflectionWrite = w;
}

// The FDN at room 20 and 1.5 s: the early taps of every channel first (the cross-feed reads the
// other channels' of the frame before), then per channel its diffusers, its sixteen lines with
// their low-passes, the feedback as the 16 x 16 orthogonal matrix product, the tone correction
// and the two five-band equalisers.
// The room reverb one folded lane at a time: each lane's diffuser outputs go to a frame table,
// from which the 16-point mix takes the other lanes' values of the frame before.
void PlainRoom(f32* s, PlainState& p) {
    static const sonk::BiquadCoefficients shelves[2] = {
        sonk::ComputeEqBand(sonk::EqBandKind::HighShelf, kRate, 4000, 0.7f, 0.8f),
        sonk::ComputeEqBand(sonk::EqBandKind::LowShelf, kRate, 200, 0.7f, 0.9f)};
    static i32 tapDelay[49];
    static f32 tapGain[49];
    static const i32 diffuserDelay[4] = {353, 577, 811, 1013}, lineDelay[4] = {5531, 7883, 9769, 12211};
    static const bool once = [] {
        for (i32 i = 0; i < 49; ++i) {
            tapDelay[i] = 60 + 350 * i;
            tapGain[i] = 0.5f / f32(i + 1);
        }
        return true;
    }();
    (void)once;
    constexpr f32 kHalf = 0.70710677f, sign[4] = {1.0f, -1.0f, 1.0f, -1.0f};
    p.roomMix.assign(p.roomMix.size(), 0.0f);
    for (i32 k = 0; k < 4; ++k) {
        PlainState::RoomLane& lane = p.roomLanes[std::size_t(k)];
        i32 w = p.roomWrite;
        for (i32 f = 0; f < kFrames; ++f) {
            const f32* c = s + f * kLanes;
            f32 x = k == 0 ? c[0] + kHalf * (c[2] + c[4])
                  : k == 1 ? c[1] + kHalf * (c[2] + c[5])
                  : k == 2 ? c[6] + kHalf * c[4]
                           : c[7] + kHalf * c[5];
            for (i32 sh = 0; sh < 2; ++sh) {
                x = PlainBiquad(shelves[sh], x, lane.shelf[sh]);
                if (std::fabs(x) <= 1.1920929e-07f) x = 0.0f;
            }
            const f32 pre = lane.pre[std::size_t((w + 9600 - 480) % 9600)];
            lane.pre[std::size_t(w % 9600)] = x;
            f32 e = 0.0f;
            for (i32 i = 0; i < 49; ++i)
                e += tapGain[i] * lane.early[std::size_t((w + 18720 - tapDelay[i]) % 18720)];
            lane.early[std::size_t(w % 18720)] = pre;
            const f32 q = lane.latePre[std::size_t((w + 14400 - 2400) % 14400)];
            lane.latePre[std::size_t(w % 14400)] = 0.8f * x + 0.6f * e;
            f32 y[4];
            for (i32 j = 0; j < 4; ++j) {
                std::vector<f32>& ring = lane.diffuser[j];
                const f32 u = lane.feedback[j] + sign[k] * 0.3f * q;
                const f32 t = (ring[std::size_t((w + 1680 - diffuserDelay[j]) % 1680)] + 1.0f) - 1.0f;
                const f32 v = u + (k % 2 == 0 ? -0.6f : 0.6f) * t;
                ring[std::size_t(w % 1680)] = v;
                y[j] = t + (k % 2 == 0 ? 0.6f : -0.6f) * v;
                p.roomMix[std::size_t((f + 1) * 16 + 4 * j + k)] = y[j];
            }
            for (i32 j = 0; j < 4; ++j) {
                const i32 row = 4 * j + k;
                f32 sum = 0.0f;
                for (i32 v = 0; v < 16; ++v) {
                    const f32 in = v % 4 == k ? y[v / 4] : p.roomMix[std::size_t(f * 16 + v)];
                    sum += (__builtin_popcount(unsigned(row & v)) % 2 == 0 ? in : -in);
                }
                const f32 m = 0.25f * sum;
                lane.damp[j] = 0.9f * m - 0.2f * lane.damp[j];
                if (std::fabs(lane.damp[j]) < 1e-30f) lane.damp[j] = 0.0f;
                std::vector<f32>& line = lane.line[j];
                lane.feedback[j] = line[std::size_t((w + 14400 - lineDelay[j]) % 14400)];
                line[std::size_t(w % 14400)] = lane.damp[j];
                if (j == 0) p.roomLate[std::size_t(f * 4 + k)] = m;
            }
            p.roomEarly[std::size_t(f * 4 + k)] = e;
            ++w;
        }
    }
    // Wrapped where every ring's length divides it.
    p.roomWrite = (p.roomWrite + kFrames) % 2620800;
    const f32 dry = 0.9f, gE = 0.5f * kHalf, gL = kHalf;
    for (i32 f = 0; f < kFrames; ++f) {
        f32* c = s + f * kLanes;
        const f32* e = &p.roomEarly[std::size_t(f * 4)];
        const f32* m = &p.roomLate[std::size_t(f * 4)];
        c[0] = dry * c[0] + gE * e[0] + gL * m[1];
        c[1] = dry * c[1] + gE * e[1] + gL * m[2];
        c[2] *= dry;
        c[3] *= dry;
        c[4] = dry * c[4] + gE * (e[0] + e[2]) + gL * (m[0] + m[1]);
        c[5] = dry * c[5] + gE * (e[1] + e[3]) + gL * (m[2] + m[3]);
        c[6] = dry * c[6] + gE * e[2] + gL * m[0];
        c[7] = dry * c[7] + gE * e[3] + gL * m[3];
    }
}

void PlainFdn(f32* s, PlainState& p) {
    static const i32 lineDelay[16] = {5010, 5826, 6471, 6955, 7227, 7358, 7540, 7560,
                                      7266, 7712, 9299, 9758, 10234, 10690, 11150, 11840};
    static const i32 allPassDelay[3] = {367, 512, 1179}, allPassFrames[3] = {1024, 2048, 2048};
    static i32 tapDelay[19];
    static f32 tapGain[19], pole[16], feedback[16];
    static const bool once = [] {
        for (i32 t = 0; t < 19; ++t) {
            tapDelay[t] = 200 + 400 * t;
            tapGain[t] = 0.7f / f32(t + 1);
        }
        for (i32 k = 0; k < 16; ++k) {
            pole[k] = 0.3f;
            feedback[k] = 0.25f * std::pow(10.0f, -3.0f * f32(lineDelay[k]) / (1.5f * kRate));
        }
        return true;
    }();
    (void)once;
    const sonk::BiquadCoefficients* bands = FiveBands();
    const sonk::BiquadCoefficients rear = sonk::ComputeEqBand(sonk::EqBandKind::HighShelf, kRate, 4000, 0.7f, 0.7f);
    // The early taps, channel by channel, into the frame table (row 0: the block before's last).
    for (i32 c = 0; c < kLanes; ++c) {
        PlainState::FdnLane& lane = p.fdnLanes[std::size_t(c)];
        i32 w = p.fdnWrite;
        p.fdnEarly[std::size_t(c)] = p.fdnEarly[std::size_t(kFrames * kLanes + c)];
        for (i32 f = 0; f < kFrames; ++f) {
            const f32* x = s + f * kLanes;
            lane.preDelay[std::size_t(w)] = c == 2 ? 0.0f : c < 2 ? x[c] + 0.7071f * x[2] : x[c];
            f32 e = 0.0f;
            for (i32 t = 0; t < 19; ++t)
                e += tapGain[t] * lane.preDelay[std::size_t((w - tapDelay[t] + 24000) % 24000)];
            if (c == 4 || c == 5) e = PlainBiquad(rear, e, lane.shelf);
            p.fdnEarly[std::size_t((f + 1) * kLanes + c)] = e;
            if (++w == 24000) w = 0;
        }
    }
    for (i32 c = 0; c < kLanes; ++c) {
        PlainState::FdnLane& lane = p.fdnLanes[std::size_t(c)];
        i32 r = (p.fdnWrite - 960 + 24000) % 24000, lw = p.fdnLineWrite;
        i32 ap[3] = {p.fdnAllPassWrite[0], p.fdnAllPassWrite[1], p.fdnAllPassWrite[2]};
        for (i32 f = 0; f < kFrames; ++f) {
            f32 spread = 0.0f;
            for (i32 k = 0; k < kLanes; ++k)
                spread += sonk::kSpeakerSpread[c][k] * p.fdnEarly[std::size_t(f * kLanes + k)];
            const f32 a = p.fdnEarly[std::size_t((f + 1) * kLanes + c)] + 0.125f * spread;
            f32 v = 0.125f * a;
            for (i32 st = 0; st < 3; ++st) {
                std::vector<f32>& ring = lane.allPass[st];
                const i32 back = (ap[st] - allPassDelay[st] + allPassFrames[st]) % allPassFrames[st];
                const f32 delayed = ring[std::size_t(back)], in = v - 0.7f * delayed;
                ring[std::size_t(ap[st])] = in;
                v = 0.7f * in + delayed;
            }
            const f32 u = 0.125f * (v + lane.preDelay[std::size_t(r)] + a);
            f32 early = 0.5f * a + 0.8f * v;
            f32 sum = 0.0f, m[16];
            for (i32 k = 0; k < 16; ++k) {
                const f32 in = lane.line[k][std::size_t((lw - lineDelay[k] + 12288) % 12288)];
                lane.memory[k] = pole[k] * lane.memory[k] + (1.0f - pole[k]) * in;
                sum += lane.memory[k];
                m[k] = feedback[k] * lane.memory[k];
            }
            for (i32 i = 0; i < 16; ++i) {
                f32 z = 0.0f;
                for (i32 j = 0; j < 16; ++j)
                    z += (__builtin_popcount(unsigned(i & j)) % 2 == 0 ? m[j] : -m[j]);
                lane.line[i][std::size_t(lw)] = 0.3f * u + z;
            }
            const f32 late = 0.8f * sum;
            f32 wet = 0.9f * late + 0.1f * lane.previousLate;
            lane.previousLate = late;
            for (i32 b = 0; b < 5; ++b)
                early = PlainBiquad(bands[b], early, lane.eqB[b]);
            wet += early;
            for (i32 b = 0; b < 5; ++b)
                wet = PlainBiquad(bands[b], wet, lane.eqA[b]);
            f32& x = s[f * kLanes + c];
            x = (c == 2 ? 0.0f : c < 2 ? x + 0.7071f * s[f * kLanes + 2] : x) + (c == 2 || c == 3 ? 0.0f : 0.8f * wet);
            if (++r == 24000) r = 0;
            if (++lw == 12288) lw = 0;
            for (i32 st = 0; st < 3; ++st)
                if (++ap[st] == allPassFrames[st]) ap[st] = 0;
        }
    }
    p.fdnWrite = (p.fdnWrite + kFrames) % 24000;
    p.fdnLineWrite = (p.fdnLineWrite + kFrames) % 12288;
    for (i32 st = 0; st < 3; ++st)
        p.fdnAllPassWrite[st] = (p.fdnAllPassWrite[st] + kFrames) % allPassFrames[st];
}

// The pitch shift at ratio 1.5: each channel resampled with its own four-point weights, the lane
// sum's zero crossings and their strengths, the best-correlating pair of same-direction crossings,
// and the period repeated with its cross-fades into each channel's queue.
void PlainPitchShift(f32* s, PlainState& p) {
    constexpr f32 r = 1.5f;
    const i32 m = i32(std::ceil(f32(kFrames) / r));
    if (p.pitchFill + m > 1024) {
        for (i32 c = 0; c < kLanes; ++c)
            std::memmove(p.pitchAnalysis[c].data(), p.pitchAnalysis[c].data() + m, std::size_t(1024 - m) * 4);
        std::memmove(p.pitchSum.data(), p.pitchSum.data() + m, std::size_t(1024 - m) * 4);
        p.pitchFill -= m;
    }
    const i32 start = p.pitchFill;
    for (i32 c = 0; c < kLanes; ++c) {
        auto in = [&](i32 i) { return i >= 0 ? s[i * kLanes + c] : p.pitchHistory[c][-1 - i]; };
        for (i32 k = 0; k < m; ++k) {
            const f32 t = f32(k) * r;
            const i32 i = i32(t);
            const f32 f = t - f32(i);
            const f32 w0 = (f - 1.0f) * f * (f + 1.0f) / 6.0f, w1 = -(f - 2.0f) * f * (f + 1.0f) / 2.0f;
            const f32 w2 = (f - 2.0f) * (f + 1.0f) * (f - 1.0f) / 2.0f, w3 = -(f - 2.0f) * f * (f - 1.0f) / 6.0f;
            p.pitchAnalysis[c][std::size_t(start + k)] = w0 * in(i) + w1 * in(i - 1) + w2 * in(i - 2) + w3 * in(i - 3);
        }
        for (i32 h = 0; h < 3; ++h)
            p.pitchHistory[c][h] = s[(kFrames - 1 - h) * kLanes + c];
    }
    for (i32 k = start; k < start + m; ++k) {
        f32 sum = 0.0f;
        for (i32 c = 0; c < kLanes; ++c)
            sum += p.pitchAnalysis[c][std::size_t(k)];
        p.pitchSum[std::size_t(k)] = sum;
    }
    p.pitchFill = start + m;
    const i32 fill = p.pitchFill;
    i32 crossing[2][256], count[2] = {};
    f32 strength[2][256];
    for (i32 u = 33; u < fill - 32; ++u) {
        const f32 now = p.pitchSum[std::size_t(u)], before = p.pitchSum[std::size_t(u - 1)];
        const i32 dir = now >= 0.0f && before < 0.0f ? 0 : now < 0.0f && before >= 0.0f ? 1 : -1;
        if (dir < 0 || count[dir] == 256) continue;
        f32 peak = 0.0f;
        for (i32 v = u; v < std::min(u + 64, fill); ++v)
            peak = std::fmax(peak, std::fabs(p.pitchSum[std::size_t(v)]));
        strength[dir][count[dir]] = peak;
        crossing[dir][count[dir]++] = u;
    }
    f32 best = 0.0f;
    i32 s0 = -1, e = -1;
    for (i32 d = 0; d < 2; ++d)
        for (i32 i = 0; i < count[d]; ++i)
            for (i32 j = i + 1; j < count[d]; ++j) {
                const i32 a = crossing[d][i], b = crossing[d][j];
                if (b - a <= 127 || b < start) continue;
                f32 c = 0.0f;
                for (i32 k = 0; k < 20 && b + 5 * k < fill; ++k)
                    c += p.pitchSum[std::size_t(a + 5 * k)] * p.pitchSum[std::size_t(b + 5 * k)];
                c *= strength[d][i] > 0.0f ? 1.0f : 0.5f;
                if (c > best) best = c, s0 = a, e = b;
            }
    if (s0 < 32) s0 = 32, e = std::min(fill - 1, s0 + 150);
    const i32 period = std::max(e - s0 - 1, 1);
    for (i32 c = 0; c < kLanes; ++c) {
        std::vector<f32>& q = p.pitchQueue[c];
        const std::vector<f32>& a = p.pitchAnalysis[c];
        i32 out = 0;
        for (i32 k = start; k < start + m && out < kFrames; ++k)
            q[std::size_t(out++)] = a[std::size_t(k)];
        for (i32 rep = 0; out < kFrames; ++rep)
            for (i32 x = 0; x < period && out < kFrames; ++x, ++out) {
                const f32 w = x < 64 ? (f32(x) / 64.0f) * (f32(x) / 64.0f) : 1.0f;
                q[std::size_t(out)] = q[std::size_t(out)] * (1.0f - w) + a[std::size_t(s0 + x % (fill - s0))] * w;
            }
        for (i32 f = 0; f < kFrames; ++f)
            s[f * kLanes + c] = q[std::size_t(f)];
    }
}

void BM_PlainLoop(benchmark::State& state) {
    PlainState p;
    std::vector<f32> block(Input());
    void (*loop)(f32*, PlainState&) = nullptr;
    switch (state.range(0)) {
    case 2:
        loop = &PlainCompressor;
        break;
    case 4:
        loop = &PlainSend;
        break;
    case 9:
        loop = &PlainAnalyser;
        break;
    case 13:
        loop = &PlainDiffuser;
        break;
    case 15:
        loop = &PlainGain;
        break;
    case 19:
        loop = &PlainEqualizer;
        break;
    case 8:
        loop = &PlainFrequencyShift;
        break;
    case 17:
        loop = &PlainSweptBandPass;
        break;
    case 10:
        loop = &PlainComb;
        break;
    case 21:
        loop = &PlainMeter;
        break;
    case 14:
        loop = &PlainVelvet;
        break;
    case 12:
        loop = &PlainEarlyReflections;
        break;
    case 1:
        loop = &PlainFdn;
        break;
    case 16:
        loop = &PlainPitchShift;
        break;
    case 11:
        loop = &PlainRoom;
        break;
    default:
        loop = &PlainDelay;
        break;
    }
    for (auto _ : state) {
        std::memcpy(block.data(), Input().data(), block.size() * sizeof(f32));
        loop(block.data(), p);
        benchmark::DoNotOptimize(block.data());
        benchmark::DoNotOptimize(p.sideChain.data());
    }
}
BENCHMARK(BM_PlainLoop)
    ->Arg(2)
    ->Arg(4)
    ->Arg(9)
    ->Arg(13)
    ->Arg(15)
    ->Arg(19)
    ->Arg(20)
    ->Arg(8)
    ->Arg(17)
    ->Arg(10)
    ->Arg(21)
    ->Arg(14)
    ->Arg(12)
    ->Arg(1)
    ->Arg(16)
    ->Arg(11);

// ---- the FDN's feedback: butterflies against the matrix product they replace ----

void BM_MixFeedbackButterflies(benchmark::State& state) {
    f32 m[16][8], z[16][8], gains[16];
    for (i32 k = 0; k < 16; ++k) {
        gains[k] = 0.999f;
        for (i32 l = 0; l < 8; ++l)
            m[k][l] = 0.01f * f32(k + l);
    }
    for (auto _ : state) {
        sonk::FdnReverbEffect::MixFeedback(m, z, gains);
        benchmark::DoNotOptimize(z);
    }
}
BENCHMARK(BM_MixFeedbackButterflies);

void BM_MixFeedbackMatrix(benchmark::State& state) {
    f32 h[16][16], m[16][8], z[16][8], gains[16];
    for (i32 i = 0; i < 16; ++i)
        for (i32 j = 0; j < 16; ++j)
            h[i][j] = __builtin_popcount(unsigned(i & j)) % 2 == 0 ? 1.0f : -1.0f;
    for (i32 k = 0; k < 16; ++k) {
        gains[k] = 0.999f;
        for (i32 l = 0; l < 8; ++l)
            m[k][l] = 0.01f * f32(k + l);
    }
    for (auto _ : state) {
        for (i32 k = 0; k < 16; ++k)
            for (i32 l = 0; l < 8; ++l)
                m[k][l] *= gains[k];
        for (i32 i = 0; i < 16; ++i)
            for (i32 l = 0; l < 8; ++l) {
                f32 sum = 0.0f;
                for (i32 j = 0; j < 16; ++j)
                    sum += h[i][j] * m[j][l];
                z[i][l] = sum;
            }
        benchmark::DoNotOptimize(z);
    }
}
BENCHMARK(BM_MixFeedbackMatrix);

// ---- the velvet taps: the decay once per group of eight against once per tap ----

struct VelvetBench {
    std::vector<f32> ring = std::vector<f32>(16384 * 4, 0.01f);
    i32 read[32];
    VelvetBench() {
        for (i32 k = 0; k < 32; ++k)
            read[k] = (k * 509) % 16384;
    }
};

void BM_VelvetGroupDecay(benchmark::State& state) {
    VelvetBench v;
    const f32 g = 0.7f;
    for (auto _ : state) {
        for (i32 f = 0; f < kFrames; ++f) {
            f32 acc[4] = {};
            for (i32 grp = 0; grp < 4; ++grp) {
                f32 part[4] = {};
                for (i32 e = 0; e < 8; ++e) {
                    i32& r = v.read[grp * 8 + e];
                    const f32* x = v.ring.data() + r * 4;
                    for (i32 l = 0; l < 4; ++l)
                        part[l] += x[l];
                    r = (r + 1) & 16383;
                }
                for (i32 l = 0; l < 4; ++l)
                    acc[l] = g * (acc[l] + part[l]);
            }
            benchmark::DoNotOptimize(acc);
        }
    }
}
BENCHMARK(BM_VelvetGroupDecay);

void BM_VelvetPerTapDecay(benchmark::State& state) {
    VelvetBench v;
    f32 gains[32];
    for (i32 k = 0; k < 32; ++k)
        gains[k] = std::pow(0.7f, f32(4 - k / 8));
    for (auto _ : state) {
        for (i32 f = 0; f < kFrames; ++f) {
            f32 acc[4] = {};
            for (i32 k = 0; k < 32; ++k) {
                i32& r = v.read[k];
                const f32* x = v.ring.data() + r * 4;
                for (i32 l = 0; l < 4; ++l)
                    acc[l] += gains[k] * x[l];
                r = (r + 1) & 16383;
            }
            benchmark::DoNotOptimize(acc);
        }
    }
}
BENCHMARK(BM_VelvetPerTapDecay);

// ---- the real FFT ----

std::vector<f32> FftInput(i32 n) {
    std::vector<f32> x(std::size_t(n), 0.0f);
    for (i32 j = 0; j < n; ++j)
        x[std::size_t(j)] = std::sin(0.37f * f32(j)) + 0.25f * std::cos(1.9f * f32(j));
    return x;
}

void BM_RealFft(benchmark::State& state) {
    const i32 n = i32(state.range(0));
    const std::vector<f32> in = FftInput(n);
    std::vector<f32> data(in), table(std::size_t(n / 2));
    i32 work[48] = {};
    for (auto _ : state) {
        std::memcpy(data.data(), in.data(), data.size() * sizeof(f32));
        sonk::RealFft(n, 1, data.data(), work, table.data());
        benchmark::DoNotOptimize(data.data());
    }
}
BENCHMARK(BM_RealFft)->Arg(256)->Arg(2048);

void BM_FftwRealForward(benchmark::State& state) {
    const i32 n = i32(state.range(0));
    const std::vector<f32> in = FftInput(n);
    f32* data = fftwf_alloc_real(std::size_t(n));
    fftwf_complex* out = fftwf_alloc_complex(std::size_t(n / 2 + 1));
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, data, out, FFTW_MEASURE);
    for (auto _ : state) {
        std::memcpy(data, in.data(), in.size() * sizeof(f32));
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(out);
    fftwf_free(data);
}
BENCHMARK(BM_FftwRealForward)->Arg(256)->Arg(2048);

void BM_PlainDft(benchmark::State& state) {
    const i32 n = i32(state.range(0));
    const std::vector<f32> in = FftInput(n);
    const std::size_t size = static_cast<std::size_t>(n);
    std::vector<f32> c(size), s(size), out(size);
    for (i32 j = 0; j < n; ++j) {
        c[std::size_t(j)] = f32(std::cos(6.283185307179586 * j / n));
        s[std::size_t(j)] = f32(std::sin(6.283185307179586 * j / n));
    }
    for (auto _ : state) {
        for (i32 k = 0; k < n / 2; ++k) {
            f32 re = 0, im = 0;
            for (i32 j = 0; j < n; ++j) {
                const std::size_t t = std::size_t((j * k) % n);
                re += in[std::size_t(j)] * c[t];
                im += in[std::size_t(j)] * s[t];
            }
            out[std::size_t(2 * k)] = re;
            out[std::size_t(2 * k + 1)] = im;
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PlainDft)->Arg(256);

} // namespace

BENCHMARK_MAIN();
