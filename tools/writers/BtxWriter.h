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
    // The frame block (six f32: a box's low and high corners), its offset in the u32 at header
    // byte 44; the effect runtime reads it below version 260.
    bool hasFrame = false;
    f32 frame[6] = {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
    // One entry per mip level from the largest, each tightly packed: rows of width x bits per
    // pixel / 8 bytes, or of 4x4 blocks for block formats. A cube map has six faces' levels one
    // face after the other; a 3D image's level holds its slices (depth halved per level, never
    // below 1) one after the other.
    std::vector<Bytes> levels;
};

// Throws std::invalid_argument for unknown formats, sizes of 0 and levels of the wrong size.
Bytes btxImage(const BtxSpec& spec);

// An R8G8B8A8 image of one level from RGBA8 pixels (width x height x 4 bytes), with the frame
// block when `frame` is given.
Bytes btxFromRgba(const std::string& name, u16 width, u16 height, const Bytes& rgba, const f32* frame = nullptr);

// The mip chain of an RGBA8 picture from the largest level: each level averages 2x2 texels of
// the one before (the last column or row of an odd size is repeated), down to the level whose
// width or height is 1, at most `maxLevels` levels.
std::vector<Bytes> rgbaMipChain(u16 width, u16 height, const Bytes& rgba, u32 maxLevels = 16);

// 4x4 blocks of an RGBA8 picture by range fit: the two end colours are the extremes of the
// block's colours along their widest channel range. BC1 keeps one bit of alpha (texels under
// half alpha become transparent black); BC3 adds an 8-value alpha block.
Bytes encodeBc1(u16 width, u16 height, const Bytes& rgba);
Bytes encodeBc3(u16 width, u16 height, const Bytes& rgba);

// An image from RGBA8 pixels in the engine format 0 (R8G8B8A8), 1 (R8G8B8, alpha dropped), 7 (BC1)
// or 9 (BC3), with its mip
// chain when `mipmaps` is set.
Bytes btxFromRgba(const std::string& name, u16 width, u16 height, const Bytes& rgba, u8 format, bool mipmaps);

} // namespace kivo::tools
