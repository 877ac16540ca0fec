#pragma once
// Microsoft ADPCM encoding for sound bank materials; the encoder's own decode is the reference
// the engine's decoder must match sample for sample.
#include <vector>

#include "writers/ArcBytes.h"

namespace kivo::tools {

struct AdpcmEncoding {
    Bytes blocks;
    std::vector<i16> decoded; // what a decoder must give back, block for block
    int samplesPerBlock = 0;
};
// pcm is interleaved; a last partial block is padded with silence. False for a block size
// that holds no samples.
bool encodeMsAdpcm(const std::vector<i16>& pcm, int channels, int blockAlign, AdpcmEncoding* out);
// The codec extension of an ADPCM material (materialRecord's extension, codec 2):
// {-, u16 block align at 4, u32 loop start at 8, u32 loop end at 12}.
Bytes adpcmExtension(int blockAlign, u32 loopStart, u32 loopEnd);

} // namespace kivo::tools
