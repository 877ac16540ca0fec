#pragma once
// The room effects of the mix rows: the early reflections, the velvet-noise reverb and the FDN
// reverb, with the room patterns and the speaker spread matrix the reflections and the FDN share.
#include <atomic>

#include "common/Types.h"
#include "sonk/curve/Ramp.h"
#include "sonk/effect/Effect.h"
#include "sonk/effect/RowEffects.h"

namespace sonk {

// One room's reflections: tap times in milliseconds for each side of the listener and the tap
// gains; unused taps have time 0 and gain 0.
struct RoomPattern {
    f32 first[19];
    f32 second[19];
    f32 gain[19];
};
extern const RoomPattern kRoomPatterns[4];
// Row = output channel, column = source channel.
extern const f32 kSpeakerSpread[8][8];

// A band whose coefficients stay finite and whose poles stay inside the unit circle: frequency
// inside (0, fs / 2), width within 0.01-100 and gain within 1/16-16.
BiquadCoefficients ComputeSafeEqBand(EqBandKind kind, f32 sampleRate, f32 f, f32 p, f32 a);

class EarlyReflectionEffect final : public Effect {
public:
    static constexpr i32 HistoryFrames = 24000;

    EarlyReflectionEffect();
    ~EarlyReflectionEffect() override;
    i32 GetTypeId() const override { return EffectType_EarlyReflection; }
    i32 GetFirstParameterId() const override { return 0x900; }
    i32 GetParameterIdEnd() const override { return 0x919; }
    bool HasTail() const override { return true; }
    void Process(RenderBlock* block) override;
    void SetParameter(i32 id, f32 value, f32 fadeTime) override;
    i32 GetParameter(f32* out, i32 id) override;
    i32 Update(f32 dt) override;
    i32 ApplyPreset(const void* block, u32 version, f32 fadeTime) override;
    void UpdateCoefficients();
    void DesignEqualizer();
    // Tap k of the first (list 0) or second list, in frames, as the render side reads it.
    i32 GetTap(i32 list, i32 k) const;
    // The mutex every instance hands its equaliser over under.
    static void LockShared();
    static void UnlockShared();

private:
    struct Taps {
        i32 first[19];
        i32 second[19];
        f32 gain[19];
        f32 wet, dry;
    };
    i32 patternIndex = 0;
    u32 spare = 0;
    Ramp ramps[18];
    i32 delayFrames = 0;
    i32 patternInUse = 0;
    PublishedValues<Taps> taps;
    f32* history = nullptr; // HistoryFrames x 8
    i32 writeIndex = 0;
    f32 lastReflection[8] = {};
    BiquadCoefficients bands[5] = {};
    f32 bx1[5][8] = {}, bx2[5][8] = {}, by1[5][8] = {}, by2[5][8] = {};
    u8 renderFlat[3] = {1, 1, 1};
    BiquadCoefficients pending[5] = {};
    u8 pendingFlat[3] = {1, 1, 1};
    std::atomic<u8> pendingFlag{0};
};

class VelvetNoiseReverbEffect final : public Effect {
public:
    static constexpr i32 RingFrames = 16384;
    static constexpr i32 MaxTaps = 128;

    VelvetNoiseReverbEffect();
    ~VelvetNoiseReverbEffect() override;
    i32 GetTypeId() const override { return EffectType_VelvetNoiseReverb; }
    i32 GetFirstParameterId() const override { return 0xB00; }
    i32 GetParameterIdEnd() const override { return 0xB1A; }
    bool HasTail() const override { return true; }
    void Process(RenderBlock* block) override;
    void SetParameter(i32 id, f32 value, f32 fadeTime) override;
    i32 GetParameter(f32* out, i32 id) override;
    i32 Update(f32 dt) override;
    i32 ApplyPreset(const void* block, u32 version, f32 fadeTime) override;
    void UpdateCoefficients();
    void UpdateEqualizers();
    void GenerateTaps();

    struct TapTable {
        i32 positionA[MaxTaps];
        f32 gainA[MaxTaps];
        i32 countA;
        i32 positionB[MaxTaps];
        f32 gainB[MaxTaps];
        i32 countB;
        f32 normaliser;
    };
    // The table the update thread last published.
    const TapTable& GetPublishedTaps() const { return published; }
    // The mutex every instance publishes under.
    static void LockShared();
    static void UnlockShared();

private:
    void ComputeGains(TapTable& table) const;

    f32 density = 100.0f;
    Ramp ramps[19];
    f32* ring = nullptr; // RingFrames x 4
    i32 writePosition = 0;
    TapTable published = {};
    TapTable render = {};
    TapTable building = {};
    BiquadCoefficients stage[6] = {};
    f32 sx1[6][4] = {}, sx2[6][4] = {}, sy1[6][4] = {}, sy2[6][4] = {};
    std::atomic<u8> pendingFlag{0};
    i32 span = 0;
    f32 endGain = 0.0f;
    f32 wetGain = 1.0f, dryGain = 0.0f;
    // Published: the damping shelf and the five bands; the levels beside them.
    BiquadCoefficients publishedStage[6] = {};
    f32 publishedWet = 1.0f, publishedDry = 0.0f, publishedEnd = 0.0f;
    f32 renderWet = 1.0f, renderDry = 0.0f, renderEnd = 0.0f;
};

class FdnReverbEffect final : public Effect {
public:
    static constexpr i32 PreDelayFrames = 24000;
    static constexpr i32 LineFrames = 12288;
    static constexpr i32 LineCount = 16;

    FdnReverbEffect();
    ~FdnReverbEffect() override;
    i32 GetTypeId() const override { return EffectType_FdnReverb; }
    i32 GetFirstParameterId() const override { return 0; }
    i32 GetParameterIdEnd() const override { return 53; }
    bool HasTail() const override { return true; }
    void Process(RenderBlock* block) override;
    void SetParameter(i32 id, f32 value, f32 fadeTime) override;
    i32 GetParameter(f32* out, i32 id) override;
    i32 Update(f32 dt) override;
    i32 ApplyPreset(const void* block, u32 version, f32 fadeTime) override;
    void UpdateCoefficients();
    void UpdateEqualizers();
    // Line k's delay in frames as the render side reads it.
    i32 GetLineDelay(i32 k) const;
    // The largest room size whose longest line still fits its ring at the mixer's rate.
    static f32 MaxRoomSize();

    // Scales the sixteen 8-lane memories by their gains in place and writes their 16-point
    // Hadamard transform (natural order) to out, in butterflies.
    static void MixFeedback(f32 (*memories)[8], f32 (*out)[8], const f32* gains);

private:
    struct Derived {
        f32 wet, dry, earlyLevel, lateLevel;
        i32 preDelay;
        i32 tapDelay[2][19];
        f32 tapGain[19];
        i32 delay[LineCount];
        f32 inputGain[LineCount], feedbackGain[LineCount], pole[LineCount], oneMinusPole[LineCount];
        f32 c0, c1;
        f32 allPassGain[3];
        BiquadCoefficients eqA[5], eqB[5];
    };
    struct Stage {
        f32 x1[8], x2[8], y1[8], y2[8];
    };
    Ramp* RampOf(i32 id);

    Ramp scalars[11];
    Ramp eqA[15];
    Ramp eqB[15];
    i32 requestedPattern = 0;
    u32 spareInteger = 0;
    i32 patternInUse = 0;
    PublishedValues<Derived> derived;
    f32* preDelay = nullptr; // PreDelayFrames x 8
    i32 preDelayWrite = 0;
    BiquadCoefficients rearShelf = {};
    Stage rearShelfState = {};
    f32 previousEarly[8] = {};
    f32* allPass[3] = {};
    i32 allPassWrite[3] = {};
    f32* lines = nullptr; // LineCount x LineFrames x 8
    i32 lineWrite[LineCount] = {};
    f32 memory[LineCount][8] = {};
    f32 previousLate[8] = {};
    Stage eqAState[5] = {}, eqBState[5] = {};
};

} // namespace sonk
