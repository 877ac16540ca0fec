#pragma once
#include <new>
// The DSP effect interface: every effect type derives from sonk::Effect, which is also type 0,
// a pass-through with no parameters. Mixing stages hold effects through RenderableEffect.
#include <atomic>
#include <cstddef>
#include "common/Types.h"

namespace sonk {

// The block a stage hands to its effects: interleaved frames processed in place.
struct RenderBlock {
    f32* samples;
    i32 outFrames; // frames the stage must deliver
    i32 frames;    // frames present: outFrames times the chain's rate factors, plus the carried fraction
    i32 channels;
};

// What the render side calls, once per block.
class RenderableEffect {
public:
    virtual ~RenderableEffect() = default;
    virtual bool IsBypassed() const = 0;
    virtual bool HasTail() const = 0;
    virtual f32 GetRateFactor() const = 0;
    virtual void Render(RenderBlock* block) = 0;
    virtual bool NeedsBlockUpdate() const = 0;
    virtual void BlockUpdate() = 0;
};

enum EffectTypeId : i32 {
    EffectType_PassThrough = 0,
    EffectType_FdnReverb = 1,
    EffectType_Compressor = 2,
    EffectType_BiquadFilter = 3,
    EffectType_SideChainSend = 4,
    EffectType_OnePoleFilter = 5,
    EffectType_Chorus = 6,
    EffectType_PitchShift = 7,
    EffectType_FrequencyShift = 8,
    EffectType_SpectrumAnalyser = 9,
    EffectType_CombReverb = 10,
    EffectType_Reverb = 11,
    EffectType_EarlyReflection = 12,
    EffectType_AllPassDiffuser = 13,
    EffectType_VelvetNoiseReverb = 14,
    EffectType_ChannelGain = 15,
    EffectType_ResamplingPitchShift = 16,
    EffectType_SweptBandPass = 17,
    EffectType_TimeStretch = 18,
    EffectType_Equalizer = 19,
    EffectType_FeedbackDelay = 20,
    EffectType_LowFrequencyMeter = 21,
    EffectTypeCount = 22,
};

// Per type: its parameter id range and the size of its "eps " preset record.
struct EffectTypeInfo {
    i32 firstParameterId;
    i32 parameterIdEnd;
    i32 presetRecordBytes;
};
const EffectTypeInfo* GetEffectTypeInfo(i32 type); // null outside 0..21

class Effect : public RenderableEffect {
public:
    // Effects live in aligned engine blocks (tag 2); a failed allocation yields null.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;
    // Effects with over-aligned state (the filters' vector lanes) get their own alignment.
    static void* operator new(std::size_t size, std::align_val_t align) noexcept;
    static void operator delete(void* block, std::align_val_t align) noexcept;

    Effect() = default;
    ~Effect() override = default;
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    bool IsBypassed() const override { return bypassed != 0; }
    bool HasTail() const override { return false; }
    f32 GetRateFactor() const override { return 1.0f; }
    bool NeedsBlockUpdate() const override { return needsBlockUpdate != 0; }
    void BlockUpdate() override {}
    void Render(RenderBlock* block) final;
    virtual i32 GetTypeId() const { return EffectType_PassThrough; }
    virtual void Process(RenderBlock*) {}
    virtual bool ChangesRate() const { return false; }
    virtual void SetParameter(i32 /*id*/, f32 /*value*/, f32 /*fadeTime*/) {}
    virtual i32 GetParameter(f32* /*out*/, i32 /*id*/) { return 0; }
    virtual void ResetParameters(f32 /*fadeTime*/) {}
    virtual i32 Update(f32 /*dt*/) { return 0; }
    virtual i32 ApplyPreset(const void* /*block*/, u32 /*version*/, f32 /*fadeTime*/) { return 0; }
    virtual i32 GetMeter(f32* /*a*/, f32* /*b*/) { return -1; }
    virtual i32 GetFirstParameterId() const { return -1; }
    virtual i32 GetParameterIdEnd() const { return -1; }

    // Switched by snapshots on the update thread while the render side reads it.
    std::atomic<u8> bypassed{0};
    u8 needsBlockUpdate = 0;
    // Set for the effects of mix rows: with -v their first rendered block is logged.
    std::atomic<u8> announceFirstBlock{0};

protected:
    // Set by a constructor whose buffers could not be had; the factory then drops the effect.
    u8 allocationFailed = 0;

    friend Effect* CreateEffect(i32 type);
};

// Builds the effect of a type (0..21); null above 21 and when its memory (or a buffer it owns)
// cannot be had.
Effect* CreateEffect(i32 type);

} // namespace sonk
