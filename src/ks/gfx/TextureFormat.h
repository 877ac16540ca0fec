#pragma once
// The engine's 41 texture formats (the ids BTX files and textures store) and the row pitch rule.
#include "common/Types.h"
#include "nvn/Types.h"

namespace nvn {
enum class Format : u32;
}

namespace ks::gfx {

struct TextureFormatInfo {
    const char* name;
    u32 bitsPerPixel;
    u32 blockWidth;  // row alignment in bytes for linear formats
    u32 blockHeight; // rows per block row; 1 for linear formats
    u32 alphaBits;
    u8 paletted;
    u8 compressed;
    // The host format the texels are stored in as they are; 0 when the host stores the format
    // converted (R8G8B8 and the paletted ones become R8G8B8A8) or cannot store it.
    u32 hostFormat;
};

constexpr u32 kTextureFormatCount = 41;

enum TextureFormatId : u32 {
    FormatR8G8B8A8 = 0,
    FormatR8G8B8 = 1,
    FormatP8 = 5,
    FormatP4 = 6,
    FormatBC1 = 7,
    FormatBC7 = 13,
};

// Null for ids above 40.
const TextureFormatInfo* getTextureFormatInfo(u32 format);

// Bytes of one row of `width` texels. An alignment of 0 takes the table's row alignment (32 for
// kind 3 with layout 0); layout 2 first rounds the width up to a multiple of 32. Block formats
// count 4-texel blocks. 0 for unknown formats.
u32 computeRowPitch(u32 format, u32 width, u32 alignment, u32 kind, u32 layout);

// The fields of a texture description the mip-size computation reads.
struct TextureSizeDesc {
    u16 width;
    u16 height;
    u8 format;
    u8 layout; // 2: heights (and level widths) padded to 32
};

// Bytes of one mip level of a description: computeTextureDataSize of the level's own size. 0 for
// an empty level or an unknown format.
u32 computeMipDataSize(const TextureSizeDesc& desc, u32 level);

// Bytes of one image (one level of one layer). A width or height of 0 gives 0. Tiling mode 2
// pads the height to 32 texels (and, without a given pitch, the width too); a pitch of 0 is the
// format's own (computeRowPitch); a height alignment of 0 is the format's block height. Block
// formats count whole 4 x 4 blocks. 0 for an unknown format or a size past 4 GiB.
u32 computeTextureDataSize(u32 format, u32 width, u32 height, u32 pitch, u32 heightAlignment, u32 tilingMode,
                           u32 kind);

// Byte offset of (layer, level) in a mip chain: layer after layer, each with its levels from the
// largest; a 3D chain (`is3D`) is level after level, each of max(depth >> level, 1) slices, and
// `layer` is then the slice. Level L is computeTextureDataSize of (width >> L, height >> L); a
// level that shifts to 0 takes no bytes. Level `levelCount` of the last layer is the end of the
// data.
u64 computeMipChainByteOffset(u32 format, u32 width, u32 height, u32 level, u32 layer, u32 levelCount,
                              u32 depthOrLayers, bool is3D, u32 tilingMode, u32 kind);
// The same as an address from `base`.
const u8* computeMipChainOffset(u32 format, u32 width, u32 height, const void* base, u32 level, u32 layer,
                                u32 levelCount, u32 depthOrLayers, bool is3D, u32 tilingMode, u32 kind);

// The sRGB form of a host format that has one; any other format as it is.
nvn::Format srgbFormatOf(nvn::Format f);

} // namespace ks::gfx
