// Writes the seeds of the material reader: <dir>/sonk_material (PCM16 and ADPCM materials, one
// looping, and one whose ADPCM block holds no samples).
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "SeedFile.h"
#include "writers/MsAdpcmWriter.h"
#include "writers/SequenceRecordWriter.h"

using namespace kivo::tools;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds_sonk_material DIR\n");
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "sonk_material";
    std::vector<i16> pcm(1200);
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<i16>(9000.0 * std::sin(0.05 * double(i)));
    MaterialSpec p;
    p.channels = 2;
    p.data = pcm16Tone(600, 2, 440.0f, 48000);
    kivo::fuzzseed::put(dir, "pcm", materialRecord(p));
    AdpcmEncoding enc;
    encodeMsAdpcm(pcm, 2, 128, &enc);
    MaterialSpec a;
    a.channels = 2;
    a.codec = 2;
    a.loopStart = 10;
    a.loopEnd = 400;
    a.extension = adpcmExtension(128, 10, 400);
    a.data = enc.blocks;
    kivo::fuzzseed::put(dir, "adpcm", materialRecord(a));
    a.extension = adpcmExtension(12, 0, 0);
    kivo::fuzzseed::put(dir, "empty-block", materialRecord(a));
    return 0;
}
