#include "ks/font/FreeTypeFontAsset.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include "ks/font/FontTexture.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "nn/diag/Log.h"

namespace ks::text::font {

namespace {

ks::fnd::IntrusiveList<FreeTypeFontAsset>& assets() {
    static ks::fnd::IntrusiveList<FreeTypeFontAsset> list;
    return list;
}

constexpr u32 NoBreakSpace = 0xA0;
constexpr u32 Space = 0x20;

void* poolAlloc(FT_Memory memory, long size) {
    auto* pool = static_cast<ks::memory::MemoryPool*>(memory->user);
    return size > 0 ? pool->allocate(static_cast<u64>(size), 16) : nullptr;
}
void poolFree(FT_Memory memory, void* block) {
    if (block != nullptr) static_cast<ks::memory::MemoryPool*>(memory->user)->free(block);
}
void* poolRealloc(FT_Memory memory, long, long size, void* block) {
    auto* pool = static_cast<ks::memory::MemoryPool*>(memory->user);
    if (block == nullptr) return poolAlloc(memory, size);
    return pool->reallocate(block, static_cast<u64>(size));
}

FT_Pos floor64(FT_Pos v) {
    return v & ~FT_Pos(63);
}
FT_Pos ceil64(FT_Pos v) {
    return (v + 63) & ~FT_Pos(63);
}
i32 clampBold(i32 cellHeight) {
    const i32 s = cellHeight / 20;
    return s < 1 ? 1 : (s > 2 ? 2 : s);
}

} // namespace

i32 FreeTypeFontAsset::loadFlags(u32 hinting) {
    switch (hinting) {
    case 0:
        return FT_LOAD_NO_AUTOHINT | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING;
    case 2:
        return FT_LOAD_TARGET_MONO | FT_LOAD_NO_AUTOHINT | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING;
    case 3:
        return FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP;
    case 4:
        return FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING;
    default:
        return FT_LOAD_NO_BITMAP;
    }
}

const ks::fnd::IntrusiveList<FreeTypeFontAsset>& FreeTypeFontAsset::getList() {
    return assets();
}

void FreeTypeFontAsset::ageAll() {
    for (FreeTypeFontAsset& asset : assets())
        asset.ageGlyphCache();
}

FreeTypeFontAsset::FreeTypeFontAsset(const FreeTypeFontAssetDesc& desc, const FreeTypeFaceSource& source)
    : DynamicFontAsset(desc.pool, desc.defaultGlyphByte, desc.fontCache) {
    if (pool != nullptr) {
        memory = static_cast<FT_Memory>(pool->allocateZeroed(sizeof(FT_MemoryRec_), 16));
        if (memory != nullptr) {
            memory->user = pool;
            memory->alloc = poolAlloc;
            memory->free = poolFree;
            memory->realloc = poolRealloc;
            if (FT_New_Library(memory, &library) == 0)
                FT_Add_Default_Modules(library);
            else
                library = nullptr;
        }
    }
    FontRenderingQueue* queue = FontRenderingQueue::getInstance();
    const u32 processors = queue != nullptr && queue->getProcessorCount() != 0 ? queue->getProcessorCount() : 1;
    const i32 padding = source.padding < 2 ? 2 : ((source.padding + 1) & ~1);
    if (pool != nullptr)
        slots = static_cast<FaceSlot*>(pool->allocateZeroed(u64(processors + 1) * sizeof(FaceSlot), 16));
    if (slots != nullptr) slotCount = processors + 1;
    for (u32 i = 0; i < slotCount; ++i) {
        FaceSlot& slot = slots[i];
        slot.padding = padding;
        if (library != nullptr && source.data != nullptr && source.size != 0) {
            FT_Face face = nullptr;
            if (FT_New_Memory_Face(library, static_cast<const FT_Byte*>(source.data), static_cast<FT_Long>(source.size),
                                   static_cast<FT_Long>(source.faceIndex), &face) == 0)
                slot.face = face;
        }
        if (slot.face != nullptr) FT_Stroker_New(library, &slot.stroker);
        slot.cellWidth = slot.cellHeight = 16;
        slot.pixelWidth = slot.pixelHeight = 16 - padding;
        if (slot.face != nullptr) FT_Set_Pixel_Sizes(slot.face, FT_UInt(slot.pixelWidth), FT_UInt(slot.pixelHeight));
        slot.boldStrength = 1;
    }
    // A face that some slot could not open makes none usable.
    for (u32 i = 0; i < slotCount; ++i)
        if (slots[i].face == nullptr) {
            for (u32 j = 0; j < slotCount; ++j) {
                if (slots[j].stroker != nullptr) FT_Stroker_Done(slots[j].stroker);
                if (slots[j].face != nullptr) FT_Done_Face(slots[j].face);
                slots[j].stroker = nullptr;
                slots[j].face = nullptr;
            }
            break;
        }
    setCellSize(16, 16, 1.0f);
    if (!hasFace())
        nn::diag::LogVerbose(0, "font: \"%s\" (face %u of %u bytes) cannot be opened; it has no glyphs",
                             source.name != nullptr ? source.name : "(unnamed)", source.faceIndex, source.size);
    if (hasFace()) {
        replacementGlyph = FT_Get_Char_Index(slots[0].face, source.replacementCode);
        if (replacementGlyph == 0) replacementGlyph = FT_Get_Char_Index(slots[0].face, 0x3F);
    }
    if (pool != nullptr) {
        records = static_cast<GlyphCacheItem*>(pool->allocateZeroed(u64(GlyphRecords) * sizeof(GlyphCacheItem), 16));
        recordMap.initialize(pool, KeyBuckets, GlyphRecords);
    }
    resetGlyphCache();
    selectionInvalid = 1;
    currentCode = 0;
    assets().pushBack(this);
}

FreeTypeFontAsset::~FreeTypeFontAsset() {
    for (u32 i = 0; i < slotCount; ++i) {
        if (slots[i].stroker != nullptr) FT_Stroker_Done(slots[i].stroker);
        if (slots[i].face != nullptr) FT_Done_Face(slots[i].face);
    }
    if (slots != nullptr) pool->free(slots);
    if (library != nullptr) FT_Done_Library(library);
    if (memory != nullptr) pool->free(memory);
    assets().remove(this);
    recordMap.finalize();
    if (records != nullptr) pool->free(records);
}

void FreeTypeFontAsset::setSlotCell(FaceSlot& slot, i32 width, i32 height) {
    slot.cellWidth = width;
    slot.cellHeight = height;
    // A padding larger than the cell still leaves a pixel.
    slot.pixelWidth = width - slot.padding < 1 ? 1 : width - slot.padding;
    slot.pixelHeight = height - slot.padding < 1 ? 1 : height - slot.padding;
    if (slot.face != nullptr) FT_Set_Pixel_Sizes(slot.face, FT_UInt(slot.pixelWidth), FT_UInt(slot.pixelHeight));
    slot.boldStrength = clampBold(height);
}

void FreeTypeFontAsset::setCellSize(u32 width, u32 height, f32 reduction) {
    if (slotCount == 0) return;
    FaceSlot& slot = slots[0];
    if (!(reduction >= 1.0f)) reduction = 1.0f;
    const u32 p = static_cast<u32>(slot.padding);
    const u32 cw = (width != 0 ? width : height) + p;
    const u32 ch = (height != 0 ? height : width) + p;
    const u32 mw = cw < 255 ? cw : 255;
    const u32 mh = ch < 255 ? ch : 255;
    const i32 ew = static_cast<i32>(std::ceil(f32(mw) / reduction));
    const i32 eh = static_cast<i32>(std::ceil(f32(mh) / reduction));
    scaleX = (cw < 256 ? 1.0f : f32(cw) / 255.0f) * f32(mw) / f32(ew);
    scaleY = (ch < 256 ? 1.0f : f32(ch) / 255.0f) * f32(mh) / f32(eh);
    if (ew != slot.cellWidth || eh != slot.cellHeight) setSlotCell(slot, ew, eh);
}

FreeTypeFontAsset::FaceSlot* FreeTypeFontAsset::prepareSlot(u32 index, const GlyphKey& key) {
    if (index >= slotCount || slots[index].face == nullptr) return nullptr;
    FaceSlot& slot = slots[index];
    const i32 w = static_cast<i32>(key.cellWidth()), h = static_cast<i32>(key.cellHeight());
    if (w != slot.cellWidth || h != slot.cellHeight) setSlotCell(slot, w, h);
    return &slot;
}

void FreeTypeFontAsset::setStyle(const FontStyle& style) {
    FontAsset::setStyle(style);
    enabled = 1;
    outlineWidth = style.outlineWidth < 15 ? style.outlineWidth : 15;
    blurRadius = style.blurRadius < 15 ? style.blurRadius : 15;
    bold = style.bold;
    shadow = style.shadow;
    FontTexture* texture = fontCache != nullptr ? fontCache->getTexture() : nullptr;
    if (texture == nullptr || !texture->hasShadowTexture()) shadow = blurRadius = 0;
    if (texture == nullptr || !texture->hasOutlineTexture()) outlineWidth = 0;
    const i32 r = static_cast<i32>(style.reduction * 10000.0f);
    enlarged = r > 10000 ? 1 : 0;
    setCellSize(static_cast<u32>(style.width > 0 ? style.width : 0),
                static_cast<u32>(style.height > 0 ? style.height : 0), f32(r > 10000 ? r : 10000) / 10000.0f);
    selectionInvalid = 1;
    currentCode = 0;
    if (hasFace()) {
        const f32 a = f32(slots[0].face->ascender), d = f32(slots[0].face->descender);
        ascent = a - d != 0.0f ? std::ceil(a / (a - d) * f32(slots[0].pixelHeight + slots[0].padding)) : 0.0f;
    }
}

u32 FreeTypeFontAsset::glyphIndex(CodeCache& cache, u32 code) {
    if (!cache.invalid && cache.code == code) return cache.glyph;
    cache.code = code;
    cache.glyph = hasFace() ? FT_Get_Char_Index(slots[0].face, code) : 0;
    cache.invalid = 0;
    return cache.glyph;
}

void FreeTypeFontAsset::resetGlyphCache() {
    recordMap.clear();
    freeRecords = usedRecords = nullptr;
    if (records == nullptr) return;
    for (u32 i = 0; i < GlyphRecords; ++i) {
        GlyphCacheItem& r = records[i];
        r = GlyphCacheItem{};
        r.next = freeRecords;
        freeRecords = &r;
    }
}

u32 FreeTypeFontAsset::evictRecords(u32 limit) {
    u32 evicted = 0;
    for (u32 i = 0; records != nullptr && i < GlyphRecords; ++i) {
        GlyphCacheItem& r = records[i];
        if (r.state != Idle || r.useCount > limit) continue;
        recordMap.erase(r.key);
        r.key = GlyphKey{};
        r.state = Free;
        r.next = freeRecords;
        freeRecords = &r;
        ++evicted;
    }
    return evicted;
}

FreeTypeFontAsset::GlyphCacheItem* FreeTypeFontAsset::takeRecord() {
    GlyphCacheItem* r = freeRecords;
    if (r != nullptr) freeRecords = r->next;
    return r;
}

void FreeTypeFontAsset::ageGlyphCache() {
    GlyphCacheItem** link = &usedRecords;
    while (GlyphCacheItem* r = *link) {
        if (r->state == UsedThisFrame) {
            r->state = UsedLastFrame;
            r->useCount = 0;
            link = &r->next;
            continue;
        }
        if (r->state == UsedLastFrame) r->state = Idle;
        *link = r->next;
        r->next = nullptr;
    }
}

FreeTypeFontAsset::GlyphCacheItem* FreeTypeFontAsset::findOrCreate(const GlyphKey& key) {
    if (records == nullptr || !hasFace()) return nullptr;
    GlyphCacheItem* record = nullptr;
    if (GlyphCacheItem** found = recordMap.find(key)) {
        record = *found;
        if (record->state == Idle) {
            record->next = usedRecords;
            usedRecords = record;
        }
        record->state = UsedThisFrame;
        ++record->useCount;
    } else {
        FaceSlot& slot = slots[0];
        if (FT_Load_Glyph(slot.face, key.glyphIndex(), loadFlags(key.hinting())) != 0) return nullptr;
        FT_GlyphSlot glyph = slot.face->glyph;
        if (key.bold() && glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
            const FT_Pos s = static_cast<FT_Pos>(static_cast<f32>(slot.boldStrength * 64) * 1.2f);
            FT_Outline_EmboldenXY(&glyph->outline, s, s);
        }
        const u32 pad = key.outlineWidth() > (key.shadow() ? key.blurRadius() : 0)
                            ? key.outlineWidth()
                            : (key.shadow() ? key.blurRadius() : 0);
        FT_BBox box{};
        if (glyph->format == FT_GLYPH_FORMAT_OUTLINE) FT_Outline_Get_CBox(&glyph->outline, &box);
        const i32 w = static_cast<i32>((ceil64(box.xMax) - floor64(box.xMin)) / 64);
        const i32 h = static_cast<i32>((ceil64(box.yMax) - floor64(box.yMin)) / 64);
        const i32 x0 = static_cast<i32>(floor64(box.xMin) / 64);
        const i32 boldExtra = key.bold() ? w - static_cast<i32>(ceil64(glyph->metrics.width) / 64) : 0;
        const i32 m = static_cast<i32>(fontCache != nullptr ? fontCache->getMargin() : 1);
        const i32 p = static_cast<i32>(pad);

        record = takeRecord();
        if (record == nullptr) {
            for (u32 limit : {5u, 10u, 0xFFFFFFFFu})
                if (evictRecords(limit) != 0) break;
            record = takeRecord();
        }
        if (record == nullptr) {
            resetGlyphCache();
            record = takeRecord();
        }
        record->key = key;
        record->state = UsedThisFrame;
        record->useCount = 1;
        record->next = usedRecords;
        usedRecords = record;
        recordMap.insert(key, record);

        GlyphMetrics& u = record->unscaled;
        u = GlyphMetrics{};
        const bool noImage = (w & 0xFFFF) == 0 || (h & 0xFFFF) == 0;
        u.imageWidth = f32(w);
        u.imageHeight = f32(h);
        u.advance = f32(boldExtra) + f32(glyph->advance.x / 64);
        u.lineHeight = u.lineHeight2 = f32(slot.cellHeight);
        u.extent = noImage ? u.advance : f32(boldExtra + w + x0);
        u.ascent = ascent;
        u.left = f32(x0 - p);
        u.top = ascent - f32(ceil64(box.yMax) / 64) - f32(p);
        u.cellImageWidth = f32(w + 2 * p);
        u.cellImageHeight = f32(h + 2 * p);
        u.texel[0] = static_cast<i16>(m);
        u.texel[1] = static_cast<i16>(m);
        u.texel[2] = static_cast<i16>(w + 2 * p);
        u.texel[3] = static_cast<i16>(h + 2 * p);
        u.layout = GlyphCellLayout{static_cast<i16>(m + p),
                                   static_cast<i16>(m + p),
                                   static_cast<i16>(w),
                                   static_cast<i16>(h),
                                   static_cast<i16>(m),
                                   static_cast<i16>(m),
                                   static_cast<i16>(w + 2 * p),
                                   static_cast<i16>(h + 2 * p),
                                   0,
                                   0,
                                   static_cast<i16>(2 * m + w + 2 * p),
                                   static_cast<i16>(2 * m + h + 2 * p)};
        u.noImage = noImage ? 1 : 0;
    }
    // The drawn size and the spacing are applied on every look-up.
    const GlyphMetrics& u = record->unscaled;
    GlyphMetrics& s = record->scaled;
    s = u;
    const f32 before = getSpaceBefore(), after = getSpaceAfter();
    s.imageWidth = u.imageWidth * scaleX;
    s.advance = u.advance * scaleX + before + after;
    s.extent = u.extent * scaleX + before + after;
    s.left = u.left * scaleX + before;
    s.cellImageWidth = u.cellImageWidth * scaleX;
    s.imageHeight = u.imageHeight * scaleY;
    s.lineHeight = u.lineHeight * scaleY;
    s.lineHeight2 = u.lineHeight2 * scaleY;
    s.ascent = u.ascent * scaleY;
    s.top = u.top * scaleY;
    s.cellImageHeight = u.cellImageHeight * scaleY;
    return record;
}

void FreeTypeFontAsset::select(u32 code) {
    if (code == NoBreakSpace) code = Space;
    if (!selectionInvalid && code == currentCode) return;
    selectionInvalid = 0;
    currentCode = code;
    currentKey = GlyphKey{};
    std::memset(&current, 0, sizeof(current));
    if (!hasFace()) return;
    u32 index = glyphIndex(selectionCache, code);
    if (index == 0) index = replacementGlyph;
    const FaceSlot& slot = slots[0];
    for (int attempt = 0; attempt < 2; ++attempt) {
        u64 word = u64(index & 0xFFFF) | (u64(u32(slot.cellWidth) & 0xFF) << GlyphKey::CellWidthShift) |
                   (u64(u32(slot.cellHeight) & 0xFF) << GlyphKey::CellHeightShift) |
                   (u64(outlineWidth & 0xF) << GlyphKey::OutlineShift) |
                   (u64(u32(getDatabaseIndex()) & 0xFF) << GlyphKey::AssetShift) |
                   (u64(bold != 0 ? 1 : 0) << GlyphKey::BoldBit);
        if (shadow != 0) word |= (u64(1) << GlyphKey::ShadowBit) | (u64(blurRadius & 0xF) << GlyphKey::BlurShift);
        currentKey.word[0] = word;
        currentKey.word[1] = 0;
        if (GlyphCacheItem* record = findOrCreate(currentKey)) {
            current.scaled = record->scaled;
            current.unscaled = record->unscaled;
            return;
        }
        // A glyph FreeType could not load stands in as the replacement.
        if (index == replacementGlyph) return;
        index = replacementGlyph;
    }
}

const GlyphMetrics* FreeTypeFontAsset::getGlyphMetrics(u32 code) {
    select(code);
    return &current.scaled;
}

const GlyphKey* FreeTypeFontAsset::getGlyphKey(u32 code) {
    select(code);
    return &currentKey;
}

u32 FreeTypeFontAsset::getTextureId() {
    FontTexture* texture = fontCache != nullptr ? fontCache->getTexture() : nullptr;
    return texture != nullptr ? static_cast<u32>(texture->getDatabaseIndex()) : 0xFFFFFFFFu;
}

bool FreeTypeFontAsset::hasGlyph(u32 code, bool allowReplacement, bool useCache) {
    if (code == NoBreakSpace) code = Space;
    if (isExcluded(code) || !hasFace()) return false;
    if (!useCache) presenceCache.invalid = 1;
    if (glyphIndex(presenceCache, code) != 0) return true;
    return allowReplacement && replacementGlyph != 0;
}

Kerning FreeTypeFontAsset::getKerning(u32 left, u32 right) {
    if (left == NoBreakSpace) left = Space;
    if (right == NoBreakSpace) right = Space;
    if (!isExcluded(left) && !isExcluded(right))
        if (const i32* value = findKerning(left, right)) return {f32(*value) * scaleX, 0.0f};
    if (!hasFace()) return {0.0f, 0.0f};
    u32 a = glyphIndex(leftCache, left);
    if (a == 0) a = replacementGlyph;
    rightCache.invalid = 1;
    u32 b = glyphIndex(rightCache, right);
    if (b == 0) b = replacementGlyph;
    Kerning result{0.0f, 0.0f};
    FT_Vector delta{};
    if (a != 0 && b != 0 && FT_Get_Kerning(slots[0].face, a, b, FT_KERNING_DEFAULT, &delta) == 0)
        result = {f32(delta.x) / 64.0f * scaleX, f32(delta.y) / 64.0f * scaleY};
    // The next pair starts with this pair's right code.
    leftCache = rightCache;
    return result;
}

bool FreeTypeFontAsset::renderGlyph(u32 cell[2], const GlyphKey& key, const GlyphCellLayout& layout, bool pin) {
    if (!hasFace() || fontCache == nullptr) return false;
    if (FontCache::Partition* found = fontCache->find(key)) {
        fontCache->touch(*found, pin);
        if (cell != nullptr) {
            cell[0] = found->x;
            cell[1] = found->y;
        }
        return true;
    }
    FontTexture* texture = fontCache->getTexture();
    const bool outline = key.outlineWidth() != 0 && texture != nullptr && texture->hasOutlineTexture();
    const bool withShadow = key.shadow() && texture != nullptr && texture->hasShadowTexture();
    const u32 w = layout.cellWidth > 0 ? u32(layout.cellWidth) : 0,
              h = layout.cellHeight > 0 ? u32(layout.cellHeight) : 0;
    FontCache::Partition* place = fontCache->acquire(key, w, h);
    if (place == nullptr) return false;
    void* memory = pool->allocate(sizeof(FreeTypeRenderingJob), 16);
    if (memory == nullptr) return false;
    auto* job =
        ::new (memory) FreeTypeRenderingJob(this, texture, key, layout, place->x, place->y, outline, withShadow);
    FontRenderingQueue* queue = FontRenderingQueue::getInstance();
    if (queue == nullptr || !queue->submit(job)) {
        // Without a rendering queue the glyph renders here, on the first rendering slot.
        job->run();
        job->handOver();
    }
    if (cell != nullptr) {
        cell[0] = place->x;
        cell[1] = place->y;
    }
    return true;
}

FreeTypeRenderingJob::FreeTypeRenderingJob(FreeTypeFontAsset* asset, FontTexture* texture, const GlyphKey& key_,
                                           const GlyphCellLayout& layout_, u32 cellX_, u32 cellY_, bool outline,
                                           bool withShadow)
    : FontRenderingJob(asset != nullptr ? asset->getPool() : nullptr, texture, asset), key(key_), layout(layout_),
      cellX(cellX_), cellY(cellY_), outlineWanted(outline ? 1 : 0), shadowWanted(withShadow ? 1 : 0), fontAsset(asset) {
}

namespace {
u64 roundUp64(u64 v) {
    return (v + 63) & ~u64(63);
}

// Row i (from the top) of a FreeType bitmap, whichever way its rows flow.
const u8* bitmapRow(const FT_Bitmap& b, u32 i) {
    return b.pitch >= 0 ? b.buffer + u64(i) * u32(b.pitch) : b.buffer + u64(b.rows - 1 - i) * u32(-b.pitch);
}

// Copies a bitmap into a W x H image at (x, y), skipping (sx, sy) of the source and at most
// `maxW` x `maxH` of it; nothing lands outside the image.
void blit(const FT_Bitmap& b, u8* image, i32 W, i32 H, i32 x, i32 y, i32 sx, i32 sy, i32 maxW, i32 maxH) {
    if (b.buffer == nullptr || image == nullptr) return;
    if (x < 0) {
        sx -= x;
        maxW += x;
        x = 0;
    }
    if (y < 0) {
        sy -= y;
        maxH += y;
        y = 0;
    }
    i32 cols = static_cast<i32>(b.width) - sx;
    i32 rows = static_cast<i32>(b.rows) - sy;
    cols = cols < maxW ? cols : maxW;
    rows = rows < maxH ? rows : maxH;
    cols = cols < W - x ? cols : W - x;
    rows = rows < H - y ? rows : H - y;
    if (cols <= 0 || rows <= 0 || sx < 0 || sy < 0) return;
    for (i32 i = 0; i < rows; ++i)
        std::memcpy(image + u64(y + i) * u32(W) + u32(x), bitmapRow(b, u32(sy + i)) + sx, u32(cols));
}
} // namespace

u64 FreeTypeRenderingJob::scratchNeeded(u32 cellWidth, u32 cellHeight) {
    return roundUp64(u64(cellWidth) * 4) + u64(cellWidth) * cellHeight + 64;
}

void FreeTypeRenderingJob::render(u8* scratch, u32 scratchSize) {
    const i32 W = layout.cellWidth, H = layout.cellHeight;
    if (W <= 0 || H <= 0) return;
    const u64 L = roundUp64(u64(W) * u64(H));
    const u32 r = key.blurRadius();
    const bool blurred = shadowWanted && r != 0;
    u8* block = allocatePixels(L + (outlineWanted ? L : 0) + (blurred ? L : 0));
    if (block == nullptr) return;
    const GlyphRect target{static_cast<u16>(layout.originX + i32(cellX)), static_cast<u16>(layout.originY + i32(cellY)),
                           static_cast<u16>(W), static_cast<u16>(H)};
    images[FontTextureFace] = {0, block, target};
    u8* outline = outlineWanted ? block + L : nullptr;
    if (shadowWanted)
        images[FontTextureShadow] = {blurred ? RenderedGlyphImage::None : 2u,
                                     blurred ? block + L + (outlineWanted ? L : 0) : block, target};

    const bool drawn = layout.imageWidth > 0 && layout.imageHeight > 0;
    FreeTypeFontAsset::FaceSlot* slot =
        fontAsset != nullptr ? fontAsset->prepareSlot(getProcessorIndex() + 1, key) : nullptr;
    FT_Int faceLeft = 0, faceTop = 0;
    if (drawn && slot != nullptr) {
        FT_Face face = slot->face;
        const FT_Pos s = static_cast<FT_Pos>(static_cast<f32>(slot->boldStrength * 64) * 1.2f);
        if (FT_Load_Glyph(face, key.glyphIndex(), FreeTypeFontAsset::loadFlags(key.hinting())) == 0) {
            if (key.bold() && s != 0 && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
                FT_Outline_EmboldenXY(&face->glyph->outline, s, s);
            if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
                faceLeft = face->glyph->bitmap_left;
                faceTop = face->glyph->bitmap_top;
                blit(face->glyph->bitmap, block, W, H, layout.imageX - layout.originX, layout.imageY - layout.originY,
                     0, 0, W, H);
            }
        }
        if (outline != nullptr && slot->stroker != nullptr &&
            FT_Load_Glyph(face, key.glyphIndex(), FreeTypeFontAsset::loadFlags(key.hinting())) == 0) {
            FT_Stroker_Set(slot->stroker, static_cast<FT_Fixed>(key.outlineWidth() * 48), FT_STROKER_LINECAP_ROUND,
                           FT_STROKER_LINEJOIN_ROUND, 0);
            if (key.bold() && s != 0 && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
                FT_Outline_EmboldenXY(&face->glyph->outline, s, s);
            FT_Glyph glyph = nullptr;
            if (FT_Get_Glyph(face->glyph, &glyph) == 0) {
                if (FT_Glyph_Stroke(&glyph, slot->stroker, 1) == 0 &&
                    FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
                    const auto* stroked = reinterpret_cast<FT_BitmapGlyph>(glyph);
                    const i32 dx = (stroked->left - faceLeft) + layout.imageX;
                    const i32 dy = (faceTop - stroked->top) + layout.imageY;
                    const i32 sx = layout.paddedX - dx > 0 ? layout.paddedX - dx : 0;
                    const i32 sy = layout.paddedY - dy > 0 ? layout.paddedY - dy : 0;
                    const i32 x = (layout.paddedX > dx ? layout.paddedX : dx) - layout.originX;
                    const i32 y = (layout.paddedY > dy ? layout.paddedY : dy) - layout.originY;
                    blit(stroked->bitmap, outline, W, H, x, y, sx, sy, layout.paddedWidth, layout.paddedHeight);
                }
                FT_Done_Glyph(glyph);
            }
        }
    }
    if (outline != nullptr) images[FontTextureOutline] = {1, outline, target};
    if (blurred) {
        images[FontTextureShadow].state = 2;
        const u64 need = scratchNeeded(u32(W), u32(H));
        // A rendering outside the queue, or a cell larger than the processor's scratch memory,
        // blurs in memory of its own.
        u8* own = nullptr;
        if (drawn && (scratch == nullptr || scratchSize < need) && getPool() != nullptr) {
            own = static_cast<u8*>(getPool()->allocate(need, 64));
            scratch = own;
            scratchSize = static_cast<u32>(need);
        }
        if (drawn && scratch != nullptr && scratchSize >= need) {
            u8* accumulator = reinterpret_cast<u8*>(roundUp64(reinterpret_cast<uintptr_t>(scratch)));
            blur(accumulator, accumulator + roundUp64(u64(W) * 4));
        }
        if (own != nullptr) getPool()->free(own);
    }
}

void FreeTypeRenderingJob::blur(u8* accumulatorBytes, u8* intermediate) {
    const i32 W = layout.cellWidth, H = layout.cellHeight;
    const i32 r = static_cast<i32>(key.blurRadius());
    const BlurKernel* table = fontAsset->getBlurTable(1);
    const u32* k = table[r].weights;
    const u8* face = images[FontTextureFace].pixels;
    u8* out = images[FontTextureShadow].pixels;
    const i32 x0 = layout.imageX - r, y0 = layout.imageY - r;
    const i32 w = layout.imageWidth + 2 * r, h = layout.imageHeight + 2 * r;
    if (w > W || h > H) return;
    std::memset(intermediate, 0, u64(w) * u64(h));
    // Texels outside the cell read as empty.
    auto S = [&](i32 row, i32 column) -> u32 {
        const i32 cx = x0 - layout.originX + column, cy = row;
        return cx >= 0 && cx < W && cy >= 0 && cy < H ? face[u64(cy) * u32(W) + u32(cx)] : 0u;
    };
    for (i32 i = 0; i < layout.imageHeight; ++i) {
        const i32 row = layout.imageY - layout.originY + i;
        for (i32 j = 0; j < w; ++j) {
            u32 sum = k[0] * S(row, j);
            for (i32 t = 1; t <= (j < r ? j : r); ++t)
                sum += k[t] * S(row, j - t);
            for (i32 t = 1; t <= (r < w - 1 - j ? r : w - 1 - j); ++t)
                sum += k[t] * S(row, j + t);
            intermediate[u64(r + i) * u32(w) + u32(j)] = static_cast<u8>(sum >> 16);
        }
    }
    auto* accumulator = reinterpret_cast<u32*>(accumulatorBytes);
    for (i32 i = 0; i < h; ++i) {
        for (i32 j = 0; j < w; ++j) {
            u32 sum = k[0] * intermediate[u64(i) * u32(w) + u32(j)];
            for (i32 t = 1; t <= (i < r ? i : r); ++t)
                sum += k[t] * intermediate[u64(i - t) * u32(w) + u32(j)];
            for (i32 t = 1; t <= (r < h - 1 - i ? r : h - 1 - i); ++t)
                sum += k[t] * intermediate[u64(i + t) * u32(w) + u32(j)];
            accumulator[j] = sum;
        }
        const i32 y = y0 - layout.originY + i;
        if (y < 0 || y >= H) continue;
        for (i32 j = 0; j < w; ++j) {
            const i32 x = x0 - layout.originX + j;
            if (x >= 0 && x < W) out[u64(y) * u32(W) + u32(x)] = static_cast<u8>(accumulator[j] >> 16);
        }
    }
}

} // namespace ks::text::font
