#include "writers/OpusMaterialWriter.h"

#include <algorithm>
#include <opus/opus.h>

namespace kivo::tools {

bool BuildOpusMaterial(const std::vector<i16>& pcm, const OpusMaterialSpec& spec, OpusMaterial* out) {
    int error = 0;
    OpusEncoder* encoder = opus_encoder_create(spec.sampleRate, spec.channels, OPUS_APPLICATION_AUDIO, &error);
    if (encoder == nullptr || error != OPUS_OK) return false;
    opus_encoder_ctl(encoder, OPUS_SET_BITRATE(spec.bitRate));
    opus_encoder_ctl(encoder, OPUS_SET_VBR(0));
    opus_int32 lookahead = 0;
    opus_encoder_ctl(encoder, OPUS_GET_LOOKAHEAD(&lookahead));
    const int frame = spec.sampleRate / 50;
    // The encoder's delay is appended as silence so every source sample comes out again.
    std::vector<i16> input = pcm;
    const std::size_t samples =
        pcm.size() / static_cast<std::size_t>(spec.channels) + static_cast<std::size_t>(lookahead);
    const std::size_t frames = (samples + static_cast<std::size_t>(frame) - 1) / static_cast<std::size_t>(frame);
    input.resize(frames * static_cast<std::size_t>(frame * spec.channels), 0);

    std::vector<Bytes> encoded;
    int largest = 0;
    for (std::size_t f = 0; f < frames; ++f) {
        Bytes packet(1500, 0);
        const int n = opus_encode(encoder, input.data() + f * static_cast<std::size_t>(frame * spec.channels), frame,
                                  packet.data(), static_cast<opus_int32>(packet.size()));
        if (n < 0) {
            opus_encoder_destroy(encoder);
            return false;
        }
        packet.resize(static_cast<std::size_t>(n));
        largest = std::max(largest, n);
        encoded.push_back(std::move(packet));
    }
    opus_encoder_destroy(encoder);

    OpusMaterial m;
    m.frameSize = largest;
    m.preSkip = lookahead;
    m.frameSamples = frame;
    m.packetCount = static_cast<u32>(frames);
    for (Bytes& p : encoded) {
        const int size = static_cast<int>(p.size());
        p.resize(static_cast<std::size_t>(largest), 0);
        if (size < largest && opus_packet_pad(p.data(), size, largest) != OPUS_OK) return false;
        Bytes header(8, 0);
        putU32(header, 0, static_cast<u32>(largest));
        appendBytes(m.packets, header);
        appendBytes(m.packets, p);
    }
    m.record.assign(64, 0);
    putU16(m.record, 2, 32);
    m.record[4] = static_cast<u8>(spec.channels);
    m.record[5] = 8; // codec: Opus
    putU32(m.record, 8, static_cast<u32>(spec.sampleRate));
    putU32(m.record, 12, spec.loopStart);
    putU32(m.record, 16, spec.loopEnd);
    // The packets follow the codec block.
    putU32(m.record, 20, 32);
    putU32(m.record, 24, static_cast<u32>(m.packets.size()));
    m.record[32 + 9] = static_cast<u8>(spec.channels);
    putU16(m.record, 32 + 10, static_cast<u16>(largest));
    putU32(m.record, 32 + 12, static_cast<u32>(spec.sampleRate));
    putU16(m.record, 32 + 28, static_cast<u16>(lookahead));
    *out = std::move(m);
    return true;
}

} // namespace kivo::tools
