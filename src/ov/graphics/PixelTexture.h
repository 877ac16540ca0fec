#pragma once
// A texture the graphics manager makes over pixels the game converted itself (or over a BTX
// block kept as handed): a CPU-side object that keeps the uploaded pixels with their format,
// size and pitch; the back-end texture is made from it when it is first bound.
#include <memory>
#include <vector>

#include "common/Types.h"
#include "ov/graphics/Texture.h"

namespace Ov::Graphics {

// Pixel formats taken from converted pictures.
enum : u32 {
    TextureFormatNone = 0,   // not decoded here (a BTX block kept as handed)
    TextureFormatRGBA8 = 2,  // four bytes per pixel, R G B A
    TextureFormatIndex8 = 5, // one palette index per pixel
};

// Layer kinds of a texture: plain, layered (aura and mask layers), indexed with layering data.
enum : u8 {
    TextureLayerPlain = 0,
    TextureLayerLayered = 1,
    TextureLayerIndexed = 2,
};

// `storage` owns the pixel bytes (or the BTX block); it may be shared with whoever made the
// pixels, so a conversion buffer is not copied twice.
class PixelTexture : public Texture {
public:
    const u8* Pixels() const { return storage.get(); }
    bool IsBtx() const { return btx; }

    u32 format = TextureFormatNone;
    u32 width = 0;
    u32 height = 0;
    u32 pitch = 0;
    u64 size = 0; // bytes in storage
    std::shared_ptr<u8[]> storage;
    bool btx = false;
    u8 layerKind = TextureLayerPlain;
    std::vector<std::shared_ptr<PixelTexture>> layers;
};

// A zero-filled buffer, or null when memory is short.
std::shared_ptr<u8[]> AllocatePixelBytes(u64 size);

} // namespace Ov::Graphics
