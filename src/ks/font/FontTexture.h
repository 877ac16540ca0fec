#pragma once
// Glyph cache textures of the text engine (namespace ks::text::font): an 8-bit texture cut into
// sub-caches of equal cells, one glyph per cell. Finished glyph renderings wait in a pending
// list until the texture's per-frame processing copies them in; a sub-cache that changed is
// flushed (uploaded) afterwards. Every texture joins the engine's list while it exists.
#include "common/Types.h"
#include "ks/fnd/IntrusiveList.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/fnd/UnCopyable.h"
#include "ks/font/FontDatabase.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::text::font {

class FontRenderingJob;

struct GlyphRect {
    u32 x;
    u32 y;
    u32 width;
    u32 height;
};

struct FontTextureDesc {
    u32 cellWidth = 32;
    u32 cellHeight = 32;
    u32 columns = 8; // cells per sub-cache row
    u32 rowsPerSubCache = 2;
    u32 subCacheCount = 4; // stacked vertically
};

class FontTexture : public ks::fnd::IntrusiveRefCounter,
                    public ks::fnd::IntrusiveList<FontTexture>::Node,
                    public ks::fnd::UnCopyable,
                    public database_entity_t<FontTexture> {
public:
    struct Entry {
        u32 codePoint;
        u8 valid;
        u8 usedThisFrame;
        u8 rendered;
        u8 reserved;
    };

    struct SubCache {
        Entry* entries;
        u8 locked;
        u8 dirty;
        u32 uploads;
    };

    struct Usage {
        u32 requests = 0;
        u32 hits = 0;
        u32 misses = 0;
        u32 evictions = 0;
    };

    // Null when the pool has no room or the sizes are 0 or too large.
    static FontTexture* create(ks::memory::MemoryPool* pool, const FontTextureDesc& desc);
    // Destroys the jobs still pending, then the buffers.
    ~FontTexture() override;
    static void operator delete(void* p);

    // The cell of the glyph, reserving one (a free cell, or one not used this frame in an
    // unlocked sub-cache) when it is not there; false when every cell is taken. `isNew` tells
    // whether the glyph still has to be rendered.
    bool acquire(u32 codePoint, GlyphRect* cell, bool* isNew);

    // Font module, before drawing: new usage counts, and no entry of an unlocked sub-cache
    // counts as used this frame.
    void resetFrameUsage();
    // Takes a finished rendering over; its image is copied in by process.
    void addPending(FontRenderingJob* job);
    // Copies every pending image into the texture and destroys the jobs.
    void process();
    // Uploads sub-cache `index` when it changed.
    void flush(u32 index);

    void setLocked(u32 subCache, bool locked);
    u32 getSubCacheCount() const { return subCacheCount; }
    const SubCache& getSubCache(u32 i) const { return subCaches[i]; }
    u32 getCellsPerSubCache() const { return columns * rowsPerSubCache; }
    const Usage& getUsage() const { return usage; }
    u32 getWidth() const { return width; }
    u32 getHeight() const { return height; }
    const u8* getPixels() const { return pixels; }
    u64 getPendingCount() const { return pending.size(); }

    // The engine's glyph cache textures, in creation order.
    static const ks::fnd::IntrusiveList<FontTexture>& getList();

private:
    FontTexture() = default;
    GlyphRect cellRect(u32 subCache, u32 cell) const;

    ks::memory::MemoryPool* pool = nullptr;
    u32 cellWidth = 0;
    u32 cellHeight = 0;
    u32 columns = 0;
    u32 rowsPerSubCache = 0;
    u32 subCacheCount = 0;
    u32 width = 0;
    u32 height = 0;
    u8* pixels = nullptr;
    SubCache* subCaches = nullptr;
    Entry* entries = nullptr;
    Usage usage;
    ks::fnd::IntrusiveList<FontRenderingJob> pending;
};

} // namespace ks::text::font
