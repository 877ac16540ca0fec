// Checks that a frame written by a headless run holds one colour everywhere: the clear colour
// of the back-end when nothing was drawn over it.
// Usage: frame_clear_check FILE R G B A
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s FILE R G B A\n", argv[0]);
        return 2;
    }
    unsigned char want[4];
    for (int i = 0; i < 4; ++i)
        want[i] = static_cast<unsigned char>(std::atoi(argv[2 + i]));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<unsigned char> pixels;
    bool read = png_image_begin_read_from_file(&image, argv[1]) != 0;
    if (read) {
        image.format = PNG_FORMAT_RGBA;
        pixels.resize(PNG_IMAGE_SIZE(image));
        read = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
    }
    if (!read || pixels.empty()) {
        std::fprintf(stderr, "frame_clear_check: cannot read %s\n", argv[1]);
        return 2;
    }
    for (size_t i = 0; i + 4 <= pixels.size(); i += 4) {
        for (int c = 0; c < 4; ++c) {
            if (pixels[i + c] == want[c]) continue;
            const size_t at = i / 4;
            std::fprintf(stderr, "frame_clear_check: pixel %zu,%zu is %u %u %u %u\n", at % image.width,
                         at / image.width, pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]);
            return 1;
        }
    }
    std::fprintf(stderr, "frame_clear_check: %ux%u, every pixel %u %u %u %u\n", image.width, image.height, want[0],
                 want[1], want[2], want[3]);
    return 0;
}
