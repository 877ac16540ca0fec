#pragma once
// The CPU-side state every texture carries (TextureCoreBase) and the texture over the platform
// graphics API (TextureCore): creation from a description, the palette, and the one protocol
// by which texels are written: prepareStorage, any number of writePixels, createNvnTexture.
#include "common/Types.h"
#include "ks/fnd/Allocator.h"
#include "ks/gfx/Sampler.h"
#include "ks/gfx/Surface.h"
#include "nvn/Texture.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::gfx {

class RenderDev;

// The palette of a paletted texture.
class TextureClut {
public:
    static constexpr u32 KindIndex8 = 2;
    static constexpr u32 KindIndex4 = 3;

    TextureClut() = default;
    virtual ~TextureClut();
    TextureClut(const TextureClut&) = delete;
    TextureClut& operator=(const TextureClut&) = delete;

    // Frees owned data and forgets the palette.
    void reset();
    // The RGBA8 colour of an entry (0 past the count or for a palette format other than
    // R8G8B8A8).
    u32 colorOf(u32 index) const;

    u32 format = 0;
    u32 kind = KindIndex8;
    u32 count = 0;
    u32 flags = 0;
    u8* data = nullptr;
    u8* mapped = nullptr;
    ks::memory::MemoryPool* owner = nullptr;
    u8 ownsData = 0;
};

// The pixel converter's temporary memory, from the texture's own pool.
class TexturePoolAllocator : public ks::fnd::IAllocator {
public:
    explicit TexturePoolAllocator(ks::memory::MemoryPool* pool) : pool(pool) {}
    void* allocate(u64 size, u32 alignment) override;
    void free(void* ptr) override;

private:
    ks::memory::MemoryPool* pool;
};

class TextureCoreBase : public Surface {
public:
    static constexpr u32 FlagLinear = 0x4;
    static constexpr u32 FlagSrgb = 0x8;
    static constexpr u32 FlagWritable = 0x10;
    static constexpr u32 FlagCubeMap = 0x80;
    // A target that holds a picture over frames (made from an image, drawn into now and then).
    static constexpr u32 FlagKeepsContent = 0x2000;
    static constexpr u32 FlagMultisample = 0x400;
    static constexpr u32 FlagColorTarget = 0x100000;
    static constexpr u32 FlagDepthTarget = 0x200000;
    static constexpr u32 Flag3D = 0x1000000;
    static constexpr u32 ChangedModeByte = 0x2;

    TextureCoreBase() = default;
    ~TextureCoreBase() override;

    // False while the texture has nothing that could be sampled.
    bool isValid() const override { return true; }
    // The combined texture and sampler handle shaders sample it through; 0 without one.
    virtual u64 getTextureHandle() const { return 0; }
    // Called by every bind for sampling: a texture drawn into since its last sampling gets its
    // render-target barrier first.
    void noteSampled() const {
        if (boundAsTarget) {
            renderTargetBarrier();
            boundAsTarget = 0;
        }
        sampled = 1;
    }
    // The barrier between drawing into the texture and sampling it; nothing for plain textures.
    virtual void renderTargetBarrier() const {}
    bool isBoundAsTarget() const { return boundAsTarget != 0; }
    // The next bind looks its sampler up again.
    void markSamplerDirty() const { samplerDirty = 1; }
    bool wasSampled() const { return sampled != 0; }

    // Sets up the palette: nothing for a count of 0; kind 2 for P8 textures, 3 otherwise; the
    // given data, or a zeroed block of count entries from `pool` that the palette owns.
    virtual bool setupPalette(u32 textureFormat, u32 paletteFormat, u32 count, const void* data, u32 paletteFlags,
                              ks::memory::MemoryPool* pool);

    u32 getFormat() const { return format; }
    u32 getStorageFormat() const { return storageFormat; }
    u32 getTextureFlags() const { return flags; }
    u32 getChangeFlags() const { return changeFlags; }
    u32 getDepth() const { return depth; }
    u32 getPitch() const { return pitch; }
    u32 getLevelCount() const { return u32{levelCountMinus1} + 1; }
    u32 getTilingMode() const { return tilingMode; }
    u8 getModeByte() const { return modeByte; }
    // Changing the mode byte sets change flag bit 1.
    void setModeByte(u8 mode);
    void setTilingMode(u32 mode) { tilingMode = mode; }
    u32 getFlags() const { return flags; }
    // Flags a pass marks the texture with while it reads it (the lighting pass's depth).
    void setFlagBits(u32 bits, bool on) { flags = on ? flags | bits : flags & ~bits; }
    const TextureClut& getPalette() const { return clut; }
    TextureClut& getPalette() { return clut; }
    // Layers of level 0: six faces of a cube map, the slices of a 3D texture, else 1.
    u32 getLayerCount() const;
    // The texture's CPU copy of its whole chain (owned, or the data it was made from); null
    // without one.
    const u8* getSourceData() const { return sourceData; }
    bool ownsSourceData() const { return ownsSource != 0; }
    // After creation from data the texture does not own: the texels are on the GPU and the
    // data stays its caller's.
    void forgetSourceData() {
        if (!ownsSource) sourceData = nullptr;
    }

protected:
    // Owned CPU data for the whole chain in the storage format (alignment 256), zeroed.
    bool allocateOwnedData(ks::memory::MemoryPool* pool);
    void releaseStorage();
    u64 chainBytes() const;

    SamplerDesc samplerDesc;
    u32 samplerVariant = 0; // bit 0: sampled with mipmaps
    mutable i32 samplerId = -1;
    mutable u8 samplerDirty = 1;
    u32 format = 0;
    u32 storageFormat = 0;
    u32 flags = 0;
    u32 changeFlags = 0;
    u32 width = 0;
    u32 height = 0;
    u32 depth = 0;
    u32 requestedWidth = 0;
    u32 requestedHeight = 0;
    u32 requestedDepth = 0;
    u8* sourceData = nullptr;
    u8* mapped = nullptr;
    TextureClut clut;
    u8 modeByte = 0;
    u32 tilingMode = 0;
    u32 pitch = 0;
    u8 levelCountMinus1 = 0;
    mutable u8 boundAsTarget = 0;
    mutable u8 sampled = 0;
    ks::memory::MemoryPool* pool = nullptr;
    u8 ownsSource = 0;
    u8 ownedDataPending = 0; // made without pixel data and without room for its own copy yet
};

class TextureCore : public TextureCoreBase {
public:
    // What prepareStorage maps: rows getPitch() bytes apart while the write is open.
    struct Mapping {
        u8* data;
        bool ok;
    };
    // The target the engine gives a texture: cube map by flag, else 3D for a depth above 1,
    // 2D for a height above 1, else 1D.
    enum class Target : u8 { Target1D, Target2D, Target3D, TargetCube };

    ~TextureCore() override;

    bool isValid() const override { return nvnTexture != nullptr; }
    nvn::Texture* getNvnTexture() const { return nvnTexture; }
    i32 getDescriptorIndex() const { return descriptorIndex; }
    Target getTarget() const { return target; }

    // Creates size, format, levels, storage and texels in one go from a chain laid out as
    // computeMipChainOffset says (or zeroed owned CPU data without `pixels`). R8G8B8 and the
    // paletted formats are stored as R8G8B8A8 (through the palette). False when the device is
    // not ready or cannot make it, or for a format the host cannot store.
    bool create(u8 levelCountMinus1, u32 format, u32 flags, u32 pitch, u32 width, u32 height, u32 depth,
                const void* pixels, ks::memory::MemoryPool* pool);

    // Opens a write: the user staging block, the texture's own CPU data, or a staging block
    // of max(pitch, 32) x height x layers from the device. Fails without flag 0x10 or with
    // more than one level.
    Mapping prepareStorage();
    // Writes a rectangle of tightly packed source texels into the mapped storage at (x, y) of
    // a layer, by format (see the table in TextureCore.cpp); nothing for zero-sized or
    // out-of-range rectangles, formats it does not handle, or without an open write.
    void writePixels(u32 x, u32 y, u32 layer, u32 width, u32 height, const void* source);
    // Ends the write: the mapped texels become the texture's level 0; the pitch is restored.
    bool createNvnTexture();
    bool isOpen() const { return mapped != nullptr; }
    // Sets every byte of the CPU data (whole chain) to `value`.
    void fill(u8 value);
    // A caller's own block prepareStorage maps instead of the texture's storage (null: none).
    void setUserStaging(u8* block) { userStaging = block; }

    // Makes the texture a colour target of the device's render-target memory (replacing any
    // platform texture it had): one level, flag 0x100000 added. R8G8B8A8, L8, A8, L8A8, U16U16,
    // F16F16 and F32 are kept, every other format is made as R8G8B8A8; with flag 0x400 it is a
    // multisample target of mapSampleCount(sampleCount) samples, which is resolved into a
    // single-sample texture when it is fenced for sampling.
    bool setupColorTarget(u32 width, u32 height, u32 format, u32 flags, ks::memory::MemoryPool* pool, u32 sampleCount,
                          const char* name);
    // The same as a depth-stencil target (flag 0x200000): D24S8, or D32F for format 29.
    bool setupDepthTarget(u32 width, u32 height, u32 format, u32 flags, u32 sampleCount, const char* name);
    // Colour targets fence colour writes (resolving a multisample target), depth targets depth
    // writes.
    void renderTargetBarrier() const override;
    // Samples of the platform target: 0 for a single-sample one.
    u32 getSampleCount() const { return sampleCount; }
    // 1 -> 0, 2-3 -> 2, 4-7 -> 4, 8 and above -> 8, 0 stays 0.
    static u32 mapSampleCount(u32 count);
    // What shaders sample and read-back reads: the resolved copy of a multisample target, else
    // the platform texture.
    const nvn::Texture* getSampledNvnTexture() const {
        return sampleCount != 0 && resolved.isInitialized() ? &resolved : nvnTexture;
    }

protected:
    RenderDev* device = nullptr;
    nvn::Texture texture;
    nvn::Texture* nvnTexture = nullptr;
    u8* userStaging = nullptr;
    u32 stagingOffset = 0; // device pool address of an in-flight staging block, 0 when none
    u32 savedPitch = 0;
    i32 descriptorIndex = -1;
    Target target = Target::Target2D;
    // The single-sample texture a multisample target is resolved into for sampling.
    nvn::Texture resolved;
    u32 sampleCount = 0;

private:
    bool upload(const u8* pixels);
    bool setupTarget(u32 width, u32 height, u32 format, u32 flags, u32 samples, nvn::Format hostFormat);
};

} // namespace ks::gfx
