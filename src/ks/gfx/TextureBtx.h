#pragma once
// Textures read from BTX data, and the texture database's factory that makes them.
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/TextureDb.h"

namespace ks::archive {
class CompressibleData;
}

namespace ks::gfx {

class TextureBtx : public Texture {
public:
    // Request flag that keeps the texture linear whatever the image allows.
    static constexpr u32 FlagNoSrgb = 0x40000;

};

// What a BTX texture is made from.
struct BtxTextureDescriptor {
    ks::archive::CompressibleData* resource; // its decompressed bytes when it was a compressed block
    ks::memory::MemoryPool* pool;
    u32 flags;       // texture flags; 0x40000 forbids sRGB
    u8 maxLevel;     // the largest mip level count minus 1 allowed
    const char* name; // for the log line; may be null
    // The colours of a P8 or P4 image (the file carries none): its indices are converted through
    // them as they are stored. Without them such an image is refused.
    const void* palette = nullptr;
    u16 paletteCount = 0;
    u32 paletteFormat = 0; // the engine's format id of the colours (R8G8B8A8)
};

// The resource's bytes start as a BTX of a known version (below 0x104).
bool isBtxData(const ks::archive::CompressibleData& resource);
// A texture (reference count 0) of the resource's BTX image: at most maxLevel + 1 levels, a cube
// map when the header says cube (even with 3D), sRGB when the descriptor, the header's bit 3 and
// its colour-space byte allow it, mode byte and sampler from the header. Null with a log line
// naming the texture when the bytes are no whole BTX image or the device cannot make it.
TextureBtx* createTextureBtx(const BtxTextureDescriptor& descriptor);

// Adds the BTX factory (createTextureBtx without a level limit, over isBtxData) to the
// process-wide factory list, once.
void registerBtxTextureFactory();

} // namespace ks::gfx
