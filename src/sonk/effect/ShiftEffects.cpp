#include "sonk/effect/ShiftEffects.h"

#include <cmath>
#include <cstring>

#include "nn/diag/Log.h"
#include "sonk/core/Memory.h"
#include "sonk/effect/EffectMath.h"
#include "sonk/effect/RealFft.h"
#include "sonk/effect/VoiceEffects.h"

namespace sonk {
using namespace effect_math;

// ---- frequency shift ----

FrequencyShiftEffect::FrequencyShiftEffect() {
    UpdateCoefficients();
}

void FrequencyShiftEffect::SetParameter(i32 id, f32 value, f32 fadeTime) {
    if (id != 0x700 || !std::isfinite(value)) return;
    const f32 fade = FadeTime(fadeTime);
    shiftRamp.SetTarget(0, 0, value, fade, 0.0f);
    if (fade == 0.0f) UpdateCoefficients();
}

i32 FrequencyShiftEffect::GetParameter(f32* out, i32 id) {
    if (id != 0x700) return -1;
    *out = shiftRamp.GetValue();
    return 0;
}

i32 FrequencyShiftEffect::Update(f32 dt) {
    if (Step(shiftRamp, dt)) UpdateCoefficients();
    return 0;
}

i32 FrequencyShiftEffect::ApplyPreset(const void* block, u32, f32 fadeTime) {
    if (block == nullptr) return -1;
    SetParameter(0x700, LoadF32(block, 0), fadeTime);
    UpdateCoefficients();
    return 0;
}

void FrequencyShiftEffect::UpdateCoefficients() {
    shift = shiftRamp.GetValue();
    f32 step = shift * kTwoPi / f32(EffectSampleRate());
    // A shift beyond the sample rate is no shift the phase could follow.
    if (!std::isfinite(step)) step = 0.0f;
    phaseIncrement.Back() = std::fmod(step, kTwoPi);
    phaseIncrement.Publish();
}

void FrequencyShiftEffect::Process(RenderBlock* block) {
    // The quadrature branch: a 7-tap Hilbert transformer whose even taps are 0.
    constexpr f32 h1 = -0.21220659f, h3 = -0.63661975f, h5 = 0.63661975f, h7 = 0.21220659f;
    const f32 step = phaseIncrement.Take();
    const i32 channels = block->channels;
    const i32 lanes = channels < 8 ? channels : 8; // lanes beyond the eighth pass unchanged
    f32* s = block->samples;
    f32 p = phase;
    for (i32 f = 0; f < block->frames; ++f) {
        const f32 c = std::cos(p), sn = std::sin(p);
        for (i32 ch = 0; ch < lanes; ++ch) {
            f32* hist = history[ch]; // hist[k] = x[n - 1 - k]
            const f32 x = s[ch];
            const f32 i = hist[3];
            const f32 q = h1 * hist[0] + h3 * hist[2] + h5 * hist[4] + h7 * hist[6];
            std::memmove(hist + 1, hist, 6 * sizeof(f32));
            hist[0] = x;
            s[ch] = i * c - q * sn;
        }
        s += channels;
        p += step;
        if (p > kTwoPi)
            p -= kTwoPi;
        else if (p < 0.0f)
            p += kTwoPi;
    }
    phase = p;
}

// ---- low-frequency meter ----

i32 LowFrequencyMeterEffect::GetParameter(f32* out, i32 id) {
    if (id == 0x1700) {
        *out = f32(resultLow.load(std::memory_order_relaxed));
        return 0;
    }
    if (id == 0x1701) {
        *out = f32(resultMid.load(std::memory_order_relaxed));
        return 0;
    }
    return -1;
}

i32 LowFrequencyMeterEffect::Update(f32 dt) {
    if (nn::diag::GetLogLevel() < 2 || bypassed != 0) return 0;
    logClock += dt;
    if (logClock < 1.0f) return 0;
    logClock = 0.0f;
    nn::diag::LogVerbose(2, "sonk: low-frequency meter: low %d, mid %d", resultLow.load(std::memory_order_relaxed),
                         resultMid.load(std::memory_order_relaxed));
    return 0;
}

void LowFrequencyMeterEffect::Process(RenderBlock* block) {
    if (block->channels == 8) {
        const f32* s = block->samples;
        for (i32 f = 0; f < block->frames; ++f, s += 8) {
            analysis[fill] = (s[0] + s[1]) * 0.707f;
            if (++fill == 512) {
                RealFft(512, 1, analysis, fftWork, fftTable);
                std::memcpy(spectrum, analysis, sizeof spectrum);
                fill = 0;
            }
        }
    }
    power[0] = spectrum[0] * spectrum[0];
    for (i32 k = 1; k < 256; ++k)
        power[k] = spectrum[2 * k] * spectrum[2 * k] + spectrum[2 * k + 1] * spectrum[2 * k + 1];

    const f32 h = f32(EffectSampleRate()) * 0.5f * (1.0f / 256.0f);
    f32 sumLow = 0.0f, sumMid = 0.0f;
    i32 nLow = 0, nMid = 0;
    if (2.0f * h <= 200.0f)
        for (i32 k = 1; k < 256 && h * f32(k + 1) <= 200.0f; ++k, ++nLow)
            if (power[k] > 400.0f) sumLow += power[k];
    for (i32 k = nLow + 1; k < 256 && h * f32(k + 1) <= 400.0f; ++k, ++nMid)
        if (power[k] > 0.0f) sumMid += power[k];

    // An empty band (0 / 0) reads full scale, as fminf takes the number over the NaN.
    const f32 low = std::fmax(std::fmin(sumLow / f32(nLow) * 0.15f, 255.0f), 0.0f);
    const f32 mid = std::fmax(std::fmin(sumMid / f32(nMid) * 0.8f, 255.0f), 0.0f);
    lowRing[lowIndex] = i32(low);
    midRing[midIndex] = i32(mid);
    lowIndex = (lowIndex + 1) & 15;
    midIndex = (midIndex + 1) & 15;
    i32 totalLow = 0, totalMid = 0;
    for (i32 k = 0; k < 16; ++k) {
        totalLow += lowRing[k];
        totalMid += midRing[k];
    }
    resultLow.store(i32(f32(totalLow) * 0.0625f), std::memory_order_relaxed);
    resultMid.store(i32(f32(totalMid) * 0.0625f), std::memory_order_relaxed);
}

// ---- resampling pitch shift ----

ResamplingPitchShiftEffect::ResamplingPitchShiftEffect() {
    analysis = static_cast<f32*>(AllocAligned(16, AnalysisFrames * 32, kMemTagEffect));
    queue = static_cast<f32*>(AllocAligned(16, QueueFrames * 32, kMemTagEffect));
    if (analysis == nullptr || queue == nullptr) {
        allocationFailed = 1;
        return;
    }
    std::memset(analysis, 0, AnalysisFrames * 32);
    std::memset(queue, 0, QueueFrames * 32);
    UpdateCoefficients();
}

ResamplingPitchShiftEffect::~ResamplingPitchShiftEffect() {
    FreeAligned(analysis);
    FreeAligned(queue);
}

void ResamplingPitchShiftEffect::SetParameter(i32 id, f32 value, f32 fadeTime) {
    if (id != 0xD00 || std::isnan(value)) return;
    // Below 1 the queue would grow without bound, above 2 the stretch would read past the block.
    const f32 fade = FadeTime(fadeTime);
    ratioRamp.SetTarget(0, 0, Clamp(value, 1.0f, 2.0f), fade, 0.0f);
    if (fade == 0.0f) UpdateCoefficients();
}

i32 ResamplingPitchShiftEffect::GetParameter(f32* out, i32 id) {
    if (id != 0xD00) return -1;
    *out = ratioRamp.GetValue();
    return 0;
}

i32 ResamplingPitchShiftEffect::Update(f32 dt) {
    if (IsBypassed()) SetParameter(0xD00, 1.0f, 0.0f);
    if (Step(ratioRamp, dt)) UpdateCoefficients();
    return 0;
}

i32 ResamplingPitchShiftEffect::ApplyPreset(const void* block, u32, f32 fadeTime) {
    if (block == nullptr) return -1;
    SetParameter(0xD00, LoadF32(block, 0), fadeTime);
    return 0;
}

void ResamplingPitchShiftEffect::UpdateCoefficients() {
    ratio.Back() = Clamp(ratioRamp.GetValue(), 1.0f, 2.0f);
    ratio.Publish();
}

f32 ResamplingPitchShiftEffect::Sum(i32 frame) const {
    const f32* a = analysis + frame * 8;
    return a[0] + a[1] + a[2] + a[3] + a[4] + a[5] + a[6] + a[7];
}

// Analysis frames from .. to - 1 onto the queue; what the queue cannot hold is dropped.
void ResamplingPitchShiftEffect::CopyToQueue(i32 from, i32 to) {
    if (from < 0) from = 0;
    if (to > AnalysisFrames) to = AnalysisFrames;
    i32 n = to - from;
    if (n > QueueFrames - queueFill) n = QueueFrames - queueFill;
    if (n <= 0) return;
    std::memcpy(queue + queueFill * 8, analysis + from * 8, std::size_t(n) * 32);
    queueFill += n;
}

// The crossings of one direction at or after start, with the four strongest before it, in
// ascending position.
i32 ResamplingPitchShiftEffect::Select(bool rising, i32 start, i32* out) const {
    i32 strongest[4];
    i32 held = 0;
    i32 n = 0;
    for (i32 k = 0; k < crossingCount; ++k) {
        const Crossing& c = crossings[k];
        if ((c.rising != 0) != rising) continue;
        if (c.position >= start) {
            out[n++] = k;
            continue;
        }
        if (held < 4) {
            if (c.strength > 0.0f) strongest[held++] = k;
            continue;
        }
        i32 weakest = 0;
        for (i32 h = 1; h < 4; ++h)
            if (crossings[strongest[h]].strength < crossings[strongest[weakest]].strength) weakest = h;
        if (c.strength > crossings[strongest[weakest]].strength) strongest[weakest] = k;
    }
    for (i32 h = 0; h < held && n < MaxCrossings; ++h)
        out[n++] = strongest[h];
    // Crossing indices to positions, sorted (at most 256 entries: insertion sort).
    for (i32 k = 0; k < n; ++k)
        out[k] = crossings[out[k]].position;
    for (i32 k = 1; k < n; ++k) {
        const i32 v = out[k];
        i32 j = k;
        for (; j > 0 && out[j - 1] > v; --j)
            out[j] = out[j - 1];
        out[j] = v;
    }
    return n;
}

void ResamplingPitchShiftEffect::Process(RenderBlock* block) {
    // The analysis works on the mixer's 8-lane frames; other layouts pass unchanged.
    if (block->channels != 8) return;
    const i32 n = block->frames;
    if (n <= 0 || n > 256) return;
    const f32 r = ratio.Take();
    f32* samples = block->samples;

    i32 m = i32(std::ceil(double(n) / double(r)));
    // 1. Room for the block's resampled frames.
    if (AnalysisFrames - analysisFill < m) {
        std::memmove(analysis, analysis + m * 8, std::size_t(AnalysisFrames - m) * 32);
        analysisFill -= m;
        i32 first = 0;
        for (i32 k = 0; k < crossingCount; ++k)
            crossings[k].position -= m;
        while (first < crossingCount && crossings[first].position < 32)
            ++first;
        crossingCount -= first;
        std::memmove(crossings, crossings + first, sizeof(Crossing) * std::size_t(crossingCount));
        scanPosition = analysisFill;
    }
    blockStart = analysisFill;

    // 2. Resample by r with 4-point interpolation; frames before 0 come from the history.
    auto in = [&](i32 i, i32 c) { return i >= 0 ? samples[i * 8 + c] : resamplerHistory[-1 - i][c]; };
    i32 written = 0;
    for (i32 k = 0;; ++k) {
        const double t = double(k) * double(r);
        if (t >= double(n) || analysisFill >= AnalysisFrames) break;
        const i32 i = i32(t);
        const f32 f = f32(t - double(i));
        f32* out = analysis + analysisFill * 8;
        if (r == 1.0f) {
            for (i32 c = 0; c < 8; ++c)
                out[c] = samples[i * 8 + c];
        } else {
            const f32 w0 = (f - 1.0f) * f * (f + 1.0f) / 6.0f;
            const f32 w1 = -(f - 2.0f) * f * (f + 1.0f) / 2.0f;
            const f32 w2 = (f - 2.0f) * (f + 1.0f) * (f - 1.0f) / 2.0f;
            const f32 w3 = -(f - 2.0f) * f * (f - 1.0f) / 6.0f;
            for (i32 c = 0; c < 8; ++c)
                out[c] = w0 * in(i, c) + w1 * in(i - 1, c) + w2 * in(i - 2, c) + w3 * in(i - 3, c);
        }
        ++analysisFill;
        ++written;
    }
    m = written;
    for (i32 h = 0; h < 3; ++h)
        for (i32 c = 0; c < 8; ++c)
            resamplerHistory[h][c] = in(n - 1 - h, c);

    if (r == 1.0f && queueFill == 0) return;
    const i32 fill = analysisFill, start = blockStart;

    // 3. New zero crossings of the lane sum, and every crossing's strength.
    for (i32 u = scanPosition + 32; u < fill - 32 && crossingCount < MaxCrossings; ++u) {
        const f32 now = Sum(u), before = Sum(u - 1);
        const bool rising = now >= 0.0f && before < 0.0f;
        const bool falling = now < 0.0f && before >= 0.0f;
        if (rising || falling) crossings[crossingCount++] = {u, 0.0f, u8(rising ? 1 : 0)};
    }
    if (crossingCount >= 2) {
        auto peak = [&](i32 from, i32 to) {
            f32 best = 0.0f;
            for (i32 v = from < 0 ? 0 : from; v < to && v < AnalysisFrames; ++v)
                best = std::fmax(best, std::fabs(Sum(v)));
            return best;
        };
        f32 previous = peak(0, crossings[0].position);
        for (i32 k = 0; k < crossingCount; ++k) {
            const i32 end = k + 1 < crossingCount ? crossings[k + 1].position : fill;
            const f32 own = peak(crossings[k].position, end);
            crossings[k].strength = previous * own;
            previous = own;
        }
    }
    scanPosition = fill;

    if (m + queueFill - 32 < n) {
        // 4. Make up the length with repeats of the period whose ends correlate best.
        const i32 risingCount = Select(true, start, risingSelection);
        const i32 fallingCount = Select(false, start, fallingSelection);
        f32 best = 0.0f;
        i32 s0 = -1, e = -1;
        const i32* lists[2] = {risingSelection, fallingSelection};
        const i32 counts[2] = {risingCount, fallingCount};
        for (i32 l = 0; l < 2; ++l)
            for (i32 i = 0; i < counts[l]; ++i)
                for (i32 j = i + 1; j < counts[l]; ++j) {
                    const i32 a = lists[l][i], b = lists[l][j];
                    if (b - a <= 127 || b < start) continue;
                    f32 c = 0.0f;
                    for (i32 k = 0; k < 20 && a + 5 * k < fill && b + 5 * k < fill; ++k)
                        c += Sum(a + 5 * k) * Sum(b + 5 * k);
                    if (c > best) {
                        best = c;
                        s0 = a;
                        e = b;
                    }
                }
        if (e >= 0 && e < 992 && s0 >= 32) {
            const i32 period = e - s0 - 1;
            const i32 repeats = (n - m - queueFill + 32) / period + 1;
            if (queueFill + m + period * repeats < QueueFrames) {
                CopyToQueue(start, e);
                for (i32 k = 0; k < repeats; ++k) {
                    const i32 at = queueFill; // where frame e goes
                    CopyToQueue(e, e + 33);
                    queueFill = at - 32 < 0 ? 0 : at - 32;
                    for (i32 x = queueFill - (at - 32); x < 64 && queueFill < QueueFrames; ++x, ++queueFill) {
                        const f32 w = (f32(x) / 64.0f) * (f32(x) / 64.0f);
                        f32* q = queue + queueFill * 8;
                        const f32* src = analysis + (s0 - 32 + x) * 8;
                        for (i32 c = 0; c < 8; ++c)
                            q[c] = q[c] * (1.0f - w) + src[c] * w;
                    }
                    CopyToQueue(s0 + 33, e);
                }
                CopyToQueue(e, fill);
            }
        }
        // 5. Nothing to repeat: stretch the block's own frames to its length.
        if (queueFill < n) {
            const i32 d = n - m;
            CopyToQueue(start, start + d);
            const i32 span = m - d;
            for (i32 k = 0; k < span && queueFill < QueueFrames; ++k, ++queueFill) {
                const f32 w = (f32(k) / f32(span)) * (f32(k) / f32(span));
                f32* q = queue + queueFill * 8;
                const f32* a = analysis + (start + d + k) * 8;
                const f32* b = analysis + (start + k) * 8;
                for (i32 c = 0; c < 8; ++c)
                    q[c] = a[c] * (1.0f - w) + b[c] * w;
            }
            if (m < n) CopyToQueue(start + m - d, start + m);
        }
    } else {
        CopyToQueue(start, fill);
    }

    if (queueFill < n) return;
    std::memcpy(samples, queue, std::size_t(n) * 32);
    std::memmove(queue, queue + n * 8, std::size_t(queueFill - n) * 32);
    queueFill -= n;
}

// ---- swept band-pass ----

namespace {

constexpr f32 kRatePerBlock = 7.1237933e-05f; // 2 pi / 88200

f32 StoredForm(i32 index, f32 value) {
    switch (index) {
    case 0:
        return std::fmax(value * 0.499f, SweptBandPassEffect::MinCentre);
    case 1:
        return 100.0f - 99.99f * value;
    case 2:
    case 4:
        return value * kRatePerBlock;
    default:
        return value;
    }
}

f32 ValueForm(i32 index, f32 stored) {
    switch (index) {
    case 0:
        return stored / 0.499f;
    case 1:
        return (stored - 100.0f) / -99.99f;
    case 2:
    case 4:
        return stored / kRatePerBlock;
    default:
        return stored;
    }
}

// An oscillator phase after one block's step, brought back into (-pi, pi].
f32 WrapHalfTurn(f32 phase) {
    if (!std::isfinite(phase)) return 0.0f;
    if (std::fabs(phase) > kTwoPi) phase = std::fmod(phase, kTwoPi);
    if (phase > kPi) phase -= kTwoPi;
    if (phase <= -kPi) phase += kTwoPi;
    return phase;
}

} // namespace

SweptBandPassEffect::SweptBandPassEffect() {
    static constexpr f32 kDefaults[8] = {1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    for (i32 i = 0; i < 8; ++i)
        ramps[i] = Ramp(StoredForm(i, kDefaults[i]));
    UpdateCoefficients();
}

void SweptBandPassEffect::SetParameter(i32 id, f32 value, f32 fadeTime) {
    if (id < 0xE00 || id > 0xE07 || !std::isfinite(value)) return;
    const f32 stored = StoredForm(id - 0xE00, value);
    if (!std::isfinite(stored)) return;
    const f32 fade = FadeTime(fadeTime);
    ramps[id - 0xE00].SetTarget(0, 0, stored, fade, 0.0f);
    if (fade == 0.0f) UpdateCoefficients();
}

i32 SweptBandPassEffect::GetParameter(f32* out, i32 id) {
    if (id < 0xE00 || id > 0xE07) return -1;
    *out = ValueForm(id - 0xE00, ramps[id - 0xE00].GetValue());
    return 0;
}

i32 SweptBandPassEffect::Update(f32 dt) {
    bool any = false;
    for (Ramp& r : ramps)
        any = Step(r, dt) || any;
    if (any) UpdateCoefficients();
    return 0;
}

i32 SweptBandPassEffect::ApplyPreset(const void* block, u32, f32 fadeTime) {
    if (block == nullptr) return -1;
    for (i32 i = 0; i < 8; ++i)
        SetParameter(0xE00 + i, LoadF32(block, 4 * i), fadeTime);
    return 0;
}

void SweptBandPassEffect::UpdateCoefficients() {
    Values& v = values.Back();
    for (i32 i = 0; i < 8; ++i)
        v.p[i] = ramps[i].GetValue();
    v.p[0] = std::fmax(v.p[0], MinCentre);
    values.Publish();
}

void SweptBandPassEffect::Process(RenderBlock* block) {
    const i32 channels = block->channels;
    if (channels != 2 && channels != 8) return;
    const Values v = values.Take();
    const f32* p = v.p;
    const f32 depth = std::log(1.0f / p[0]);
    const f32 k1 = p[3] * depth, k2 = p[5] * depth;
    // The filter's phase runs two thirds of a turn ahead of the first oscillator.
    f32 s = phase1 + 2.0943952f;
    if (s > kPi) s -= kTwoPi;
    s += 2.0943952f;
    if (s > kPi) s -= kTwoPi;
    f32 w = p[0] * std::exp2(k1 * std::sin(s) + k2 * std::sin(phase2));
    // Outside (0, pi) the band-pass would turn unstable; the sweep's extremes stop at the edges.
    if (!std::isfinite(w)) w = p[0];
    w = Clamp(w, 1e-5f, kPi - 1e-5f);
    f32 alpha = std::sin(w) * p[1] * 0.5f;
    if (!(alpha > 1e-7f)) alpha = 1e-7f;
    if (alpha > 1e7f) alpha = 1e7f;
    const f32 norm = 1.0f / (1.0f + alpha);
    const f32 b0 = alpha * norm, b2 = -alpha * norm;
    const f32 a1 = -2.0f * std::cos(w) * norm, a2 = (1.0f - alpha) * norm;
    const f32 dry = p[6], wet = p[7];

    f32* x = block->samples;
    for (i32 f = 0; f < block->frames; ++f, x += channels)
        for (i32 c = 0; c < channels; ++c) {
            const f32 in = x[c];
            const f32 y = b0 * in + b2 * x2[c] - a1 * y1[c] - a2 * y2[c];
            x2[c] = x1[c];
            x1[c] = in;
            y2[c] = y1[c];
            y1[c] = y;
            x[c] = dry * in + wet * y;
        }
    // An input of infinities would leave the filter ringing with NaN for good.
    for (i32 c = 0; c < channels; ++c)
        if (!std::isfinite(y1[c] + y2[c] + x1[c] + x2[c])) x1[c] = x2[c] = y1[c] = y2[c] = 0.0f;
    phase1 = WrapHalfTurn(phase1 + p[2]);
    phase2 = WrapHalfTurn(phase2 + p[4]);
}

} // namespace sonk
