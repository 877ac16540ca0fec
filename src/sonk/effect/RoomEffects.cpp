#include "sonk/effect/RoomEffects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "nn/os/Mutex.h"
#include "sonk/clock/EngineClock.h"
#include "sonk/core/Memory.h"
#include "sonk/effect/EffectMath.h"
#include "sonk/effect/VoiceEffects.h"

namespace sonk {
using namespace effect_math;

const RoomPattern kRoomPatterns[4] = {
    {{1.73f, 25.38f, 27.64f, 29.68f, 30.65f, 33.49f, 35.66f, 37.28f, 37.94f, 39.16f, 42.13f, 45.88f, 46.75f, 47.51f,
      48.75f, 49.15f, 49.53f, 55.23f, 55.75f},
     {1.73f, 25.08f, 26.89f, 30.05f, 31.01f, 32.75f, 36.02f, 38.04f, 37.77f, 39.89f, 42.85f, 46.12f, 47.51f, 47.28f,
      49.03f, 48.84f, 49.81f, 54.65f, 56.03f},
     {0.628f, 0.8142f, 0.5163f, 0.661f, 0.3544f, 0.3236f, 0.5083f, 0.575f, 0.3384f, 0.3004f, 0.294f, 0.2656f, 0.2997f,
      0.1244f, 0.1696f, 0.1044f, 0.219f, 0.572f, 0.4182f}},
    {{7.2f, 10.63f, 15.62f, 19.17f, 19.31f, 22.65f, 26.99f, 28.42f, 29.62f, 31.18f, 32.53f, 34.76f, 34.95f, 42.08f,
      43.54f, 48.99f, 51.01f, 56.09f, 53.46f},
     {7.2f, 10.34f, 15.93f, 18.9f, 19.85f, 22.4f, 26.87f, 28.42f, 29.64f, 30.29f, 32.53f, 34.96f, 35.45f, 42.11f,
      43.45f, 48.99f, 51.01f, 53.09f, 55.97f},
     {0.348f, 0.5042f, 0.3263f, 0.381f, 0.3044f, 0.2736f, 0.1983f, 0.255f, 0.2184f, 0.1804f, 0.174f, 0.1456f, 0.1797f,
      0.0844f, 0.0996f, 0.0644f, 0.0744f, 0.0572f, 0.0494f}},
    {{7.26f, 8.94f, 18.38f, 21.13f, 21.45f, 22.08f, 23.71f, 24.08f, 27.3f, 29.11f, 31.14f, 41.02f, 52.63f},
     {7.26f, 8.94f, 18.38f, 21.13f, 21.45f, 22.08f, 23.71f, 24.08f, 27.3f, 29.11f, 31.14f, 41.02f, 52.63f},
     {0.238f, 0.4442f, 0.1683f, 0.2763f, 0.071f, 0.1144f, 0.1936f, 0.155f, 0.1684f, 0.1304f, 0.114f, 0.0956f, 0.0797f}},
    {{32.56f, 54.6f, 77.07f, 94.68f, 105.56f},
     {32.6f, 55.67f, 67.49f, 102.18f, 126.19f},
     {0.661f, 0.3544f, 0.3236f, 0.5083f, 0.575f}},
};

const f32 kSpeakerSpread[8][8] = {
    {0.0f, 0.7071f, 0.5f, 0.0f, 0.5f, 0.3535f, 0.25f, 0.3535f},
    {0.7071f, 0.0f, 0.5f, 0.0f, 0.3535f, 0.5f, 0.3535f, 0.25f},
    {0.5f, 0.5f, 0.0f, 0.0f, 0.3535f, 0.3535f, 0.25f, 0.25f},
    {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {0.25f, 0.5f, 0.3535f, 0.0f, 0.0f, 0.7071f, 0.5f, 0.25f},
    {0.5f, 0.25f, 0.3535f, 0.0f, 0.7071f, 0.0f, 0.25f, 0.5f},
    {0.7071f, 0.3535f, 0.5f, 0.0f, 0.7071f, 0.3535f, 0.0f, 0.25f},
    {0.3535f, 0.7071f, 0.5f, 0.0f, 0.3535f, 0.7071f, 0.25f, 0.0f},
};

namespace {

constexpr f32 kMaxLevel = 1000.0f;

// One process-wide recursive lock per class, alive for the whole program.
struct SharedMutex {
    SharedMutex() { nn::os::InitializeMutex(&mutex, true, 0); }
    ~SharedMutex() { nn::os::FinalizeMutex(&mutex); }
    nn::os::MutexType mutex;
};
SharedMutex gReflectionMutex;
SharedMutex gVelvetMutex;

// Direct Form I over n lanes. Tiny inputs are flushed to 0 one by one: rounding the history
// through 1.0 instead would leave an error of up to 6e-8 on every sample, which a 40 Hz
// high-pass (poles next to z = 1) lifts far above a quiet reverb tail.
inline void Biquad(const BiquadCoefficients& k, f32* v, f32* x1, f32* x2, f32* y1, f32* y2, i32 lanes) {
    for (i32 l = 0; l < lanes; ++l) {
        const f32 x = std::fabs(v[l]) < 1e-30f ? 0.0f : v[l];
        const f32 y = k.b0 * x + k.b1 * x1[l] + k.b2 * x2[l] - k.a1 * y1[l] - k.a2 * y2[l];
        x2[l] = x1[l];
        x1[l] = x;
        y2[l] = y1[l];
        y1[l] = y;
        v[l] = y;
    }
}

// A state that took an infinity from the input would ring with NaN for good.
void ClearIfNotFinite(f32* x1, f32* x2, f32* y1, f32* y2, i32 lanes) {
    for (i32 l = 0; l < lanes; ++l)
        if (!std::isfinite(x1[l] + x2[l] + y1[l] + y2[l])) x1[l] = x2[l] = y1[l] = y2[l] = 0.0f;
}

} // namespace

BiquadCoefficients ComputeSafeEqBand(EqBandKind kind, f32 fs, f32 f, f32 p, f32 a) {
    f = Clamp(std::isfinite(f) ? f : 1000.0f, 1.0f, fs * 0.499f);
    // Bounded widths and gains keep a chain of bands from overflowing: each band then lifts by at
    // most 48 dB (A squared) or, at its narrowest, a resonance of 100.
    p = Clamp(std::isfinite(p) ? p : 1.414f, 1e-2f, 1e2f);
    a = Clamp(std::isfinite(a) ? a : 1.0f, 1.0f / 16.0f, 16.0f);
    const BiquadCoefficients k = ComputeEqBand(kind, fs, f, p, a);
    // The shelves' pole guard is made for bands low in the spectrum: near the top it can move a
    // pole outside the unit circle, and such a band is left flat.
    const bool stable = std::fabs(k.a2) < 1.0f && std::fabs(k.a1) < 1.0f + k.a2;
    if (stable && std::isfinite(k.b0 + k.b1 + k.b2)) return k;
    return BiquadCoefficients{1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
}

// ---- early reflections ----

namespace {

struct ReflectionDefault {
    i32 id;
    f32 value;
};
// Ramp i: parameter id and default.
constexpr ReflectionDefault kReflectionRamps[18] = {
    {0x901, 1.0f},    {0x902, 0.0f},   {0x903, 0.0f}, {0x906, 40.0f},   {0x907, 1.414f}, {0x908, 1.0f},
    {0x90A, 200.0f},  {0x90B, 1.414f}, {0x90C, 1.0f}, {0x90E, 800.0f},  {0x90F, 1.414f}, {0x910, 1.0f},
    {0x912, 2000.0f}, {0x913, 1.414f}, {0x914, 1.0f}, {0x916, 8000.0f}, {0x917, 1.414f}, {0x918, 1.0f},
};

i32 ReflectionRamp(i32 id) {
    for (i32 i = 0; i < 18; ++i)
        if (kReflectionRamps[i].id == id) return i;
    return -1;
}

bool IsBandKindId(i32 id) {
    return id == 0x905 || id == 0x909 || id == 0x90D || id == 0x911 || id == 0x915;
}

} // namespace

void EarlyReflectionEffect::LockShared() {
    nn::os::LockMutex(&gReflectionMutex.mutex);
}

void EarlyReflectionEffect::UnlockShared() {
    nn::os::UnlockMutex(&gReflectionMutex.mutex);
}

EarlyReflectionEffect::EarlyReflectionEffect() {
    for (i32 i = 0; i < 18; ++i)
        ramps[i] = Ramp(kReflectionRamps[i].value);
    history = static_cast<f32*>(AllocAligned(16, HistoryFrames * 32, kMemTagEffect));
    if (history == nullptr) {
        allocationFailed = 1;
        return;
    }
    std::memset(history, 0, HistoryFrames * 32);
    UpdateCoefficients();
    DesignEqualizer();
    // The first block starts from the constructed equaliser without waiting for the lock.
    std::memcpy(bands, pending, sizeof bands);
    std::memcpy(renderFlat, pendingFlat, sizeof renderFlat);
    pendingFlag.store(0);
}

EarlyReflectionEffect::~EarlyReflectionEffect() {
    FreeAligned(history);
}

void EarlyReflectionEffect::SetParameter(i32 id, f32 value, f32 fadeTime) {
    if (std::isnan(value)) return;
    if (id == 0x900) {
        // Four patterns are built in: any other index takes the nearest one.
        patternIndex = i32(Clamp(value, 0.0f, 3.0f));
        return;
    }
    if (id == 0x904) {
        spare = value >= 4294967295.0f ? 0xFFFFFFFFu : (value <= 0.0f ? 0u : u32(value));
        return;
    }
    const i32 r = ReflectionRamp(id);
    if (r < 0 || !std::isfinite(value)) return;
    if (id == 0x901 || id == 0x902) value = Clamp(value, -kMaxLevel, kMaxLevel);
    if (id == 0x903) {
        value = value * 0.001f * f32(EffectSampleRate());
        value = Clamp(value, 0.0f, f32(HistoryFrames - 1));
    }
    ramps[r].SetTarget(0, 0, value, FadeTime(fadeTime), 0.0f);
}

i32 EarlyReflectionEffect::GetParameter(f32* out, i32 id) {
    if (id == 0x900) {
        *out = f32(patternIndex);
        return 0;
    }
    if (id == 0x904) {
        *out = f32(spare);
        return 0;
    }
    if (IsBandKindId(id)) {
        *out = 0.0f;
        return 0;
    }
    const i32 r = ReflectionRamp(id);
    if (r < 0) return -1;
    *out = ramps[r].GetValue();
    if (id == 0x903) *out = *out * 1000.0f / f32(EffectSampleRate());
    return 0;
}

i32 EarlyReflectionEffect::Update(f32 dt) {
    bool levels = false, bandsMoved = false;
    for (i32 i = 0; i < 18; ++i) {
        const bool moved = Step(ramps[i], dt);
        if (i < 3)
            levels = levels || moved;
        else
            bandsMoved = bandsMoved || moved;
    }
    if (levels) UpdateCoefficients();
    if (bandsMoved) DesignEqualizer();
    return 0;
}

i32 EarlyReflectionEffect::ApplyPreset(const void* block, u32, f32 fadeTime) {
    if (block == nullptr) return -1;
    SetParameter(0x901, LoadF32(block, 0), fadeTime);
    SetParameter(0x902, LoadF32(block, 4), fadeTime);
    SetParameter(0x903, LoadF32(block, 8), fadeTime);
    SetParameter(0x900, f32(LoadI32(block, 12)), fadeTime);
    for (i32 b = 0; b < 5; ++b) {
        const i32 at = 16 + 16 * b, id = 0x905 + 4 * b;
        SetParameter(id, f32(LoadI32(block, at)), fadeTime);
        for (i32 k = 1; k < 4; ++k)
            SetParameter(id + k, LoadF32(block, at + 4 * k), fadeTime);
    }
    UpdateCoefficients();
    DesignEqualizer();
    return 0;
}

void EarlyReflectionEffect::UpdateCoefficients() {
    const f32 fs = f32(EffectSampleRate());
    delayFrames = i32(ramps[2].GetValue());
    patternInUse = patternIndex;
    const RoomPattern& p = kRoomPatterns[patternInUse];
    Taps& t = taps.Back();
    t.wet = ramps[0].GetValue();
    t.dry = ramps[1].GetValue();
    for (i32 k = 0; k < 19; ++k) {
        t.first[k] = i32(fs * 0.001f * p.first[k]);
        t.second[k] = i32(fs * 0.001f * p.second[k]);
        t.gain[k] = p.gain[k];
    }
    taps.Publish();
}

i32 EarlyReflectionEffect::GetTap(i32 list, i32 k) const {
    const Taps t = taps.Take();
    return k < 0 || k >= 19 ? 0 : (list == 0 ? t.first[k] : t.second[k]);
}

void EarlyReflectionEffect::DesignEqualizer() {
    const f32 fs = f32(EffectSampleRate());
    LockShared();
    for (i32 b = 0; b < 5; ++b) {
        const EqBandKind kind = b == 0 ? EqBandKind::LowShelf : (b == 4 ? EqBandKind::HighShelf : EqBandKind::Peaking);
        pending[b] = ComputeSafeEqBand(kind, fs, ramps[3 + 3 * b].GetValue(), ramps[4 + 3 * b].GetValue(),
                                       ramps[5 + 3 * b].GetValue());
    }
    for (i32 b = 0; b < 3; ++b)
        pendingFlat[b] = ramps[8 + 3 * b].GetValue() == 1.0f ? 1 : 0;
    pendingFlag.store(1, std::memory_order_release);
    UnlockShared();
}

void EarlyReflectionEffect::Process(RenderBlock* block) {
    if (block->channels != 8) return;
    if (pendingFlag.load(std::memory_order_acquire) != 0 && nn::os::TryLockMutex(&gReflectionMutex.mutex)) {
        std::memcpy(bands, pending, sizeof bands);
        std::memcpy(renderFlat, pendingFlat, sizeof renderFlat);
        pendingFlag.store(0, std::memory_order_relaxed);
        UnlockShared();
    }
    const Taps t = taps.Take();
    f32* x = block->samples;
    i32 w = writeIndex;
    for (i32 f = 0; f < block->frames; ++f, x += 8) {
        f32 c[8];
        for (i32 j = 0; j < 8; ++j) {
            f32 sum = 0.0f;
            for (i32 i = 0; i < 8; ++i)
                sum += kSpeakerSpread[j][i] * lastReflection[i];
            c[j] = sum;
        }
        x[0] += 0.7071f * x[2];
        x[1] += 0.7071f * x[2];
        x[2] = 0.0f;
        std::memcpy(history + w * 8, x, 32);

        f32 r[8] = {};
        for (i32 k = 0; k < 19; ++k) {
            i32 p1 = w - t.first[k], p2 = w - t.second[k];
            if (p1 < 0) p1 += HistoryFrames;
            if (p2 < 0) p2 += HistoryFrames;
            const f32* h1 = history + p1 * 8;
            const f32* h2 = history + p2 * 8;
            const f32 g = t.gain[k];
            r[1] += g * h1[1];
            r[5] += g * h1[5];
            r[7] += g * h1[7];
            r[0] += g * h2[0];
            r[4] += g * h2[4];
            r[6] += g * h2[6];
        }
        std::memcpy(lastReflection, r, sizeof r);

        f32 e[8];
        for (i32 l = 0; l < 8; ++l)
            e[l] = r[l] + 0.125f * c[l];
        for (i32 b = 0; b < 5; ++b) {
            // Peaking bands at unity gain are skipped and keep their state.
            if (b >= 1 && b <= 3 && renderFlat[b - 1] != 0) continue;
            Biquad(bands[b], e, bx1[b], bx2[b], by1[b], by2[b], 8);
        }
        for (i32 l = 0; l < 8; ++l)
            x[l] = l == 2 || l == 3 ? t.dry * x[l] : t.dry * x[l] + t.wet * e[l];
        if (++w == HistoryFrames) w = 0;
    }
    writeIndex = w;
    for (i32 b = 0; b < 5; ++b)
        ClearIfNotFinite(bx1[b], bx2[b], by1[b], by2[b], 8);
    for (f32& v : lastReflection)
        if (!std::isfinite(v)) v = 0.0f;
}

// ---- velvet-noise reverb ----

namespace {

// Ramp i: its parameter id and default.
constexpr ReflectionDefault kVelvetRamps[19] = {
    {0xB00, 500.0f}, {0xB03, 0.5f},    {0xB04, 1.0f},   {0xB05, 0.0f},    {0xB07, 40.0f},
    {0xB08, 1.414f}, {0xB09, 1.0f},    {0xB0B, 200.0f}, {0xB0C, 1.414f},  {0xB0D, 1.0f},
    {0xB0F, 800.0f}, {0xB10, 1.414f},  {0xB11, 1.0f},   {0xB13, 2000.0f}, {0xB14, 1.414f},
    {0xB15, 1.0f},   {0xB17, 8000.0f}, {0xB18, 1.414f}, {0xB19, 1.0f},
};

i32 VelvetRamp(i32 id) {
    for (i32 i = 0; i < 19; ++i)
        if (kVelvetRamps[i].id == id) return i;
    return -1;
}

bool IsVelvetBandKindId(i32 id) {
    return id >= 0xB06 && id <= 0xB19 && (id - 0xB06) % 4 == 0;
}

} // namespace

void VelvetNoiseReverbEffect::LockShared() {
    nn::os::LockMutex(&gVelvetMutex.mutex);
}

void VelvetNoiseReverbEffect::UnlockShared() {
    nn::os::UnlockMutex(&gVelvetMutex.mutex);
}

VelvetNoiseReverbEffect::VelvetNoiseReverbEffect() {
    for (i32 i = 0; i < 19; ++i)
        ramps[i] = Ramp(kVelvetRamps[i].value);
    ring = static_cast<f32*>(AllocAligned(16, RingFrames * 16, kMemTagEffect));
    if (ring == nullptr) {
        allocationFailed = 1;
        return;
    }
    std::memset(ring, 0, RingFrames * 16);
    GenerateTaps();
    UpdateCoefficients();
    UpdateEqualizers();
    render = published;
    std::memcpy(stage, publishedStage, sizeof stage);
    renderWet = publishedWet;
    renderDry = publishedDry;
    renderEnd = publishedEnd;
    pendingFlag.store(0);
}

VelvetNoiseReverbEffect::~VelvetNoiseReverbEffect() {
    FreeAligned(ring);
}

void VelvetNoiseReverbEffect::SetParameter(i32 id, f32 value, f32 fadeTime) {
    if (!std::isfinite(value)) return;
    if (id == 0xB01) {
        density = value < 1.0f ? 1.0f : value;
        GenerateTaps();
        return;
    }
    const i32 r = VelvetRamp(id);
    if (r < 0) return;
    if (id == 0xB03) value = Clamp(value, 0.01f, 0.99f);
    // Levels beyond this would overflow the wet path's filters into infinities.
    if (id == 0xB04 || id == 0xB05) value = Clamp(value, -kMaxLevel, kMaxLevel);
    ramps[r].SetTarget(0, 0, value, FadeTime(fadeTime), 0.0f);
}

i32 VelvetNoiseReverbEffect::GetParameter(f32* out, i32 id) {
    if (id == 0xB01) {
        *out = density;
        return 0;
    }
    if (id == 0xB02) return 0;
    if (IsVelvetBandKindId(id)) {
        *out = 0.0f;
        return 0;
    }
    const i32 r = VelvetRamp(id);
    if (r < 0) return -1;
    *out = ramps[r].GetValue();
    return 0;
}

i32 VelvetNoiseReverbEffect::Update(f32 dt) {
    bool levels = false, bandsMoved = false;
    for (i32 i = 0; i < 19; ++i) {
        const bool moved = Step(ramps[i], dt);
        if (i < 4)
            levels = levels || moved;
        else
            bandsMoved = bandsMoved || moved;
    }
    if (levels) UpdateCoefficients();
    if (bandsMoved) UpdateEqualizers();
    return 0;
}

i32 VelvetNoiseReverbEffect::ApplyPreset(const void* block, u32, f32 fadeTime) {
    if (block == nullptr) return -1;
    SetParameter(0xB00, LoadF32(block, 0), fadeTime);
    SetParameter(0xB01, LoadF32(block, 4), fadeTime);
    SetParameter(0xB03, LoadF32(block, 8), fadeTime);
    SetParameter(0xB04, LoadF32(block, 12), fadeTime);
    SetParameter(0xB05, LoadF32(block, 16), fadeTime);
    for (i32 b = 0; b < 5; ++b) {
        const i32 at = 20 + 16 * b, id = 0xB06 + 4 * b;
        SetParameter(id, f32(LoadI32(block, at)), fadeTime);
        for (i32 k = 1; k < 4; ++k)
            SetParameter(id + k, LoadF32(block, at + 4 * k), fadeTime);
    }
    UpdateCoefficients();
    UpdateEqualizers();
    return 0;
}

void VelvetNoiseReverbEffect::ComputeGains(TapTable& table) const {
    const f32 slope = (1.0f - endGain) / f32(RingFrames);
    for (i32 k = 0; k < table.countA; ++k)
        table.gainA[k] = 1.0f - slope * f32(table.positionA[k]);
    for (i32 k = 0; k < table.countB; ++k)
        table.gainB[k] = 1.0f - slope * f32(table.positionB[k]);
}

void VelvetNoiseReverbEffect::GenerateTaps() {
    const f32 fs = f32(EffectSampleRate());
    f32 interval = fs / density;
    // The jitter is taken modulo half the interval, which must stay a whole frame.
    if (!(interval >= 2.0f)) interval = 2.0f;
    u32 pattern;
    std::memcpy(&pattern, &interval, 4);
    std::srand(pattern);
    TapTable& t = building;
    t = {};
    const i32 total = interval < f32(RingFrames) ? i32(f32(RingFrames) / interval) : 0;
    const i32 half = total / 2;
    const i32 jitter = i32(interval * 0.5f);
    i32 n = total + 1;
    if (interval < f32(RingFrames)) {
        for (f32 time = interval; time < f32(RingFrames); time += interval) {
            const i32 position = i32(time) - 1 - (std::rand() % jitter);
            if (std::rand() % (n > 0 ? n : 1) >= half - t.countA) {
                if (t.countB < MaxTaps) t.positionB[t.countB++] = position;
            } else if (t.countA < MaxTaps) {
                t.positionA[t.countA++] = position;
            }
            --n;
        }
    }
    // No tap in the ring: the wet path stays silent.
    const i32 count = t.countA + t.countB;
    t.normaliser = count > 0 ? 0.99f / f32(count) : 0.0f;
    std::srand(u32(GetEngineMicroseconds()));
    ComputeGains(t);
    LockShared();
    published = t;
    pendingFlag.store(1, std::memory_order_release);
    UnlockShared();
}

void VelvetNoiseReverbEffect::UpdateCoefficients() {
    const f32 fs = f32(EffectSampleRate());
    span = RingFrames;
    // A decay time below a millisecond would need a gain above 1 or a division by zero.
    const f32 t = std::fmax(ramps[0].GetValue(), 1.0f);
    endGain = std::pow(10.0f, (-49152.0f / fs) / (t * 0.001f));
    wetGain = ramps[2].GetValue();
    dryGain = ramps[3].GetValue();
    const f32 corner = ramps[1].GetValue();
    const BiquadCoefficients shelf =
        ComputeSafeEqBand(EqBandKind::HighShelf, fs, (1.0f - corner) * fs * 0.5f, 3.0f, endGain);
    LockShared();
    ComputeGains(published);
    publishedStage[0] = shelf;
    publishedWet = wetGain;
    publishedDry = dryGain;
    publishedEnd = endGain;
    pendingFlag.store(1, std::memory_order_release);
    UnlockShared();
}

void VelvetNoiseReverbEffect::UpdateEqualizers() {
    const f32 fs = f32(EffectSampleRate());
    BiquadCoefficients bands[5];
    for (i32 b = 0; b < 5; ++b) {
        const EqBandKind kind = b == 0 ? EqBandKind::HighPass : (b == 4 ? EqBandKind::LowPass : EqBandKind::Peaking);
        bands[b] = ComputeSafeEqBand(kind, fs, ramps[4 + 3 * b].GetValue(), ramps[5 + 3 * b].GetValue(),
                                     ramps[6 + 3 * b].GetValue());
    }
    LockShared();
    std::memcpy(publishedStage + 1, bands, sizeof bands);
    pendingFlag.store(1, std::memory_order_release);
    UnlockShared();
}

void VelvetNoiseReverbEffect::Process(RenderBlock* block) {
    if (pendingFlag.load(std::memory_order_acquire) != 0 && nn::os::TryLockMutex(&gVelvetMutex.mutex)) {
        render = published;
        std::memcpy(stage, publishedStage, sizeof stage);
        renderWet = publishedWet;
        renderDry = publishedDry;
        renderEnd = publishedEnd;
        pendingFlag.store(0, std::memory_order_relaxed);
        UnlockShared();
    }
    if (block->channels != 8) return;
    const TapTable& t = render;
    i32 readA[MaxTaps], readB[MaxTaps];
    const i32 w0 = writePosition;
    for (i32 k = 0; k < t.countA; ++k) {
        const i32 p = w0 - t.positionA[t.countA - 1 - k];
        readA[k] = p < 0 ? p + RingFrames : p;
    }
    for (i32 k = 0; k < t.countB; ++k) {
        const i32 p = w0 - t.positionB[t.countB - 1 - k];
        readB[k] = p < 0 ? p + RingFrames : p;
    }
    // The decay across a group of eight taps, applied once per group.
    const i32 groupsA = t.countA / 8, groupsB = t.countB / 8;
    const f32 gA = groupsA > 0 ? std::pow(t.gainA[t.countA - 1], 1.0f / f32(groupsA)) : 1.0f;
    const f32 gB = groupsB > 0 ? std::pow(t.gainB[t.countB - 1], 1.0f / f32(groupsB)) : 1.0f;

    auto sum = [&](i32* read, i32 count, i32 groups, f32 g, f32* out) {
        f32 acc[4] = {};
        i32 k = 0;
        for (i32 grp = 0; grp < groups; ++grp) {
            f32 part[4] = {};
            for (i32 e = 0; e < 8; ++e, ++k) {
                const f32* v = ring + read[k] * 4;
                for (i32 l = 0; l < 4; ++l)
                    part[l] += v[l];
                read[k] = (read[k] + 1) & (RingFrames - 1);
            }
            for (i32 l = 0; l < 4; ++l)
                acc[l] = g * (acc[l] + part[l]);
        }
        for (; k < count; ++k) {
            const f32* v = ring + read[k] * 4;
            for (i32 l = 0; l < 4; ++l)
                acc[l] += v[l];
            read[k] = (read[k] + 1) & (RingFrames - 1);
        }
        std::memcpy(out, acc, sizeof acc);
    };

    f32* x = block->samples;
    i32 w = w0;
    for (i32 f = 0; f < block->frames; ++f, x += 8) {
        const f32 m = (x[2] + x[3]) * 0.631f;
        const f32 d[4] = {x[0] + m, x[1] + m, x[4] + x[6], x[5] + x[7]};
        f32 sa[4], sb[4];
        sum(readA, t.countA, groupsA, gA, sa);
        sum(readB, t.countB, groupsB, gB, sb);
        f32 s[4], v[4], y[4];
        for (i32 l = 0; l < 4; ++l) {
            s[l] = t.normaliser * (sa[l] - sb[l]);
            v[l] = renderEnd * (ring[w * 4 + l] + d[l] * 0.015625f + s[l]);
            if (!std::isfinite(v[l])) v[l] = 0.0f;
        }
        Biquad(stage[0], v, sx1[0], sx2[0], sy1[0], sy2[0], 4);
        std::memcpy(ring + w * 4, v, 16);
        for (i32 l = 0; l < 4; ++l)
            y[l] = 256.0f * renderWet * s[l];
        for (i32 b = 1; b < 6; ++b)
            Biquad(stage[b], y, sx1[b], sx2[b], sy1[b], sy2[b], 4);
        f32 u[4];
        for (i32 l = 0; l < 4; ++l)
            u[l] = renderDry * d[l] + y[l];
        x[0] = 0.921f * u[0];
        x[1] = 0.921f * u[1];
        x[2] = x[3] = 0.1945f * (u[0] + u[1]);
        x[4] = x[6] = 0.562f * u[2];
        x[5] = x[7] = 0.562f * u[3];
        w = (w + 1) & (RingFrames - 1);
    }
    writePosition = w;
    for (i32 b = 0; b < 6; ++b)
        ClearIfNotFinite(sx1[b], sx2[b], sy1[b], sy2[b], 4);
}

// ---- FDN reverb ----

namespace {

constexpr f32 kLineBaseMs[FdnReverbEffect::LineCount] = {104.37f, 121.38f, 134.82f, 144.9f,  150.57f, 153.3f,
                                                         157.08f, 157.5f,  151.38f, 160.66f, 193.72f, 203.29f,
                                                         209.67f, 214.31f, 216.05f, 217.21f};
constexpr i32 kTapSide[8] = {0, 1, 0, 0, 0, 1, 0, 1};
constexpr i32 kAllPassFrames[3] = {1024, 2048, 2048};
constexpr i32 kAllPassDelay[3] = {367, 512, 1179};
constexpr f32 kAllPassScale[3] = {0.88f, 0.85f, 0.78f};
constexpr f32 kBandHz[5] = {40.0f, 200.0f, 800.0f, 2000.0f, 8000.0f};

// Scalar ramps in their order, by parameter id.
constexpr i32 kScalarIds[11] = {0, 1, 2, 8, 9, 10, 11, 4, 5, 6, 7};
constexpr f32 kScalarDefaults[11] = {1.0f, 1.0f, 0.0f, 500.0f, 0.1f, 0.0f, 0.0f, 1.0f, 20.0f, 0.0f, 1.0f};

inline void Stage8(const BiquadCoefficients& k, f32* v, f32* x1, f32* x2, f32* y1, f32* y2) {
    Biquad(k, v, x1, x2, y1, y2, 8);
}

} // namespace

f32 FdnReverbEffect::MaxRoomSize() {
    const f32 fs = f32(EffectSampleRate());
    // delay = size / 30 * base * fs / 1000 must stay below the ring.
    return f32(LineFrames - 1) / (0.033333335f * (kLineBaseMs[15] * 0.001f * fs)) * 0.9999f;
}

FdnReverbEffect::FdnReverbEffect() {
    for (i32 i = 0; i < 11; ++i)
        scalars[i] = Ramp(kScalarDefaults[i]);
    for (i32 b = 0; b < 5; ++b) {
        eqA[3 * b] = Ramp(kBandHz[b]);
        eqA[3 * b + 1] = Ramp(1.414f);
        eqA[3 * b + 2] = Ramp(1.0f);
        eqB[3 * b] = Ramp(kBandHz[b]);
        eqB[3 * b + 1] = Ramp(1.414f);
        eqB[3 * b + 2] = Ramp(1.0f);
    }
    preDelay = static_cast<f32*>(AllocAligned(16, PreDelayFrames * 32, kMemTagEffect));
    for (i32 a = 0; a < 3; ++a)
        allPass[a] = static_cast<f32*>(AllocAligned(16, std::size_t(kAllPassFrames[a]) * 32, kMemTagEffect));
    lines = static_cast<f32*>(AllocAligned(16, std::size_t(LineCount) * LineFrames * 32, kMemTagEffect));
    if (preDelay == nullptr || allPass[0] == nullptr || allPass[1] == nullptr || allPass[2] == nullptr ||
        lines == nullptr) {
        allocationFailed = 1;
        return;
    }
    std::memset(preDelay, 0, PreDelayFrames * 32);
    for (i32 a = 0; a < 3; ++a)
        std::memset(allPass[a], 0, std::size_t(kAllPassFrames[a]) * 32);
    std::memset(lines, 0, std::size_t(LineCount) * LineFrames * 32);
    // The rear pair is darkened above 400 Hz.
    rearShelf = ComputeEqBand(EqBandKind::HighShelf, f32(EffectSampleRate()), 400.0f, 1.414f, 0.707f);
    UpdateCoefficients();
    UpdateEqualizers();
}

FdnReverbEffect::~FdnReverbEffect() {
    FreeAligned(preDelay);
    for (f32* a : allPass)
        FreeAligned(a);
    FreeAligned(lines);
}

Ramp* FdnReverbEffect::RampOf(i32 id) {
    for (i32 i = 0; i < 11; ++i)
        if (kScalarIds[i] == id) return &scalars[i];
    if (id >= 13 && id <= 31 && (id - 12) % 4 != 0) return &eqA[3 * ((id - 12) / 4) + (id - 12) % 4 - 1];
    if (id >= 34 && id <= 52 && (id - 33) % 4 != 0) return &eqB[3 * ((id - 33) / 4) + (id - 33) % 4 - 1];
    return nullptr;
}

void FdnReverbEffect::SetParameter(i32 id, f32 value, f32 fadeTime) {
    if (std::isnan(value)) return;
    if (id == 3) {
        // Four patterns are built in: any other index takes the nearest one.
        requestedPattern = i32(Clamp(value, 0.0f, 3.0f));
        return;
    }
    if (id == 32) {
        spareInteger = value >= 4294967295.0f ? 0xFFFFFFFFu : (value <= 0.0f ? 0u : u32(value));
        return;
    }
    Ramp* r = RampOf(id);
    if (r == nullptr || !std::isfinite(value)) return;
    switch (id) {
    case 0:
    case 1:
    case 2:
    case 4:
    case 7:
        value = Clamp(value, -kMaxLevel, kMaxLevel);
        break;
    case 5:
        // Every line must stay inside its ring.
        value = Clamp(value, 1.0f, MaxRoomSize());
        break;
    case 6:
        value = Clamp(value * 0.001f * f32(EffectSampleRate()), 0.0f, f32(PreDelayFrames - 1));
        break;
    case 8:
        value = std::fmax(value, 10.0f);
        break;
    case 9:
        // Below 0 the absorption filters would lift the highs on every pass.
        value = Clamp(value, 0.0f, 0.99f);
        break;
    case 10:
        // An all-pass gain of 1 or more would ring without end.
        value = Clamp(value, -1.0f, 1.0f);
        break;
    default:
        break;
    }
    r->SetTarget(0, 0, value, FadeTime(fadeTime), 0.0f);
}

i32 FdnReverbEffect::GetParameter(f32* out, i32 id) {
    if (id == 3) {
        *out = f32(u32(requestedPattern));
        return 0;
    }
    if (id == 32) {
        *out = f32(spareInteger);
        return 0;
    }
    if (id >= 12 && id <= 28 && (id - 12) % 4 == 0) {
        *out = 0.0f;
        return 0;
    }
    Ramp* r = RampOf(id);
    if (r == nullptr) return -1;
    *out = r->GetValue();
    if (id == 6) *out = *out * 1000.0f / f32(EffectSampleRate());
    return 0;
}

i32 FdnReverbEffect::Update(f32 dt) {
    bool reverbChanged = patternInUse != requestedPattern;
    for (i32 i = 0; i < 11; ++i)
        if (kScalarIds[i] != 11) reverbChanged = Step(scalars[i], dt) || reverbChanged;
    bool eqChanged = false;
    for (Ramp* bank : {eqA, eqB})
        for (i32 b = 0; b < 5; ++b) {
            Ramp* band = bank + 3 * b;
            if (band[0].active == 0 && band[1].active == 0 && band[2].active == 0) continue;
            for (i32 k = 0; k < 3; ++k)
                Step(band[k], dt);
            eqChanged = true;
        }
    if (reverbChanged) UpdateCoefficients();
    if (eqChanged) UpdateEqualizers();
    return 0;
}

i32 FdnReverbEffect::ApplyPreset(const void* block, u32, f32 fadeTime) {
    if (block == nullptr) return -1;
    // Block offset of each id from 0 to 31 (integers: the pattern and the band types).
    static constexpr i32 kOffsets[32] = {0,  8,  12, 120, 28, 4,  36, 32, 16, 20, 24, 124, 40,  44,  48,  52,
                                         56, 60, 64, 68,  72, 76, 80, 84, 88, 92, 96, 100, 104, 108, 112, 116};
    for (i32 id = 0; id < 32; ++id) {
        const bool integer = id == 3 || (id >= 12 && (id - 12) % 4 == 0);
        SetParameter(id, integer ? f32(LoadI32(block, kOffsets[id])) : LoadF32(block, kOffsets[id]), fadeTime);
    }
    // A preset takes effect at once, fades included from their start.
    UpdateCoefficients();
    UpdateEqualizers();
    return 0;
}

void FdnReverbEffect::UpdateCoefficients() {
    const f32 fs = f32(EffectSampleRate());
    auto value = [&](i32 id) { return RampOf(id)->GetValue(); };
    Derived& d = derived.Back();
    d.wet = value(1);
    d.dry = value(2);
    d.earlyLevel = value(4);
    d.preDelay = i32(value(6));
    d.lateLevel = value(7);
    patternInUse = requestedPattern;
    const RoomPattern& p = kRoomPatterns[patternInUse];
    for (i32 t = 0; t < 19; ++t) {
        d.tapDelay[0][t] = i32(fs * 0.001f * p.first[t]);
        d.tapDelay[1][t] = i32(fs * 0.001f * p.second[t]);
        d.tapGain[t] = p.gain[t];
    }
    const f32 size = Clamp(value(5), 1.0f, MaxRoomSize());
    const f32 scale = size * 0.033333335f;
    for (i32 k = 0; k < LineCount; ++k)
        d.delay[k] = std::min(LineFrames - 1, std::max(1, i32(scale * (kLineBaseMs[k] * 0.001f * fs))));
    for (i32 k = 0; k < LineCount; ++k)
        d.inputGain[k] = std::pow(0.6f, f32(d.delay[k] / d.delay[0])) * value(0);
    const f32 diffusion = value(10);
    for (i32 a = 0; a < 3; ++a)
        d.allPassGain[a] = kAllPassScale[a] * diffusion;
    const f32 t = value(8);
    const f32 alpha = (1.0f - value(9)) * 0.6f + 0.4f;
    const f32 kb = (1.0f - 1.0f / (alpha * alpha)) * 0.5756463f;
    for (i32 k = 0; k < LineCount; ++k) {
        const f32 e = scale * (kLineBaseMs[k] * -3.0f) / t;
        d.feedbackGain[k] = std::pow(10.0f, e) * 0.25f;
        d.pole[k] = kb * e;
        d.oneMinusPole[k] = 1.0f - d.pole[k];
    }
    const f32 beta = (1.0f - alpha) / (1.0f + alpha);
    d.c0 = 1.0f / (1.0f - beta);
    d.c1 = -beta / (1.0f - beta);
    derived.Publish();
}

void FdnReverbEffect::UpdateEqualizers() {
    const f32 fs = f32(EffectSampleRate());
    Derived& d = derived.Back();
    for (i32 b = 0; b < 5; ++b) {
        const EqBandKind a = b == 0 ? EqBandKind::HighPass : (b == 4 ? EqBandKind::LowPass : EqBandKind::Peaking);
        const EqBandKind e = b == 0 ? EqBandKind::LowShelf : (b == 4 ? EqBandKind::HighShelf : EqBandKind::Peaking);
        d.eqA[b] =
            ComputeSafeEqBand(a, fs, eqA[3 * b].GetValue(), eqA[3 * b + 1].GetValue(), eqA[3 * b + 2].GetValue());
        d.eqB[b] =
            ComputeSafeEqBand(e, fs, eqB[3 * b].GetValue(), eqB[3 * b + 1].GetValue(), eqB[3 * b + 2].GetValue());
    }
    derived.Publish();
}

i32 FdnReverbEffect::GetLineDelay(i32 k) const {
    return k >= 0 && k < LineCount ? derived.Take().delay[k] : 0;
}

void FdnReverbEffect::MixFeedback(f32 (*m)[8], f32 (*out)[8], const f32* gains) {
    for (i32 k = 0; k < LineCount; ++k)
        for (i32 l = 0; l < 8; ++l) {
            m[k][l] *= gains[k];
            out[k][l] = m[k][l];
        }
    // Four stages of eight butterflies: the Sylvester order, entry (i, j) = (-1)^popcount(i & j).
    for (i32 half = 1; half < LineCount; half <<= 1)
        for (i32 i = 0; i < LineCount; i += 2 * half)
            for (i32 j = i; j < i + half; ++j)
                for (i32 l = 0; l < 8; ++l) {
                    const f32 a = out[j][l], b = out[j + half][l];
                    out[j][l] = a + b;
                    out[j + half][l] = a - b;
                }
}

void FdnReverbEffect::Process(RenderBlock* block) {
    if (block->channels != 8) return;
    const Derived d = derived.Take();
    i32 read[LineCount], write[LineCount];
    for (i32 k = 0; k < LineCount; ++k) {
        write[k] = lineWrite[k];
        read[k] = write[k] - d.delay[k];
        if (read[k] < 0) read[k] += LineFrames;
    }
    i32 w = preDelayWrite;
    i32 r = w - d.preDelay;
    if (r < 0) r += PreDelayFrames;
    i32 ap[3] = {allPassWrite[0], allPassWrite[1], allPassWrite[2]};

    f32* x = block->samples;
    for (i32 f = 0; f < block->frames; ++f, x += 8) {
        f32 xf[8];
        for (i32 c = 0; c < 8; ++c) {
            f32 sum = 0.0f;
            for (i32 k = 0; k < 8; ++k)
                sum += kSpeakerSpread[c][k] * previousEarly[k];
            xf[c] = sum;
        }
        x[0] += 0.7071f * x[2];
        x[1] += 0.7071f * x[2];
        x[2] = 0.0f;
        std::memcpy(preDelay + w * 8, x, 32);

        f32 e[8] = {};
        for (i32 t = 0; t < 19; ++t)
            for (i32 c = 0; c < 8; ++c) {
                i32 p = w - d.tapDelay[kTapSide[c]][t];
                if (p < 0) p += PreDelayFrames;
                e[c] += d.tapGain[t] * preDelay[p * 8 + c];
            }
        for (f32& v : e)
            v = (v + 1.0f) - 1.0f;
        f32 shelf[8];
        std::memcpy(shelf, e, sizeof shelf);
        Stage8(rearShelf, shelf, rearShelfState.x1, rearShelfState.x2, rearShelfState.y1, rearShelfState.y2);
        e[4] = shelf[4];
        e[5] = shelf[5];
        std::memcpy(previousEarly, e, sizeof e);

        f32 a[8], v[8];
        for (i32 c = 0; c < 8; ++c) {
            a[c] = e[c] + 0.125f * xf[c];
            v[c] = 0.125f * a[c];
        }
        for (i32 s = 0; s < 3; ++s) {
            f32* ring = allPass[s];
            i32 back = ap[s] - kAllPassDelay[s];
            if (back < 0) back += kAllPassFrames[s];
            const f32 g = d.allPassGain[s];
            for (i32 c = 0; c < 8; ++c) {
                const f32 delayed = ring[back * 8 + c];
                const f32 in = v[c] - g * delayed;
                ring[ap[s] * 8 + c] = in;
                v[c] = g * in + delayed;
            }
        }
        f32 u[8], early[8];
        const f32* late = preDelay + r * 8;
        for (i32 c = 0; c < 8; ++c) {
            u[c] = 0.125f * (v[c] + late[c] + a[c]);
            early[c] = d.earlyLevel * a[c] + d.lateLevel * v[c];
        }

        f32 sum[8] = {};
        for (i32 k = 0; k < LineCount; ++k) {
            const f32* in = lines + (std::size_t(k) * LineFrames + std::size_t(read[k])) * 8;
            for (i32 c = 0; c < 8; ++c) {
                const f32 lp = d.pole[k] * memory[k][c] + d.oneMinusPole[k] * in[c];
                memory[k][c] = lp;
                sum[c] += lp;
            }
        }
        f32 z[LineCount][8];
        MixFeedback(memory, z, d.feedbackGain);
        for (i32 k = 0; k < LineCount; ++k) {
            f32* out = lines + (std::size_t(k) * LineFrames + std::size_t(write[k])) * 8;
            for (i32 c = 0; c < 8; ++c) {
                const f32 value = d.inputGain[k] * u[c] + z[k][c];
                // An input of infinities must not keep the network ringing with NaN.
                out[c] = std::isfinite(value) ? value : 0.0f;
            }
        }

        f32 wet[8];
        for (i32 c = 0; c < 8; ++c) {
            const f32 l = d.lateLevel * sum[c];
            wet[c] = d.c0 * l + d.c1 * previousLate[c];
            previousLate[c] = l;
        }
        for (i32 b = 0; b < 5; ++b)
            Stage8(d.eqB[b], early, eqBState[b].x1, eqBState[b].x2, eqBState[b].y1, eqBState[b].y2);
        for (i32 c = 0; c < 8; ++c)
            wet[c] += early[c];
        for (i32 b = 0; b < 5; ++b)
            Stage8(d.eqA[b], wet, eqAState[b].x1, eqAState[b].x2, eqAState[b].y1, eqAState[b].y2);
        wet[2] = wet[3] = 0.0f;
        for (i32 c = 0; c < 8; ++c)
            x[c] = d.dry * x[c] + d.wet * wet[c];

        for (i32 k = 0; k < LineCount; ++k) {
            if (++read[k] == LineFrames) read[k] = 0;
            if (++write[k] == LineFrames) write[k] = 0;
        }
        if (++w == PreDelayFrames) w = 0;
        if (++r == PreDelayFrames) r = 0;
        for (i32 s = 0; s < 3; ++s)
            if (++ap[s] == kAllPassFrames[s]) ap[s] = 0;
    }
    preDelayWrite = w;
    for (i32 k = 0; k < LineCount; ++k)
        lineWrite[k] = write[k];
    for (i32 s = 0; s < 3; ++s)
        allPassWrite[s] = ap[s];
    for (Stage* st : {&rearShelfState})
        ClearIfNotFinite(st->x1, st->x2, st->y1, st->y2, 8);
    for (i32 b = 0; b < 5; ++b) {
        ClearIfNotFinite(eqAState[b].x1, eqAState[b].x2, eqAState[b].y1, eqAState[b].y2, 8);
        ClearIfNotFinite(eqBState[b].x1, eqBState[b].x2, eqBState[b].y1, eqBState[b].y2, 8);
    }
    for (i32 k = 0; k < LineCount; ++k)
        for (f32& v : memory[k])
            if (!std::isfinite(v)) v = 0.0f;
    for (i32 c = 0; c < 8; ++c) {
        if (!std::isfinite(previousEarly[c])) previousEarly[c] = 0.0f;
        if (!std::isfinite(previousLate[c])) previousLate[c] = 0.0f;
    }
}

} // namespace sonk
