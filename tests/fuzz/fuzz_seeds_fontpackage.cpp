// Writes the seed corpus of fuzz_fontpackage into <dir>/fontpackage: packages from the package
// writer with a small outline font (a fixture cut from the sample font, when there is one),
// bitmap fonts of every kind with tags, links and kerning, font sets and both character sets.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "SeedFile.h"
#include "writers/FontPackageWriter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds_fontpackage DIR\n");
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "fontpackage";
    kivo::tools::Bytes outline;
#ifdef KIVO_FONT_FIXTURE_DIR
    std::ifstream in(KIVO_FONT_FIXTURE_DIR "/Handful.ttf", std::ios::binary);
    outline.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
#endif
    kivo::tools::FontPackageWriter w;
    w.addSet({"bits", {"sans", "bits"}});
    w.addSet({"sans", {"nothing"}});
    if (!outline.empty()) {
        kivo::tools::FontPackageOutline sans;
        sans.name = "sans";
        sans.data = outline;
        sans.debug = 1;
        sans.excluded = {0x3000};
        w.addOutline(sans);
    }
    const char* tags[] = {"", "xinput", "switch"};
    for (int kind = 0; kind <= 4; ++kind) {
        kivo::tools::FontPackageBitmap b;
        b.name = kind == 0 ? "bits" : "bits" + std::to_string(kind);
        b.kind = kind;
        b.tag = tags[kind % 3];
        b.link = kind == 0 ? "bits1" : "";
        b.releaseMark = kind % 2;
        b.texture = kivo::tools::Bytes(7, 0x5A);
        b.skipped = {"x"};
        b.size = 16;
        b.lineHeight = 18;
        b.glyphs = {{'A', 0, 0, 8, 10, 0, 1, 9}, {'B', 8, 0, 8, 10, 0, 1, 9}};
        b.kerning = {{'A', 'B', 1}};
        w.addBitmap(b);
    }
    w.setConditionChars("AEIOU");
    w.setJoinChars("0123456789");
    kivo::fuzzseed::put(dir, "package", w.build());
    kivo::fuzzseed::put(dir, "table", w.buildFontTable());
    return 0;
}
