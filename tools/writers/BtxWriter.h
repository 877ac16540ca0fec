#pragma once
// Writes BTX images (the layout of ks/gfx/BtxImage.h): the header, the image name and the mip
// chain with every row padded to the format's pitch.
#include <string>
#include <vector>

#include "writers/ArcBytes.h"

namespace kivo::tools {

struct BtxSpec {
    std::string name;
    u8 format = 0; // the engine's format id
    u16 width = 0;
    u16 height = 0;
    u16 version = 0x103;
    u8 colourSpace = 0;
    u8 tiling = 0;
    u8 wrap = 0;
    u8 magFilter = 1;
    u8 minFilter = 1;
    u8 mode = 0;
    u8 flags = 0;  // bit 0 cube map, bit 2 3D
    u16 depth = 1; // slices of a 3D image
    // One entry per mip level from the largest, each tightly packed: rows of width x bits per
    // pixel / 8 bytes, or of 4x4 blocks for block formats. A cube map has six faces' levels one
    // face after the other; a 3D image's level holds its slices (depth halved per level, never
    // below 1) one after the other.
    std::vector<Bytes> levels;
};

// Throws std::invalid_argument for unknown formats, sizes of 0 and levels of the wrong size.
Bytes btxImage(const BtxSpec& spec);

// An R8G8B8A8 image of one level from RGBA8 pixels (width x height x 4 bytes).
Bytes btxFromRgba(const std::string& name, u16 width, u16 height, const Bytes& rgba);

} // namespace kivo::tools
