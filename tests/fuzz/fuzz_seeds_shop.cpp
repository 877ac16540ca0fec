// Seeds of the shop-file fuzz target: a picture block of each distance width and the two kinds
// of sprite file, each behind the kind byte the target reads first.
#include <cstdio>
#include <filesystem>
#include <string>

#include "SeedFile.h"
#include "writers/ShopFileWriter.h"

using namespace kivo::tools;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds_shop DIR\n");
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "shopfiles";
    Bytes picture;
    for (u32 i = 0; i < 3000; ++i) picture.push_back(static_cast<u8>((i % 17) * 5 + (i / 700)));
    for (u8 width : {8, 12}) {
        Bytes seed{0};
        const Bytes block = lzCompressedBlock(picture, width);
        seed.insert(seed.end(), block.begin(), block.end());
        kivo::fuzzseed::put(dir, "picture-w" + std::to_string(width) + ".bin", seed);
    }
    Bytes one{1};
    const Bytes a = shopSpriteFile({{Bytes(40, 1), Bytes(24, 2)}});
    one.insert(one.end(), a.begin(), a.end());
    kivo::fuzzseed::put(dir, "sprite-a.bin", one);
    Bytes three{2};
    const Bytes df = shopSpriteFile({{Bytes(40, 1), Bytes(24, 2)}, {Bytes(8, 3), Bytes(8, 4)}, {Bytes(1, 5), Bytes(2, 6)}});
    three.insert(three.end(), df.begin(), df.end());
    kivo::fuzzseed::put(dir, "sprite-df.bin", three);
    return 0;
}
