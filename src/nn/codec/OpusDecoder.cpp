#include "nn/codec/OpusDecoder.h"

#include <opus/opus.h>

namespace nn::codec {

namespace {

constexpr int kModule = 111;

bool Supported(int sampleRate, int channels) {
    if (channels != 1 && channels != 2) return false;
    switch (sampleRate) {
    case 8000:
    case 12000:
    case 16000:
    case 24000:
    case 48000:
        return true;
    default:
        return false;
    }
}

} // namespace

int CalculateOpusFrameSampleCount(int frameMicroseconds, int sampleRate) {
    return static_cast<int>(static_cast<i64>(sampleRate) * frameMicroseconds / 1000000);
}

std::size_t GetHardwareOpusDecoderWorkBufferSize(int sampleRate, int channels) {
    if (!Supported(sampleRate, channels)) return 0;
    return static_cast<std::size_t>(opus_decoder_get_size(channels));
}

Result HardwareOpusDecoder::Initialize(int sampleRate, int channels, void* workBuffer, std::size_t workBufferSize) {
    Finalize();
    if (workBuffer == nullptr || workBufferSize < GetHardwareOpusDecoderWorkBufferSize(sampleRate, channels) ||
        !Supported(sampleRate, channels))
        return Result(kModule, 1);
    auto* state = static_cast<OpusDecoder*>(workBuffer);
    if (opus_decoder_init(state, sampleRate, channels) != OPUS_OK) return Result(kModule, 2);
    m_state = state;
    m_channels = channels;
    return Result();
}

void HardwareOpusDecoder::Finalize() {
    m_state = nullptr; // the state lives in the caller's work buffer
    m_channels = 0;
}

Result HardwareOpusDecoder::DecodeInterleaved(int* outSamples, i16* out, std::size_t outBytes, const void* frame,
                                              std::size_t frameBytes) {
    *outSamples = 0;
    if (m_state == nullptr || frame == nullptr || frameBytes == 0 || frameBytes > 0x7FFFFFFF) return Result(kModule, 3);
    const int capacity = static_cast<int>(outBytes / (sizeof(i16) * static_cast<std::size_t>(m_channels)));
    const int n = opus_decode(static_cast<OpusDecoder*>(m_state), static_cast<const unsigned char*>(frame),
                              static_cast<opus_int32>(frameBytes), out, capacity, 0);
    if (n < 0) return Result(kModule, 4);
    *outSamples = n;
    return Result();
}

} // namespace nn::codec
