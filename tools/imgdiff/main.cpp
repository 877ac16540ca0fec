// imgdiff EXPECTED ACTUAL [--region X Y W H] [--size WxH] [--tolerance N] [--share S]
//                         [--diff OUT.png] [--probe X Y R G B A]... [--probe-tolerance N]
//   With a region, only that part of ACTUAL is compared (probes stay in ACTUAL's full
//   coordinates). Downscales both images to WxH (default: the expected image's size), counts the pixels
//   with a channel beyond the tolerance (default 8) and passes when at least the share S
//   (default 0.995) is within it. Probes are pixels of ACTUAL at full size, each within the
//   probe tolerance (default 2). Exit 0: alike; 1: different; 2: bad arguments or files.
// imgdiff --scale INPUT WxH OUT.png [--region X Y W H]
//   Writes the downscaled image, or of its region (how an expected image is made).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "imgdiff/ImageDiff.h"

using namespace kivo::tools;

namespace {

int usage() {
    std::fprintf(stderr, "usage: imgdiff EXPECTED ACTUAL [--region X Y W H] [--size WxH] [--tolerance N] [--share S]\n"
                         "               [--diff OUT.png] [--probe X Y R G B A]... [--probe-tolerance N]\n"
                         "       imgdiff --scale INPUT WxH OUT.png [--region X Y W H]\n");
    return 2;
}

bool parseSize(const char* s, u32* w, u32* h) {
    char* end = nullptr;
    const unsigned long a = std::strtoul(s, &end, 10);
    if (end == s || (*end != 'x' && *end != 'X')) return false;
    const char* rest = end + 1;
    const unsigned long b = std::strtoul(rest, &end, 10);
    if (end == rest || *end != 0 || a == 0 || b == 0 || a > 65535 || b > 65535) return false;
    *w = static_cast<u32>(a);
    *h = static_cast<u32>(b);
    return true;
}

bool parseNumber(const char* s, long lo, long hi, long* out) {
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (end == s || *end != 0 || v < lo || v > hi) return false;
    *out = v;
    return true;
}

struct Probe {
    long x, y, rgba[4];
};

struct Region {
    long x = 0, y = 0, w = 0, h = 0;
};

bool parseRegion(char** at, Region* r) {
    return parseNumber(at[0], 0, 65535, &r->x) && parseNumber(at[1], 0, 65535, &r->y) &&
           parseNumber(at[2], 1, 65535, &r->w) && parseNumber(at[3], 1, 65535, &r->h);
}

// The region of `image`, or the image itself without one; false (with a message) when the
// region does not fit.
bool applyRegion(const Region& r, const char* path, RgbaImage* image) {
    if (r.w == 0) return true;
    RgbaImage part = cropImage(*image, static_cast<u32>(r.x), static_cast<u32>(r.y), static_cast<u32>(r.w),
                               static_cast<u32>(r.h));
    if (part.pixels.empty()) {
        std::fprintf(stderr, "imgdiff: region %ld,%ld %ldx%ld is outside %s (%ux%u)\n", r.x, r.y, r.w, r.h, path,
                     image->width, image->height);
        return false;
    }
    *image = std::move(part);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string error;
    if (argc >= 2 && std::strcmp(argv[1], "--scale") == 0) {
        RgbaImage in;
        u32 w = 0, h = 0;
        Region region;
        if (argc != 5 && !(argc == 10 && std::strcmp(argv[5], "--region") == 0 && parseRegion(argv + 6, &region)))
            return usage();
        if (!parseSize(argv[3], &w, &h)) return usage();
        if (!readImage(argv[2], &in, &error)) {
            std::fprintf(stderr, "imgdiff: %s\n", error.c_str());
            return 2;
        }
        if (!applyRegion(region, argv[2], &in)) return 2;
        const RgbaImage out = boxDownscale(in, w, h);
        if (out.pixels.empty()) {
            std::fprintf(stderr, "imgdiff: %s is %ux%u, smaller than %ux%u\n", argv[2], in.width, in.height, w, h);
            return 2;
        }
        if (!writePng(argv[4], out, &error)) {
            std::fprintf(stderr, "imgdiff: %s\n", error.c_str());
            return 2;
        }
        return 0;
    }
    if (argc < 3) return usage();
    const std::string expectedPath = argv[1], actualPath = argv[2];
    u32 w = 0, h = 0;
    long tolerance = 8, probeTolerance = 2;
    double share = 0.995;
    std::string diffPath;
    std::vector<Probe> probes;
    Region region;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--region" && i + 4 < argc) {
            if (!parseRegion(argv + i + 1, &region)) return usage();
            i += 4;
        } else if (a == "--size" && i + 1 < argc) {
            if (!parseSize(argv[++i], &w, &h)) return usage();
        } else if (a == "--tolerance" && i + 1 < argc) {
            if (!parseNumber(argv[++i], 0, 255, &tolerance)) return usage();
        } else if (a == "--probe-tolerance" && i + 1 < argc) {
            if (!parseNumber(argv[++i], 0, 255, &probeTolerance)) return usage();
        } else if (a == "--share" && i + 1 < argc) {
            char* end = nullptr;
            share = std::strtod(argv[++i], &end);
            if (*end != 0 || !(share >= 0.0 && share <= 1.0)) return usage();
        } else if (a == "--diff" && i + 1 < argc) {
            diffPath = argv[++i];
        } else if (a == "--probe" && i + 6 < argc) {
            Probe p{};
            bool ok = parseNumber(argv[i + 1], 0, 65535, &p.x) && parseNumber(argv[i + 2], 0, 65535, &p.y);
            for (int c = 0; c < 4; ++c)
                ok = ok && parseNumber(argv[i + 3 + c], 0, 255, &p.rgba[c]);
            if (!ok) return usage();
            probes.push_back(p);
            i += 6;
        } else {
            return usage();
        }
    }
    RgbaImage expected, actual;
    if (!readImage(expectedPath, &expected, &error) || !readImage(actualPath, &actual, &error)) {
        std::fprintf(stderr, "imgdiff: %s\n", error.c_str());
        return 2;
    }
    int failed = 0;
    for (const Probe& p : probes) {
        if (p.x >= static_cast<long>(actual.width) || p.y >= static_cast<long>(actual.height)) {
            std::fprintf(stderr, "imgdiff: probe %ld,%ld is outside %ux%u\n", p.x, p.y, actual.width, actual.height);
            return 2;
        }
        const u8* px = &actual.pixels[(static_cast<u64>(p.y) * actual.width + static_cast<u64>(p.x)) * 4];
        bool ok = true;
        for (int c = 0; c < 4; ++c)
            ok = ok && std::abs(px[c] - p.rgba[c]) <= probeTolerance;
        if (!ok) {
            std::fprintf(stderr, "imgdiff: probe %ld,%ld is %u %u %u %u, wanted %ld %ld %ld %ld\n", p.x, p.y, px[0],
                         px[1], px[2], px[3], p.rgba[0], p.rgba[1], p.rgba[2], p.rgba[3]);
            ++failed;
        }
    }
    if (!applyRegion(region, actualPath.c_str(), &actual)) return 2;
    if (w == 0) {
        w = expected.width;
        h = expected.height;
    }
    const RgbaImage e = expected.width == w && expected.height == h ? expected : boxDownscale(expected, w, h);
    const RgbaImage a = actual.width == w && actual.height == h ? actual : boxDownscale(actual, w, h);
    if (e.pixels.empty() || a.pixels.empty()) {
        std::fprintf(stderr, "imgdiff: cannot bring %ux%u and %ux%u down to %ux%u\n", expected.width, expected.height,
                     actual.width, actual.height, w, h);
        return 2;
    }
    const DiffResult r = compareImages(e, a, static_cast<u32>(tolerance));
    const double within = r.pixels != 0 ? 1.0 - static_cast<double>(r.beyond) / static_cast<double>(r.pixels) : 0.0;
    std::fprintf(stderr, "imgdiff: %llu of %llu pixels beyond %ld (largest difference %u); %.4f within, %.4f needed\n",
                 static_cast<unsigned long long>(r.beyond), static_cast<unsigned long long>(r.pixels), tolerance,
                 r.largest, within, share);
    if (!diffPath.empty() && !writePng(diffPath, r.diff, &error)) std::fprintf(stderr, "imgdiff: %s\n", error.c_str());
    return failed != 0 || within < share ? 1 : 0;
}
