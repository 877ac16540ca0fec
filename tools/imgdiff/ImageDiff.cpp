#include "imgdiff/ImageDiff.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kivo::tools {

bool readPng(const std::string& path, RgbaImage* out, std::string* error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        *error = "cannot read " + path + ": " + image.message;
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<u8> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
        *error = "cannot decode " + path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    out->width = image.width;
    out->height = image.height;
    out->pixels = std::move(pixels);
    return true;
}

namespace {

u32 le32(const u8* p) {
    return u32{p[0]} | u32{p[1]} << 8 | u32{p[2]} << 16 | u32{p[3]} << 24;
}

} // namespace

bool readBmp(const std::string& path, RgbaImage* out, std::string* error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        *error = "cannot read " + path;
        return false;
    }
    std::vector<u8> bytes;
    u8 chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') {
        *error = path + " is no BMP file";
        return false;
    }
    const u32 offset = le32(&bytes[10]);
    const i32 width = static_cast<i32>(le32(&bytes[18]));
    const i32 rawHeight = static_cast<i32>(le32(&bytes[22]));
    const u32 bits = u32{bytes[28]} | u32{bytes[29]} << 8;
    const u32 height = static_cast<u32>(rawHeight < 0 ? -static_cast<i64>(rawHeight) : rawHeight);
    const u32 bpp = bits / 8;
    if (width <= 0 || height == 0 || (bpp != 3 && bpp != 4) || le32(&bytes[30]) != 0) {
        *error = path + ": only uncompressed 24- and 32-bit BMP files are read";
        return false;
    }
    const u64 stride = (u64(width) * bpp + 3) / 4 * 4;
    if (offset > bytes.size() || (bytes.size() - offset) / stride < height) {
        *error = path + " is cut short";
        return false;
    }
    out->width = static_cast<u32>(width);
    out->height = height;
    out->pixels.assign(u64(width) * height * 4, 0);
    for (u32 y = 0; y < height; ++y) {
        // A positive height stores the bottom row first.
        const u8* row = &bytes[offset + stride * (rawHeight < 0 ? y : height - 1 - y)];
        u8* to = &out->pixels[u64(y) * width * 4];
        for (i32 x = 0; x < width; ++x) {
            to[x * 4] = row[x * bpp + 2];
            to[x * 4 + 1] = row[x * bpp + 1];
            to[x * 4 + 2] = row[x * bpp];
            to[x * 4 + 3] = bpp == 4 ? row[x * bpp + 3] : 255;
        }
    }
    return true;
}

bool readImage(const std::string& path, RgbaImage* out, std::string* error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    char magic[2] = {};
    const bool bmp = f != nullptr && std::fread(magic, 1, 2, f) == 2 && magic[0] == 'B' && magic[1] == 'M';
    if (f != nullptr) std::fclose(f);
    return bmp ? readBmp(path, out, error) : readPng(path, out, error);
}

bool writePng(const std::string& path, const RgbaImage& img, std::string* error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = img.width;
    image.height = img.height;
    image.format = PNG_FORMAT_RGBA;
    if (img.pixels.size() != u64{img.width} * img.height * 4 ||
        png_image_write_to_file(&image, path.c_str(), 0, img.pixels.data(), 0, nullptr) == 0) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

RgbaImage boxDownscale(const RgbaImage& s, u32 width, u32 height) {
    RgbaImage out;
    if (width == 0 || height == 0 || width > s.width || height > s.height ||
        s.pixels.size() != u64{s.width} * s.height * 4)
        return out;
    out.width = width;
    out.height = height;
    out.pixels.resize(u64{width} * height * 4);
    for (u32 oy = 0; oy < height; ++oy) {
        const u32 y0 = static_cast<u32>(u64{oy} * s.height / height);
        const u32 y1 = static_cast<u32>(u64{oy + 1} * s.height / height);
        for (u32 ox = 0; ox < width; ++ox) {
            const u32 x0 = static_cast<u32>(u64{ox} * s.width / width);
            const u32 x1 = static_cast<u32>(u64{ox + 1} * s.width / width);
            u64 sum[4] = {};
            for (u32 y = y0; y < y1; ++y)
                for (u32 x = x0; x < x1; ++x)
                    for (int c = 0; c < 4; ++c)
                        sum[c] += s.pixels[(u64{y} * s.width + x) * 4 + c];
            const u64 n = u64{x1 - x0} * (y1 - y0);
            for (int c = 0; c < 4; ++c)
                out.pixels[(u64{oy} * width + ox) * 4 + c] = static_cast<u8>((sum[c] + n / 2) / n);
        }
    }
    return out;
}

DiffResult compareImages(const RgbaImage& e, const RgbaImage& a, u32 tolerance) {
    DiffResult r;
    if (e.width != a.width || e.height != a.height || e.pixels.size() != a.pixels.size()) return r;
    r.pixels = u64{e.width} * e.height;
    r.diff.width = e.width;
    r.diff.height = e.height;
    r.diff.pixels.resize(e.pixels.size());
    for (u64 i = 0; i < r.pixels; ++i) {
        u32 worst = 0;
        for (int c = 0; c < 4; ++c)
            worst = std::max<u32>(worst, static_cast<u32>(std::abs(e.pixels[i * 4 + c] - a.pixels[i * 4 + c])));
        r.largest = std::max(r.largest, worst);
        u8* d = &r.diff.pixels[i * 4];
        if (worst > tolerance) {
            ++r.beyond;
            d[0] = static_cast<u8>(std::min<u32>(255, 128 + worst));
            d[1] = d[2] = 0;
        } else {
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<u8>(e.pixels[i * 4 + c] / 4);
        }
        d[3] = 255;
    }
    return r;
}

RgbaImage cropImage(const RgbaImage& source, u32 x, u32 y, u32 w, u32 h) {
    RgbaImage out;
    if (w == 0 || h == 0 || u64{x} + w > source.width || u64{y} + h > source.height) return out;
    out.width = w;
    out.height = h;
    out.pixels.resize(u64{w} * h * 4);
    for (u32 row = 0; row < h; ++row)
        std::memcpy(&out.pixels[u64{row} * w * 4], &source.pixels[((u64{y} + row) * source.width + x) * 4], u64{w} * 4);
    return out;
}

} // namespace kivo::tools
