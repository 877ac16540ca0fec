#pragma once
// Glyph cache textures over the test process's render device, registered in a texture
// registry of their own, and their texels read back.
#include <vector>

#include "ks/font/FontRenderingQueue.h"
#include "ks/font/FontTexture.h"
#include "ks/gfx/DeviceFixture.h"
#include "ks/gfx/MutableTexture.h"
#include "ks/gfx/TextureDb.h"

namespace ks::text::font::test {

class GlyphTextures {
public:
    explicit GlyphTextures(ks::memory::MemoryPool* pool) : pool(pool) { registry.initialize(pool); }
    ~GlyphTextures() { registry.finalize(); }

    static bool ready() { return kivo::test::GfxDevice::get().isReady(); }

    // With one reference; null when it could not be created.
    FontTexture* make(u32 width, u32 height, u8 buffers = 1, bool outline = false, bool shadow = false,
                      ks::memory::MemoryPool* storage = nullptr) {
        FontTexture* t = FontTexture::make(pool);
        FontTextureDesc d;
        d.objectPool = pool;
        d.storagePool = storage;
        d.bufferCount = buffers;
        d.outline = outline ? 1 : 0;
        d.shadow = shadow ? 1 : 0;
        d.registry = &registry;
        if (t != nullptr && !t->create(width, height, d)) {
            t->releaseReference();
            return nullptr;
        }
        return t;
    }

    // The texels of one buffer of a kind, as drawing would sample them.
    std::vector<u8> read(const FontTexture& t, u32 kind, u32 buffer) {
        std::vector<u8> out(u64(t.getWidth()) * t.getHeight(), 0xEE);
        const i32 id = t.getPlane(kind).ids[buffer];
        auto* texture =
            id < 0 ? nullptr : dynamic_cast<ks::gfx::MutableTexture*>(registry.findInstanceTexture(u32(id)));
        if (texture == nullptr || texture->getNvnTexture() == nullptr) return {};
        ks::gfx::RenderDev::getInstance().readPixels(*texture->getNvnTexture(), 0, 0, i32(t.getWidth()),
                                                     i32(t.getHeight()), out.data(), out.size());
        return out;
    }

    ks::memory::MemoryPool* pool;
    ks::gfx::TextureDb registry;
};

// A finished rendering of fixed images: each kind given a value fills its rectangle.
class ImageJob : public FontRenderingJob {
public:
    ImageJob(ks::memory::MemoryPool* pool, FontTexture* t, const GlyphRect& r, std::vector<std::pair<u32, u8>> fills)
        : FontRenderingJob(pool, t, nullptr) {
        const u32 size = u32(r.width) * r.height;
        u8* block = allocatePixels(u64(size == 0 ? 1 : size) * FontTextureKinds);
        for (auto [kind, value] : fills) {
            u8* image = block + u64(size) * kind;
            for (u32 i = 0; i < size; ++i)
                image[i] = static_cast<u8>(value + i % 7);
            images[kind] = {kind, image, r};
        }
    }
    void render(u8*, u32) override {}
    // The texel the job gives (x, y) of its rectangle.
    static u8 texel(u8 value, const GlyphRect& r, u32 x, u32 y) {
        return static_cast<u8>(value + (y * r.width + x) % 7);
    }
};

} // namespace ks::text::font::test
