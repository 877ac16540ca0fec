// One captured tile file (a BMP file's bytes as the capture path writes them) joined into
// pictures of several sizes, from whole ones to pictures that cut the tile or miss it: nothing
// may be read past the input or written past the picture.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ov/graphics/CaptureTiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    struct Sizes {
        u32 w, h, W, H;
    };
    // Screens of 8 x 5 and 3 x 2 pixels, pictures four times as large and cut on either side.
    static const Sizes sizes[] = {{8, 5, 32, 20}, {8, 5, 25, 13}, {8, 5, 24, 20}, {8, 0, 32, 20}, {3, 2, 12, 8}, {3, 2, 1, 1}};
    for (const Sizes& s : sizes) {
        std::vector<u8> picture(u64{s.W} * s.H * 4);
        for (u32 tile = 0; tile < 16; ++tile)
            (void)Ov::Graphics::CopyCaptureTile(data, size, tile, s.w, s.h, picture.data(), s.W, s.H);
    }
    return 0;
}
