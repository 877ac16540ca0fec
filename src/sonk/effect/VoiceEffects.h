#pragma once
// The effects a mix voice carries besides the row effects: the one-pole filter every material
// player embeds, the biquad and chorus of sound and track records, the two-tap pitch shift of
// music, and the time-stretch, the one effect that changes the rate of its chain.
#include "common/Types.h"
#include "sonk/curve/Biquad.h"
#include "sonk/curve/FilterTransition.h"
#include "sonk/curve/Ramp.h"
#include "sonk/effect/Effect.h"

namespace sonk {

// The mixer's output rate, 48000 before the mixer runs.
i32 EffectSampleRate();

class OnePoleFilterEffect final : public Effect {
public:
    OnePoleFilterEffect();
    i32 GetTypeId() const override { return EffectType_OnePoleFilter; }
    i32 GetFirstParameterId() const override { return 0x400; }
    i32 GetParameterIdEnd() const override { return 0x402; }
    void Process(RenderBlock* block) override;
    void BlockUpdate() override;
    void SetParameter(i32 id, f32 value, f32 fadeTime) override;
    i32 GetParameter(f32* out, i32 id) override;
    i32 Update(f32 dt) override;
    i32 ApplyPreset(const void* block, u32 version, f32 fadeTime) override;
    void UpdateCoefficients();
    // 0..1 onto the cutoff range: fs/2 x 2400^(x - 1).
    static f32 NormalizedToHertz(f32 x);

private:
    Ramp cutoff{2000.0f};
    i32 mode = 0;
    std::atomic<u8> pending{0};
    f32 pendingA = 0.0f, pendingB = 0.0f;
    f32 activeA = 0.0f, activeB = 0.0f;
    f32 y[16] = {};
};

class BiquadFilterEffect final : public Effect {
public:
    BiquadFilterEffect();
    i32 GetTypeId() const override { return EffectType_BiquadFilter; }
    i32 GetFirstParameterId() const override { return 0x200; }
    i32 GetParameterIdEnd() const override { return 0x204; }
    void Process(RenderBlock* block) override;
    void SetParameter(i32 id, f32 value, f32 fadeTime) override;
    i32 GetParameter(f32* out, i32 id) override;
    i32 Update(f32 dt) override;
    i32 ApplyPreset(const void* block, u32 version, f32 fadeTime) override;
    void UpdateCoefficients();
    void ChangeType(i32 type, f32 fadeTime);
    // Sets the type at once and clears the coefficient and state block to the identity.
    void ResetToType(i32 type);

    u32 GetFilterType() const { return u32(transition.type); }
    bool IsTypeChanging() const { return transition.inTransition; }
    f32 GetTypeFade() const { return transition.fadeTime; }
    const Ramp& CutoffRamp() const { return cutoff; }

private:
    FilterTypeTransition transition;
    Ramp cutoff{2000.0f};
    Ramp invQ{1.414f};
    Ramp gain{1.0f};
    BiquadState block{};
};

class ChorusEffect final : public Effect {
public:
    static constexpr i32 RingFrames = 2048;

    ChorusEffect();
    i32 GetTypeId() const override { return EffectType_Chorus; }
    i32 GetFirstParameterId() const override { return 0x500; }
    i32 GetParameterIdEnd() const override { return 0x505; }
    void Process(RenderBlock* block) override;
    void SetParameter(i32 id, f32 value, f32 fadeTime) override;
    i32 GetParameter(f32* out, i32 id) override;
    i32 Update(f32 dt) override;
    i32 ApplyPreset(const void* block, u32 version, f32 fadeTime) override;
    void UpdateCoefficients();
    i32 GetBaseDelay() const { return baseDelay; }

private:
    Ramp ramps[5];
    i32 baseDelay = 0;
    f32 dryGain = 1.0f, wetGain = 0.0f;
    f32 phase = 0.0f, phaseStep = 0.0f, swing = 0.0f;
    f32 ring[RingFrames][8] = {};
    i32 writeIndex = 0;
};

class PitchShiftEffect final : public Effect {
public:
    static constexpr i32 RingFrames = 14400;

    PitchShiftEffect();
    i32 GetTypeId() const override { return EffectType_PitchShift; }
    i32 GetFirstParameterId() const override { return 0x600; }
    i32 GetParameterIdEnd() const override { return 0x602; }
    bool HasTail() const override { return true; }
    void Process(RenderBlock* block) override;
    void SetParameter(i32 id, f32 value, f32 fadeTime) override;
    i32 GetParameter(f32* out, i32 id) override;
    i32 Update(f32 dt) override;
    i32 ApplyPreset(const void* block, u32 version, f32 fadeTime) override;
    void UpdateCoefficients();
    f32 GetDelayA() const { return delayA; }
    f32 GetDelayB() const { return delayB; }

private:
    Ramp ratioRamp{1.0f};
    Ramp rateRamp{10.0f};
    f32 ratio = 1.0f;
    f32 step = 0.0f;
    f32 phase = 0.0f;
    f32 slopeA = 0.0f, slopeB = 0.0f;
    f32 delayA = 0.0f, delayB = 0.0f;
    u8 jumpedA = 0, jumpedB = 0;
    i32 writeIndex = 0;
    f32 ring[RingFrames][8] = {};
};

class TimeStretchEffect final : public Effect {
public:
    static constexpr i32 LineLength = 16384;
    static constexpr i32 MaxGrain = 8192;

    TimeStretchEffect();
    ~TimeStretchEffect() override;
    i32 GetTypeId() const override { return EffectType_TimeStretch; }
    i32 GetFirstParameterId() const override { return 0xF00; }
    i32 GetParameterIdEnd() const override { return 0xF03; }
    bool HasTail() const override { return true; }
    bool ChangesRate() const override { return true; }
    f32 GetRateFactor() const override { return rate.GetValue(); }
    void Process(RenderBlock* block) override;
    void SetParameter(i32 id, f32 value, f32 fadeTime) override;
    i32 GetParameter(f32* out, i32 id) override;
    i32 Update(f32 dt) override;
    i32 ApplyPreset(const void* block, u32 version, f32 fadeTime) override;
    void UpdateCoefficients() {}

private:
    Ramp rate{1.0f};
    f32** lines = nullptr;
    i32 writeIndex = 0;
    i32 tapA = 0, tapB = 12288;
    i32 cycle = 0;
    i32 grain = 4096, grainSetting = 4096;
    i32 crossfade = 256, crossfadeSetting = 256;
};

} // namespace sonk
