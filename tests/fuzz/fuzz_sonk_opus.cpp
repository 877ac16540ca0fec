// Opus materials of any content: the header and codec block check, then the walk over the
// packets behind the record (from byte 64), each frame handed to the decoder as a voice would.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "nn/codec/OpusDecoder.h"
#include "sonk/decode/OpusDecoderPool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const sonk::DataRecord record(data, static_cast<u32>(size));
    sonk::OpusMaterial m{};
    if (!sonk::ReadOpusMaterial(record, &m)) return 0;
    sonk::GetOpusLoopOffset(m);
    std::vector<u8> work(nn::codec::GetHardwareOpusDecoderWorkBufferSize(int(m.sampleRate), int(m.channels)));
    nn::codec::HardwareOpusDecoder decoder;
    if (decoder.Initialize(int(m.sampleRate), int(m.channels), work.data(), work.size()).IsFailure()) return 0;
    std::vector<i16> pcm(static_cast<std::size_t>(m.DecodedFrameBytes()) / 2);
    const std::size_t stride = static_cast<std::size_t>(sonk::GetOpusPacketSize(m));
    for (std::size_t at = 64, n = 0; at + stride <= size && n < 64; at += stride, ++n) {
        int samples = 0;
        decoder.DecodeInterleaved(&samples, pcm.data(), pcm.size() * 2, data + at + 8,
                                  static_cast<std::size_t>(m.frameSize));
    }
    decoder.Finalize();
    return 0;
}
