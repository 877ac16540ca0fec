#pragma once
// PNG sources turned into the game's indexed pictures: one index byte per pixel and a palette
// of RGBA8 colours (red in the low byte) in the order the colours first appear.
#include <string>
#include <vector>

#include "common/Types.h"

namespace kivo::content {

class Node;

struct IndexedImage {
    u32 width = 0;
    u32 height = 0;
    std::vector<u8> pixels;   // width x height indices, rows top to bottom
    std::vector<u32> palette; // at most 256 colours
};

// Reads `path`; a file that is no PNG, larger than `maxSide` or with more than 256 colours fails
// at `where` (the source line that names the file).
IndexedImage ReadIndexedPng(const std::string& path, const Node& where, u32 maxSide = 1024);

struct RgbaImage {
    u32 width = 0;
    u32 height = 0;
    std::vector<u32> pixels; // RGBA8, red in the low byte, rows top to bottom
};

// Reads `path` as RGBA8; false with the reason in `error` for a file that is no PNG or larger
// than `maxSide`.
bool ReadRgbaPng(const std::string& path, RgbaImage* out, std::string* error, u32 maxSide = 1024);

} // namespace kivo::content
