#pragma once
// The texture descriptions the graphics manager makes textures from, and the two factories the
// effect library asks: a texture from 32-bit pixels and one from BTX file bytes, both made by
// the graphics manager (its render-texture factory and its BTX textures), which hands the same
// content out again while it is alive.
#include <memory>
#include <string>
#include <vector>

#include "common/Types.h"
#include "ov/graphics/Texture.h"

namespace Ov::Graphics {

struct TextureDescription {
    std::string name; // a path or a name: engine names use what follows the last '/' or '\\'
    u32 format = 2;   // framework formats 1-11; 2: 32-bit RGBA pixels
    u32 width = 0;
    u32 height = 0;
    u32 depth = 1;
    u32 levels = 1;
    u32 layers = 1;
    u32 rowPitch = 0;
    // The level-0 content when `initialPixels` is empty and `rawPixelCount` is at least 1.
    const void* pixels = nullptr;
    i32 kind = 1;        // 3: a depth target (no engine texture)
    u8 renderTarget = 0; // the use byte: a texture the game draws into
    u8 wideUsage = 0;
    u8 shaderWritable = 0;
    std::vector<u8> initialPixels;
    i32 rawPixelCount = 0;
    // Descriptions of one source share the image their content is copied from.
    const void* sourceIdentity = nullptr;
    // Non-zero: GetRenderTexture hands out a live texture of this hash and use byte again.
    u64 contentHash = 0;
};

// How a texture is made from BTX bytes.
struct BtxDescription {
    u8 renderTarget = 0; // a render texture the image is copied into
    u8 flag40 = 0;
    u8 writable = 0;
    u8 fromTable = 0;
    // The R8G8B8A8 colours of a P8 or P4 image, which its file does not carry.
    const void* palette = nullptr;
    u16 paletteCount = 0;
};

// Level-0 pixels written into an existing texture: the inline bytes, else the external ones.
struct ImageRecord {
    u32 width = 0;
    u32 height = 0;
    u32 rowPitch = 0; // 0: rows are packed
    std::vector<u8> bytes;
    const void* external = nullptr;
    u64 externalSize = 0;
};

// Null for a format other than 2, a zero size, a pitch under width x 4, no pixels or no
// graphics manager.
std::shared_ptr<Texture> GetPixelTexture(const TextureDescription& description);

// A paletted texture (kind 1) from 32-bit pixels whose red channel holds the indices, with the
// 256 x 1 palette texture of `colors` (R8G8B8A8, `colorCount` of them) as its second palette
// entry, which the palette bind hands to the draw. Null as above, and without colours.
inline constexpr u32 PaletteTextureSize = 256;
std::shared_ptr<Texture> GetPalettedTexture(const TextureDescription& d, const u8* colors, u32 colorCount);
// A plane of a two-plane picture, written again later (WriteTexturePixels): format 10, one 8-bit
// channel, or 11, two interleaved 8-bit channels. Null for another format, a zero size, a pitch
// under one row, or no graphics manager.
std::shared_ptr<Texture> GetPlaneTexture(const TextureDescription& description);
// Null for bytes that are not a BTX block ("btx" and a zero byte first) or without a graphics
// manager; a damaged block gives a texture without an engine texture.
std::shared_ptr<Texture> GetBtxTexture(const void* data, u64 size, u32 options);

} // namespace Ov::Graphics
