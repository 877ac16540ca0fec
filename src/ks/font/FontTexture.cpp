#include "ks/font/FontTexture.h"

#include <cstring>
#include <new>

#include "ks/font/FontRenderingQueue.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"

namespace ks::text::font {

namespace {
ks::fnd::IntrusiveList<FontTexture>& textures() {
    static ks::fnd::IntrusiveList<FontTexture> list;
    return list;
}
constexpr u32 MaxSide = 8192;
} // namespace

void FontTexture::operator delete(void* p) {
    ks::memory::free(p);
}

const ks::fnd::IntrusiveList<FontTexture>& FontTexture::getList() {
    return textures();
}

FontTexture* FontTexture::create(ks::memory::MemoryPool* pool, const FontTextureDesc& d) {
    if (pool == nullptr || d.cellWidth == 0 || d.cellHeight == 0 || d.columns == 0 || d.rowsPerSubCache == 0 ||
        d.subCacheCount == 0)
        return nullptr;
    const u64 w = u64(d.cellWidth) * d.columns;
    const u64 h = u64(d.cellHeight) * d.rowsPerSubCache * d.subCacheCount;
    if (w > MaxSide || h > MaxSide) return nullptr;
    void* memory = pool->allocate(sizeof(FontTexture), 16);
    if (memory == nullptr) return nullptr;
    auto* t = ::new (memory) FontTexture();
    t->pool = pool;
    t->cellWidth = d.cellWidth;
    t->cellHeight = d.cellHeight;
    t->columns = d.columns;
    t->rowsPerSubCache = d.rowsPerSubCache;
    t->subCacheCount = d.subCacheCount;
    t->width = static_cast<u32>(w);
    t->height = static_cast<u32>(h);
    const u64 cells = u64(d.columns) * d.rowsPerSubCache * d.subCacheCount;
    t->pixels = static_cast<u8*>(pool->allocateZeroed(w * h, 64));
    t->entries = static_cast<Entry*>(pool->allocateZeroed(cells * sizeof(Entry), 8));
    t->subCaches = static_cast<SubCache*>(pool->allocateZeroed(u64(d.subCacheCount) * sizeof(SubCache), 8));
    if (t->pixels == nullptr || t->entries == nullptr || t->subCaches == nullptr) {
        delete t;
        return nullptr;
    }
    for (u32 i = 0; i < d.subCacheCount; ++i)
        t->subCaches[i].entries = t->entries + u64(i) * t->getCellsPerSubCache();
    textures().pushBack(t);
    return t;
}

FontTexture::~FontTexture() {
    while (FontRenderingJob* job = pending.popFront())
        delete job;
    textures().remove(this);
    ks::memory::free(pixels);
    ks::memory::free(entries);
    ks::memory::free(subCaches);
}

GlyphRect FontTexture::cellRect(u32 subCache, u32 cell) const {
    const u32 row = subCache * rowsPerSubCache + cell / columns;
    return GlyphRect{(cell % columns) * cellWidth, row * cellHeight, cellWidth, cellHeight};
}

bool FontTexture::acquire(u32 codePoint, GlyphRect* cell, bool* isNew) {
    ++usage.requests;
    const u32 perSub = getCellsPerSubCache();
    for (u32 s = 0; s < subCacheCount; ++s) {
        for (u32 c = 0; c < perSub; ++c) {
            Entry& e = subCaches[s].entries[c];
            if (!e.valid || e.codePoint != codePoint) continue;
            e.usedThisFrame = 1;
            ++usage.hits;
            if (cell != nullptr) *cell = cellRect(s, c);
            if (isNew != nullptr) *isNew = false;
            return true;
        }
    }
    // A free cell first, else one that nothing drew with this frame.
    for (int pass = 0; pass < 2; ++pass) {
        for (u32 s = 0; s < subCacheCount; ++s) {
            if (subCaches[s].locked) continue;
            for (u32 c = 0; c < perSub; ++c) {
                Entry& e = subCaches[s].entries[c];
                if (pass == 0 ? e.valid != 0 : (e.usedThisFrame != 0)) continue;
                if (e.valid) ++usage.evictions;
                e = Entry{codePoint, 1, 1, 0, 0};
                ++usage.misses;
                if (cell != nullptr) *cell = cellRect(s, c);
                if (isNew != nullptr) *isNew = true;
                return true;
            }
        }
    }
    ++usage.misses;
    return false;
}

void FontTexture::resetFrameUsage() {
    usage = Usage{};
    const u32 perSub = getCellsPerSubCache();
    for (u32 s = 0; s < subCacheCount; ++s) {
        if (subCaches[s].locked) continue;
        for (u32 c = 0; c < perSub; ++c)
            subCaches[s].entries[c].usedThisFrame = 0;
    }
}

void FontTexture::addPending(FontRenderingJob* job) {
    if (job != nullptr) pending.pushBack(job);
}

void FontTexture::process() {
    while (FontRenderingJob* job = pending.popFront()) {
        const GlyphRect& r = job->getTarget();
        const u8* image = job->getImage();
        // Rectangles come from this texture's cells, but a job may name any: clip to the texture.
        if (image != nullptr && r.x < width && r.y < height) {
            const u32 w = r.width < width - r.x ? r.width : width - r.x;
            const u32 h = r.height < height - r.y ? r.height : height - r.y;
            for (u32 row = 0; row < h; ++row)
                std::memcpy(pixels + u64(r.y + row) * width + r.x, image + u64(row) * r.width, w);
            const u32 rowsPerCache = rowsPerSubCache * cellHeight;
            const u32 first = r.y / rowsPerCache;
            const u32 last = (r.y + (h == 0 ? 0 : h - 1)) / rowsPerCache;
            for (u32 s = first; s <= last && s < subCacheCount; ++s)
                subCaches[s].dirty = 1;
            const u32 col = r.x / cellWidth;
            const u32 rowIndex = r.y / cellHeight;
            const u32 sub = rowIndex / rowsPerSubCache;
            const u32 cellIndex = (rowIndex % rowsPerSubCache) * columns + col;
            if (sub < subCacheCount && col < columns) subCaches[sub].entries[cellIndex].rendered = 1;
        }
        delete job;
    }
}

void FontTexture::flush(u32 index) {
    if (index >= subCacheCount || !subCaches[index].dirty) return;
    subCaches[index].dirty = 0;
    ++subCaches[index].uploads;
}

void FontTexture::setLocked(u32 subCache, bool locked) {
    if (subCache < subCacheCount) subCaches[subCache].locked = locked ? 1 : 0;
}

} // namespace ks::text::font
