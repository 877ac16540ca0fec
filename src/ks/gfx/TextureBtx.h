#pragma once
// Textures read from BTX data, and the texture database's factory that makes them.
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/TextureDb.h"

namespace ks::gfx {

class TextureBtx : public Texture {
public:
    // Request flag that keeps the texture linear whatever the image allows.
    static constexpr u32 FlagNoSrgb = 0x40000;

    // The texture of the BTX bytes the description's resource holds (its decompressed bytes
    // when it was a compressed block), from the description's pool (the graphics system's
    // without one). Null with a log line naming the texture when the bytes are no whole BTX
    // image or the device cannot make it.
    static TextureRef* create(const TextureDescription& description);
    // The factory's test: the resource's bytes start as a BTX of a known version.
    static bool accepts(const TextureDescription& description);
};

// Adds the BTX factory to the process-wide factory list, once.
void registerBtxTextureFactory();

} // namespace ks::gfx
