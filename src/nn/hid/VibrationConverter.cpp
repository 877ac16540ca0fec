#include "nn/hid/VibrationConverter.h"

#include <cmath>

namespace nn::hid {

VibrationConverter::VibrationConverter(int sampleRate) {
    const float rate = sampleRate > 0 ? float(sampleRate) : 48000.0f;
    m_coefficient = 1.0f - std::exp(-2.0f * 3.14159265f * CrossoverHz / rate);
}

VibrationValue VibrationConverter::ProcessChunk(const i16* samples, int count) {
    VibrationValue value = VibrationValue::Make();
    if (samples == nullptr || count <= 0) return value;
    if (count > MaxChunkSamples) count = MaxChunkSamples;
    float low = 0.0f;
    float high = 0.0f;
    for (int i = 0; i < count; ++i) {
        const float x = float(samples[i]) * (1.0f / 32767.0f);
        m_state += m_coefficient * (x - m_state);
        const float h = x - m_state;
        low += m_state * m_state;
        high += h * h;
    }
    // RMS scaled so that a full-scale sine in one band gives amplitude 1.
    const float scale = 2.0f / float(count);
    value.amplitudeLow = std::fmin(1.0f, std::sqrt(low * scale));
    value.amplitudeHigh = std::fmin(1.0f, std::sqrt(high * scale));
    return value;
}

} // namespace nn::hid
