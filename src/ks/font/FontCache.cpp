#include "ks/font/FontCache.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "ks/font/FontTexture.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "ks/util/ShelfAllocator.h"

namespace ks::text::font {

namespace {
ks::fnd::IntrusiveList<FontCache>& caches() {
    static ks::fnd::IntrusiveList<FontCache> list;
    return list;
}
constexpr u16 NoPosition = 0xFFFF;
} // namespace

u32 hashGlyphKey(const GlyphKey& key) {
    u8 bytes[16];
    std::memcpy(bytes, key.word, sizeof(bytes));
    u32 h = bytes[0];
    for (u32 i = 1; i < 16; ++i)
        h = h * 33u + bytes[i];
    return h + h / 32u;
}

void FontCache::operator delete(void* p) {
    ks::memory::free(p);
}

const ks::fnd::IntrusiveList<FontCache>& FontCache::getList() {
    return caches();
}

void FontCache::ageAll() {
    for (FontCache& cache : caches())
        cache.age();
}

FontCache::FontCache(const ConstructInfo& info)
    : pool(info.pool), shelfMemory(info.pool), texture(info.texture), margin(info.margin > 1 ? info.margin : 1),
      partitionWidth(info.partitionWidth > 8 ? info.partitionWidth : 8),
      partitionHeight(info.partitionHeight > 8 ? info.partitionHeight : 8) {
    const u32 width = texture != nullptr ? texture->getWidth() : 0;
    const u32 height = texture != nullptr ? texture->getHeight() : 0;
    columns = width / partitionWidth;
    const u32 rows = height / partitionHeight;
    const u32 count = columns * rows;
    if (pool != nullptr && count != 0) {
        partitions = static_cast<Partition*>(pool->allocateZeroed(u64(count) * sizeof(Partition), 16));
        if (partitions != nullptr && keys.initialize(pool, KeyBuckets, count)) partitionCount = count;
        void* memory = pool->allocate(sizeof(ks::util::ShelfAllocator), 16);
        if (memory != nullptr) {
            ks::util::ShelfAllocator::ConstructInfo grid;
            grid.allocator = &shelfMemory;
            grid.columns = columns;
            grid.rows = rows;
            grid.bottomThreshold = 0xFFFFFFFFu;
            shelves = ::new (memory) ks::util::ShelfAllocator(grid);
        }
    }
    // The first partition goes onto the list last, so the last is handed out first.
    for (u32 i = 0; i < partitionCount; ++i) {
        Partition& p = partitions[i];
        p.x = p.y = NoPosition;
        p.state = Free;
        p.next = freeList;
        freeList = &p;
    }
    if (texture != nullptr) texture->addReference();
    caches().pushBack(this);
}

FontCache::~FontCache() {
    caches().remove(this);
    if (texture != nullptr) texture->releaseReference();
    if (shelves != nullptr) {
        shelves->~ShelfAllocator();
        pool->free(shelves);
    }
    keys.finalize();
    if (partitions != nullptr) pool->free(partitions);
}

bool FontCache::isValid() const {
    return partitionCount != 0 && shelves != nullptr && shelves->isValid();
}

FontCache::Partition* FontCache::find(const GlyphKey& key) const {
    Partition* const* found = keys.find(key);
    return found != nullptr ? *found : nullptr;
}

void FontCache::touch(Partition& p, bool pin) {
    if (p.state == Idle) {
        p.next = inUse;
        inUse = &p;
    }
    if (p.state != Pinned) {
        p.state = UsedThisFrame;
        ++p.useCount;
    }
    if (pin) p.state = Pinned;
}

void FontCache::release(Partition& p) {
    // The eviction hook: the rectangle goes back to the grid.
    if (p.x != NoPosition && p.y != NoPosition && shelves != nullptr)
        shelves->free(static_cast<u16>(p.x / partitionWidth), static_cast<u16>(p.y / partitionHeight));
    p.x = p.y = NoPosition;
    keys.erase(p.key);
    p.key = GlyphKey{};
    p.state = Free;
    p.useCount = 0;
    p.next = freeList;
    freeList = &p;
}

u32 FontCache::evict(u32 limit) {
    u32 evicted = 0;
    for (u32 i = 0; i < partitionCount; ++i) {
        Partition& p = partitions[i];
        if (p.state != Idle || p.useCount > limit) continue;
        release(p);
        ++evicted;
    }
    return evicted;
}

FontCache::Partition* FontCache::takeFree() {
    Partition* p = freeList;
    if (p != nullptr) freeList = p->next;
    return p;
}

FontCache::Partition* FontCache::acquire(const GlyphKey& key, u32 width, u32 height) {
    if (!isValid()) return nullptr;
    // An empty glyph still takes one cell; one larger than the grid can never fit, and must not
    // empty the cache trying.
    const u32 c = std::max(1u, (width + partitionWidth - 1) / partitionWidth);
    const u32 r = std::max(1u, (height + partitionHeight - 1) / partitionHeight);
    if (c > shelves->getColumns() || r > shelves->getRows()) return nullptr;
    u32 place = shelves->allocate(c, r);
    for (u32 limit : {10u, 20u, 0xFFFFFFFFu}) {
        if ((place & 0xFFFF) != 0xFFFF && (place >> 16) != 0xFFFF) break;
        evict(limit);
        place = shelves->allocate(c, r);
    }
    if ((place & 0xFFFF) == 0xFFFF || (place >> 16) == 0xFFFF) return nullptr;
    Partition* p = takeFree();
    if (p == nullptr) {
        for (u32 limit : {5u, 10u, 0xFFFFFFFFu})
            if (evict(limit) != 0) break;
        p = takeFree();
    }
    if (p == nullptr) {
        // The place was reserved for nothing: give it back.
        shelves->free(static_cast<u16>(place & 0xFFFF), static_cast<u16>(place >> 16));
        return nullptr;
    }
    p->key = key;
    p->state = UsedThisFrame;
    p->useCount = 1;
    p->next = inUse;
    inUse = p;
    keys.insert(key, p);
    p->x = static_cast<u16>((place & 0xFFFF) * partitionWidth);
    p->y = static_cast<u16>((place >> 16) * partitionHeight);
    return p;
}

void FontCache::age() {
    Partition** link = &inUse;
    while (Partition* p = *link) {
        if (p->state == UsedThisFrame) {
            p->state = UsedLastFrame;
            p->useCount = 0;
            link = &p->next;
            continue;
        }
        if (p->state == UsedLastFrame) p->state = Idle;
        *link = p->next;
        p->next = nullptr;
    }
}

} // namespace ks::text::font
