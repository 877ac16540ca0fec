// Writes the seed corpus of fuzz_text_parse into <dir>/text_parse: plain and broken UTF-8 for
// the standard parser and number strings behind their choice bytes for the number parser.
#include <cstdio>
#include <filesystem>
#include <string>

#include "SeedFile.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds_textparse DIR\n");
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "text_parse";
    struct Seed {
        const char* name;
        std::string bytes;
    } seeds[] = {
        {"plain", std::string("\x00", 1) + "The road is open.\r\nAgain\nand again"},
        {"utf8", std::string("\x12", 1) + "\xC3\xA9t\xC3\xA9 \xE3\x81\x8A\xE3\x81\x8B\xF0\x9F\x98\x80"},
        {"broken", std::string("\x20", 1) + "a\x80\xC3\xE3\x81 z\xEF\xA3\xBC\x01\x02\x03\x04\x05"},
        {"number", std::string("\x01,\x04\x00\x01", 5) + "0,012.5"},
        {"signed", std::string("\x03.\x00\x06\x02", 5) + "-1,234%"},
    };
    for (const Seed& s : seeds)
        kivo::fuzzseed::put(dir, s.name, kivo::tools::Bytes(s.bytes.begin(), s.bytes.end()));
    return 0;
}
