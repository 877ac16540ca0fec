#include "ks/font/FontAsset.h"

#include <cstring>

#include "ks/font/FontCache.h"
#include "ks/font/FontTexture.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"

namespace ks::text::font {

namespace {
constexpr u32 NoBreakSpace = 0xA0;
constexpr u32 Space = 0x20;
u32 plainSpace(u32 code) {
    return code == NoBreakSpace ? Space : code;
}
} // namespace

void FontAsset::operator delete(void* p) {
    ks::memory::free(p);
}

FontAsset::FontAsset(ks::memory::MemoryPool* pool_, u8 defaultGlyphByte_)
    : pool(pool_), defaultGlyphByte(defaultGlyphByte_) {
    for (u32 t = 0; t < 2; ++t)
        std::memcpy(blurTables[t], getBlurKernelTable(t), sizeof(blurTables[t]));
    kerning.initialize(pool, KerningBuckets);
    excluded.initialize(pool, KerningBuckets);
    spare.initialize(pool, KerningBuckets);
}

FontAsset::~FontAsset() = default;

void FontAsset::setStyle(const FontStyle& style) {
    std::memcpy(spacing, style.spacing, sizeof(spacing));
}

bool FontAsset::addKerningPair(u32 left, u32 right, i32 pixels) {
    return kerning.insert(kerningKey(left, right), pixels);
}

DynamicFontAsset::DynamicFontAsset(ks::memory::MemoryPool* pool_, u8 defaultGlyphByte_, FontCache* cache)
    : FontAsset(pool_, defaultGlyphByte_), fontCache(cache) {
    if (fontCache != nullptr) fontCache->addReference();
}

DynamicFontAsset::~DynamicFontAsset() {
    if (fontCache != nullptr) fontCache->releaseReference();
}

BitmapFontAsset::BitmapFontAsset(const BitmapFontAssetDesc& d)
    : FontAsset(d.pool, d.defaultGlyphByte), texture(d.texture), glyphCount(d.glyphCount),
      nativeWidth(static_cast<i32>(d.glyphWidth)), nativeHeight(static_cast<i32>(d.glyphHeight)),
      lineHeight(d.lineHeight) {
    if (texture != nullptr) texture->addReference();
    if (pool != nullptr && glyphCount != 0) {
        glyphs = static_cast<BitmapGlyph*>(pool->allocateZeroed(u64(glyphCount) * sizeof(BitmapGlyph), 16));
        glyphMap.initialize(pool, KerningBuckets, glyphCount);
    }
    invalidate();
}

BitmapFontAsset::~BitmapFontAsset() {
    if (texture != nullptr) texture->releaseReference();
    if (glyphs != nullptr) pool->free(glyphs);
}

void BitmapFontAsset::invalidate() {
    currentCode = 0;
    metrics = GlyphMetrics{};
    key = GlyphKey{};
    key.word[0] = 0xFFFF;
    selectionInvalid = 1;
}

void BitmapFontAsset::setStyle(const FontStyle& style) {
    FontAsset::setStyle(style);
    enabled = boldVariant ? style.bold : 1;
    scaleX = style.width != 0 && nativeWidth != 0 ? f32(style.width) / f32(nativeWidth) : 1.0f;
    scaleY = style.height != 0 && nativeHeight != 0 ? f32(style.height) / f32(nativeHeight) : 1.0f;
    outlined = style.outlineWidth != 0 ? 1 : 0;
    shadow = style.shadow;
    selectionInvalid = 1;
}

bool BitmapFontAsset::setGlyph(u32 index, u32 code, const BitmapGlyph& glyph) {
    index &= 0xFFFF;
    if (glyphs == nullptr || index >= glyphCount) return false;
    glyphs[index] = glyph;
    glyphMap.insert(code, index);
    selectionInvalid = 1;
    return true;
}

void BitmapFontAsset::select(u32 code) {
    code = plainSpace(code);
    if (!selectionInvalid && code == currentCode) return;
    const u32* found = glyphMap.find(code);
    if (found == nullptr || glyphs == nullptr) {
        invalidate();
        return;
    }
    const u32 index = *found;
    const BitmapGlyph& r = glyphs[index];
    const f32 sx = scaleX, sy = scaleY;
    const f32 before = getSpaceBefore(), after = getSpaceAfter();
    const i32 table = getDatabaseIndex();
    key = GlyphKey{};
    key.word[0] = u64(index) | (u64(u32(table) & 0xFF) << GlyphKey::AssetShift) |
                  (u64(shadow != 0 ? 1 : 0) << GlyphKey::ShadowBit);
    metrics = GlyphMetrics{};
    metrics.imageWidth = sx * f32(r.width);
    metrics.imageHeight = sy * f32(r.height);
    metrics.advance = sx * f32(r.advance) + before + after;
    metrics.lineHeight = sy * f32(lineHeight);
    metrics.lineHeight2 = metrics.lineHeight;
    metrics.extent = (code == Space ? sx * f32(r.advance) : sx * f32(r.left) + sx * f32(r.width)) + before + after;
    metrics.ascent = sy * f32(r.ascent);
    metrics.left = sx * f32(r.left) + before;
    metrics.top = sy * f32(r.top);
    metrics.cellImageWidth = metrics.imageWidth;
    metrics.cellImageHeight = metrics.imageHeight;
    metrics.texel[0] = r.textureX;
    metrics.texel[1] = r.textureY;
    metrics.texel[2] = r.width;
    metrics.texel[3] = r.height;
    metrics.glyphRecord = static_cast<u16>(index);
    metrics.noImage = code == Space ? 1 : 0;
    currentCode = code;
    selectionInvalid = 0;
}

const GlyphMetrics* BitmapFontAsset::getGlyphMetrics(u32 code) {
    select(code);
    return &metrics;
}

const GlyphKey* BitmapFontAsset::getGlyphKey(u32 code) {
    select(code);
    return &key;
}

u32 BitmapFontAsset::getTextureId() {
    return texture != nullptr ? static_cast<u32>(texture->getDatabaseIndex()) : 0xFFFFFFFFu;
}

Kerning BitmapFontAsset::getKerning(u32 left, u32 right) {
    left = plainSpace(left);
    right = plainSpace(right);
    if (isExcluded(left) || isExcluded(right)) return {0.0f, 0.0f};
    const i32* value = findKerning(left, right);
    return value != nullptr ? Kerning{f32(*value) * scaleX, 0.0f} : Kerning{0.0f, 0.0f};
}

bool BitmapFontAsset::hasGlyph(u32 code, bool, bool useCache) {
    if (!useCache) invalidate();
    code = plainSpace(code);
    if (isExcluded(code)) return false;
    select(code);
    return currentCode == code && key.glyphIndex() != 0xFFFF && !selectionInvalid;
}

bool BitmapFontAsset::renderGlyph(u32 cell[2], const GlyphKey& glyph, const GlyphCellLayout&, bool) {
    if (glyph.glyphIndex() >= glyphCount) return false;
    if (cell != nullptr) cell[0] = cell[1] = 0;
    return true;
}

} // namespace ks::text::font
