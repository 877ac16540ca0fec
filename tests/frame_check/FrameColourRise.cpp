// Follows a colour through the frames of a headless run and checks that it rises: in the frames
// frame-NNNNNN.png of a folder, taken in order, the pixels within a tolerance of the colour inside
// a region are counted; a run of frames that each hold at least MINCOUNT of them is one sighting,
// and it rises when its highest top row lies at least RISE rows above the top of its first or of
// its last frame (where it started or where it settled: a run's frames may begin past the start of
// the rise when game frames run ahead of the written ones). Passes when at least SIGHTINGS
// sightings rise.
// Usage: frame_colour_rise DIR R G B TOLERANCE X0 Y0 X1 Y1 MINCOUNT RISE SIGHTINGS
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Sighting {
    std::string first;
    long firstTop = 0;
    long highestTop = 0;
    long lastTop = 0;
    int frames = 0;
};

// The top row of the matching pixels in the region, -1 when fewer than minCount match.
long TopOfColour(const std::string& file, const int colour[3], int tolerance, const long region[4], long minCount) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, file.c_str()) == 0) return -2;
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) return -2;
    const long x1 = std::min<long>(region[2], image.width), y1 = std::min<long>(region[3], image.height);
    long count = 0, top = -1;
    for (long y = std::max(0L, region[1]); y < y1; ++y)
        for (long x = std::max(0L, region[0]); x < x1; ++x) {
            const unsigned char* p = pixels.data() + (static_cast<size_t>(y) * image.width + static_cast<size_t>(x)) * 4;
            if (std::abs(p[0] - colour[0]) > tolerance || std::abs(p[1] - colour[1]) > tolerance ||
                std::abs(p[2] - colour[2]) > tolerance)
                continue;
            if (top < 0) top = y;
            ++count;
        }
    return count >= minCount ? top : -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 13) {
        std::fprintf(stderr, "usage: %s DIR R G B TOLERANCE X0 Y0 X1 Y1 MINCOUNT RISE SIGHTINGS\n", argv[0]);
        return 2;
    }
    const int colour[3] = {std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4])};
    const int tolerance = std::atoi(argv[5]);
    const long region[4] = {std::atol(argv[6]), std::atol(argv[7]), std::atol(argv[8]), std::atol(argv[9])};
    const long minCount = std::atol(argv[10]), rise = std::atol(argv[11]);
    const int wanted = std::atoi(argv[12]);

    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(argv[1], ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("frame-", 0) == 0 && e.path().extension() == ".png") files.push_back(e.path().string());
    }
    if (ec || files.empty()) {
        std::fprintf(stderr, "frame_colour_rise: no frames in %s\n", argv[1]);
        return 2;
    }
    std::sort(files.begin(), files.end());

    std::vector<Sighting> sightings;
    bool inRun = false;
    for (const std::string& f : files) {
        const long top = TopOfColour(f, colour, tolerance, region, minCount);
        if (top == -2) {
            std::fprintf(stderr, "frame_colour_rise: cannot read %s\n", f.c_str());
            return 2;
        }
        if (top < 0) {
            inRun = false;
            continue;
        }
        if (!inRun) sightings.push_back({std::filesystem::path(f).filename().string(), top, top, top, 0});
        inRun = true;
        Sighting& s = sightings.back();
        s.highestTop = std::min(s.highestTop, top);
        s.lastTop = top;
        ++s.frames;
    }
    int rising = 0;
    for (const Sighting& s : sightings) {
        const bool rose = std::max(s.firstTop, s.lastTop) - s.highestTop >= rise;
        rising += rose ? 1 : 0;
        std::fprintf(stderr, "frame_colour_rise: from %s for %d frames, top %ld, highest %ld, last %ld%s\n",
                     s.first.c_str(), s.frames, s.firstTop, s.highestTop, s.lastTop, rose ? " (rises)" : "");
    }
    std::fprintf(stderr, "frame_colour_rise: %d of %zu sightings rise by %ld rows or more\n", rising, sightings.size(),
                 rise);
    return rising >= wanted ? 0 : 1;
}
