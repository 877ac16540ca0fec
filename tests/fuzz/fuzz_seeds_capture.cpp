// Writes the seed corpus of fuzz_capture_tile into <dir>/capture_tile: tiles in the layout the
// capture path writes (the 128-byte BMP header, then four-byte pixels, rows top first) for an
// 8 x 5 and a 3 x 2 screen, and one cut inside its pixels.
#include <cstdio>
#include <filesystem>

#include "SeedFile.h"

namespace {

kivo::tools::Bytes Tile(u32 w, u32 h) {
    kivo::tools::Bytes b(128 + w * h * 4, 0);
    const auto le32 = [&b](u32 at, u32 v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<u8>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    le32(2, w * h * 4 + 128);
    le32(10, 128);
    le32(14, 40);
    le32(18, w);
    le32(22, static_cast<u32>(-static_cast<i32>(h)));
    b[26] = 1;
    b[28] = 32;
    le32(34, w * h * 4);
    for (u32 i = 0; i < w * h * 4; ++i)
        b[128 + i] = static_cast<u8>(i * 7);
    return b;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds_capture DIR\n");
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "capture_tile";
    const kivo::tools::Bytes big = Tile(8, 5);
    kivo::fuzzseed::put(dir, "tile-8x5", big);
    kivo::fuzzseed::put(dir, "tile-3x2", Tile(3, 2));
    kivo::fuzzseed::put(dir, "tile-8x5-cut", kivo::tools::Bytes(big.begin(), big.end() - 9));
    return 0;
}
