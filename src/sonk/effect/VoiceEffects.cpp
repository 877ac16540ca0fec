#include "sonk/effect/VoiceEffects.h"

#include <cmath>
#include <cstring>

#include "sonk/core/Memory.h"
#include "sonk/effect/EffectMath.h"
#include "sonk/mixer/Mixer.h"

namespace sonk {
using namespace effect_math;

i32 EffectSampleRate() {
    const i32 rate = Mixer::GetSampleRate();
    return rate > 0 ? rate : 48000;
}

// ---- one-pole filter ----

OnePoleFilterEffect::OnePoleFilterEffect() {
    needsBlockUpdate = 1;
    UpdateCoefficients();
}

f32 OnePoleFilterEffect::NormalizedToHertz(f32 x) {
    const f32 nyquist = f32(EffectSampleRate()) * 0.5f;
    return nyquist * std::pow(10.0f, (1.0f - x) * -std::log10(2400.0f));
}

namespace {

// A whole-number setting from a float parameter; values past the range of any setting (and NaN)
// never reach the conversion.
i32 WholeSetting(f32 value, i32 lowest, i32 highest) {
    if (!(value >= f32(lowest))) return lowest;
    if (value >= f32(highest)) return highest;
    return i32(value);
}

} // namespace

void OnePoleFilterEffect::SetParameter(i32 id, f32 value, f32 fadeTime) {
    if (!std::isfinite(value)) return;
    if (id == 0x400) {
        const f32 nyquist = f32(EffectSampleRate()) * 0.5f;
        const f32 lowest = nyquist / 2400.0f;
        const f32 v = value < lowest ? lowest : (value > nyquist ? nyquist : value);
        const f32 before = cutoff.GetValue();
        cutoff.SetTarget(0, 0, v, fadeTime, 0.0f);
        if (fadeTime == 0.0f && before != v) UpdateCoefficients();
    } else if (id == 0x401) {
        const i32 m = WholeSetting(value, -1024, 1024);
        if (m != mode) {
            mode = m;
            UpdateCoefficients();
        }
    }
}

i32 OnePoleFilterEffect::GetParameter(f32* out, i32 id) {
    if (id == 0x400) {
        *out = cutoff.GetValue();
        return 0;
    }
    if (id == 0x401) {
        *out = f32(mode);
        return 0;
    }
    return -1;
}

i32 OnePoleFilterEffect::Update(f32 dt) {
    if (Step(cutoff, dt)) UpdateCoefficients();
    return 0;
}

i32 OnePoleFilterEffect::ApplyPreset(const void* block, u32, f32 fadeTime) {
    if (block == nullptr) return -1;
    SetParameter(0x401, f32(LoadI32(block, 0)), fadeTime);
    SetParameter(0x400, LoadF32(block, 4), fadeTime);
    UpdateCoefficients();
    return 0;
}

void OnePoleFilterEffect::UpdateCoefficients() {
    const f32 w = cutoff.GetValue() * kTwoPi * (1.0f / f32(EffectSampleRate()));
    if (mode == 0) {
        pendingA = 0.0f;
        pendingB = 1.0f;
    } else if (mode == 1) {
        pendingA = std::exp(-w);
        pendingB = 1.0f - pendingA;
    } else if (mode == 2) {
        pendingA = std::exp(w - kPi);
        pendingB = 1.0f - pendingA;
    }
    pending.store(1, std::memory_order_release);
}

void OnePoleFilterEffect::BlockUpdate() {
    if (pending.load(std::memory_order_acquire) == 0) return;
    activeA = pendingA;
    activeB = pendingB;
    pending.store(0, std::memory_order_relaxed);
}

void OnePoleFilterEffect::Process(RenderBlock* block) {
    const i32 channels = block->channels;
    if (channels != 2 && channels != 8 && channels != 16) return;
    f32* s = block->samples;
    for (i32 f = 0; f < block->frames; ++f, s += channels)
        for (i32 c = 0; c < channels; ++c) {
            y[c] = activeB * s[c] + activeA * y[c];
            s[c] = y[c];
        }
}

// ---- biquad filter ----

BiquadFilterEffect::BiquadFilterEffect() {
    transition.type = 1;
    ResetToType(1);
}

void BiquadFilterEffect::ResetToType(i32 type) {
    transition.type = type;
    std::memset(&block, 0, sizeof(block));
    for (f32& b : block.b0)
        b = 1.0f;
}

void BiquadFilterEffect::Process(RenderBlock* rb) {
    ProcessBiquad(rb->samples, rb->samples, u32(rb->frames), u32(rb->channels), block);
}

void BiquadFilterEffect::ChangeType(i32 type, f32 fadeTime) {
    switch (RequestFilterType(transition, cutoff, invQ, gain, type, fadeTime, f32(EffectSampleRate()))) {
    case FilterTypeChange::Switched:
        block.ClearHistory();
        UpdateCoefficients();
        break;
    default:
        break;
    }
}

void BiquadFilterEffect::SetParameter(i32 id, f32 value, f32 fadeTime) {
    if (!std::isfinite(value)) return;
    switch (id) {
    case 0x200:
        if (transition.inTransition)
            transition.savedFrequency = value;
        else
            cutoff.SetTarget(value < cutoff.GetValue() ? 5 : 4, 0, value, fadeTime, 0.0f);
        break;
    case 0x201: {
        const f32 q = value == 0.0f ? 1.0f : value;
        if (transition.inTransition)
            transition.savedResonance = 1.0f / q;
        else
            invQ.SetTarget(0, 0, 1.0f / q, fadeTime, 0.0f);
        break;
    }
    case 0x202:
        if (transition.inTransition)
            transition.savedGain = value;
        else
            gain.SetTarget(0, 0, value, fadeTime, 0.0f);
        break;
    case 0x203:
        ChangeType(WholeSetting(value, -1024, 1024), fadeTime);
        break;
    default:
        break;
    }
    if (fadeTime == 0.0f) UpdateCoefficients();
}

i32 BiquadFilterEffect::GetParameter(f32* out, i32 id) {
    switch (id) {
    case 0x200:
        *out = cutoff.GetValue();
        return 0;
    case 0x201:
        *out = 1.0f / invQ.GetValue();
        return 0;
    case 0x202:
        *out = gain.GetValue();
        return 0;
    case 0x203:
        *out = f32(transition.type);
        return 0;
    default:
        return -1;
    }
}

i32 BiquadFilterEffect::ApplyPreset(const void* preset, u32, f32 fadeTime) {
    if (preset == nullptr) return -1;
    SetParameter(0x203, f32(LoadI32(preset, 0)), fadeTime);
    SetParameter(0x200, LoadF32(preset, 4), fadeTime);
    SetParameter(0x201, LoadF32(preset, 8), fadeTime);
    SetParameter(0x202, LoadF32(preset, 12), fadeTime);
    UpdateCoefficients();
    Update(0.0f);
    return 0;
}

i32 BiquadFilterEffect::Update(f32 dt) {
    const bool cutoffMoved = Step(cutoff, dt);
    const bool qMoved = Step(invQ, dt);
    const bool gainMoved = Step(gain, dt);
    const i32 type = transition.type;
    if (cutoffMoved || qMoved || (gainMoved && type >= 5 && type <= 7)) {
        UpdateCoefficients();
        return 0;
    }
    if (!transition.inTransition) return 0;
    transition.inTransition = false;
    const i32 next = transition.pendingType;
    transition.type = next;
    const f32 fade = transition.fadeTime;
    auto reset = [](Ramp& r, f32 target) {
        r = Ramp(target);
        r.start = 0.0f;
    };
    if (next >= 5 && next <= 7) {
        reset(cutoff, transition.savedFrequency);
        reset(invQ, transition.savedResonance);
        reset(gain, 1.0f);
        gain.SetTarget(0, 0, transition.savedGain, fade, 0.0f);
    } else if (next == 2) {
        reset(cutoff, 1.0f);
        reset(invQ, 1.414f);
        cutoff.SetTarget(4, 0, transition.savedFrequency, fade, 0.0f);
        invQ.SetTarget(0, 0, transition.savedResonance, fade, 0.0f);
    } else if (next == 1) {
        reset(cutoff, f32(EffectSampleRate()) * 0.5f);
        reset(invQ, 1.414f);
        cutoff.SetTarget(5, 0, transition.savedFrequency, fade, 0.0f);
        invQ.SetTarget(0, 0, transition.savedResonance, fade, 0.0f);
    }
    block.ClearHistory();
    UpdateCoefficients();
    return 0;
}

void BiquadFilterEffect::UpdateCoefficients() {
    const i32 type = transition.type;
    if (type < 0 || type > 8) return;
    const f32 w0 = kTwoPi * cutoff.GetValue() / f32(EffectSampleRate());
    const f32 s = std::sin(w0), c = std::cos(w0);
    const f32 alpha = (s / 2.0f) * invQ.GetValue();
    const f32 A = gain.GetValue();
    f32 a0 = 1.0f, a1 = 0.0f, a2 = 0.0f, b0 = 1.0f, b1 = 0.0f, b2 = 0.0f;
    bool b2Exact = false;
    switch (type) {
    case 0:
        break;
    case 1:
        a0 = 1.0f + alpha;
        b0 = b2 = (1.0f - c) / 2.0f;
        b1 = 1.0f - c;
        a1 = -2.0f * c;
        a2 = 1.0f - alpha;
        break;
    case 2:
        a0 = 1.0f + alpha;
        b0 = b2 = (1.0f + c) / 2.0f;
        b1 = -(1.0f + c);
        a1 = -2.0f * c;
        a2 = 1.0f - alpha;
        break;
    case 3:
        a0 = 1.0f + alpha;
        b0 = alpha;
        b1 = 0.0f;
        b2 = -alpha;
        a1 = -2.0f * c;
        a2 = 1.0f - alpha;
        break;
    case 4:
        a0 = 1.0f + alpha;
        b0 = b2 = 1.0f;
        b1 = a1 = -2.0f * c;
        a2 = 1.0f - alpha;
        break;
    case 5: {
        const f32 beta = 2.0f * std::sqrt(A) * alpha;
        a0 = (A + 1) + (A - 1) * c + beta;
        b0 = A * ((A + 1) - (A - 1) * c + beta);
        b1 = 2 * A * ((A - 1) - (A + 1) * c);
        b2 = A * ((A + 1) - (A - 1) * c - beta);
        a1 = -2 * ((A - 1) + (A + 1) * c);
        a2 = (A + 1) + (A - 1) * c - beta;
        break;
    }
    case 6: {
        const f32 beta = 2.0f * std::sqrt(A) * alpha;
        a0 = (A + 1) - (A - 1) * c + beta;
        b0 = A * ((A + 1) + (A - 1) * c + beta);
        b1 = -2 * A * ((A - 1) + (A + 1) * c);
        b2 = A * ((A + 1) + (A - 1) * c - beta);
        a1 = 2 * ((A - 1) - (A + 1) * c);
        a2 = (A + 1) - (A - 1) * c - beta;
        break;
    }
    case 7:
        a0 = 1.0f + alpha / A;
        b0 = 1.0f + alpha * A;
        b1 = a1 = -2.0f * c;
        b2 = 1.0f - alpha * A;
        a2 = 1.0f - alpha / A;
        break;
    case 8:
        a0 = 1.0f + alpha;
        b0 = a2 = 1.0f - alpha;
        b1 = a1 = -2.0f * c;
        b2 = 1.0f;
        b2Exact = true;
        break;
    default:
        break;
    }
    b0 /= a0;
    b1 /= a0;
    if (!b2Exact) b2 /= a0;
    a1 /= a0;
    a2 /= a0;
    if (type == 5 || type == 6) {
        constexpr f32 kEdge = 0.99999988f;
        if (a1 + a2 >= kEdge)
            a2 = kEdge - a1;
        else if (a1 + a2 <= -kEdge)
            a2 = -kEdge - a1;
    }
    for (i32 i = 0; i < BiquadState::kMaxLanes; ++i) {
        block.a1[i] = a1;
        block.a2[i] = a2;
        block.b0[i] = b0;
        block.b1[i] = b1;
        block.b2[i] = b2;
    }
}

// ---- chorus ----

ChorusEffect::ChorusEffect() {
    ramps[3] = Ramp(1.0f);
    UpdateCoefficients();
}

void ChorusEffect::SetParameter(i32 id, f32 value, f32 fadeTime) {
    // A value that is no number or infinite would become the ring's read position.
    if (id < 0x500 || id > 0x504 || !std::isfinite(value)) return;
    if (id == 0x500) value = value * f32(EffectSampleRate()) * 0.001f;
    ramps[id - 0x500].SetTarget(0, 0, value, fadeTime, 0.0f);
    if (fadeTime == 0.0f) UpdateCoefficients();
}

i32 ChorusEffect::GetParameter(f32* out, i32 id) {
    if (id < 0x500 || id > 0x504) return -1;
    const f32 v = ramps[id - 0x500].GetValue();
    *out = id == 0x500 ? v * 1000.0f / f32(EffectSampleRate()) : v;
    return 0;
}

i32 ChorusEffect::Update(f32 dt) {
    bool any = false;
    for (Ramp& r : ramps)
        any = Step(r, dt) || any;
    if (any) UpdateCoefficients();
    return 0;
}

i32 ChorusEffect::ApplyPreset(const void* block, u32, f32 fadeTime) {
    if (block == nullptr) return -1;
    for (i32 i = 0; i < 5; ++i)
        SetParameter(0x500 + i, LoadF32(block, 4 * i), fadeTime);
    UpdateCoefficients();
    return 0;
}

void ChorusEffect::UpdateCoefficients() {
    const f32 delay = ramps[0].GetValue();
    baseDelay = delay < 0.0f || delay > 1023.0f ? 1023 : i32(delay);
    // The depth stays within one swing of the base delay so the read never leaves the ring.
    f32 depth = ramps[1].GetValue();
    depth = depth < -1.0f ? -1.0f : (depth > 1.0f ? 1.0f : depth);
    swing = depth * f32(baseDelay);
    // Rates past the sample rate alias anyway; kept within a turn, the phase never runs away.
    phaseStep = std::remainder(kTwoPi * ramps[2].GetValue() / f32(EffectSampleRate()), kTwoPi);
    if (!std::isfinite(phaseStep)) phaseStep = 0.0f;
    wetGain = ramps[4].GetValue();
    dryGain = ramps[3].GetValue();
}

void ChorusEffect::Process(RenderBlock* block) {
    const i32 channels = block->channels;
    if (channels != 2 && channels != 8) return;
    f32* s = block->samples;
    for (i32 f = 0; f < block->frames; ++f, s += channels) {
        const f32 p = f32(writeIndex - baseDelay) + swing * std::sin(phase);
        std::memcpy(ring[writeIndex], s, sizeof(f32) * u32(channels));
        i32 r = i32(p);
        if (r < 0) r += RingFrames;
        if (r > RingFrames - 1) r -= RingFrames;
        for (i32 c = 0; c < channels; ++c)
            s[c] = dryGain * s[c] + wetGain * ring[r][c];
        phase += phaseStep;
        if (phase > kPi) phase -= kTwoPi;
        if (phase < -kPi) phase += kTwoPi;
        if (++writeIndex == RingFrames) writeIndex = 0;
    }
}

// ---- two-tap pitch shift ----

PitchShiftEffect::PitchShiftEffect() {
    UpdateCoefficients();
}

void PitchShiftEffect::SetParameter(i32 id, f32 value, f32 fadeTime) {
    if (!std::isfinite(value)) return;
    Ramp* r = id == 0x600 ? &ratioRamp : (id == 0x601 ? &rateRamp : nullptr);
    if (r == nullptr) return;
    r->SetTarget(0, 0, value, fadeTime, 0.0f);
    if (fadeTime == 0.0f) UpdateCoefficients();
}

i32 PitchShiftEffect::GetParameter(f32* out, i32 id) {
    if (id == 0x600)
        *out = ratioRamp.GetValue();
    else if (id == 0x601)
        *out = rateRamp.GetValue();
    else
        return -1;
    return 0;
}

i32 PitchShiftEffect::Update(f32 dt) {
    if (Step(ratioRamp, dt)) UpdateCoefficients();
    if (Step(rateRamp, dt)) UpdateCoefficients();
    return 0;
}

i32 PitchShiftEffect::ApplyPreset(const void* block, u32, f32 fadeTime) {
    if (block == nullptr) return -1;
    SetParameter(0x600, LoadF32(block, 0), fadeTime);
    SetParameter(0x601, LoadF32(block, 4), fadeTime);
    UpdateCoefficients();
    return 0;
}

void PitchShiftEffect::UpdateCoefficients() {
    ratio = ratioRamp.GetValue();
    step = rateRamp.GetValue() / f32(EffectSampleRate());
}

void PitchShiftEffect::Process(RenderBlock* block) {
    const i32 channels = block->channels < 8 ? block->channels : 8;
    const f32 w = 1.0f - ratio;
    const f32 u = ratio > 1.0f && step > 0.0f ? (ratio - 1.0f) / step : 0.0f;
    f32* s = block->samples;
    // The tap index is wrapped inside the line however far a delay reaches.
    auto tap = [this](f32 delay, i32* i0, i32* i1) {
        // A preset far out of range drives the delay beyond any whole number of frames; the
        // remainder is exact, so an ordinary delay is unchanged.
        delay = std::isfinite(delay) ? std::fmod(delay, f32(RingFrames)) : 0.0f;
        const i32 whole = i32(delay);
        const f32 fraction = delay - f32(whole);
        i32 i = (writeIndex - whole) % RingFrames;
        if (i < 0) i += RingFrames;
        *i0 = i;
        *i1 = i == 0 ? RingFrames - 1 : i - 1;
        return fraction;
    };
    for (i32 f = 0; f < block->frames; ++f) {
        phase += step;
        if (phase > 1.0f) {
            phase -= 1.0f;
            jumpedA = jumpedB = 0;
        }
        if (phase > 0.25f && jumpedA == 0) {
            delayA = u;
            slopeA = w;
        }
        delayA += slopeA;
        if (phase > 0.75f && jumpedB == 0) {
            delayB = u;
            slopeB = w;
        }
        delayB += slopeB;
        i32 a0, a1, b0, b1;
        const f32 fa = tap(delayA, &a0, &a1);
        const f32 fb = tap(delayB, &b0, &b1);
        const f32 h = (std::sin(kTwoPi * phase) + 1.0f) * 0.5f;
        for (i32 c = 0; c < channels; ++c) {
            ring[writeIndex][c] = s[c];
            const f32 va = (1.0f - fa) * ring[a0][c] + fa * ring[a1][c];
            const f32 vb = (1.0f - fb) * ring[b0][c] + fb * ring[b1][c];
            s[c] = (1.0f - h) * va + h * vb;
        }
        s += block->channels;
        if (phase > 0.25f) jumpedA = 1;
        if (phase > 0.75f) jumpedB = 1;
        if (++writeIndex == RingFrames) writeIndex = 0;
    }
}

// ---- time-stretch ----

TimeStretchEffect::TimeStretchEffect() {
    lines = static_cast<f32**>(Alloc(sizeof(f32*) * 8, kMemTagEffect));
    if (lines == nullptr) {
        allocationFailed = 1;
        return;
    }
    for (i32 c = 0; c < 8; ++c) {
        lines[c] = static_cast<f32*>(Alloc(sizeof(f32) * LineLength, kMemTagEffect));
        if (lines[c] == nullptr) {
            allocationFailed = 1;
            continue;
        }
        std::memset(lines[c], 0, sizeof(f32) * LineLength);
    }
}

TimeStretchEffect::~TimeStretchEffect() {
    if (lines == nullptr) return;
    for (i32 c = 0; c < 8; ++c)
        if (lines[c] != nullptr) Free(lines[c]);
    Free(lines);
}

void TimeStretchEffect::SetParameter(i32 id, f32 value, f32 fadeTime) {
    if (!std::isfinite(value)) return;
    // A new grain or crossfade replaces the old one inside 1 <= crossfade <= grain <= 8192.
    if (id == 0xF00) {
        rate.SetTarget(0, 0, value, fadeTime, 0.0f);
    } else if (id == 0xF01) {
        const i32 g = WholeSetting(value, 1, MaxGrain);
        grainSetting = g;
        if (crossfadeSetting > grainSetting) crossfadeSetting = grainSetting;
    } else if (id == 0xF02) {
        const i32 x = WholeSetting(value, 1, MaxGrain);
        crossfadeSetting = x > grainSetting ? grainSetting : x;
    }
}

i32 TimeStretchEffect::GetParameter(f32* out, i32 id) {
    if (id == 0xF00)
        *out = rate.GetValue();
    else if (id == 0xF01)
        *out = f32(grainSetting);
    else if (id == 0xF02)
        *out = f32(crossfadeSetting);
    else
        return -1;
    return 0;
}

i32 TimeStretchEffect::Update(f32 dt) {
    Step(rate, dt);
    UpdateCoefficients();
    return 0;
}

i32 TimeStretchEffect::ApplyPreset(const void* block, u32, f32 fadeTime) {
    if (block == nullptr) return -1;
    SetParameter(0xF00, LoadF32(block, 0), fadeTime);
    SetParameter(0xF01, LoadF32(block, 4), fadeTime);
    SetParameter(0xF02, LoadF32(block, 8), fadeTime);
    UpdateCoefficients();
    return 0;
}

void TimeStretchEffect::Process(RenderBlock* block) {
    constexpr i32 kMask = LineLength - 1;
    const i32 channels = block->channels < 8 ? block->channels : 8;
    const i32 stride = block->channels;
    const f32* in = block->samples;
    for (i32 f = 0; f < block->frames; ++f, in += stride) {
        for (i32 c = 0; c < channels; ++c)
            lines[c][writeIndex] = in[c];
        writeIndex = (writeIndex + 1) & kMask;
    }
    f32* out = block->samples;
    for (i32 j = 0; j < block->outFrames; ++j, out += stride) {
        if (cycle == 0) {
            grain = grainSetting;
            crossfade = crossfadeSetting;
            tapA = (writeIndex - grain + j) & kMask;
        } else if (cycle == grain) {
            tapB = (writeIndex - grain + j) & kMask;
        }
        const f32 inv = 1.0f / f32(crossfade);
        f32 wa, wb;
        if (cycle < crossfade) {
            wa = f32(cycle) * inv;
            wb = 1.0f - wa;
        } else if (cycle < grain) {
            wa = 1.0f;
            wb = 0.0f;
        } else if (cycle < grain + crossfade) {
            wb = f32(cycle - grain) * inv;
            wa = 1.0f - wb;
        } else {
            wa = 0.0f;
            wb = 1.0f;
        }
        for (i32 c = 0; c < channels; ++c)
            out[c] = wa * lines[c][tapA] + wb * lines[c][tapB];
        tapA = (tapA + 1) & kMask;
        tapB = (tapB + 1) & kMask;
        if (++cycle == 2 * grain) cycle = 0;
    }
}

} // namespace sonk
