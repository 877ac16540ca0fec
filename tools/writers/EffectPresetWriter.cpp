#include "writers/EffectPresetWriter.h"

#include <cmath>

namespace kivo::tools {
namespace {

constexpr u32 kSizes[22] = {0, 128, 32, 16, 16, 16, 32, 16, 16, 16, 32, 0, 96, 16, 112, 48, 16, 32, 16, 64, 32, 16};

// Slots of a block that hold integers rather than floats.
bool IntegerSlot(int type, std::size_t slot) {
    return (type == 2 && (slot == 6 || slot == 7)) || (type == 9 && (slot == 0 || slot == 1)) ||
           (type == 12 && (slot == 3 || (slot >= 4 && slot % 4 == 0))) || (type == 14 && slot >= 5 && slot % 4 == 1) ||
           (type == 1 && (slot == 30 || (slot >= 10 && slot < 30 && slot % 4 == 2)));
}

Bytes Pack(int type, const std::vector<float>& values) {
    // The room reverb has no old-format table; its snapshot blocks reach offset 68.
    Bytes b(type == 11 ? 72 : kSizes[type], 0);
    for (std::size_t i = 0; i < values.size() && 4 * i + 4 <= b.size(); ++i) {
        if (IntegerSlot(type, i))
            putU32(b, 4 * i, static_cast<u32>(static_cast<i32>(std::lround(values[i]))));
        else
            putF32(b, 4 * i, values[i]);
    }
    return b;
}

} // namespace

u32 EffectPresetWriter::blockSize(int type) {
    return type >= 0 && type < 22 ? kSizes[type] : 0;
}

Bytes EffectPresetWriter::compressor(float thresholdDb, float slope, float inputGainDb, float outputGainDb,
                                     float releaseMs, float attackMs, int sideChainRow, int sideChainColumn) {
    return Pack(2, {thresholdDb, slope, inputGainDb, outputGainDb, releaseMs, attackMs, float(sideChainRow),
                    float(sideChainColumn)});
}

Bytes EffectPresetWriter::sideChainSend(float gain) {
    return Pack(4, {gain});
}

Bytes EffectPresetWriter::channelGain(const std::array<float, 8>& gains) {
    return Pack(15, std::vector<float>(gains.begin(), gains.end()));
}

Bytes EffectPresetWriter::feedbackDelay(float dry, float wet, float delaySeconds, float feedback, float damping) {
    return Pack(20, {dry, wet, delaySeconds, feedback, damping});
}

Bytes EffectPresetWriter::diffuser(float diffusion, float wet, float dry) {
    return Pack(13, {diffusion, wet, dry});
}

Bytes EffectPresetWriter::equalizer(const std::array<EqBand, 4>& bands, float outputGain) {
    std::vector<float> v(13);
    for (int b = 0; b < 4; ++b) {
        v[std::size_t(b)] = bands[std::size_t(b)].hz;
        v[std::size_t(4 + b)] = bands[std::size_t(b)].gain;
        v[std::size_t(8 + b)] = bands[std::size_t(b)].width;
    }
    v[12] = outputGain;
    return Pack(19, v);
}

Bytes EffectPresetWriter::spectrumAnalyser(int size, int interval) {
    return Pack(9, {float(size), float(interval)});
}

Bytes EffectPresetWriter::frequencyShift(float hz) {
    return Pack(8, {hz});
}

Bytes EffectPresetWriter::resamplingPitchShift(float ratio) {
    return Pack(16, {ratio});
}

Bytes EffectPresetWriter::sweptBandPass(const std::array<float, 8>& values) {
    return Pack(17, std::vector<float>(values.begin(), values.end()));
}

Bytes EffectPresetWriter::lowFrequencyMeter() {
    return Pack(21, {});
}

Bytes EffectPresetWriter::earlyReflection(float wet, float dry, float delayMs, int pattern,
                                          const std::array<EqBand, 5>& bands) {
    std::vector<float> v{wet, dry, delayMs, float(pattern)};
    for (const EqBand& b : bands)
        v.insert(v.end(), {0.0f, b.hz, b.width, b.gain});
    return Pack(12, v);
}

Bytes EffectPresetWriter::velvetReverb(float decayMs, float density, float damping, float wet, float dry,
                                       const std::array<EqBand, 5>& bands) {
    std::vector<float> v{decayMs, density, damping, wet, dry};
    for (const EqBand& b : bands)
        v.insert(v.end(), {0.0f, b.hz, b.width, b.gain});
    return Pack(14, v);
}

Bytes EffectPresetWriter::fdnReverb(const FdnSettings& f, const std::array<EqBand, 5>& bands) {
    std::vector<float> v{f.inputGain, f.roomSize,  f.wet,        f.dry,       f.decayMs,
                         f.damping,   f.diffusion, f.earlyLevel, f.lateLevel, f.preDelayMs};
    for (const EqBand& b : bands)
        v.insert(v.end(), {0.0f, b.hz, b.width, b.gain});
    v.push_back(float(f.pattern));
    v.push_back(f.spare);
    return Pack(1, v);
}

bool EffectPresetWriter::fromValues(int type, const std::vector<float>& values, Bytes* out, std::string* why) {
    const u32 size = type == 11 ? 72 : blockSize(type);
    if (size == 0) return *why = "effect type " + std::to_string(type) + " has no preset block", false;
    if (values.size() * 4 > size)
        return *why =
                   "a type " + std::to_string(type) + " preset holds at most " + std::to_string(size / 4) + " values",
               false;
    *out = Pack(type, values);
    return true;
}

Bytes EffectPresetWriter::fromValuesOrEmpty(int type, const std::vector<float>& values) {
    Bytes out;
    std::string why;
    return fromValues(type, values, &out, &why) ? out : Bytes{};
}

} // namespace kivo::tools
