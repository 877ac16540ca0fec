#pragma once
// Textures made from a description in memory (built-in textures, glyph textures, font pages,
// images the game builds at run time). They are always writable (flag 0x10): their texels are
// written through the texture write protocol (prepareStorage, writePixels, createNvnTexture).
#include "common/Types.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/Sampler.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::gfx {

struct MutableTextureDesc {
    const char* name = nullptr;
    const void* initialData = nullptr; // the whole chain; null: zeroed storage of its own
    u32 width = 0;
    u32 height = 0;
    u32 depth = 1;
    u32 format = 0; // the engine's format id
    u32 flags = 0;  // texture flags; 0x10 is always added
    u32 pitch = 0;  // 0: the format's
    u16 paletteCount = 0;
    u32 paletteFormat = 0;
    const void* paletteData = nullptr; // null: a zeroed palette of its own
    SamplerDesc sampler;
    u8 modeByte = 0;
    u32 tiling = 0;
    u8 levelCountMinus1 = 0;
};

class MutableTexture : public Texture {
public:
    // `pool` gives the palette and the texture's CPU copy of its texels. Without a device, or
    // for a format the host cannot store, the texture is not created (isCreated answers false).
    MutableTexture(const MutableTextureDesc& desc, ks::memory::MemoryPool* pool);

    bool isCreated() const { return nvnTexture != nullptr; }
    // Bytes between rows of the storage a write maps.
    u32 getRowPitch() const { return pitch; }
    // Bytes of one level-0 image as the format table counts them.
    u64 getLevelSize() const;
    u32 getFormatId() const { return format; }
    // The tiling mode: 3 keeps the storage in the GPU's own layout, not the processor's.
    u32 getStorageMode() const { return tilingMode; }
};

} // namespace ks::gfx
