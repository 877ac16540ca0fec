#pragma once
// Effect preset blocks of the sound configuration, one function per effect type, each in its
// type's layout and record size (the "eps " tables and the new-format snapshot entries).
#include <array>
#include <string>
#include <vector>

#include "writers/ArcBytes.h"

namespace kivo::tools {

class EffectPresetWriter {
public:
    // Record size of a type's preset block (0 for types without one, and outside 0..21).
    static u32 blockSize(int type);

    static Bytes compressor(float thresholdDb, float slope, float inputGainDb, float outputGainDb, float releaseMs,
                            float attackMs, int sideChainRow, int sideChainColumn);
    static Bytes sideChainSend(float gain);
    static Bytes channelGain(const std::array<float, 8>& gains);
    static Bytes feedbackDelay(float dry, float wet, float delaySeconds, float feedback, float damping);
    static Bytes diffuser(float diffusion, float wet, float dry);
    struct EqBand {
        float hz;
        float width;
        float gain; // linear
    };
    // Bands: low shelf, two peaking bands, high shelf.
    static Bytes equalizer(const std::array<EqBand, 4>& bands, float outputGain);
    static Bytes spectrumAnalyser(int size, int interval);
    static Bytes frequencyShift(float hz);
    static Bytes resamplingPitchShift(float ratio);
    // Centre, resonance, the two oscillators' rates and depths, dry and wet gain, as set.
    static Bytes sweptBandPass(const std::array<float, 8>& values);
    static Bytes lowFrequencyMeter();
    // Bands: low shelf, three peaking bands, high shelf.
    static Bytes earlyReflection(float wet, float dry, float delayMs, int pattern, const std::array<EqBand, 5>& bands);
    // Bands: high-pass, three peaking bands, low-pass.
    static Bytes velvetReverb(float decayMs, float density, float damping, float wet, float dry,
                              const std::array<EqBand, 5>& bands);
    struct FdnSettings {
        float inputGain = 1, roomSize = 20, wet = 1, dry = 0, decayMs = 500, damping = 0.1f, diffusion = 0;
        float earlyLevel = 1, lateLevel = 1, preDelayMs = 0;
        int pattern = 0;
        float spare = 0;
    };
    // Output equaliser bands: high-pass, three peaking bands, low-pass.
    static Bytes fdnReverb(const FdnSettings& s, const std::array<EqBand, 5>& bands);

    // The values of a text line in the block's own order; the compressor's side-chain row and
    // column, the analyser's size and interval, the early reflections' and the FDN's pattern and
    // the band kinds of the early reflections and the velvet and FDN reverbs are integers. The room reverb, which has
    // no "eps " table, gets the 72-byte block of snapshot entries. False with a reason when the type has no block or
    // too many values are given.
    static bool fromValues(int type, const std::vector<float>& values, Bytes* out, std::string* why);
    // The same for values known to fit: an empty block when they do not.
    static Bytes fromValuesOrEmpty(int type, const std::vector<float>& values);
};

} // namespace kivo::tools
