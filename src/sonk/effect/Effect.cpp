#include "sonk/effect/Effect.h"

#include "nn/diag/Log.h"
#include "sonk/core/Memory.h"
#include "sonk/effect/RoomEffects.h"
#include "sonk/effect/RowEffects.h"
#include "sonk/effect/ShiftEffects.h"
#include "sonk/effect/VoiceEffects.h"

namespace sonk {
namespace {

constexpr EffectTypeInfo kTypes[EffectTypeCount] = {
    {-1, -1, 0},          // 0 pass-through
    {0x00, 0x35, 128},    // 1 FDN reverb
    {0x100, 0x108, 32},   // 2 compressor
    {0x200, 0x204, 16},   // 3 biquad filter
    {0x300, 0x302, 16},   // 4 side-chain send
    {0x400, 0x402, 16},   // 5 one-pole filter
    {0x500, 0x505, 32},   // 6 chorus
    {0x600, 0x602, 16},   // 7 pitch shift
    {0x700, 0x701, 16},   // 8 frequency shift
    {0x800, 0x802, 16},   // 9 spectrum analyser
    {0x1000, 0x1008, 32}, // 10 comb reverb
    {0x1100, 0x1112, 0},  // 11 reverb
    {0x900, 0x919, 96},   // 12 early reflections
    {0xA00, 0xA03, 16},   // 13 all-pass diffuser
    {0xB00, 0xB1A, 112},  // 14 velvet-noise reverb
    {0xC00, 0xC0C, 48},   // 15 channel gain
    {0xD00, 0xD01, 16},   // 16 resampling pitch shift
    {0xE00, 0xE08, 32},   // 17 swept band-pass
    {0xF00, 0xF03, 16},   // 18 time-stretch
    {0x1300, 0x1311, 64}, // 19 equalizer
    {0x1400, 0x1405, 32}, // 20 feedback delay
    {0x1700, 0x1702, 16}, // 21 low-frequency meter
};

} // namespace

const EffectTypeInfo* GetEffectTypeInfo(i32 type) {
    return type >= 0 && type < EffectTypeCount ? &kTypes[type] : nullptr;
}

void* Effect::operator new(std::size_t size) noexcept {
    return AllocAligned(16, size, kMemTagEffect);
}

void Effect::operator delete(void* block) noexcept {
    FreeAligned(block);
}

void* Effect::operator new(std::size_t size, std::align_val_t align) noexcept {
    const std::size_t a = static_cast<std::size_t>(align);
    return AllocAligned(a > 16 ? static_cast<u32>(a) : 16u, size, kMemTagEffect);
}

void Effect::operator delete(void* block, std::align_val_t) noexcept {
    FreeAligned(block);
}

void Effect::Render(RenderBlock* block) {
    if (announceFirstBlock.load(std::memory_order_relaxed) != 0) {
        announceFirstBlock.store(0, std::memory_order_relaxed);
        nn::diag::LogVerbose(1, "sonk: effect type %d renders its first block (%d frames of %d channels)", GetTypeId(),
                             block->frames, block->channels);
    }
    Process(block);
}

Effect* CreateEffect(i32 type) {
    Effect* effect = nullptr;
    switch (type) {
    case EffectType_PassThrough:
        effect = new Effect();
        break;
    case EffectType_BiquadFilter:
        effect = new BiquadFilterEffect();
        break;
    case EffectType_OnePoleFilter:
        effect = new OnePoleFilterEffect();
        break;
    case EffectType_Chorus:
        effect = new ChorusEffect();
        break;
    case EffectType_PitchShift:
        effect = new PitchShiftEffect();
        break;
    case EffectType_TimeStretch:
        effect = new TimeStretchEffect();
        break;
    case EffectType_Compressor:
        effect = new CompressorEffect(f32(EffectSampleRate()));
        break;
    case EffectType_SideChainSend:
        effect = new SideChainSendEffect();
        break;
    case EffectType_AllPassDiffuser:
        effect = new AllPassDiffuserEffect();
        break;
    case EffectType_ChannelGain:
        effect = new ChannelGainEffect();
        break;
    case EffectType_Equalizer:
        effect = new EqualizerEffect();
        break;
    case EffectType_CombReverb:
        effect = new CombReverbEffect();
        break;
    case EffectType_Reverb:
        effect = new ReverbEffect();
        break;
    case EffectType_SpectrumAnalyser:
        effect = new SpectrumAnalyserEffect();
        break;
    case EffectType_FeedbackDelay:
        effect = new FeedbackDelayEffect();
        break;
    case EffectType_FrequencyShift:
        effect = new FrequencyShiftEffect();
        break;
    case EffectType_LowFrequencyMeter:
        effect = new LowFrequencyMeterEffect();
        break;
    case EffectType_ResamplingPitchShift:
        effect = new ResamplingPitchShiftEffect();
        break;
    case EffectType_SweptBandPass:
        effect = new SweptBandPassEffect();
        break;
    case EffectType_EarlyReflection:
        effect = new EarlyReflectionEffect();
        break;
    case EffectType_VelvetNoiseReverb:
        effect = new VelvetNoiseReverbEffect();
        break;
    case EffectType_FdnReverb:
        effect = new FdnReverbEffect();
        break;
    default:
        return nullptr;
    }
    if (effect != nullptr && effect->allocationFailed != 0) {
        delete effect;
        return nullptr;
    }
    return effect;
}

} // namespace sonk
