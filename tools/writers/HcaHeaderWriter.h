#pragma once
// Codec-7 stream headers and blocks (big-endian): "HCA\0", version, header size; "fmt\0" at 8;
// "comp" or "dec\0" at 24; the optional "ath\0", "loop", "ciph", "rva\0" and "comm" chunks in
// that order; padding up to the header size. Blocks start with 0xFFFF.
#include <string>

#include "writers/ArcBytes.h"

namespace kivo::tools {

struct HcaHeaderSpec {
    u16 version = 0x0200;
    u16 headerSize = 0; // 0: the chunks' size
    u8 channels = 2;
    u32 sampleRate = 48000; // 24 bits
    u32 blockCount = 4;
    u16 muteHead = 0, muteTail = 0;
    bool decForm = false; // "dec\0" instead of "comp"
    u16 blockSize = 16;
    u8 minResolution = 1, maxResolution = 15;
    u8 trackCount = 1, channelConfig = 0;
    u8 totalBands = 128, baseBands = 128, stereoBands = 0, bandsPerGroup = 0;
    bool decStereo = false; // "dec\0": base bands then stereo bands
    bool ath = false;
    bool loop = false;
    u32 loopStart = 0, loopEnd = 0;
    u16 loopValueA = 0, loopValueB = 0;
    bool cipher = false;
    u16 cipherType = 0;
    bool volume = false;
    f32 volumeValue = 1.0f;
    std::string comment; // a "comm" chunk when not empty
    bool highBitTags = false; // bit 7 set in every tag byte
};

Bytes hcaHeader(const HcaHeaderSpec& spec);
// A block of `size` bytes: the sync word, then `fill`.
Bytes hcaBlock(u16 size, u8 fill = 0);

} // namespace kivo::tools
