#pragma once
// The effects of the mix rows: gain stages, the side-chain send and the compressor that listens
// to it, the feedback delay, the all-pass diffuser and the four-band equalizer.
#include <atomic>

#include "common/Types.h"
#include "nn/os/Mutex.h"
#include "sonk/curve/Ramp.h"
#include "sonk/effect/Effect.h"

namespace sonk {

// Derived values handed from the update thread to the render side: the update thread fills the
// back copy and flips the index; the render side takes the front copy once at the start of a
// block, so one block never mixes two sets.
template <class T> class PublishedValues {
public:
    // The copy the update thread fills; it starts as the one last published.
    T& Back() {
        const i32 front = index.load(std::memory_order_relaxed);
        slots[front ^ 1] = slots[front];
        return slots[front ^ 1];
    }
    void Publish() { index.store(index.load(std::memory_order_relaxed) ^ 1, std::memory_order_release); }
    T Take() const { return slots[index.load(std::memory_order_acquire)]; }

private:
    T slots[2] = {};
    std::atomic<i32> index{0};
};

// Biquad coefficients already divided by a0.
struct BiquadCoefficients {
    f32 b0, b1, b2, a1, a2;
};

enum class EqBandKind { LowShelf, Peaking, HighShelf, HighPass, LowPass };

// One band of the equalizer (and of the reverb's shelves): frequency f in Hz, width factor p,
// gain A as a linear factor (the pass bands ignore it). Shelves get the pole guard that keeps
// a1 + a2 inside +-1.
BiquadCoefficients ComputeEqBand(EqBandKind kind, f32 sampleRate, f32 f, f32 p, f32 a);

class ChannelGainEffect final : public Effect {
public:
    ChannelGainEffect();
    i32 GetTypeId() const override { return EffectType_ChannelGain; }
    i32 GetFirstParameterId() const override { return 0xC00; }
    i32 GetParameterIdEnd() const override { return 0xC0C; }
    void Process(RenderBlock* block) override;
    void SetParameter(i32 id, f32 value, f32 fadeTime) override;
    i32 GetParameter(f32* out, i32 id) override;
    i32 Update(f32 dt) override;
    i32 ApplyPreset(const void* block, u32 version, f32 fadeTime) override;
    void UpdateCoefficients();

private:
    struct Values {
        f32 gain[8];
    };
    Ramp ramps[8];
    PublishedValues<Values> values;
};

class SideChainSendEffect final : public Effect {
public:
    static constexpr i32 BufferBytes = 256 * 128;

    SideChainSendEffect();
    ~SideChainSendEffect() override;
    i32 GetTypeId() const override { return EffectType_SideChainSend; }
    i32 GetFirstParameterId() const override { return 0x300; }
    i32 GetParameterIdEnd() const override { return 0x302; }
    // Rendered also in blocks without input, which the stage hands over silent: otherwise the
    // buffer would keep the row's last sounding block and a compressor would duck to it for good.
    bool HasTail() const override { return true; }
    void Process(RenderBlock* block) override;
    void SetParameter(i32 id, f32 value, f32 fadeTime) override;
    i32 GetParameter(f32* out, i32 id) override;
    i32 Update(f32 dt) override;
    i32 ApplyPreset(const void* block, u32 version, f32 fadeTime) override;
    void UpdateCoefficients();
    // The last processed block, scaled, laid out like the block; read on the render side. Each
    // block is written into the other half of the buffer and then published, so a row rendered
    // beside this one reads a whole block, never one being written.
    const f32* GetSideChainBuffer() const { return TakeSideChain(nullptr); }
    // Floats of the last processed block.
    i32 GetSideChainSamples() const { return published.load(std::memory_order_acquire) >> 1; }
    // The last processed block and its floats, read together.
    const f32* TakeSideChain(i32* samples) const {
        const i32 p = published.load(std::memory_order_acquire);
        if (samples != nullptr) *samples = p >> 1;
        return buffer + (p & 1) * (BufferBytes / 4);
    }

private:
    struct Values {
        f32 gain;
        f32 offset;
    };
    Ramp gainRamp{1.0f};
    f32* buffer = nullptr;
    i32 bufferBytes = 0;
    std::atomic<i32> published{0}; // the floats of the last block << 1 | the half holding it
    f32 gain = 1.0f;
    f32 offset = 0.0f;
    PublishedValues<Values> values;
};

class CompressorEffect final : public Effect {
public:
    explicit CompressorEffect(f32 sampleRate);
    ~CompressorEffect() override;
    i32 GetTypeId() const override { return EffectType_Compressor; }
    i32 GetFirstParameterId() const override { return 0x100; }
    i32 GetParameterIdEnd() const override { return 0x108; }
    void Process(RenderBlock* block) override;
    void SetParameter(i32 id, f32 value, f32 fadeTime) override;
    i32 GetParameter(f32* out, i32 id) override;
    i32 Update(f32 dt) override;
    i32 ApplyPreset(const void* block, u32 version, f32 fadeTime) override;
    void UpdateCoefficients();
    // The smoothed gain of one lane, as the render side keeps it.
    f32 GetLaneGain(i32 lane) const { return gainState != nullptr && lane >= 0 && lane < 8 ? gainState[lane] : 1.0f; }

private:
    struct Values {
        f32 threshold, slope, inputGain, outputGain;
        f32 releaseCoef, attackCoef;
        SideChainSendEffect* sideChain;
    };
    Ramp thresholdRamp;
    Ramp slopeRamp{0.0f};
    Ramp inputGainRamp{1.0f};
    Ramp outputGainRamp{1.0f};
    Ramp releaseRamp{0.0f};
    Ramp attackRamp{0.0f};
    f32 sampleRate;
    i32 sideChainRow = -1;
    i32 sideChainColumn = 0;
    f32* gainState = nullptr;
    PublishedValues<Values> values;
};

class FeedbackDelayEffect final : public Effect {
public:
    static constexpr i32 LineFrames = 48000;

    FeedbackDelayEffect();
    i32 GetTypeId() const override { return EffectType_FeedbackDelay; }
    i32 GetFirstParameterId() const override { return 0x1400; }
    i32 GetParameterIdEnd() const override { return 0x1405; }
    bool HasTail() const override { return true; }
    void Process(RenderBlock* block) override;
    void SetParameter(i32 id, f32 value, f32 fadeTime) override;
    i32 GetParameter(f32* out, i32 id) override;
    i32 Update(f32 dt) override;
    i32 ApplyPreset(const void* block, u32 version, f32 fadeTime) override;
    void UpdateCoefficients();
    i32 GetDelayFrames() const { return delayFrames; }
    // The mutex every instance hands its damping over under.
    static void LockShared();
    static void UnlockShared();

private:
    Ramp dryRamp{1.0f};
    Ramp wetRamp{1.0f};
    Ramp delayRamp{0.0f};
    Ramp feedbackRamp{0.0f};
    Ramp dampingRamp{1.0f};
    f32 dry[8] = {}, wet[8] = {}, feedback[8] = {};
    i32 delayFrames = 1;
    f32 stagedCoef[8] = {}, stagedOneMinusCoef[8] = {};
    f32 coef[8] = {}, oneMinusCoef[8] = {};
    f32 lowPassState[8] = {};
    f32 line[LineFrames][8] = {};
    i32 writePosition = 0;
    std::atomic<u8> coefficientsPending{0};
};

class AllPassDiffuserEffect final : public Effect {
public:
    AllPassDiffuserEffect();
    ~AllPassDiffuserEffect() override;
    i32 GetTypeId() const override { return EffectType_AllPassDiffuser; }
    i32 GetFirstParameterId() const override { return 0xA00; }
    i32 GetParameterIdEnd() const override { return 0xA03; }
    void Process(RenderBlock* block) override;
    void SetParameter(i32 id, f32 value, f32 fadeTime) override;
    i32 GetParameter(f32* out, i32 id) override;
    i32 Update(f32 dt) override;
    i32 ApplyPreset(const void* block, u32 version, f32 fadeTime) override;
    void UpdateCoefficients();

private:
    struct Stage {
        f32** lines = nullptr;
        i32 position = 0;
        i32 length = 0;
        i32 delay = 0;
    };
    struct Values {
        f32 gain[3];
        f32 wet, dry;
    };
    bool InitStage(Stage& stage, i32 length, i32 delay);
    static void FreeStage(Stage& stage);

    Ramp diffusionRamp{0.0f};
    Ramp wetRamp{0.0f};
    Ramp dryRamp{1.0f};
    Stage stages[3];
    PublishedValues<Values> values;
};

class EqualizerEffect final : public Effect {
public:
    EqualizerEffect();
    i32 GetTypeId() const override { return EffectType_Equalizer; }
    i32 GetFirstParameterId() const override { return 0x1300; }
    i32 GetParameterIdEnd() const override { return 0x1311; }
    void Process(RenderBlock* block) override;
    void SetParameter(i32 id, f32 value, f32 fadeTime) override;
    i32 GetParameter(f32* out, i32 id) override;
    i32 Update(f32 dt) override;
    i32 ApplyPreset(const void* block, u32 version, f32 fadeTime) override;
    void UpdateCoefficients();
    // Coefficients of band 0..3 as last published.
    BiquadCoefficients GetBand(i32 band) const { return values.Take().band[band & 3]; }

private:
    struct Values {
        BiquadCoefficients band[4];
        f32 outputGain;
    };
    struct Lanes {
        f32 x1[8], x2[8], y1[8], y2[8];
    };
    // Ids 0x1301..0x1310 without the four gaps; -1 for an id that is no parameter.
    static i32 RampIndex(i32 id);

    Ramp ramps[13];
    Lanes history[4] = {};
    PublishedValues<Values> values;
};

class CombReverbEffect final : public Effect {
public:
    CombReverbEffect();
    ~CombReverbEffect() override;
    i32 GetTypeId() const override { return EffectType_CombReverb; }
    i32 GetFirstParameterId() const override { return 0x1000; }
    i32 GetParameterIdEnd() const override { return 0x1008; }
    bool HasTail() const override { return true; }
    void Process(RenderBlock* block) override;
    void SetParameter(i32 id, f32 value, f32 fadeTime) override;
    i32 GetParameter(f32* out, i32 id) override;
    void ResetParameters(f32 fadeTime) override;
    i32 Update(f32 dt) override;
    i32 ApplyPreset(const void* block, u32 version, f32 fadeTime) override;

private:
    static constexpr i32 Taps = 16;
    static constexpr i32 Combs = 6;
    struct Line {
        f32* frames = nullptr; // 8 lanes a frame
        i32 length = 0;
        i32 position = 0;
    };
    // What a block runs with, derived from the ramps on the update thread.
    struct Values {
        f32 c[Combs], oneMinusC[Combs], g[Combs];
        i32 lateOffset;
        f32 dry, wetEarly, wetLate;
    };
    bool InitLine(Line& line, i32 length);
    void Derive();

    Line early;
    i32 tapPosition[Taps] = {};
    Line comb[Combs];
    f32 combState[Combs][8] = {};
    Line allPass[2];
    Line late;
    Ramp ramps[8];
    PublishedValues<Values> values;
};

class ReverbEffect final : public Effect {
public:
    static constexpr i32 Taps = 49;

    ReverbEffect();
    ~ReverbEffect() override;
    i32 GetTypeId() const override { return EffectType_Reverb; }
    i32 GetFirstParameterId() const override { return 0x1100; }
    i32 GetParameterIdEnd() const override { return 0x1112; }
    bool HasTail() const override { return true; }
    void Process(RenderBlock* block) override;
    void SetParameter(i32 id, f32 value, f32 fadeTime) override;
    i32 GetParameter(f32* out, i32 id) override;
    void ResetParameters(f32 fadeTime) override;
    i32 Update(f32) override { return 0; }
    i32 ApplyPreset(const void* block, u32 version, f32 fadeTime) override;
    // Gain of early tap i on lane 0, as the last block derived it.
    f32 GetTapGain(i32 i) const { return tapGain != nullptr && i >= 0 && i < Taps ? tapGain[4 * i] : 0.0f; }

private:
    struct Ring {
        f32* frames = nullptr; // 4 lanes a frame
        i32 length = 0;
    };
    bool InitRing(Ring& ring, i32 length);
    void BlockSetUp(f32 dt);

    nn::os::MutexType mutex;
    f32 dry = 0.0f, wet = 0.0f, earlyLevel = 0.0f, lateGain = 0.0f;
    f32 sinWeight[4] = {}, cosWeight[4] = {};
    f32 shelf[2][5] = {{0, 0, 1, 0, 0}, {0, 0, 1, 0, 0}}; // a1, a2, b0, b1, b2
    f32 shelfHistory[2][4][4] = {};                       // x1, x2, y1, y2 by lane
    Ring early;
    i32 earlyWrite = 0;
    i32* tapPosition = nullptr; // 49 x 4
    f32* tapGain = nullptr;     // 49 x 4
    Ring pre;
    i32 preWrite = 0, preRead = 0;
    Ring latePre;
    i32 latePreWrite = 0, latePreRead = 0;
    Ring longLine[4];
    i32 longWrite = 0;
    i32 longRead[4][4] = {};
    f32 fb[16] = {};
    Ring diffuser[4];
    i32 diffuserWrite = 0;
    i32 diffuserRead[4][4] = {};
    f32 loopGain[16] = {}, damping[16] = {}, dampState[16] = {};
    Ramp ramps[17];
};

class SpectrumAnalyserEffect final : public Effect {
public:
    static constexpr i32 MaxSize = 2048;

    SpectrumAnalyserEffect();
    i32 GetTypeId() const override { return EffectType_SpectrumAnalyser; }
    i32 GetFirstParameterId() const override { return 0x800; }
    i32 GetParameterIdEnd() const override { return 0x802; }
    bool HasTail() const override { return true; }
    void Process(RenderBlock* block) override;
    void SetParameter(i32 id, f32 value, f32 fadeTime) override;
    i32 GetParameter(f32* out, i32 id) override;
    i32 Update(f32 dt) override;
    i32 ApplyPreset(const void* block, u32 version, f32 fadeTime) override;
    // Power spectra of channels 0 and 1 of the last analysis, N/2 values each.
    i32 GetMeter(f32* a, f32* b) override;
    void UpdateCoefficients();
    // The transform length the last analysis used (the values GetMeter writes are half of it).
    u32 GetMeterSize() const;

private:
    struct Spectra {
        u32 size;
        f32 bins[2][MaxSize];
    };
    struct Settings {
        u32 size;
        i32 interval;
    };
    PublishedValues<Settings> settings;
    u32 pendingSize = 256;
    i32 pendingInterval = 0;
    i32 fillCounter = 0;
    u32 fillIndex = 0;
    f32 capture[2][MaxSize] = {};
    f32 table[2][MaxSize / 2] = {};
    i32 work[2][48] = {};
    Spectra spectra[2] = {};
    std::atomic<i32> front{0};
    f32 logClock = 0.0f;
};

} // namespace sonk
