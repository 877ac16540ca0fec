// Writes a window dump of the X server's dump format (xwd, a 24- or 32-bit true-colour
// Z pixmap) as a PNG picture, for the screenshot comparison tool.
//   kivo_xwd_to_png IN.xwd OUT.png
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imgdiff/ImageDiff.h"

namespace {

// The header's words are written most significant byte first whatever the server's order.
u32 Be32(const std::vector<u8>& b, size_t at) {
    return u32(b[at]) << 24 | u32(b[at + 1]) << 16 | u32(b[at + 2]) << 8 | u32(b[at + 3]);
}

int Shift(u32 mask) {
    int s = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++s;
    }
    return s;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kivo_xwd_to_png IN.xwd OUT.png\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<u8> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 100 || Be32(b, 4) != 7) {
        std::fprintf(stderr, "kivo_xwd_to_png: %s is not a window dump (version 7)\n", argv[1]);
        return 1;
    }
    const u32 headerSize = Be32(b, 0), format = Be32(b, 8), width = Be32(b, 16), height = Be32(b, 20);
    const u32 byteOrder = Be32(b, 28), bitsPerPixel = Be32(b, 44), bytesPerLine = Be32(b, 48);
    const u32 masks[3] = {Be32(b, 56), Be32(b, 60), Be32(b, 64)};
    const u32 colours = Be32(b, 76);
    const u64 pixels = u64(headerSize) + u64(colours) * 12;
    if (format != 2 || (bitsPerPixel != 24 && bitsPerPixel != 32) || width == 0 || height == 0 ||
        u64(bytesPerLine) < u64(width) * (bitsPerPixel / 8) || pixels + u64(bytesPerLine) * height > b.size()) {
        std::fprintf(stderr, "kivo_xwd_to_png: %s is no %ux%u true-colour picture it can read (format %u, %u bits)\n",
                     argv[1], width, height, format, bitsPerPixel);
        return 1;
    }
    kivo::tools::RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(u64(width) * height * 4);
    const u32 bytes = bitsPerPixel / 8;
    for (u32 y = 0; y < height; ++y) {
        for (u32 x = 0; x < width; ++x) {
            const u8* p = b.data() + pixels + u64(y) * bytesPerLine + u64(x) * bytes;
            u32 v = 0;
            for (u32 i = 0; i < bytes; ++i)
                v |= u32(p[i]) << (8 * (byteOrder == 0 ? i : bytes - 1 - i));
            u8* out = image.pixels.data() + (u64(y) * width + x) * 4;
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<u8>((v & masks[c]) >> Shift(masks[c]));
            out[3] = 255;
        }
    }
    std::string error;
    if (!kivo::tools::writePng(argv[2], image, &error)) {
        std::fprintf(stderr, "kivo_xwd_to_png: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
