// Writes the seed corpus of fuzz_fontface into <dir>/fontface: the sample font (scripts/setup.sh
// installs fonts-dejavu-core), whole and cut short, and the fixture fonts cut from it.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "SeedFile.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds_font DIR\n");
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "fontface";
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    const kivo::tools::Bytes font{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (font.size() < 4096) {
        std::fprintf(stderr, "fuzz_seeds_font: DejaVuSans.ttf is missing\n");
        return 1;
    }
    kivo::fuzzseed::put(dir, "dejavu", font);
    kivo::fuzzseed::put(dir, "dejavu-head", kivo::tools::Bytes(font.begin(), font.begin() + 4096));
#ifdef KIVO_FONT_FIXTURE_DIR
    for (const char* name : {"Capitals", "Handful"}) {
        std::ifstream fixture(std::string(KIVO_FONT_FIXTURE_DIR "/") + name + ".ttf", std::ios::binary);
        const kivo::tools::Bytes bytes{std::istreambuf_iterator<char>(fixture), std::istreambuf_iterator<char>()};
        if (!bytes.empty()) kivo::fuzzseed::put(dir, name, bytes);
    }
#endif
    return 0;
}
