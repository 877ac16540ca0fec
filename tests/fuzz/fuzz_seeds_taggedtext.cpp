// Writes the seed corpus of fuzz_tagged_text into <dir>/tagged_text: texts from the tagged-text
// writer behind the six choice bytes (language, box, mode, page limit, capacity, tags).
#include <cstdio>
#include <filesystem>
#include <string>

#include "writers/TaggedTextWriter.h"
#include "SeedFile.h"

using namespace kivo::tools;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds_taggedtext DIR\n");
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "tagged_text";
    struct Seed {
        const char* name;
        Bytes choice;
        const char* source;
    } seeds[] = {
        {"english", {0, 40, 0, 0, 120, 0}, "{tag 0}Welcome back, {name1}.{br}The meadow{soft} is quiet{soft} today."},
        {"reflow",
         {0, 30, 0, 2, 60, 4},
         "{if-m}His{elif-f}Her{else}Their{end} sword\xC2\xAD"
         "fish waits by the gate."},
        {"japanese",
         {1, 40, 2, 0, 80, 0},
         "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x80\x82\xE3\x81\x8B(\xE3\x81\x8D)"},
        {"codes",
         {0, 100, 0, 3, 200, 49},
         "{arg 1 0 2 0 0} {num 2 1 0 0} {sub 1}{sub 300}{mode 3}m{endmode}{if-x}x{else}y{end}{page}{segment}ab"
         "{segment-end}{cost 20}{lineend 4}{move -3}{bold on}{cap}z{if-initial1}an{else}a{end}"},
    };
    for (const Seed& s : seeds) {
        Bytes bytes = s.choice;
        const std::string text = EncodeTaggedText(s.source);
        bytes.insert(bytes.end(), text.begin(), text.end());
        kivo::fuzzseed::put(dir, s.name, bytes);
    }
    return 0;
}
