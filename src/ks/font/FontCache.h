#pragma once
// The glyph partition cache: where in a font texture each run-time rendered glyph image lives.
// The texture is a grid of equal partitions; a glyph reserves a rectangle of whole cells from a
// shelf allocator and is found again by its key. Glyphs unused for a while are evicted when the
// grid or the partition records run out. Main thread only.
#include "common/Types.h"
#include "ks/fnd/IntrusiveList.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/fnd/UnCopyable.h"
#include "ks/fnd/Allocator.h"
#include "ks/font/FontAsset.h"
#include "ks/font/PoolHashMap.h"

namespace ks::util {
class ShelfAllocator;
}

namespace ks::text::font {

class FontTexture;

// The hash of the glyph caches: h = h * 33 + byte over the 16 key bytes, then h + h / 32.
u32 hashGlyphKey(const GlyphKey& key);

class FontCache : public ks::fnd::IntrusiveRefCounter,
                  public ks::fnd::UnCopyable,
                  public ks::fnd::IntrusiveList<FontCache>::Node {
public:
    static constexpr u32 KeyBuckets = 1024;

    enum State : u32 { Free = 0, UsedLastFrame = 1, UsedThisFrame = 2, Idle = 3, Pinned = 4 };

    struct Partition {
        Partition* next;
        GlyphKey key;
        u32 state;
        u32 useCount;
        u16 x; // texels; 0xFFFF while the partition has no place
        u16 y;
    };

    struct ConstructInfo {
        FontTexture* texture = nullptr;
        ks::memory::MemoryPool* pool = nullptr;
        u32 partitionWidth = 32;
        u32 partitionHeight = 32;
        u32 margin = 1;
    };

    explicit FontCache(const ConstructInfo& info);
    ~FontCache() override;
    static void operator delete(void* p);

    bool isValid() const;

    // A place of at least width x height texels for the key (after a failed look-up); null when
    // nothing fits even after evicting every idle partition.
    Partition* acquire(const GlyphKey& key, u32 width, u32 height);
    // The partition of the key, as it stands (no state change).
    Partition* find(const GlyphKey& key) const;
    // A look-up that found the key: an idle partition is used again, a pinned one stays
    // pinned; `pin` pins it.
    void touch(Partition& partition, bool pin);
    // Frees every idle partition whose use count is at most `limit`; answers how many.
    u32 evict(u32 limit);
    // The text module's per-frame pass over the in-use list.
    void age();

    FontTexture* getTexture() const { return texture; }
    u32 getMargin() const { return margin; }
    u32 getPartitionWidth() const { return partitionWidth; }
    u32 getPartitionHeight() const { return partitionHeight; }
    u32 getPartitionCount() const { return partitionCount; }
    const Partition* getPartitions() const { return partitions; }
    ks::util::ShelfAllocator* getShelves() const { return shelves; }

    static const ks::fnd::IntrusiveList<FontCache>& getList();
    // Ages every cache of the list.
    static void ageAll();

private:
    struct KeyHash {
        u64 operator()(const GlyphKey& key) const { return hashGlyphKey(key); }
    };

    Partition* takeFree();
    void release(Partition& p);

    ks::memory::MemoryPool* pool;
    Partition* partitions = nullptr;
    u32 partitionCount = 0;
    Partition* freeList = nullptr;
    Partition* inUse = nullptr;
    PoolHashMap<GlyphKey, Partition*, KeyHash> keys;
    ks::fnd::PoolAllocator shelfMemory;
    ks::util::ShelfAllocator* shelves = nullptr;
    FontTexture* texture;
    u32 margin;
    u32 partitionWidth;
    u32 partitionHeight;
    u32 columns = 0;
};

} // namespace ks::text::font
