#pragma once
// Builds Opus materials: PCM encoded with libopus at a constant bit rate in 20 ms frames, every
// frame padded to one size (the format has a single packet stride), each behind an 8-byte
// packet header; and the material record that describes them.
#include <vector>

#include "writers/ArcBytes.h"

namespace kivo::tools {

struct OpusMaterialSpec {
    int sampleRate = 48000;
    int channels = 2;
    int bitRate = 96000;
    u32 loopStart = 0; // samples; the material loops when loopStart < loopEnd
    u32 loopEnd = 0;
};

struct OpusMaterial {
    // The 32-byte material header {-, u16 header size 32, channels, codec 8, u16 material index,
    // u32 rate, u32 loop start, u32 loop end, u32 data offset from the header's end, u32 data
    // size} and the 32-byte codec block.
    Bytes record;
    Bytes packets; // packetCount packets of frameSize + 8 bytes
    int frameSize = 0;
    int preSkip = 0;
    int frameSamples = 0;
    u32 packetCount = 0;
};

// pcm is interleaved; false when libopus refuses the layout or a frame.
bool BuildOpusMaterial(const std::vector<i16>& pcm, const OpusMaterialSpec& spec, OpusMaterial* out);

} // namespace kivo::tools
