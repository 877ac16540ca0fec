// Writes the seed corpora of the effect file target (<dir>/effect_file) and of the control-row
// target (<dir>/effect_control).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "writers/EffectFileWriter.h"
#include "SeedFile.h"

using namespace kivo::tools;

namespace {

void put(const std::filesystem::path& dir, const std::string& name, const std::string& text) {
    Bytes b;
    std::string error;
    if (!buildEffectFile(text, &b, &error)) {
        std::fprintf(stderr, "fuzz_seeds_effect: %s: %s\n", name.c_str(), error.c_str());
        std::exit(1);
    }
    kivo::fuzzseed::put(dir, name, b);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds_effect DIR\n");
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "effect_file";
    put(dir, "empty", "");
    put(dir, "story",
        "def 1 entry.1=1 start.1=1\nsequence 1 1 cues=2\ncue 1 1 0 1 end=30\ncue 1 1 1 2\n"
        "release 0x611 1 0 1\nrelease 0x601 0 1\nrelease 0x500");
    put(dir, "objects",
        "texture 0 1 2 2 name=a\nsheet 0 1 2 1\nframe 0 1\nframe 0 1 0 0 0.5 0.5\n"
        "animation 0 1\naframe 0 2 1 0\naframe 1 0 0 0\n"
        "element 0 2\nu8 0x29c 1\nu8 0x29d 1\ntrack 0x0d0 interp=1 base=0:1,5:2,9:0,20:4\n"
        "element 1 162\nu8 0x7d8 3\nu8 0x7e5 1\nu8 0x7dd 1\nu8 0x7de 1\n"
        "element 2 3\ntrack 0x0d0 base=0:90 range=0:10 mode=3\ntrack 0x270 int base=0:2\n"
        "spawner 0 8\nu8 0x5a0 1\nmesh 0 1 2 1\nnode 0 3\ntrack 0x148 base=0:1\n"
        "palette 0 1 0 1\nbank 0 1 9 32\nrelease 0x520\nrelease 0x540 0 0 82 1");
    // A playing effect: a node anchored on the targets' centre, a spawner attached to it with a
    // ring shape, and child spawners started from its elements' triggers.
    put(dir, "spawners",
        "def 1 start.1=1\nsequence 1 1 cues=3 mode=1 nodes=2\ncue 1 1 1 1 end=40 spawner=1 element=1\n"
        "cue 1 1 2 2 end=40\ncommand 2 5\ncommand 10 20 v1=1\ncommand 4 30\n"
        "node 2 1\nu8 anchorA.kind 8\nu8 anchorB.kind 9\nu8 anchorB.node 2\ntrack blend base=0:0,40:1\n"
        "spawner 1 7\nu16 pool 12\nu8 attach 2\nu16 node 2\nu8 sampling 3\ntrack count int base=0:3\n"
        "track interval int base=0:2\ntrack life int base=0:9\ntrack radius base=0:2\n"
        "track ringcount int base=0:5\ntrack speed base=0:0.5\n"
        "element 1 0\ntrack inertia base=0:1\ntrack gravity base=0:0.2\n"
        "spawner 2 4\nu16 pool 4\nu8 sampling 2\ntrack count int base=0:1\ntrack life int base=0:3\n"
        "track box base=0:1\nelement 2 5\n");
    put(dir, "control", "control masks 1 0 1 0\ncontrol text text=spell\ncontrol 17 200 1\ncontrol 40\n");
    // Control rows back to back: every type once with a small payload, then a draw-settings row.
    const std::filesystem::path rows = std::filesystem::path(argv[1]) / "effect_control";
    Bytes all;
    const u8 sizes[29] = {2, 2, 2, 3, 14, 50, 1, 1, 2, 2, 1, 1, 9, 2, 1, 1, 1, 4, 1, 2, 2, 2, 1, 2, 1, 1, 8, 1, 2};
    for (u8 type = 0; type < 29; ++type) {
        all.push_back(type);
        for (u8 k = 1; k < sizes[type]; ++k)
            all.push_back(type == 17 && k == 1 ? 2 : k);
    }
    kivo::fuzzseed::put(rows, "every_type", all);
    return 0;
}
