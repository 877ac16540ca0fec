#pragma once
// Turns a stretch of audio into one vibration value: the signal's energy below and above the
// motors' crossover becomes the low and high amplitudes.
#include "common/Types.h"
#include "nn/hid/Vibration.h"

namespace nn::hid {

class VibrationConverter {
public:
    // Nanoseconds of audio per vibration value; 5 ms keeps a chunk within one 256-frame mix.
    static constexpr i64 ChunkDuration = 5000000;
    static constexpr int MaxChunkSamples = 256;
    static constexpr float CrossoverHz = 160.0f;

    explicit VibrationConverter(int sampleRate);
    ~VibrationConverter() = default;

    // One value from count mono 16-bit samples (at most MaxChunkSamples are read); the filter
    // state carries over to the next chunk.
    VibrationValue ProcessChunk(const i16* samples, int count);

private:
    float m_coefficient; // one-pole low-pass step
    float m_state = 0.0f;
};

} // namespace nn::hid
