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
};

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
BENCHMARK(BM_PlainLoop)->Arg(2)->Arg(4)->Arg(9)->Arg(13)->Arg(15)->Arg(19)->Arg(20)->Arg(8)->Arg(17)->Arg(10);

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
