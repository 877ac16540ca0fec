// Writes the seed corpus of fuzz_bitmapfont into <dir>/bitmapfont: the sample font pre-rendered
// at 12 pixels (scripts/setup.sh installs fonts-dejavu-core), whole and cut short, each after
// its two choice bytes (encoding, grid columns).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "SeedFile.h"
#include "writers/BitmapFontWriter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds_bitmapfont DIR\n");
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "bitmapfont";
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    const kivo::tools::Bytes ttf{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<u32> codes;
    for (u32 c = 0x20; c <= 0x7E; ++c)
        codes.push_back(c);
    codes.push_back(0xE9);
    kivo::tools::BitmapFontWriter writer;
    std::string error;
    if (!kivo::tools::RasteriseBitmapFont(ttf, 12, codes, writer, error)) {
        std::fprintf(stderr, "fuzz_seeds_bitmapfont: %s\n", error.c_str());
        return 1;
    }
    const kivo::tools::Bytes font = writer.build();
    const u8 choices[][2] = {{0, 16}, {1, 8}, {2, 1}};
    int n = 0;
    for (const auto& c : choices) {
        kivo::tools::Bytes seed{c[0], c[1]};
        seed.insert(seed.end(), font.begin(), font.end());
        kivo::fuzzseed::put(dir, "dejavu12-" + std::to_string(n++), seed);
    }
    kivo::tools::Bytes cut{1, 16};
    cut.insert(cut.end(), font.begin(), font.begin() + static_cast<long>(font.size() / 2));
    kivo::fuzzseed::put(dir, "dejavu12-half", cut);
    return 0;
}
