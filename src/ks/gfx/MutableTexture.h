#pragma once
// Textures the processor writes: a texture of one level whose texels are written through a
// storage block it keeps (opened with prepareStorage, made the texture's content again with
// createNvnTexture). The glyph cache textures and font pages are such textures.
#include "common/Types.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/Sampler.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::gfx {

struct MutableTextureDesc {
    const char* name = nullptr;
    u32 width = 0;
    u32 height = 0;
    u32 depth = 1;
    u32 format = 0; // the engine's format id
    u32 paletteCount = 0;
    u32 usage = 0;
    u8 storageMode = 0; // non-zero: the storage is not the processor's to write
    SamplerDesc sampler;
};

class MutableTexture : public Texture {
public:
    static constexpr u32 UsageProcessorWrite = 4;

    // `storagePool` gives the processor-side storage. Without a device, or for a format the host
    // cannot store, the texture is not created (isCreated answers false).
    MutableTexture(const MutableTextureDesc& desc, ks::memory::MemoryPool* storagePool);
    ~MutableTexture() override;

    bool isCreated() const { return nvnTexture != nullptr; }
    // Opens the texture for processor writes: its level-0 storage (zero at first), row pitch
    // getRowPitch bytes. Null when the texture is not processor-writable, its storage mode is
    // set, or the storage cannot be had.
    u8* prepareStorage();
    // Closes the write: the storage becomes the texture's content. False when it was not open.
    bool createNvnTexture();
    bool isOpen() const { return open != 0; }

    u32 getRowPitch() const { return rowPitch; }
    // Bytes of the level-0 image as the format table counts them.
    u64 getLevelSize() const { return levelSize; }
    u32 getFormatId() const { return formatId; }
    u8 getStorageMode() const { return storageMode; }
    u32 getUsage() const { return usage; }

private:
    ks::memory::MemoryPool* storagePool;
    u8* storage = nullptr;
    u32 rowPitch = 0;
    u64 levelSize = 0;
    u32 formatId;
    u32 usage;
    u8 storageMode;
    u8 open = 0;
};

} // namespace ks::gfx
