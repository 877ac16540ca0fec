#pragma once
// Textures the engine renders into: a colour target with, unless flag 0x100 is given, a
// depth-stencil companion registered in the texture database as "<name> [depth-stencil]". A
// texture's sampler is acquired lazily from the graphics system's sampler cache on the next
// handle request after its sampler settings changed.
#include <string>

#include "common/Types.h"
#include "ks/archive/CompressibleData.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/gfx/Sampler.h"
#include "ks/gfx/TextureCore.h"
#include "nvn/Texture.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::gfx {

class BtxImage;
class TextureDb;

// A texture object of the graphics core: reference counted, with its own platform texture.
// The file data a texture was made from; frees what it owns with the texture.
class ResTex : public ks::archive::CompressibleData {
public:
    ResTex() : CompressibleData({nullptr, 0}, false, nullptr) {}
};

class Texture : public ks::fnd::IntrusiveRefCounter, public TextureCore {
public:
    Texture() = default;
    ~Texture() override;
    static void operator delete(void* p);

    // Makes the platform texture (one level) and registers it under a texture descriptor.
    bool setUp(u32 width, u32 height, nvn::Format format, u32 flags);
    // The same from a BTX image's faces, levels and sampler bytes, sampled as sRGB when `srgb`
    // and the image allow it; false with `error` set.
    bool setUpFromBtx(const BtxImage& image, bool srgb, std::string* error);

    u32 getWidth() const override { return width; }
    u32 getHeight() const override { return height; }
    // Clears a colour target as its clear mask says (bit 0 colour, bit 1 depth, bit 2 stencil;
    // depth and stencil only with a companion), binding it alone for the clear; when it was one
    // of the pending targets they are bound again afterwards, otherwise it stays bound. Other
    // textures are left alone.
    void activate() override;
    void applyViewport() override;
    void applyScissor() override;
    bool isTexture() const override { return true; }
    // Rows of width x 4 bytes into `out`, read through a staging stride of max(32, 4 x width).
    bool readBack(void* out, u64 size) override;
    // Records the texture as pending target `index` with the multisample state of its samples.
    void bindAsRenderTarget(u32 index, Surface* depthStencil) override;

    // The sampler settings: changing them re-acquires the sampler on the next handle request.
    void setSamplerDescription(const SamplerDesc& desc);
    // The first two sampler words (filter word: minification, magnification; wrap word: the
    // three wrap modes), which a layout record may set on the texture it draws; false when the
    // texture already had them.
    bool setSamplerWords(u32 filterWord, u32 wrapWord);
    void setMipmapped(bool on);
    // {sampler id, texture descriptor}, re-acquiring the sampler when its settings changed.
    u64 getTextureHandle() const override;
    // The handle with the first eight bytes of the sampler settings taken from two sampler
    // words (filter word: minification filter, then magnification; wrap word: the three wrap
    // modes); the sampler stays with the texture until other words are asked for.
    u64 getTextureHandleWith(u32 filterWord, u32 wrapWord) const;
    i32 getSamplerId() const { return samplerId; }
    const SamplerDesc& getSamplerDescription() const { return samplerDesc; }
    u32 getFlags() const { return flags; }

    // The minification filter a filter mode samples with, as the engine's filter code (the
    // code the sampler builder maps to the platform value).
    static u8 minFilterCode(u8 filterMode, bool mipmapped);

    // The record of the file data: a decompressed image moved in stays until the texture goes.
    ResTex& getResource() { return resource; }
    const ResTex& getResource() const { return resource; }

protected:
    ResTex resource;
    // The handle caches, brought up to date by the handle request.
    mutable u64 handle = 0;
    mutable i32 handleSamplerId = -2; // the sampler the handle was made with; -2 before the first
    mutable i32 wordSamplerId = -1;   // of getTextureHandleWith, for wordKey
    mutable u64 wordKey = 0;
    mutable u32 wordMipWord = 0;
};

// What a render texture is made from.
struct RenderTextureDesc {
    u16 width = 0;
    u16 height = 0;
    u32 colorFormat = 0; // engine format (the texture format table's index)
    // Bytes 4-7 and 0-3 of the sampler description (wrap modes; filters), in that order.
    u32 samplerWords[2] = {0x101, 0x105};
    u8 modeByte = 0;
    u32 tilingMode = 0;
    u32 flags = 0; // 0x100: no depth-stencil companion; 0x400 multisampled; 0x8 sRGB; 0x2000 keeps content
    u32 depthStencilFormat = 14; // D24S8; 29 makes a D32F companion
    const char* name = "";
    u32 sampleCount = 0;
};

struct RenderTextureResult {
    u32 id; // kInvalidTextureId on failure
    bool ok;
};

// Makes a render texture from `pool` and registers it in the graphics system's texture
// database under the description's name; the database's instance owns it.
RenderTextureResult createRenderTexture(const RenderTextureDesc& desc, ks::memory::MemoryPool* pool);

class RenderTexture : public Texture {
public:
    static constexpr u32 FlagNoDepthStencil = 0x100;

    RenderTexture() = default;
    // Constructs and sets up (init) with the companion registered in `db`.
    RenderTexture(const RenderTextureDesc& desc, ks::memory::MemoryPool* pool, TextureDb* db);
    ~RenderTexture() override;

    // The colour target and, unless flag 0x100 is given, its depth-stencil companion from `pool`
    // registered in `db` (null: the graphics system's database) as "<name> [depth-stencil]";
    // without room for it the texture is a colour target alone. The mode byte, tiling mode and
    // sampler words come from the description. False when the colour target could not be made.
    bool init(const RenderTextureDesc& desc, ks::memory::MemoryPool* pool, TextureDb* db = nullptr);
    // A write into layer 0 of an open write (prepareStorage).
    void writePixels(u32 x, u32 y, u32 width, u32 height, const void* source) {
        TextureCore::writePixels(x, y, 0, width, height, source);
    }

    u32 getDepthStencilInstance() const { return depthInstance; }
    Texture* getDepthStencil() const { return companion; }

private:
    TextureDb* db = nullptr;
    Texture* companion = nullptr;
    u32 depthInstance = 0xFFFFFFFFu;
};

} // namespace ks::gfx
