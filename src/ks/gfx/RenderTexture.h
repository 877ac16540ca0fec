#pragma once
// Textures the engine renders into: a colour target with, unless flag 0x100 is given, a
// depth-stencil companion registered in the texture database as "<name> [depth-stencil]". A
// texture's sampler is acquired lazily from the graphics system's sampler cache on the next
// handle request after its sampler settings changed.
#include <string>

#include "common/Types.h"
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
    // Binds the target with its companion and clears as the clear record asks.
    void activate() override;
    void applyViewport() override;
    void applyScissor() override;
    bool isTexture() const override { return true; }
    // Rows of width x 4 bytes into `out`, read through a staging stride of max(32, 4 x width).
    bool readBack(void* out, u64 size) override;
    void bindAsRenderTarget(u32 index, Surface* depthStencil) override;

    // The sampler settings: changing them re-acquires the sampler on the next handle request.
    void setSamplerDescription(const SamplerDesc& desc);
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

protected:
    // The handle caches, brought up to date by the handle request.
    mutable u64 handle = 0;
    mutable i32 handleSamplerId = -2; // the sampler the handle was made with; -2 before the first
    mutable i32 wordSamplerId = -1;   // of getTextureHandleWith, for wordKey
    mutable u64 wordKey = 0;
    mutable u32 wordMipWord = 0;
};

struct RenderTextureDesc {
    u16 width = 0;
    u16 height = 0;
    nvn::Format colorFormat = nvn::Format::RGBA8;
    nvn::Format depthFormat = nvn::Format::Depth24Stencil8;
    u32 flags = 0; // 0x100: no depth-stencil companion
    const char* name = "";
};

class RenderTexture : public Texture {
public:
    static constexpr u32 FlagNoDepthStencil = 0x100;

    // The companion comes from `pool` and is registered in `db`; without room for it the
    // texture is a colour target alone.
    RenderTexture(const RenderTextureDesc& desc, ks::memory::MemoryPool* pool, TextureDb* db);
    ~RenderTexture() override;

    u32 getDepthStencilInstance() const { return depthInstance; }
    Texture* getDepthStencil() const { return companion; }

private:
    TextureDb* db;
    Texture* companion = nullptr;
    u32 depthInstance = 0xFFFFFFFFu;
};

} // namespace ks::gfx
