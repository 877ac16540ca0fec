// Seeds of the fortune-ring fuzz target, written by the block writer: a branching tree in the
// layouts around each version change, and old and current logs alone.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "SeedFile.h"
#include "writers/FortuneRingWriter.h"

using namespace kivo::tools;
using kivo::fuzzseed::put;
using kivo::fuzzseed::withKindAndVersion;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds_fortunering DIR\n");
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "fortunering";
    FortuneRingTreeShape shape;
    shape.nodes = {{0, 1}, {1, 2}, {2, 3}, {1, 4}};
    shape.total = 4;
    shape.currentId = 3;
    shape.rewindCount = 2;
    for (const u32 version : {0x81000013u, 0x81000039u, 0x81000056u, 0x81000057u, 0x81000083u, 0x81000095u,
                              0x81000102u}) {
        const Bytes block = WriteFortuneRingBlock(shape, version);
        put(dir, "block-" + std::to_string(version & 0xFFF), withKindAndVersion(0, version, block));
        // The first header's log alone: it starts after the 50 records.
        const u64 headers = block.size() - 50 * 320 - 8 - 4 * shape.nodes.size();
        const Bytes log(block.begin() + static_cast<long>(headers) + 16,
                        block.begin() + static_cast<long>(headers) + 16 + 248);
        put(dir, "log-" + std::to_string(version & 0xFFF), withKindAndVersion(1, version, log));
    }
    return 0;
}
