// Seeds of the battle readers' fuzz targets, written by the format writers.
#include <cstdio>
#include <filesystem>

#include "SeedFile.h"
#include "writers/ActionHeaderWriter.h"
#include "writers/SpriteAnimWriter.h"

using namespace kivo::tools;
using kivo::fuzzseed::put;

namespace {

Bytes prefixed(Bytes head, const Bytes& body) {
    head.insert(head.end(), body.begin(), body.end());
    return head;
}

void spriteAnimSeeds(const std::filesystem::path& dir) {
    SpriteAnimWriter w;
    w.setDivisor(2);
    w.addCell({1, {{-8, -16, 16, 16, 0, 0}}});
    w.addCell({2, {}});
    SpriteAnimMotion walk;
    walk.length = 12;
    walk.commands = {spriteCommand(0, 0, 0, 4, 2), spriteCommand(2, 2, 1, 8, 4, 2), spriteCommand(4, 9, 5),
                     spriteCommand(6, 9, 103),     spriteCommand(8, 11, 1),         spriteCommand(9, 12, 0, 6, 6),
                     spriteCommand(10, 8, 300)};
    w.setMotion(0, 0, walk);
    walk.mirror = true;
    w.setMotion(0, 1, walk);
    w.setRawMotionWord(1, 0, 1);
    put(dir, "walk", prefixed({0, 0, 20}, w.build()));
    put(dir, "mirrored", prefixed({0, 1, 7}, w.build()));
    put(dir, "empty-set", prefixed({1, 0, 70}, w.build()));
}

void actionHeaderSeeds(const std::filesystem::path& dir) {
    ActionHeaderWriter w;
    put(dir, "empty", w.build());
    w.setHeader(3, 1, 7);
    w.setCount(2);
    w.setEntry(0, {1, 1, -120, 4, 5});
    w.setEntry(1, {9, 0, 300, -1, 31});
    w.setValue(0, 100);
    w.setValue(4, -7);
    put(dir, "two-entries", w.build());
    w.setCount(4);
    w.setEntry(3, {255, 1, 32767, -32768, 0});
    put(dir, "full", w.build());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds_battle DIR\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    spriteAnimSeeds(root / "spriteanim");
    actionHeaderSeeds(root / "actionheader");
    return 0;
}
