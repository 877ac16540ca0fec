// Writes the seed corpus of fuzz_fontmeta into <dir>/fontmeta: the sample metrics source
// through the writer, whole and cut inside its glyph records, and one with a huge record count.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "SeedFile.h"
#include "writers/FontMetaWriter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds_fontmeta DIR\n");
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "fontmeta";
    std::ifstream in(KIVO_CONTENT_SOURCE_DIR "/font/sample-meta.txt", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    kivo::tools::FontMetaWriter writer;
    std::string error;
    if (!kivo::tools::ParseFontMetaSource(text, writer, error)) {
        std::fprintf(stderr, "fuzz_seeds_fontmeta: %s\n", error.c_str());
        return 1;
    }
    const kivo::tools::Bytes whole = writer.build();
    kivo::fuzzseed::put(dir, "sample", whole);
    kivo::fuzzseed::put(dir, "sample-cut", kivo::tools::Bytes(whole.begin(), whole.end() - 20));
    writer.setStoredGlyphCount(0x7FFFFFFF);
    kivo::fuzzseed::put(dir, "sample-huge-count", writer.build());
    return 0;
}
