#include "sonk/effect/RowEffects.h"

#include <cmath>
#include <cstring>

#include "nn/diag/Log.h"
#include "nn/os/Mutex.h"
#include "sonk/bus/BusManager.h"
#include "sonk/core/Memory.h"
#include "sonk/effect/EffectMath.h"
#include "sonk/effect/RealFft.h"
#include "sonk/effect/VoiceEffects.h"

namespace sonk {
using namespace effect_math;
namespace {

constexpr f32 kDbToLinear = 0.11512925f; // ln(10) / 20
constexpr f32 kLinearToDb = 8.6858892f;  // 20 / ln(10)

// Outside data reaches SetParameter through presets and commands: a value that is not a number
// would poison a recursive state for good, so it is refused; fades that are not finite are at once.
bool Usable(f32 value) {
    return std::isfinite(value);
}

// Flushes values kept in recursive states of tiny magnitudes.
inline f32 Flush(f32 v) {
    return (v + 1.0f) - 1.0f;
}

// The feedback delays' shared hand-over lock, alive for the whole program.
struct SharedDelayMutex {
    SharedDelayMutex() { nn::os::InitializeMutex(&mutex, true, 0); }
    ~SharedDelayMutex() { nn::os::FinalizeMutex(&mutex); }
    nn::os::MutexType mutex;
};
SharedDelayMutex gDelayMutex;

} // namespace

BiquadCoefficients ComputeEqBand(EqBandKind kind, f32 fs, f32 f, f32 p, f32 a) {
    const f32 w0 = (kTwoPi / fs) * f;
    const f32 s = std::sin(w0);
    const f32 c = std::cos(w0);
    const f32 alpha = p * s * 0.5f;
    BiquadCoefficients k{};
    if (kind == EqBandKind::HighPass || kind == EqBandKind::LowPass) {
        const f32 a0 = 1.0f + alpha;
        const f32 edge = kind == EqBandKind::HighPass ? 1.0f + c : 1.0f - c;
        k.b0 = edge / 2.0f / a0;
        k.b1 = (kind == EqBandKind::HighPass ? -edge : edge) / a0;
        k.b2 = k.b0;
        k.a1 = -2.0f * c / a0;
        k.a2 = (1.0f - alpha) / a0;
        return k;
    }
    if (kind == EqBandKind::Peaking) {
        const f32 a0 = 1.0f + alpha / a;
        k.b0 = (1.0f + alpha * a) / a0;
        k.b1 = -2.0f * c / a0;
        k.a1 = k.b1;
        k.b2 = (1.0f - alpha * a) / a0;
        k.a2 = (1.0f - alpha / a) / a0;
        return k;
    }
    const f32 sq = std::sqrt(a);
    // The high shelf is the low shelf with the sign of c and of the odd terms turned.
    const f32 sign = kind == EqBandKind::LowShelf ? 1.0f : -1.0f;
    const f32 cc = sign * c;
    const f32 a0 = (a + 1.0f) + (a - 1.0f) * cc + 2.0f * sq * alpha;
    k.b0 = a * ((a + 1.0f) - (a - 1.0f) * cc + 2.0f * sq * alpha) / a0;
    k.b1 = sign * 2.0f * a * ((a - 1.0f) - (a + 1.0f) * cc) / a0;
    k.b2 = a * ((a + 1.0f) - (a - 1.0f) * cc - 2.0f * sq * alpha) / a0;
    k.a1 = sign * -2.0f * ((a - 1.0f) + (a + 1.0f) * cc) / a0;
    k.a2 = ((a + 1.0f) + (a - 1.0f) * cc - 2.0f * sq * alpha) / a0;
    constexpr f32 kBound = 0.99999988f;
    if (k.a1 + k.a2 >= kBound)
        k.a2 = kBound - k.a1;
    else if (k.a1 + k.a2 <= -kBound)
        k.a2 = -kBound - k.a1;
    return k;
}

// ---- channel gain ----

ChannelGainEffect::ChannelGainEffect() {
    UpdateCoefficients();
}

void ChannelGainEffect::SetParameter(i32 id, f32 value, f32 fadeTime) {
    if (id < 0xC00 || id > 0xC07 || !Usable(value)) return;
    ramps[id - 0xC00].SetTarget(0, 0, value, FadeTime(fadeTime), 0.0f);
}

i32 ChannelGainEffect::GetParameter(f32* out, i32 id) {
    if (id >= 0xC00 && id <= 0xC07) {
        *out = ramps[id - 0xC00].GetValue();
        return 0;
    }
    return id >= 0xC08 && id <= 0xC0B ? 0 : -1;
}

i32 ChannelGainEffect::Update(f32 dt) {
    bool any = false;
    for (Ramp& r : ramps)
        any = Step(r, dt) || any;
    if (any) UpdateCoefficients();
    return 0;
}

i32 ChannelGainEffect::ApplyPreset(const void* block, u32, f32 fadeTime) {
    if (block == nullptr) return -1;
    // The block's entries 8-11 name no parameter: only the eight gains are read, so a 32-byte
    // block is read within itself.
    for (i32 k = 0; k < 8; ++k)
        SetParameter(0xC00 + k, LoadF32(block, 4 * k), fadeTime);
    UpdateCoefficients();
    return 0;
}

void ChannelGainEffect::UpdateCoefficients() {
    Values& v = values.Back();
    for (i32 c = 0; c < 8; ++c)
        v.gain[c] = ramps[c].GetValue();
    values.Publish();
}

void ChannelGainEffect::Process(RenderBlock* block) {
    const i32 channels = block->channels;
    // A 16-lane layout is two 8-lane halves: each half takes the eight gains.
    if (channels != 2 && channels != 8 && channels != 16) return;
    const Values v = values.Take();
    f32* s = block->samples;
    const i32 lanes = channels == 2 ? 2 : 8;
    const i32 count = block->frames * (channels / lanes);
    for (i32 f = 0; f < count; ++f, s += lanes)
        for (i32 c = 0; c < lanes; ++c)
            s[c] *= v.gain[c];
}

// ---- side-chain send ----

SideChainSendEffect::SideChainSendEffect() {
    buffer = static_cast<f32*>(AllocAligned(16, 2 * BufferBytes, kMemTagEffect));
    if (buffer == nullptr) {
        allocationFailed = 1;
        return;
    }
    bufferBytes = BufferBytes;
    std::memset(buffer, 0, 2 * BufferBytes);
    Values& v = values.Back();
    v.gain = gain;
    v.offset = offset;
    values.Publish();
}

SideChainSendEffect::~SideChainSendEffect() {
    if (buffer != nullptr) FreeAligned(buffer);
}

void SideChainSendEffect::SetParameter(i32 id, f32 value, f32 fadeTime) {
    if (!Usable(value)) return;
    if (id == 0x300) {
        gainRamp.SetTarget(0, 0, value, FadeTime(fadeTime), 0.0f);
    } else if (id == 0x301) {
        offset = value;
        Values& v = values.Back();
        v.offset = offset;
        values.Publish();
    }
}

i32 SideChainSendEffect::GetParameter(f32* out, i32 id) {
    if (id != 0x300) return -1;
    *out = gainRamp.GetValue();
    return 0;
}

i32 SideChainSendEffect::Update(f32 dt) {
    if (Step(gainRamp, dt)) UpdateCoefficients();
    return 0;
}

i32 SideChainSendEffect::ApplyPreset(const void* block, u32, f32 fadeTime) {
    if (block == nullptr) return -1;
    SetParameter(0x300, LoadF32(block, 0), fadeTime);
    UpdateCoefficients();
    return 0;
}

void SideChainSendEffect::UpdateCoefficients() {
    gain = gainRamp.GetValue();
    Values& v = values.Back();
    v.gain = gain;
    v.offset = offset;
    values.Publish();
}

void SideChainSendEffect::Process(RenderBlock* block) {
    // Only the block's own samples are copied: the block may be shorter than the buffer.
    i32 count = block->frames * block->channels;
    if (count < 0) count = 0;
    if (count > bufferBytes / 4) count = bufferBytes / 4;
    const Values v = values.Take();
    const f32* s = block->samples;
    const i32 half = (published.load(std::memory_order_relaxed) & 1) ^ 1;
    f32* out = buffer + half * (BufferBytes / 4);
    for (i32 i = 0; i < count; ++i)
        out[i] = s[i] * v.gain + v.offset;
    published.store((count << 1) | half, std::memory_order_release);
}

// ---- compressor ----

CompressorEffect::CompressorEffect(f32 rate) : thresholdRamp(std::exp(-6.0f * kDbToLinear)), sampleRate(rate) {
    gainState = static_cast<f32*>(AllocAligned(16, 32, kMemTagEffect));
    if (gainState == nullptr) {
        allocationFailed = 1;
        return;
    }
    for (i32 c = 0; c < 8; ++c)
        gainState[c] = 1.0f;
    UpdateCoefficients();
}

CompressorEffect::~CompressorEffect() {
    if (gainState != nullptr) FreeAligned(gainState);
}

void CompressorEffect::SetParameter(i32 id, f32 value, f32 fadeTime) {
    if (!Usable(value)) return;
    const f32 fade = FadeTime(fadeTime);
    switch (id) {
    case 0x100:
        thresholdRamp.SetTarget(0, 0, std::exp(Clamp(value, -200.0f, 200.0f) * kDbToLinear), fade, 0.0f);
        break;
    case 0x101:
        slopeRamp.SetTarget(0, 0, value, fade, 0.0f);
        break;
    case 0x102:
        inputGainRamp.SetTarget(0, 0, std::pow(10.0f, Clamp(value, -200.0f, 200.0f) / 20.0f), fade, 0.0f);
        break;
    case 0x103:
        outputGainRamp.SetTarget(0, 0, std::pow(10.0f, Clamp(value, -200.0f, 200.0f) / 20.0f), fade, 0.0f);
        break;
    case 0x104:
        releaseRamp.SetTarget(0, 0, value * 0.001f, fade, 0.0f);
        break;
    case 0x105:
        attackRamp.SetTarget(0, 0, value * 0.001f, fade, 0.0f);
        break;
    case 0x106:
        sideChainRow = i32(Clamp(value, -1.0f, 65535.0f));
        UpdateCoefficients();
        break;
    case 0x107:
        sideChainColumn = i32(Clamp(value, -1.0f, 65535.0f));
        UpdateCoefficients();
        break;
    default:
        break;
    }
}

i32 CompressorEffect::GetParameter(f32* out, i32 id) {
    switch (id) {
    case 0x100:
        *out = std::log(thresholdRamp.GetValue()) * kLinearToDb;
        return 0;
    case 0x101:
        *out = slopeRamp.GetValue();
        return 0;
    case 0x102:
        *out = std::log(inputGainRamp.GetValue()) * kLinearToDb;
        return 0;
    case 0x103:
        *out = std::log(outputGainRamp.GetValue()) * kLinearToDb;
        return 0;
    case 0x104:
        *out = releaseRamp.GetValue() * 1000.0f;
        return 0;
    case 0x105:
        *out = attackRamp.GetValue() * 1000.0f;
        return 0;
    case 0x106:
        *out = f32(sideChainRow);
        return 0;
    case 0x107:
        *out = f32(sideChainColumn);
        return 0;
    default:
        return -1;
    }
}

i32 CompressorEffect::Update(f32 dt) {
    bool any = Step(thresholdRamp, dt);
    any = Step(slopeRamp, dt) || any;
    any = Step(inputGainRamp, dt) || any;
    any = Step(outputGainRamp, dt) || any;
    any = Step(releaseRamp, dt) || any;
    any = Step(attackRamp, dt) || any;
    if (any) UpdateCoefficients();
    return 0;
}

i32 CompressorEffect::ApplyPreset(const void* block, u32, f32 fadeTime) {
    if (block == nullptr) return -1;
    for (i32 i = 0; i < 6; ++i)
        SetParameter(0x100 + i, LoadF32(block, 4 * i), fadeTime);
    SetParameter(0x106, f32(LoadI32(block, 24)), fadeTime);
    SetParameter(0x107, f32(LoadI32(block, 28)), fadeTime);
    UpdateCoefficients();
    return 0;
}

void CompressorEffect::UpdateCoefficients() {
    Values& v = values.Back();
    v.threshold = thresholdRamp.GetValue();
    v.slope = slopeRamp.GetValue();
    v.inputGain = inputGainRamp.GetValue();
    v.outputGain = outputGainRamp.GetValue();
    const f32 release = releaseRamp.GetValue();
    const f32 attack = attackRamp.GetValue();
    v.releaseCoef = release > 0.0f ? std::exp(-2.0f / (release * sampleRate)) : 0.0f;
    v.attackCoef = attack > 0.0f ? std::exp(-1.0f / (attack * sampleRate)) : 0.0f;
    Effect* source = sideChainRow >= 0 ? GetEffectSlot(sideChainRow, sideChainColumn) : nullptr;
    v.sideChain = source != nullptr && source->GetTypeId() == EffectType_SideChainSend
                      ? static_cast<SideChainSendEffect*>(source)
                      : nullptr;
    values.Publish();
}

void CompressorEffect::Process(RenderBlock* block) {
    const i32 channels = block->channels;
    if (channels != 2 && channels != 8) return;
    const Values v = values.Take();
    f32* s = block->samples;
    const i32 count = block->frames * channels;
    const f32* detector = s;
    f32 outGain = v.inputGain * v.outputGain;
    // A side-chain whose last block holds fewer samples than this one cannot be read frame for
    // frame; the compressor then listens to itself.
    i32 chainSamples = 0;
    const f32* chain = v.sideChain != nullptr ? v.sideChain->TakeSideChain(&chainSamples) : nullptr;
    if (chain != nullptr && chainSamples >= count) {
        detector = chain;
        outGain = v.outputGain;
    }
    f32 g[8];
    std::memcpy(g, gainState, sizeof g);
    const f32 slopeLess = v.slope - 1.0f;
    for (i32 f = 0; f < block->frames; ++f, s += channels, detector += channels) {
        for (i32 c = 0; c < channels; ++c) {
            const f32 a = std::fabs(detector[c]) + 1.1920929e-07f;
            const f32 y = a + std::fmin(slopeLess * (v.inputGain * a - v.threshold), 0.0f);
            // Below zero the curve asks for more than full reduction: the gain stops at 0.
            const f32 target = y >= 0.0f ? y / a : 0.0f;
            const f32 t = target + 1.0e-25f;
            const f32 k = g[c] > t ? v.attackCoef : v.releaseCoef;
            g[c] = t + (g[c] - t) * k - 1.0e-25f;
            s[c] = s[c] * outGain * g[c];
        }
    }
    std::memcpy(gainState, g, sizeof g);
}

// ---- feedback delay ----

void FeedbackDelayEffect::LockShared() {
    nn::os::LockMutex(&gDelayMutex.mutex);
}

void FeedbackDelayEffect::UnlockShared() {
    nn::os::UnlockMutex(&gDelayMutex.mutex);
}

FeedbackDelayEffect::FeedbackDelayEffect() {
    UpdateCoefficients();
    // The first block starts from the constructed coefficients without waiting for the lock.
    std::memcpy(coef, stagedCoef, sizeof coef);
    std::memcpy(oneMinusCoef, stagedOneMinusCoef, sizeof oneMinusCoef);
    coefficientsPending.store(0);
}

void FeedbackDelayEffect::SetParameter(i32 id, f32 value, f32 fadeTime) {
    if (Usable(value)) {
        const f32 fade = FadeTime(fadeTime);
        switch (id) {
        case 0x1400:
            dryRamp.SetTarget(0, 0, Clamp(value, 0.0f, 4.0f), fade, 0.0f);
            break;
        case 0x1401:
            wetRamp.SetTarget(0, 0, Clamp(value, 0.0f, 4.0f), fade, 0.0f);
            break;
        case 0x1402:
            // The line holds one second less a frame: a longer delay reads its last frame.
            delayRamp.SetTarget(0, 0, Clamp(value, 0.0f, f32(LineFrames - 1) / 48000.0f), fade, 0.0f);
            break;
        case 0x1403:
            feedbackRamp.SetTarget(0, 0, Clamp(value, 0.0f, 1.0f), fade, 0.0f);
            break;
        case 0x1404:
            dampingRamp.SetTarget(0, 0, Clamp(value, 0.0f, 1.0f), fade, 0.0f);
            break;
        default:
            break;
        }
    }
    if (fadeTime == 0.0f) UpdateCoefficients();
}

i32 FeedbackDelayEffect::GetParameter(f32* out, i32 id) {
    const Ramp* r = nullptr;
    switch (id) {
    case 0x1400:
        r = &dryRamp;
        break;
    case 0x1401:
        r = &wetRamp;
        break;
    case 0x1402:
        r = &delayRamp;
        break;
    case 0x1403:
        r = &feedbackRamp;
        break;
    case 0x1404:
        r = &dampingRamp;
        break;
    default:
        return -1;
    }
    *out = r->GetValue();
    return 0;
}

i32 FeedbackDelayEffect::Update(f32 dt) {
    bool any = Step(dryRamp, dt);
    any = Step(wetRamp, dt) || any;
    any = Step(delayRamp, dt) || any;
    any = Step(feedbackRamp, dt) || any;
    any = Step(dampingRamp, dt) || any;
    if (any) UpdateCoefficients();
    return 0;
}

i32 FeedbackDelayEffect::ApplyPreset(const void* block, u32, f32 fadeTime) {
    if (block == nullptr) return -1;
    for (i32 i = 0; i < 5; ++i)
        SetParameter(0x1400 + i, LoadF32(block, 4 * i), fadeTime);
    UpdateCoefficients();
    return 0;
}

void FeedbackDelayEffect::UpdateCoefficients() {
    i32 frames = i32(delayRamp.GetValue() * f32(EffectSampleRate()));
    if (frames < 1) frames = 1;
    if (frames > LineFrames - 1) frames = LineFrames - 1;
    const f32 c = std::exp(-kTwoPi * dampingRamp.GetValue());
    LockShared();
    const f32 d = dryRamp.GetValue(), w = wetRamp.GetValue(), fb = feedbackRamp.GetValue();
    for (i32 l = 0; l < 8; ++l) {
        dry[l] = d;
        wet[l] = w;
        feedback[l] = fb;
        stagedCoef[l] = c;
        stagedOneMinusCoef[l] = 1.0f - c;
    }
    delayFrames = frames;
    coefficientsPending.store(1, std::memory_order_release);
    UnlockShared();
}

void FeedbackDelayEffect::Process(RenderBlock* block) {
    const i32 channels = block->channels;
    if (channels != 2 && channels != 8) return;
    if (coefficientsPending.load(std::memory_order_acquire) != 0 && nn::os::TryLockMutex(&gDelayMutex.mutex)) {
        std::memcpy(coef, stagedCoef, sizeof coef);
        std::memcpy(oneMinusCoef, stagedOneMinusCoef, sizeof oneMinusCoef);
        coefficientsPending.store(0, std::memory_order_relaxed);
        UnlockShared();
    }
    i32 read = writePosition - delayFrames;
    if (read < 0) read += LineFrames;
    i32 write = writePosition;
    f32* s = block->samples;
    for (i32 f = 0; f < block->frames; ++f, s += channels) {
        const f32* d = line[read];
        f32* w = line[write];
        for (i32 c = 0; c < channels; ++c) {
            lowPassState[c] = coef[c] * lowPassState[c] + oneMinusCoef[c] * d[c];
            const f32 x = s[c];
            const f32 echo = d[c];
            w[c] = x + feedback[c] * lowPassState[c];
            s[c] = dry[c] * x + wet[c] * echo;
        }
        if (++read == LineFrames) read = 0;
        if (++write == LineFrames) write = 0;
    }
    writePosition = write;
}

// ---- all-pass diffuser ----

bool AllPassDiffuserEffect::InitStage(Stage& stage, i32 length, i32 delay) {
    stage.length = length;
    stage.delay = delay;
    stage.lines = static_cast<f32**>(Alloc(sizeof(f32*) * 8, kMemTagEffect));
    if (stage.lines == nullptr) return false;
    bool ok = true;
    for (i32 c = 0; c < 8; ++c) {
        stage.lines[c] = static_cast<f32*>(Alloc(sizeof(f32) * u32(length), kMemTagEffect));
        if (stage.lines[c] == nullptr)
            ok = false;
        else
            std::memset(stage.lines[c], 0, sizeof(f32) * u32(length));
    }
    return ok;
}

void AllPassDiffuserEffect::FreeStage(Stage& stage) {
    if (stage.lines == nullptr) return;
    for (i32 c = 0; c < 8; ++c)
        if (stage.lines[c] != nullptr) Free(stage.lines[c]);
    Free(stage.lines);
    stage.lines = nullptr;
}

AllPassDiffuserEffect::AllPassDiffuserEffect() {
    // Every stage is set up even after a failure, so the destructor finds each one whole.
    bool ok = InitStage(stages[0], 1024, 367);
    ok = InitStage(stages[1], 2048, 512) && ok;
    ok = InitStage(stages[2], 2048, 1179) && ok;
    if (!ok) allocationFailed = 1;
    UpdateCoefficients();
}

AllPassDiffuserEffect::~AllPassDiffuserEffect() {
    for (Stage& s : stages)
        FreeStage(s);
}

void AllPassDiffuserEffect::SetParameter(i32 id, f32 value, f32 fadeTime) {
    if (!Usable(value)) return;
    Ramp* r = id == 0xA00 ? &diffusionRamp : id == 0xA01 ? &wetRamp : id == 0xA02 ? &dryRamp : nullptr;
    if (r != nullptr) r->SetTarget(0, 0, value, FadeTime(fadeTime), 0.0f);
}

i32 AllPassDiffuserEffect::GetParameter(f32* out, i32 id) {
    const Ramp* r = id == 0xA00 ? &diffusionRamp : id == 0xA01 ? &wetRamp : id == 0xA02 ? &dryRamp : nullptr;
    if (r == nullptr) return -1;
    *out = r->GetValue();
    return 0;
}

i32 AllPassDiffuserEffect::Update(f32 dt) {
    bool any = Step(diffusionRamp, dt);
    any = Step(wetRamp, dt) || any;
    any = Step(dryRamp, dt) || any;
    if (any) UpdateCoefficients();
    return 0;
}

i32 AllPassDiffuserEffect::ApplyPreset(const void* block, u32, f32 fadeTime) {
    if (block == nullptr) return -1;
    for (i32 i = 0; i < 3; ++i)
        SetParameter(0xA00 + i, LoadF32(block, 4 * i), fadeTime);
    UpdateCoefficients();
    return 0;
}

void AllPassDiffuserEffect::UpdateCoefficients() {
    const f32 d = diffusionRamp.GetValue();
    Values& v = values.Back();
    v.gain[0] = 0.997f * d;
    v.gain[1] = 0.977f * d;
    v.gain[2] = 0.907f * d;
    v.wet = wetRamp.GetValue();
    v.dry = dryRamp.GetValue();
    values.Publish();
}

void AllPassDiffuserEffect::Process(RenderBlock* block) {
    if (allocationFailed != 0) return;
    const i32 channels = block->channels < 8 ? block->channels : 8;
    const i32 stride = block->channels;
    const Values v = values.Take();
    f32* s = block->samples;
    for (i32 f = 0; f < block->frames; ++f, s += stride) {
        for (i32 c = 0; c < channels; ++c) {
            const f32 x = s[c];
            f32 in = x;
            for (i32 k = 0; k < 3; ++k) {
                Stage& st = stages[k];
                i32 r = st.position - st.delay;
                if (r < 0) r += st.length;
                f32* lineC = st.lines[c];
                const f32 d = lineC[r];
                const f32 w = in - v.gain[k] * d;
                lineC[st.position] = w;
                in = v.gain[k] * w + d;
            }
            s[c] = v.dry * x + v.wet * in;
        }
        for (Stage& st : stages)
            if (++st.position == st.length) st.position = 0;
    }
}

// ---- equalizer ----

namespace {
constexpr f32 kEqDefaults[13] = {40.0f,  1.414f, 1.0f,    200.0f, 1.414f, 1.0f, 2000.0f,
                                 1.414f, 1.0f,   8000.0f, 1.414f, 1.0f,   1.0f};
} // namespace

EqualizerEffect::EqualizerEffect() {
    for (i32 i = 0; i < 13; ++i)
        ramps[i] = Ramp(kEqDefaults[i]);
    UpdateCoefficients();
}

i32 EqualizerEffect::RampIndex(i32 id) {
    if (id == 0x1310) return 12;
    const i32 k = id - 0x1301;
    if (k < 0 || k >= 15 || k % 4 == 3) return -1;
    return k - k / 4;
}

void EqualizerEffect::SetParameter(i32 id, f32 value, f32 fadeTime) {
    const i32 i = RampIndex(id);
    if (i < 0 || !Usable(value)) return;
    ramps[i].SetTarget(0, 0, value, FadeTime(fadeTime), 0.0f);
}

i32 EqualizerEffect::GetParameter(f32* out, i32 id) {
    if (id < 0x1300 || id > 0x1310) return -1;
    const i32 i = RampIndex(id);
    if (i >= 0) *out = ramps[i].GetValue();
    return 0;
}

i32 EqualizerEffect::Update(f32 dt) {
    bool any = false;
    for (Ramp& r : ramps)
        any = Step(r, dt) || any;
    if (any) UpdateCoefficients();
    return 0;
}

i32 EqualizerEffect::ApplyPreset(const void* block, u32, f32 fadeTime) {
    if (block == nullptr) return -1;
    for (i32 b = 0; b < 4; ++b) {
        SetParameter(0x1301 + 4 * b, LoadF32(block, 4 * b), fadeTime);
        SetParameter(0x1303 + 4 * b, LoadF32(block, 16 + 4 * b), fadeTime);
        SetParameter(0x1302 + 4 * b, LoadF32(block, 32 + 4 * b), fadeTime);
    }
    SetParameter(0x1310, LoadF32(block, 48), fadeTime);
    UpdateCoefficients();
    return 0;
}

void EqualizerEffect::UpdateCoefficients() {
    const f32 fs = f32(EffectSampleRate());
    static constexpr EqBandKind kKinds[4] = {EqBandKind::LowShelf, EqBandKind::Peaking, EqBandKind::Peaking,
                                             EqBandKind::HighShelf};
    Values& v = values.Back();
    for (i32 b = 0; b < 4; ++b) {
        const f32 f = ramps[3 * b].GetValue();
        const f32 p = ramps[3 * b + 1].GetValue();
        const f32 a = ramps[3 * b + 2].GetValue();
        const BiquadCoefficients k = ComputeEqBand(kKinds[b], fs, f, p, a);
        // A band whose settings give no number stays as it was rather than poison its history.
        if (std::isfinite(k.b0) && std::isfinite(k.b1) && std::isfinite(k.b2) && std::isfinite(k.a1) &&
            std::isfinite(k.a2))
            v.band[b] = k;
    }
    v.outputGain = ramps[12].GetValue();
    values.Publish();
}

void EqualizerEffect::Process(RenderBlock* block) {
    const i32 channels = block->channels;
    if (channels != 2 && channels != 8) return;
    const Values v = values.Take();
    // Coefficients replicated per lane so the inner loop runs over whole frames.
    f32 b0[4][8], b1[4][8], b2[4][8], a1[4][8], a2[4][8];
    for (i32 b = 0; b < 4; ++b)
        for (i32 l = 0; l < 8; ++l) {
            b0[b][l] = v.band[b].b0;
            b1[b][l] = v.band[b].b1;
            b2[b][l] = v.band[b].b2;
            a1[b][l] = v.band[b].a1;
            a2[b][l] = v.band[b].a2;
        }
    f32* s = block->samples;
    for (i32 f = 0; f < block->frames; ++f, s += channels) {
        for (i32 c = 0; c < channels; ++c) {
            f32 x = s[c];
            for (i32 b = 0; b < 4; ++b) {
                Lanes& h = history[b];
                const f32 y =
                    b0[b][c] * x + b1[b][c] * h.x1[c] + b2[b][c] * h.x2[c] - a1[b][c] * h.y1[c] - a2[b][c] * h.y2[c];
                h.x2[c] = h.x1[c];
                h.x1[c] = Flush(x);
                h.y2[c] = h.y1[c];
                h.y1[c] = Flush(y);
                x = y;
            }
            s[c] = x * v.outputGain;
        }
    }
}

// ---- comb reverb ----

namespace {
constexpr f32 kTapDelay[16] = {0.0043f, 0.0215f, 0.0225f, 0.027f,  0.0298f, 0.0458f, 0.0485f, 0.0572f,
                               0.0587f, 0.0595f, 0.0612f, 0.0707f, 0.0726f, 0.0747f, 0.0753f, 0.0797f};
constexpr f32 kTapGain[16] = {0.841f, 0.504f, 0.491f, 0.379f, 0.346f, 0.289f, 0.272f, 0.192f,
                              0.193f, 0.217f, 0.181f, 0.181f, 0.176f, 0.142f, 0.167f, 0.134f};
constexpr f32 kCombDelay[6] = {0.05f, 0.056f, 0.061f, 0.068f, 0.072f, 0.078f};
constexpr f32 kCombOffset[6] = {58.0f, 637.0f, 688.0f, 426.0f, 1019.0f, 964.0f};
constexpr f32 kCombDefaults[8] = {0.0f, 1.0f, 1.0f, 1.0f, 0.2f, 0.08f, 2.0f, 2000.0f};
constexpr f32 kCombLow[8] = {0, 0, 0, 0, 0, 0, 0, 2000.0f};
constexpr f32 kCombHigh[8] = {1, 1, 1, 1, 1, 0.1f, 3.0e38f, 20000.0f};
} // namespace

bool CombReverbEffect::InitLine(Line& line, i32 length) {
    line.length = length < 1 ? 1 : length;
    const std::size_t bytes = sizeof(f32) * 8 * std::size_t(line.length);
    line.frames = static_cast<f32*>(AllocAligned(16, bytes, kMemTagEffect));
    if (line.frames == nullptr) return false;
    std::memset(line.frames, 0, bytes);
    return true;
}

CombReverbEffect::CombReverbEffect() {
    const i32 fs = EffectSampleRate();
    bool ok = InitLine(early, i32(f32(fs) * 0.1f));
    for (i32 k = 0; k < Taps; ++k) {
        i32 p = early.length - i32(kTapDelay[k] * f32(fs));
        tapPosition[k] = p < 0 ? 0 : p % early.length;
    }
    for (i32 i = 0; i < Combs; ++i)
        ok = InitLine(comb[i], i32(kCombDelay[i] * f32(fs))) && ok;
    ok = InitLine(allPass[0], i32(f32(fs) * 0.005f)) && ok;
    ok = InitLine(allPass[1], i32(f32(fs) * 0.0017f)) && ok;
    ok = InitLine(late, i32(f32(fs) * 0.11f)) && ok;
    if (!ok) allocationFailed = 1;
    for (i32 i = 0; i < 8; ++i)
        ramps[i] = Ramp(kCombDefaults[i]);
    Derive();
}

CombReverbEffect::~CombReverbEffect() {
    Line* lines[] = {&early,   &comb[0], &comb[1],    &comb[2],    &comb[3],
                     &comb[4], &comb[5], &allPass[0], &allPass[1], &late};
    for (Line* l : lines)
        if (l->frames != nullptr) FreeAligned(l->frames);
}

void CombReverbEffect::SetParameter(i32 id, f32 value, f32 fadeTime) {
    const i32 i = id - 0x1000;
    if (i < 0 || i >= 8 || std::isnan(value)) return;
    ramps[i].SetTarget(0, 0, Clamp(value, kCombLow[i], kCombHigh[i]), FadeTime(fadeTime), 0.0f);
    Derive();
}

i32 CombReverbEffect::GetParameter(f32* out, i32 id) {
    const i32 i = id - 0x1000;
    if (i < 0 || i >= 8) return -1;
    *out = ramps[i].GetValue();
    return 0;
}

void CombReverbEffect::ResetParameters(f32 fadeTime) {
    for (i32 i = 0; i < 8; ++i)
        ramps[i].SetTarget(0, 0, kCombDefaults[i], FadeTime(fadeTime), 0.0f);
    Derive();
}

i32 CombReverbEffect::ApplyPreset(const void* block, u32 version, f32 fadeTime) {
    if (block == nullptr) return -1;
    const i32 present = version == 0 ? 1 : (version == 1 ? 7 : 8);
    for (i32 i = 0; i < 8; ++i)
        SetParameter(0x1000 + i, i < present ? LoadF32(block, 4 * i) : kCombDefaults[i], fadeTime);
    return 0;
}

i32 CombReverbEffect::Update(f32 dt) {
    bool any = false;
    for (Ramp& r : ramps)
        any = Step(r, dt) || any;
    if (any) Derive();
    return 0;
}

void CombReverbEffect::Derive() {
    const f32 fs = f32(EffectSampleRate());
    const f32 size = ramps[0].GetValue(), time = ramps[6].GetValue(), damping = ramps[7].GetValue();
    Values& v = values.Back();
    for (i32 i = 0; i < Combs; ++i) {
        v.c[i] = std::exp(-kTwoPi * size * (damping - kCombOffset[i]) / fs);
        v.oneMinusC[i] = 1.0f - v.c[i];
        const f32 st = size * time;
        v.g[i] = st > 0.0f ? std::pow(10.0f, -3.0f * kCombDelay[i] / st) : 0.0f;
    }
    v.lateOffset = i32(size * ramps[5].GetValue() * fs);
    v.dry = ramps[1].GetValue();
    v.wetEarly = size * ramps[2].GetValue() * ramps[3].GetValue();
    v.wetLate = size * ramps[2].GetValue() * ramps[4].GetValue();
    values.Publish();
}

void CombReverbEffect::Process(RenderBlock* block) {
    const i32 channels = block->channels;
    if ((channels != 2 && channels != 8) || allocationFailed != 0) return;
    const Values v = values.Take();
    i32 read = (late.position - v.lateOffset) % late.length;
    if (read < 0) read += late.length;
    if (read == late.position) read = read == 0 ? late.length - 1 : read - 1;
    f32* s = block->samples;
    for (i32 f = 0; f < block->frames; ++f, s += channels) {
        f32* earlyFrame = early.frames + 8 * early.position;
        f32* ap1 = allPass[0].frames + 8 * allPass[0].position;
        f32* ap2 = allPass[1].frames + 8 * allPass[1].position;
        f32* lateIn = late.frames + 8 * late.position;
        const f32* lateOut = late.frames + 8 * read;
        for (i32 c = 0; c < channels; ++c) {
            const f32 x = s[c];
            f32 er = 0.0f;
            for (i32 k = 0; k < Taps; ++k)
                er += kTapGain[k] * early.frames[8 * tapPosition[k] + c];
            earlyFrame[c] = x;
            const f32 in = x + er;
            f32 u = 0.0f;
            for (i32 i = 0; i < Combs; ++i) {
                f32* cell = comb[i].frames + 8 * comb[i].position + c;
                const f32 y = *cell;
                combState[i][c] = Flush(y * v.g[i] * v.oneMinusC[i] + v.c[i] * combState[i][c]);
                *cell = in + combState[i][c];
                u += in + combState[i][c];
            }
            f32 d = ap1[c];
            f32 w = u + 0.7f * d;
            ap1[c] = w;
            const f32 a1 = d - 0.7f * w;
            d = ap2[c];
            w = a1 + 0.7f * d;
            ap2[c] = w;
            const f32 a2 = d - 0.7f * w;
            const f32 tail = lateOut[c];
            lateIn[c] = a2;
            s[c] = v.dry * x + v.wetEarly * er + v.wetLate * tail;
        }
        if (++early.position == early.length) early.position = 0;
        for (i32& p : tapPosition)
            if (++p == early.length) p = 0;
        for (Line& l : comb)
            if (++l.position == l.length) l.position = 0;
        for (Line& l : allPass)
            if (++l.position == l.length) l.position = 0;
        if (++late.position == late.length) late.position = 0;
        if (++read == late.length) read = 0;
    }
}

// ---- room reverb ----

namespace {

enum ReverbRamp {
    kRvDry,
    kRvWet,
    kRvEarly,
    kRvLate,
    kRvHighFreq,
    kRvHighGain,
    kRvLength,
    kRvBalance,
    kRvLatePre,
    kRvDecay,
    kRvDamping,
    kRvPattern,
    kRvPre,
    kRvLowFreq,
    kRvLowGain,
    kRvLowP,
    kRvHighP,
    kRvRampCount
};

constexpr f32 kRvDefaults[kRvRampCount] = {0.707f,  0.707f, 0.3f, 0.3f, 2000.0f, 1.0f, 1.0f,   0.8f,  7.4f,
                                           1000.0f, -0.3f,  0.7f, 0.0f, 500.0f,  1.0f, 1.414f, 1.414f};

constexpr f32 kTapTL[49] = {1.25f,   8.17f,   15.49f,  22.33f,  32.1f,   41.78f,  47.51f,  56.49f,  64.81f,  71.37f,
                            82.0f,   96.64f,  104.54f, 110.06f, 121.75f, 128.51f, 137.15f, 143.53f, 152.23f, 161.75f,
                            169.07f, 176.68f, 184.07f, 194.29f, 200.53f, 208.71f, 217.69f, 223.2f,  233.34f, 240.7f,
                            246.08f, 256.3f,  264.91f, 276.78f, 281.5f,  289.17f, 298.67f, 305.34f, 314.22f, 326.8f,
                            333.12f, 341.25f, 350.61f, 357.09f, 366.33f, 373.45f, 378.9f,  382.6f,  385.3f};
constexpr f32 kTapTR[49] = {0.74f,   9.12f,   16.32f,  24.64f,  31.3f,   42.56f,  49.02f,  57.7f,   63.51f,  71.93f,
                            80.0f,   88.36f,  97.64f,  105.45f, 112.12f, 119.62f, 128.03f, 138.21f, 144.61f, 153.23f,
                            160.4f,  168.09f, 175.45f, 185.07f, 194.81f, 202.31f, 209.59f, 216.05f, 224.92f, 232.19f,
                            241.05f, 248.33f, 254.78f, 263.11f, 275.08f, 282.3f,  291.7f,  299.12f, 304.56f, 310.94f,
                            325.47f, 332.0f,  339.25f, 349.5f,  358.03f, 364.1f,  372.74f, 379.29f, 384.21f};
// 0 for the taps without a group.
constexpr u8 kTapGroup[49] = {2, 3, 0, 4, 1, 2, 2, 3, 0, 4, 1, 3, 2, 3, 0, 4, 1, 3, 2, 1, 0, 4, 1, 0, 3,
                              2, 4, 1, 2, 0, 3, 2, 4, 1, 3, 0, 3, 2, 4, 1, 4, 0, 3, 2, 4, 1, 1, 0, 0};
constexpr f32 kTapWeight[49] = {
    0.728f,  0.638f,  0.4442f, 0.5683f, 0.4142f, 0.5163f, 0.461f,  0.3544f, 0.3236f, 0.5083f, 0.575f,  0.4384f, 0.4004f,
    0.594f,  0.4656f, 0.5997f, 0.5244f, 0.4696f, 0.419f,  0.572f,  0.4182f, 0.5236f, 0.5083f, 0.575f,  0.428f,  0.638f,
    0.4442f, 0.5683f, 0.4142f, 0.5163f, 0.461f,  0.3544f, 0.3236f, 0.5083f, 0.575f,  0.4384f, 0.4004f, 0.594f,  0.4656f,
    0.5997f, 0.5244f, 0.4696f, 0.419f,  0.572f,  0.4182f, 0.5236f, 0.5083f, 0.575f,  0.398f};
constexpr f32 kDiffA[4][4] = {{20.346f, 24.421f, 31.604f, 27.333f},
                              {22.904f, 29.291f, 13.458f, 19.123f},
                              {20.86754f, 24.94254f, 32.12554f, 27.85454f},
                              {23.425539f, 29.81254f, 13.97954f, 19.644539f}};
constexpr f32 kLongB[4][4] = {{153.129f, 210.389f, 127.837f, 256.891f},
                              {174.713f, 192.303f, 125.0f, 219.991f},
                              {154.65054f, 211.91055f, 129.35854f, 258.41254f},
                              {176.23454f, 193.82454f, 126.52154f, 221.51254f}};
constexpr f32 kDiffC1[4] = {0.6f, -0.6f, 0.6f, -0.6f};
constexpr f32 kDiffC2[4] = {-0.6f, 0.6f, -0.6f, 0.6f};
constexpr f32 kHalfPi = 1.5707964f;
constexpr f32 kRootHalf = 0.70710677f;

i32 Frames(f32 ms, f32 fs) {
    return i32(ms * 0.001f * fs);
}

// Sylvester-Hadamard sign of row u, column v.
constexpr f32 HadamardSign(i32 u, i32 v) {
    i32 bits = u & v, n = 0;
    for (; bits != 0; bits &= bits - 1)
        ++n;
    return (n & 1) != 0 ? -1.0f : 1.0f;
}

struct Hadamard16 {
    f32 h[16][16];
    constexpr Hadamard16() : h{} {
        for (i32 u = 0; u < 16; ++u)
            for (i32 v = 0; v < 16; ++v)
                h[u][v] = HadamardSign(u, v);
    }
};
constexpr Hadamard16 kHadamard{};

f32 GroupWeight(i32 group, f32 x) {
    auto ease = [](f32 t) { return 1.0f - (1.0f - t) * (1.0f - t); };
    switch (group) {
    case 1:
        return x <= 0.0f ? 0.0f : (x >= 0.3f ? 1.0f : ease(x / 0.3f));
    case 2:
        return x <= 0.25f ? 0.0f : (x >= 0.55f ? 1.0f : ease((x - 0.25f) / 0.3f));
    case 3:
        return x <= 0.5f ? 0.0f : (x >= 0.7f ? 1.0f : ease((x - 0.5f) / 0.19999999f));
    case 4:
        return x <= 0.75f ? 0.0f : (x >= 1.0f ? 1.0f : ease(4.0f * (x - 0.75f)));
    default:
        return 1.0f;
    }
}

// Read index of a pre-delay ring: never the write index itself, so 0 ms delays one frame.
i32 PreDelayRead(i32 write, i32 frames, i32 length) {
    i32 r = write - frames;
    if (r == write) r -= 1;
    while (r < 0)
        r += length;
    return r % length;
}

} // namespace

bool ReverbEffect::InitRing(Ring& ring, i32 length) {
    ring.length = length < 1 ? 1 : length;
    const std::size_t bytes = sizeof(f32) * 4 * std::size_t(ring.length);
    ring.frames = static_cast<f32*>(AllocAligned(16, bytes, kMemTagEffect));
    if (ring.frames == nullptr) return false;
    std::memset(ring.frames, 0, bytes);
    return true;
}

ReverbEffect::ReverbEffect() {
    nn::os::InitializeMutex(&mutex, true, 0);
    const f32 fs = f32(EffectSampleRate());
    bool ok = InitRing(early, i32(fs * 0.39f));
    tapPosition = static_cast<i32*>(AllocAligned(16, sizeof(i32) * 4 * Taps, kMemTagEffect));
    tapGain = static_cast<f32*>(AllocAligned(16, sizeof(f32) * 4 * Taps, kMemTagEffect));
    ok = ok && tapPosition != nullptr && tapGain != nullptr;
    ok = InitRing(pre, i32(fs * 0.2f)) && ok;
    ok = InitRing(latePre, i32(fs * 0.3f)) && ok;
    for (Ring& r : longLine)
        ok = InitRing(r, i32(fs * 0.3f)) && ok;
    for (Ring& r : diffuser)
        ok = InitRing(r, i32(fs * 0.035f)) && ok;
    if (!ok) {
        allocationFailed = 1;
        return;
    }
    std::memset(tapGain, 0, sizeof(f32) * 4 * Taps);
    for (i32 i = 0; i < Taps; ++i)
        for (i32 k = 0; k < 4; ++k) {
            const i32 n = Frames((k & 1) == 0 ? kTapTL[i] : kTapTR[i], fs);
            tapPosition[4 * i + k] = ((early.length - n) % early.length + early.length) % early.length;
        }
    for (i32 j = 0; j < 4; ++j)
        for (i32 k = 0; k < 4; ++k) {
            i32 d = -Frames(kDiffA[j][k], fs);
            if (d < 0) d += diffuser[j].length;
            diffuserRead[j][k] = d;
            i32 l = -Frames(kLongB[j][k] - kDiffA[j][k], fs);
            if (l < 0) l += longLine[j].length;
            longRead[j][k] = l;
        }
    ResetParameters(0.0f);
}

ReverbEffect::~ReverbEffect() {
    Ring* rings[] = {&early,       &pre,         &latePre,     &longLine[0], &longLine[1], &longLine[2],
                     &longLine[3], &diffuser[0], &diffuser[1], &diffuser[2], &diffuser[3]};
    for (Ring* r : rings)
        if (r->frames != nullptr) FreeAligned(r->frames);
    if (tapPosition != nullptr) FreeAligned(tapPosition);
    if (tapGain != nullptr) FreeAligned(tapGain);
    nn::os::FinalizeMutex(&mutex);
}

void ReverbEffect::SetParameter(i32 id, f32 value, f32 fadeTime) {
    if (std::isnan(value)) return;
    const f32 fade = FadeTime(fadeTime);
    auto start = [&](i32 ramp, f32 v) { ramps[ramp].SetTarget(0, 0, v, fade, 0.0f); };
    auto atLeast0 = [](f32 v) { return v < 0.0f ? 0.0f : (std::isfinite(v) ? v : 3.0e38f); };
    nn::os::LockMutex(&mutex);
    switch (id) {
    case 0x1100: {
        const f32 v = Clamp(value, 0.0f, 1.0f);
        start(kRvDry, std::sin(v * kHalfPi));
        start(kRvWet, std::cos(v * kHalfPi));
        break;
    }
    case 0x1101:
        start(kRvEarly, atLeast0(value));
        break;
    case 0x1102:
        start(kRvLate, atLeast0(value));
        break;
    case 0x1103:
        start(kRvHighFreq, Clamp(value, 20.0f, 20000.0f));
        break;
    case 0x1104:
        start(kRvHighGain, atLeast0(value));
        break;
    case 0x1105:
        start(kRvLength, Clamp(value, 0.0f, 3.0f));
        break;
    case 0x1106:
        start(kRvBalance, Clamp(value, 0.0f, 1.0f));
        break;
    case 0x1107:
        start(kRvLatePre, Clamp(value, 0.0f, 300.0f));
        break;
    case 0x1108:
        start(kRvDecay, Clamp(value, 10.0f, 5000.0f));
        break;
    case 0x1109:
        start(kRvDamping, Clamp(value, -1.0f, 0.0f));
        break;
    case 0x110A:
        start(kRvPattern, Clamp(value, 0.0f, 1.0f));
        break;
    case 0x110B:
        start(kRvPre, Clamp(value, 0.0f, 200.0f));
        break;
    case 0x110C:
        start(kRvDry, Clamp(value, 0.0f, 1.0f));
        break;
    case 0x110D:
        start(kRvWet, Clamp(value, 0.0f, 1.0f));
        break;
    case 0x110E:
        start(kRvLowFreq, Clamp(value, 20.0f, 20000.0f));
        break;
    case 0x110F:
        start(kRvLowGain, atLeast0(value));
        break;
    // The Q's are held as their inverse, the width the shelf formulas take; a Q of 0 or one that is
    // not finite would leave no number there.
    case 0x1110:
        if (value != 0.0f && std::isfinite(value)) start(kRvLowP, 1.0f / value);
        break;
    case 0x1111:
        if (value != 0.0f && std::isfinite(value)) start(kRvHighP, 1.0f / value);
        break;
    default:
        break;
    }
    nn::os::UnlockMutex(&mutex);
}

i32 ReverbEffect::GetParameter(f32* out, i32 id) {
    static constexpr i8 kRampOf[18] = {kRvDry,     kRvEarly,   kRvLate,    kRvHighFreq, kRvHighGain, kRvLength,
                                       kRvBalance, kRvLatePre, kRvDecay,   kRvDamping,  kRvPattern,  kRvPre,
                                       kRvDry,     kRvWet,     kRvLowFreq, kRvLowGain,  kRvLowP,     kRvHighP};
    if (id < 0x1100 || id > 0x1111) return -1;
    const f32 v = ramps[kRampOf[id - 0x1100]].GetValue();
    *out = id >= 0x1110 ? 1.0f / v : v;
    return 0;
}

void ReverbEffect::ResetParameters(f32 fadeTime) {
    nn::os::LockMutex(&mutex);
    for (i32 i = 0; i < kRvRampCount; ++i)
        ramps[i].SetTarget(0, 0, kRvDefaults[i], FadeTime(fadeTime), 0.0f);
    nn::os::UnlockMutex(&mutex);
}

i32 ReverbEffect::ApplyPreset(const void* block, u32 version, f32 fadeTime) {
    if (block == nullptr) return -1;
    nn::os::LockMutex(&mutex);
    const u32 layout = version & 0xFFu;
    if (layout == 0) {
        SetParameter(0x1100, LoadF32(block, 0), fadeTime);
    } else {
        SetParameter(0x110C, LoadF32(block, 48), fadeTime);
        SetParameter(0x110D, LoadF32(block, 52), fadeTime);
    }
    for (i32 i = 0; i < 9; ++i)
        SetParameter(0x1101 + i, LoadF32(block, 4 + 4 * i), fadeTime);
    SetParameter(0x110B, LoadF32(block, 44), fadeTime);
    SetParameter(0x110E, LoadF32(block, 56), fadeTime);
    SetParameter(0x110F, LoadF32(block, 60), fadeTime);
    if (layout >= 2) {
        SetParameter(0x110F, LoadF32(block, 64), fadeTime);
        SetParameter(0x1104, LoadF32(block, 68), fadeTime);
    }
    nn::os::UnlockMutex(&mutex);
    return 0;
}

void ReverbEffect::BlockSetUp(f32 dt) {
    const f32 fs = f32(EffectSampleRate());
    bool moved[kRvRampCount];
    for (i32 i = 0; i < kRvRampCount; ++i)
        moved[i] = Step(ramps[i], dt);
    if (moved[kRvPattern] || moved[kRvLength]) {
        const f32 x = ramps[kRvPattern].GetValue(), third = ramps[kRvLength].GetValue() / 3.0f;
        for (i32 i = 0; i < Taps; ++i) {
            const f32 t = f32(i) * 0.020833334f;
            f32 env = 0.0f;
            if (i == 0)
                env = 1.0f;
            else if (t < third)
                env = (1.0f - t / third) * (1.0f - t / third);
            const f32 g = kTapWeight[i] * env * GroupWeight(kTapGroup[i], x);
            for (i32 k = 0; k < 4; ++k)
                tapGain[4 * i + k] = g;
        }
    }
    const struct {
        i32 freq, gain, p;
        EqBandKind kind;
    } shelves[2] = {{kRvHighFreq, kRvHighGain, kRvHighP, EqBandKind::HighShelf},
                    {kRvLowFreq, kRvLowGain, kRvLowP, EqBandKind::LowShelf}};
    for (i32 sh = 0; sh < 2; ++sh) {
        if (!(moved[shelves[sh].freq] || moved[shelves[sh].gain] || moved[shelves[sh].p])) continue;
        const BiquadCoefficients k = ComputeEqBand(shelves[sh].kind, fs, ramps[shelves[sh].freq].GetValue(),
                                                   ramps[shelves[sh].p].GetValue(), ramps[shelves[sh].gain].GetValue());
        if (!(std::isfinite(k.b0) && std::isfinite(k.b1) && std::isfinite(k.b2) && std::isfinite(k.a1) &&
              std::isfinite(k.a2)))
            continue;
        const f32 c[5] = {k.a1, k.a2, k.b0, k.b1, k.b2};
        std::memcpy(shelf[sh], c, sizeof c);
    }
    if (moved[kRvPre]) preRead = PreDelayRead(preWrite, Frames(ramps[kRvPre].GetValue(), fs), pre.length);
    if (moved[kRvLatePre])
        latePreRead = PreDelayRead(latePreWrite, Frames(ramps[kRvLatePre].GetValue(), fs), latePre.length);
    if (moved[kRvDecay] || moved[kRvDamping]) {
        const f32 t = ramps[kRvDecay].GetValue(), d = ramps[kRvDamping].GetValue();
        for (i32 j = 0; j < 4; ++j)
            for (i32 k = 0; k < 4; ++k) {
                loopGain[4 * j + k] = std::pow(10.0f, -3.0f * kLongB[j][k] / t) * (1.0f + d);
                damping[4 * j + k] = d;
            }
    }
    if (moved[kRvLate]) lateGain = ramps[kRvLate].GetValue();
    if (moved[kRvDry]) dry = ramps[kRvDry].GetValue();
    if (moved[kRvWet]) wet = ramps[kRvWet].GetValue();
    if (moved[kRvBalance]) {
        const f32 e = ramps[kRvBalance].GetValue();
        for (i32 k = 0; k < 4; ++k) {
            sinWeight[k] = std::sin(e * kHalfPi);
            cosWeight[k] = std::cos(e * kHalfPi);
        }
    }
    earlyLevel = ramps[kRvEarly].GetValue();
}

void ReverbEffect::Process(RenderBlock* block) {
    const i32 channels = block->channels;
    if ((channels != 2 && channels != 8 && channels != 16) || allocationFailed != 0) return;
    nn::os::LockMutex(&mutex);
    BlockSetUp(f32(block->frames) / f32(EffectSampleRate()));
    nn::os::UnlockMutex(&mutex);
    static constexpr f32 kSign[4] = {1.0f, -1.0f, 1.0f, -1.0f};
    const f32 gE = earlyLevel * wet * kRootHalf, gL = wet * kRootHalf;
    f32* s = block->samples;
    for (i32 f = 0; f < block->frames; ++f, s += channels) {
        f32 x[4];
        if (channels == 2) {
            x[0] = x[2] = s[0] * kRootHalf;
            x[1] = x[3] = s[1] * kRootHalf;
        } else if (channels == 8) {
            x[0] = s[0] + kRootHalf * s[2] + kRootHalf * s[4];
            x[1] = s[1] + kRootHalf * s[2] + kRootHalf * s[5];
            x[2] = s[6] + kRootHalf * s[4];
            x[3] = s[7] + kRootHalf * s[5];
        } else {
            x[0] = s[0], x[1] = s[1], x[2] = s[2], x[3] = s[3];
        }
        // Shelves, high then low.
        for (i32 sh = 0; sh < 2; ++sh)
            for (i32 k = 0; k < 4; ++k) {
                f32* h = shelfHistory[sh][k];
                const f32* c = shelf[sh];
                f32 y = c[2] * x[k] + c[3] * h[0] + c[4] * h[1] - c[0] * h[2] - c[1] * h[3];
                if (std::fabs(y) <= 1.1920929e-07f) y = 0.0f;
                h[1] = h[0];
                h[0] = x[k];
                h[3] = h[2];
                h[2] = y;
                x[k] = y;
            }
        // Pre-delay.
        f32 p[4];
        std::memcpy(p, pre.frames + 4 * preRead, sizeof p);
        std::memcpy(pre.frames + 4 * preWrite, x, sizeof x);
        if (++preRead == pre.length) preRead = 0;
        if (++preWrite == pre.length) preWrite = 0;
        // Early reflections.
        f32 e[4] = {};
        for (i32 i = 0; i < Taps; ++i)
            for (i32 k = 0; k < 4; ++k) {
                i32& pos = tapPosition[4 * i + k];
                e[k] += tapGain[4 * i + k] * early.frames[4 * pos + k];
                if (++pos == early.length) pos = 0;
            }
        std::memcpy(early.frames + 4 * earlyWrite, p, sizeof p);
        if (++earlyWrite == early.length) earlyWrite = 0;
        // Late pre-delay.
        f32 q[4];
        std::memcpy(q, latePre.frames + 4 * latePreRead, sizeof q);
        for (i32 k = 0; k < 4; ++k)
            latePre.frames[4 * latePreWrite + k] = cosWeight[k] * x[k] + sinWeight[k] * e[k];
        if (++latePreRead == latePre.length) latePreRead = 0;
        if (++latePreWrite == latePre.length) latePreWrite = 0;
        // Diffusers.
        f32 y[16];
        for (i32 j = 0; j < 4; ++j) {
            f32* ring = diffuser[j].frames;
            for (i32 k = 0; k < 4; ++k) {
                const f32 u = fb[4 * j + k] + kSign[k] * lateGain * q[k];
                i32& pos = diffuserRead[j][k];
                const f32 t = (ring[4 * pos + k] + 1.0f) - 1.0f;
                const f32 w = u + kDiffC2[k] * t;
                ring[4 * diffuserWrite + k] = w;
                if (++pos == diffuser[j].length) pos = 0;
                y[4 * j + k] = t + kDiffC1[k] * w;
            }
        }
        if (++diffuserWrite == diffuser[0].length) diffuserWrite = 0;
        // The orthogonal mix, damping and the long lines.
        f32 m[16];
        for (i32 u = 0; u < 16; ++u) {
            f32 sum = 0.0f;
            for (i32 v = 0; v < 16; ++v)
                sum += kHadamard.h[u][v] * y[v];
            m[u] = 0.25f * sum;
            dampState[u] = Flush(loopGain[u] * m[u] - damping[u] * dampState[u]);
        }
        for (i32 j = 0; j < 4; ++j) {
            f32* ring = longLine[j].frames;
            for (i32 k = 0; k < 4; ++k) {
                i32& pos = longRead[j][k];
                fb[4 * j + k] = ring[4 * pos + k];
                if (++pos == longLine[j].length) pos = 0;
                ring[4 * longWrite + k] = dampState[4 * j + k];
            }
        }
        if (++longWrite == longLine[0].length) longWrite = 0;
        // Out: the late lanes in the order m1, m2, m0, m3.
        const f32 late[4] = {m[1], m[2], m[0], m[3]};
        if (channels == 16) {
            for (i32 k = 0; k < 4; ++k)
                s[k] = dry * s[k] + gE * e[k] + gL * late[k];
        } else {
            s[0] = dry * s[0] + gE * e[0] + gL * late[0];
            s[1] = dry * s[1] + gE * e[1] + gL * late[1];
            if (channels == 8) {
                s[2] *= dry;
                s[3] *= dry;
                s[4] = dry * s[4] + gE * (e[0] + e[2]) + gL * (late[2] + late[0]);
                s[5] = dry * s[5] + gE * (e[1] + e[3]) + gL * (late[1] + late[3]);
                s[6] = dry * s[6] + gE * e[2] + gL * late[2];
                s[7] = dry * s[7] + gE * e[3] + gL * late[3];
            }
        }
    }
}

// ---- spectrum analyser ----

SpectrumAnalyserEffect::SpectrumAnalyserEffect() {
    UpdateCoefficients();
}

void SpectrumAnalyserEffect::SetParameter(i32 id, f32 value, f32) {
    if (id == 0x800) {
        // The transform takes powers of two; any other size keeps the one in use.
        const f32 v = std::isnan(value) ? 0.0f : Clamp(value, 0.0f, f32(MaxSize));
        const u32 n = u32(v);
        if (n < 4 || (n & (n - 1)) != 0) return;
        pendingSize = n;
    } else if (id == 0x801) {
        if (std::isnan(value)) return;
        pendingInterval = i32(Clamp(value, -2147483648.0f, 2147483520.0f));
    } else {
        return;
    }
    UpdateCoefficients();
}

i32 SpectrumAnalyserEffect::GetParameter(f32* out, i32 id) {
    if (id == 0x800) {
        *out = f32(pendingSize);
        return 0;
    }
    if (id == 0x801) {
        *out = f32(u32(pendingInterval));
        return 0;
    }
    return -1;
}

i32 SpectrumAnalyserEffect::ApplyPreset(const void* block, u32, f32 fadeTime) {
    if (block == nullptr) return -1;
    SetParameter(0x800, f32(u32(LoadI32(block, 0))), fadeTime);
    SetParameter(0x801, f32(u32(LoadI32(block, 4))), fadeTime);
    UpdateCoefficients();
    return 0;
}

void SpectrumAnalyserEffect::UpdateCoefficients() {
    Settings& s = settings.Back();
    s.size = pendingSize;
    s.interval = pendingInterval;
    settings.Publish();
}

i32 SpectrumAnalyserEffect::Update(f32 dt) {
    // Nothing of the game reads the meter: with -v -v it tells once a second where the energy is.
    if (nn::diag::GetLogLevel() < 2 || bypassed != 0) return 0;
    logClock += dt;
    if (logClock < 1.0f) return 0;
    logClock = 0.0f;
    const Spectra& sp = spectra[front.load(std::memory_order_acquire)];
    if (sp.size == 0) return 0;
    u32 best = 0;
    f32 bestPower = -1.0f;
    for (u32 k = 0; k < sp.size / 2; ++k) {
        const f32 p = k == 0 ? sp.bins[0][0] * sp.bins[0][0]
                             : sp.bins[0][2 * k] * sp.bins[0][2 * k] + sp.bins[0][2 * k + 1] * sp.bins[0][2 * k + 1];
        if (p > bestPower) bestPower = p, best = k;
    }
    nn::diag::LogVerbose(2, "sonk: spectrum analyser: strongest bin %u of %u (%.1f Hz) on channel 0\n", best,
                         sp.size / 2, f64(best) * f64(EffectSampleRate()) / f64(sp.size));
    return 0;
}

u32 SpectrumAnalyserEffect::GetMeterSize() const {
    return spectra[front.load(std::memory_order_acquire)].size;
}

i32 SpectrumAnalyserEffect::GetMeter(f32* a, f32* b) {
    const Spectra& sp = spectra[front.load(std::memory_order_acquire)];
    const u32 n = sp.size != 0 ? sp.size : settings.Take().size;
    f32* out[2] = {a, b};
    for (i32 ch = 0; ch < 2; ++ch) {
        if (out[ch] == nullptr) continue;
        const f32* s = sp.bins[ch];
        out[ch][0] = s[0] * s[0];
        for (u32 k = 1; k < n / 2; ++k)
            out[ch][k] = s[2 * k] * s[2 * k] + s[2 * k + 1] * s[2 * k + 1];
    }
    return 0;
}

void SpectrumAnalyserEffect::Process(RenderBlock* block) {
    if (block->channels != 8) return;
    const Settings set = settings.Take();
    const f32* s = block->samples;
    for (i32 f = 0; f < block->frames; ++f, s += 8) {
        capture[0][fillIndex] = s[0];
        capture[1][fillIndex] = s[1];
        if (++fillIndex < set.size) continue;
        fillIndex = 0;
        ++fillCounter;
        if (u32(fillCounter) < u32(set.interval)) continue;
        fillCounter = 0;
        // The spectra GetMeter reads stay whole: the analysis goes into the other copy.
        const i32 back = front.load(std::memory_order_relaxed) ^ 1;
        Spectra& sp = spectra[back];
        for (i32 ch = 0; ch < 2; ++ch) {
            RealFft(i32(set.size), 1, capture[ch], work[ch], table[ch]);
            std::memcpy(sp.bins[ch], capture[ch], sizeof(f32) * set.size);
        }
        sp.size = set.size;
        front.store(back, std::memory_order_release);
    }
}

} // namespace sonk
