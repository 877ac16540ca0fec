#pragma once
// Image comparison for screenshot checks: RGBA8 images from PNG files, box-downscaled to a
// common size, compared channel by channel within a tolerance, with the share of pixels that
// may differ by more, and a diff picture of where they do.
#include <string>
#include <vector>

#include "common/Types.h"

namespace kivo::tools {

struct RgbaImage {
    u32 width = 0;
    u32 height = 0;
    std::vector<u8> pixels; // rows top first, 4 bytes a pixel
};

// False with `error` set for a missing or unreadable file.
bool readPng(const std::string& path, RgbaImage* out, std::string* error);
// An uncompressed 24- or 32-bit BMP file (rows either way up, blue first in each pixel).
bool readBmp(const std::string& path, RgbaImage* out, std::string* error);
// A BMP file by its "BM" mark, else PNG.
bool readImage(const std::string& path, RgbaImage* out, std::string* error);
bool writePng(const std::string& path, const RgbaImage& image, std::string* error);

// Each output pixel is the rounded mean of the source pixels its box covers (boxes of
// source size / output size, the remainder spread over them). An empty image for a zero size
// or an output larger than the source.
RgbaImage boxDownscale(const RgbaImage& source, u32 width, u32 height);

// The w x h part of `source` whose top left is (x, y); an empty image when it does not lie
// wholly inside the source or has no size.
RgbaImage cropImage(const RgbaImage& source, u32 x, u32 y, u32 w, u32 h);

struct DiffResult {
    u64 pixels = 0;
    u64 beyond = 0;  // pixels with a channel differing by more than the tolerance
    u32 largest = 0; // the largest channel difference
    RgbaImage diff;  // beyond: red scaled by the difference; within: the expected, dimmed
};
// Images of the same size only (the caller downscales first).
DiffResult compareImages(const RgbaImage& expected, const RgbaImage& actual, u32 tolerance);

} // namespace kivo::tools
