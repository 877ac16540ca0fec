// Checks pixels of a frame written by a headless run, each within a tolerance of its colour.
// Usage: frame_pixel_check FILE TOLERANCE X Y R G B A [X Y R G B A ...]
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 9 || (argc - 3) % 6 != 0) {
        std::fprintf(stderr, "usage: %s FILE TOLERANCE X Y R G B A [X Y R G B A ...]\n", argv[0]);
        return 2;
    }
    const int tolerance = std::atoi(argv[2]);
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
        std::fprintf(stderr, "frame_pixel_check: cannot read %s\n", argv[1]);
        return 2;
    }
    int failed = 0;
    for (int a = 3; a + 6 <= argc; a += 6) {
        const long x = std::atol(argv[a]), y = std::atol(argv[a + 1]);
        if (x < 0 || y < 0 || x >= static_cast<long>(image.width) || y >= static_cast<long>(image.height)) {
            std::fprintf(stderr, "frame_pixel_check: %ld,%ld is outside %ux%u\n", x, y, image.width, image.height);
            return 2;
        }
        const unsigned char* p = pixels.data() + (static_cast<size_t>(y) * image.width + static_cast<size_t>(x)) * 4;
        bool ok = true;
        for (int c = 0; c < 4; ++c)
            ok = ok && std::abs(p[c] - std::atoi(argv[a + 2 + c])) <= tolerance;
        std::fprintf(stderr, "frame_pixel_check: %ld,%ld is %u %u %u %u, wanted %s %s %s %s%s\n", x, y, p[0], p[1],
                     p[2], p[3], argv[a + 2], argv[a + 3], argv[a + 4], argv[a + 5], ok ? "" : " (differs)");
        failed += ok ? 0 : 1;
    }
    return failed != 0 ? 1 : 0;
}
