#pragma once
// The mix-row effects that move or measure a row's spectrum: the frequency shifter, the
// low-frequency meter, the resampling pitch shifter and the swept band-pass.
#include <atomic>

#include "common/Types.h"
#include "sonk/curve/Ramp.h"
#include "sonk/effect/Effect.h"
#include "sonk/effect/RowEffects.h"

namespace sonk {

class FrequencyShiftEffect final : public Effect {
public:
    FrequencyShiftEffect();
    i32 GetTypeId() const override { return EffectType_FrequencyShift; }
    i32 GetFirstParameterId() const override { return 0x700; }
    i32 GetParameterIdEnd() const override { return 0x701; }
    bool HasTail() const override { return true; }
    void Process(RenderBlock* block) override;
    void SetParameter(i32 id, f32 value, f32 fadeTime) override;
    i32 GetParameter(f32* out, i32 id) override;
    i32 Update(f32 dt) override;
    i32 ApplyPreset(const void* block, u32 version, f32 fadeTime) override;
    void UpdateCoefficients();
    f32 GetPhase() const { return phase; }

private:
    Ramp shiftRamp{1.0f};
    f32 shift = 1.0f;
    PublishedValues<f32> phaseIncrement;
    f32 phase = 0.0f;
    f32 history[8][7] = {};
};

class LowFrequencyMeterEffect final : public Effect {
public:
    LowFrequencyMeterEffect() = default;
    i32 GetTypeId() const override { return EffectType_LowFrequencyMeter; }
    i32 GetFirstParameterId() const override { return 0x1700; }
    i32 GetParameterIdEnd() const override { return 0x1702; }
    bool HasTail() const override { return true; }
    void Process(RenderBlock* block) override;
    i32 GetParameter(f32* out, i32 id) override;
    // Nothing of the game reads the results: with -v -v they are logged once a second.
    i32 Update(f32 dt) override;

private:
    f32 logClock = 0.0f;
    std::atomic<i32> resultLow{0};
    std::atomic<i32> resultMid{0};
    f32 analysis[512] = {};
    f32 fftTable[256] = {};
    i32 fftWork[2] = {};
    i32 fill = 0;
    f32 spectrum[512] = {};
    f32 power[256] = {};
    i32 lowRing[16] = {};
    i32 midRing[16] = {};
    i32 lowIndex = 0;
    i32 midIndex = 0;
};

class ResamplingPitchShiftEffect final : public Effect {
public:
    static constexpr i32 AnalysisFrames = 1024;
    static constexpr i32 QueueFrames = 1056;
    static constexpr i32 MaxCrossings = 256;

    ResamplingPitchShiftEffect();
    ~ResamplingPitchShiftEffect() override;
    i32 GetTypeId() const override { return EffectType_ResamplingPitchShift; }
    i32 GetFirstParameterId() const override { return 0xD00; }
    i32 GetParameterIdEnd() const override { return 0xD01; }
    bool HasTail() const override { return true; }
    void Process(RenderBlock* block) override;
    void SetParameter(i32 id, f32 value, f32 fadeTime) override;
    i32 GetParameter(f32* out, i32 id) override;
    i32 Update(f32 dt) override;
    i32 ApplyPreset(const void* block, u32 version, f32 fadeTime) override;
    void UpdateCoefficients();
    f32 GetRatio() const { return ratio.Take(); }
    i32 GetCrossingCount() const { return crossingCount; }

private:
    struct Crossing {
        i32 position;
        f32 strength;
        u8 rising;
    };
    f32 Sum(i32 frame) const;
    void CopyToQueue(i32 from, i32 to);
    i32 Select(bool rising, i32 start, i32* out) const;

    Ramp ratioRamp{1.0f};
    PublishedValues<f32> ratio;
    f32* analysis = nullptr; // AnalysisFrames x 8
    f32* queue = nullptr;    // QueueFrames x 8
    i32 analysisFill = 0;
    i32 blockStart = 0;
    i32 scanPosition = 0;
    Crossing crossings[MaxCrossings] = {};
    i32 crossingCount = 0;
    i32 queueFill = 32;
    i32 risingSelection[MaxCrossings] = {};
    i32 fallingSelection[MaxCrossings] = {};
    f32 resamplerHistory[3][8] = {};
};

class SweptBandPassEffect final : public Effect {
public:
    // The centre's stored value never falls below this: its logarithm sets the sweep depths.
    static constexpr f32 MinCentre = 0.001f;

    SweptBandPassEffect();
    i32 GetTypeId() const override { return EffectType_SweptBandPass; }
    i32 GetFirstParameterId() const override { return 0xE00; }
    i32 GetParameterIdEnd() const override { return 0xE08; }
    void Process(RenderBlock* block) override;
    void SetParameter(i32 id, f32 value, f32 fadeTime) override;
    i32 GetParameter(f32* out, i32 id) override;
    i32 Update(f32 dt) override;
    i32 ApplyPreset(const void* block, u32 version, f32 fadeTime) override;
    void UpdateCoefficients();

private:
    struct Values {
        f32 p[8];
    };
    Ramp ramps[8];
    PublishedValues<Values> values;
    f32 phase1 = 0.0f;
    f32 phase2 = 0.0f;
    f32 x1[8] = {}, x2[8] = {}, y1[8] = {}, y2[8] = {};
};

} // namespace sonk
