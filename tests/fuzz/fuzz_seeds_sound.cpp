// Writes the seed corpus of the game sound data fuzz targets: <dir>/sound_common and
// <dir>/sound_param.
#include <cstdio>
#include <filesystem>

#include "SeedFile.h"
#include "writers/CommonSoundFileWriter.h"
#include "writers/SoundBankWriter.h"

using namespace kivo::tools;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds_sound DIR\n");
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    CommonSoundFileWriter empty;
    kivo::fuzzseed::put(root / "sound_common", "empty", empty.build());
    CommonSoundFileWriter common;
    common.addRange({-1, 10, 100, 110});
    common.addRange({2, 0, 200, 210});
    common.addBank(SoundBankWriter(SoundBankWriter::Kind::Sound, 3).build());
    common.addBank(SoundBankWriter(SoundBankWriter::Kind::Sound, 4).build());
    kivo::fuzzseed::put(root / "sound_common", "two", common.build());

    SoundParamWriter first;
    first.addTable(2, Bytes(32, 1));
    first.addTable(0, {});
    first.addRemapTable({{5, 9}, {5, 7}});
    kivo::fuzzseed::put(root / "sound_param", "remap", first.build());
    SoundParamWriter voices;
    voices.addVoiceTable({{"DLG_A", 1, 0}, {taggedSoundLabel("DLG_B", 2), 2, 0}});
    voices.addVoiceTable({{"DLG_C", 3, 0}});
    kivo::fuzzseed::put(root / "sound_param", "voices", voices.build());
    return 0;
}
