#pragma once
// The console's Opus decoder, over libopus: the caller owns the work buffer the decoder state
// lives in, and hands it single Opus frames without any container.
#include <cstddef>

#include "common/Types.h"
#include "nn/Result.h"

namespace nn::codec {

// Samples per channel in a frame of the given length.
int CalculateOpusFrameSampleCount(int frameMicroseconds, int sampleRate);

// Bytes of work buffer a decoder of the rate and channel count needs; 0 when libopus does not
// decode that layout (rates 8000, 12000, 16000, 24000, 48000; one or two channels).
std::size_t GetHardwareOpusDecoderWorkBufferSize(int sampleRate, int channels);

class HardwareOpusDecoder {
public:
    Result Initialize(int sampleRate, int channels, void* workBuffer, std::size_t workBufferSize);
    void Finalize();
    bool IsInitialized() const { return m_state != nullptr; }

    // Decodes one frame into interleaved 16-bit samples; *outSamples is the count per channel.
    Result DecodeInterleaved(int* outSamples, i16* out, std::size_t outBytes, const void* frame,
                             std::size_t frameBytes);

private:
    void* m_state = nullptr;
    int m_channels = 0;
};

} // namespace nn::codec
