#pragma once
// The engine's own image files (".btx"): a header, the image name and the mip chain, levels
// from the largest, each row padded to the format's pitch. Header fields read (little-endian):
//   0x00 "btx\0", 0x04 u16 version (below 0x104), 0x06 u8 colour space (0 allows sRGB),
//   0x08 u16 width, 0x0A u16 height, 0x0C u32 name offset, 0x10 u8 format (0-40),
//   0x11 u8 tiling mode (2: rows and heights padded to 32 texels; 3, a console GPU's own
//   layout, is refused), 0x12 u8 mip levels minus 1, 0x13 u8 wrap, 0x14 u8 mag filter,
//   0x15 u8 min filter, 0x16 u8 mode byte, 0x17 u8 flags (bit 0 cube map, bit 2 3D, bit 3 never
//   sRGB), 0x18 u32 data offset, 0x28 u16 depth.
// The data is face after face (six for a cube map), each with its levels from the largest; a 3D
// image (flag bit 2, or a depth above 1) has level after level, each of its depth halved per
// level (never below 1) slices. Each level is sized from its own width and height; a level whose
// width or height shifts to 0 takes no bytes and ends the chain (computeMipChainOffset).
#include <string>

#include "common/Types.h"

namespace nvn {
class Device;
class Texture;
} // namespace nvn

namespace ks::gfx {

// "btx" and a zero byte, then a version below 0x104.
bool isBtxSupported(const void* data, u64 size);

class BtxImage {
public:
    static constexpr u32 HeaderSize = 0x2A;
    static constexpr u16 MaxVersion = 0x103;
    static constexpr u32 MaxLevels = 16;

    // Checks the header against the bytes: the name inside and terminated, a known format, a
    // size other than 0, and the whole mip chain of every face inside. False with `error` set.
    bool parse(const void* data, u64 size, std::string* error);

    // Cube map wins over 3D when the header says both.
    bool isCubeMap() const { return cube; }
    bool is3D() const { return volume; }
    u32 faceCount() const { return cube ? 6 : 1; }
    u32 depth() const { return depthCount; }
    // Slices of a level of a 3D image; 1 otherwise.
    u32 levelDepth(u32 level) const;

    const char* name() const { return imageName; }
    u32 format() const { return formatId; }
    // The levels that hold texels (at most the header's count).
    u32 levelCount() const { return levels; }
    u32 levelWidth(u32 level) const;
    u32 levelHeight(u32 level) const;
    // Bytes between rows; tiling mode 2 pads the width to 32 texels first.
    u32 levelPitch(u32 level) const;
    // Rows of a slice (block rows for block formats); tiling mode 2 pads the height to 32.
    u32 levelRows(u32 level) const;
    // Bytes of one slice (or face) of a level.
    u64 levelSize(u32 level) const;
    // The first slice of a level of a face.
    const u8* levelData(u32 level, u32 face = 0) const;
    u8 minFilter() const { return bytes[0x15]; }
    u8 magFilter() const { return bytes[0x14]; }
    u8 wrap() const { return bytes[0x13]; }
    u8 modeByte() const { return bytes[0x16]; }
    // 0, or 2 for rows and heights padded to 32.
    u32 tilingMode() const { return padded ? 2 : 0; }
    bool allowsSrgb() const { return bytes[0x06] == 0 && (bytes[0x17] & 8) == 0; }

    // Makes a 2D, cube-map or 3D texture of the image's levels on `device` and writes their
    // texels; R8G8B8 is stored as R8G8B8A8. With `srgb` and an image that allows it, the colour
    // formats that have one sample through an sRGB format. False with `error` set for formats
    // the host cannot store (paletted, depth and the formats without a host format).
    bool createTexture(nvn::Device& device, nvn::Texture& texture, bool srgb, std::string* error) const;
    bool createTexture(nvn::Device& device, nvn::Texture& texture, std::string* error) const {
        return createTexture(device, texture, false, error);
    }

private:
    const u8* bytes = nullptr;
    u64 size = 0;
    const char* imageName = nullptr;
    u32 formatId = 0;
    u32 width = 0;
    u32 height = 0;
    u32 levels = 0;
    u32 depthCount = 1;
    bool cube = false;
    bool volume = false;
    bool padded = false; // tiling mode 2
    u64 dataOffset = 0;
    u64 faceBytes = 0; // one face's whole chain
};

} // namespace ks::gfx
