#pragma once
// The texture side of the glyph cache: three kinds of 8-bit glyph texture (face, outline,
// shadow), each with up to four buffers of which one is current per frame. Finished glyph
// renderings wait in the pending list; once a frame `update` copies their images in, split
// five ways over a job processor. A multi-buffered kind writes into a staging image that every
// buffer is brought up to date from before it becomes current.
#include "common/Types.h"
#include "ks/fnd/IntrusiveList.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/fnd/UnCopyable.h"
#include "ks/font/FontDatabase.h"

namespace ks::memory {
class MemoryPool;
}
namespace ks::gfx {
class MutableTexture;
class TextureDb;
} // namespace ks::gfx
namespace ks::thread {
class JobProcessor;
}

namespace ks::text::font {

class FontRenderingJob;

enum FontTextureKind : u32 { FontTextureFace = 0, FontTextureOutline = 1, FontTextureShadow = 2, FontTextureKinds = 3 };

struct GlyphRect {
    u16 x;
    u16 y;
    u16 width;
    u16 height;
};

// One kind's result in a rendering job: state 3 = no image of this kind.
struct RenderedGlyphImage {
    static constexpr u32 None = 3;
    u32 state = None;
    u8* pixels = nullptr; // rows packed, width bytes each
    GlyphRect target{};
};

struct FontTextureDesc {
    ks::memory::MemoryPool* objectPool = nullptr;  // texture objects and the staging block
    ks::memory::MemoryPool* storagePool = nullptr; // texel storage
    u8 usage = 0;
    u8 unfiltered = 0; // nearest sampling instead of linear
    u8 outline = 0;
    u8 shadow = 0;
    u8 bufferCount = 1;                     // 1 to 4
    ks::gfx::TextureDb* registry = nullptr; // null: the graphics system's texture database
};

class FontTexture : public ks::fnd::IntrusiveRefCounter,
                    public ks::fnd::UnCopyable,
                    public database_entity_t<FontTexture> {
public:
    static constexpr u32 MaxBuffers = 4;
    static constexpr u32 RectCapacity = 2048; // a list count of 2048 means overflowed
    static constexpr u32 Slices = 5;

    struct RectList {
        GlyphRect rects[RectCapacity];
        u32 count;
    };

    struct Plane {
        u32 current;
        u32 count;
        u32 dirty;
        i32 owned[MaxBuffers];
        i32 ids[MaxBuffers];
        RectList lists[MaxBuffers];
        u8* staging;
        u8* mapped;
    };

    // A block of `pool` (the "FONT" area); created with one reference, holding no buffers.
    static FontTexture* make(ks::memory::MemoryPool* pool);
    // Destroys the jobs still pending, then releases the buffers.
    ~FontTexture() override;
    static void operator delete(void* p);

    // Releases the old buffers, then creates width x height buffers for the face and, when the
    // descriptor asks, the outline and the shadow, registered under "_text_font_<kind>_<n>".
    // False at the first texture or staging block that cannot be had.
    bool create(u32 width, u32 height, const FontTextureDesc& desc);
    // Binds registered textures (-1: a kind without one), one buffer each. Always true.
    bool initialize(const u32& faceId, const u32& outlineId, const u32& shadowId,
                    ks::gfx::TextureDb* registry = nullptr);
    void releaseBuffers();

    bool hasOutlineTexture() const { return hasTexture(FontTextureOutline); }
    bool hasShadowTexture() const { return hasTexture(FontTextureShadow); }

    // Takes a finished rendering over (the rendering queue's synchronisation).
    void addPending(FontRenderingJob* job);
    // Copies the pending images in and advances every kind's buffer; the mask of kinds whose
    // textures changed. A job an open buffer could not take stays pending for the next update.
    u32 update(ks::thread::JobProcessor& processor);

    u32 getWidth() const { return width; }
    u32 getHeight() const { return height; }
    const Plane& getPlane(u32 kind) const { return planes[kind]; }
    u64 getPendingCount() const { return pending.size(); }
    // The registered texture of a kind's current buffer, when it is one this code can write.
    ks::gfx::MutableTexture* getCurrentTexture(u32 kind) const;
    u8 tint = 1;
    u8 characterTint = 1;
    u8 externalStorage = 0;

private:
    explicit FontTexture(ks::memory::MemoryPool* pool);
    bool hasTexture(u32 kind) const;
    ks::gfx::TextureDb* registryOf() const;
    ks::gfx::MutableTexture* textureOf(i32 id) const;

    ks::memory::MemoryPool* pool;
    Plane planes[FontTextureKinds];
    ks::fnd::IntrusiveList<FontRenderingJob> pending;
    u8* staging = nullptr;
    u64 stagingSize = 0;
    u32 width = 0;
    u32 height = 0;
    ks::gfx::TextureDb* registry = nullptr;
};

} // namespace ks::text::font
