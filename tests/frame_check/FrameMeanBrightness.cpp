// Prints the mean brightness (the mean of R, G and B over every pixel, 0-255) of each PNG frame
// given, one line each: "FILE MEAN". Exit status 1 when a frame cannot be read.
// Usage: frame_mean_brightness FILE...
#include <png.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (png_image_begin_read_from_file(&image, argv[i]) == 0) {
            std::fprintf(stderr, "%s: not a readable PNG\n", argv[i]);
            return 1;
        }
        image.format = PNG_FORMAT_RGB;
        std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
        if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
            std::fprintf(stderr, "%s: not a readable PNG\n", argv[i]);
            return 1;
        }
        double sum = 0.0;
        for (unsigned char c : pixels)
            sum += c;
        std::printf("%s %.3f\n", argv[i], pixels.empty() ? 0.0 : sum / static_cast<double>(pixels.size()));
    }
    return 0;
}
