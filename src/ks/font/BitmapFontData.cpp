#include "ks/font/BitmapFontData.h"

#include <cstring>

#include "ks/font/FontAsset.h"
#include "ks/util/LittleEndian.h"

namespace ks::text::font {

namespace {

// The first 16 bits of the reserved block at 0x1C carry the baseline the writer measured.
constexpr u32 AscentAt = 0x1C;

} // namespace

const char* describe(BitmapFontError error) {
    switch (error) {
    case BitmapFontError::None:
        return "no error";
    case BitmapFontError::Truncated:
        return "bitmap font file is truncated";
    case BitmapFontError::BadHeader:
        return "bitmap font header is invalid";
    case BitmapFontError::BadEncoding:
        return "bitmap font encoding is not 0, 1 or 2";
    case BitmapFontError::ImageOutOfRange:
        return "bitmap font image or palette lies past the end of the file";
    case BitmapFontError::GlyphTooLarge:
        return "bitmap font glyph image is larger than its cell";
    case BitmapFontError::GlyphIndexOutOfRange:
        return "bitmap font code table names a glyph past the glyph count";
    case BitmapFontError::AssetTooSmall:
        return "bitmap font asset holds fewer glyphs than the file";
    case BitmapFontError::TextureTooLarge:
        return "bitmap font glyph grid does not fit the texel range";
    }
    return "unknown bitmap font error";
}

BitmapFontError BitmapFontData::open(const void* data, u64 size, u32 encoding) {
    *this = BitmapFontData{};
    const auto* p = static_cast<const u8*>(data);
    if (encoding > 2) return BitmapFontError::BadEncoding;
    if (p == nullptr || size < HeaderSize) return BitmapFontError::Truncated;
    const u32 n = ks::util::loadLE32(p);
    const u16 w = ks::util::loadLE16(p + 4), h = ks::util::loadLE16(p + 6);
    const u32 tableSize = ks::util::loadLE32(p + 8);
    const u32 paletteAt = ks::util::loadLE32(p + 0x0C), imageAt = ks::util::loadLE32(p + 0x10);
    if (n == 0 || n > 0x10000 || w == 0 || h == 0 || u64(tableSize) < u64(n) * CodeEntrySize)
        return BitmapFontError::BadHeader;
    const u64 metricsEnd = HeaderSize + u64(n) * MetricsSize;
    const u64 tableAt = metricsEnd + u64(encoding) * tableSize;
    if (metricsEnd > size || tableAt + u64(n) * CodeEntrySize > size) return BitmapFontError::Truncated;
    if (imageAt > size) return BitmapFontError::ImageOutOfRange;
    const u16 count = ks::util::loadLE16(p + 0x1A);
    if (paletteAt != 0 && u64(paletteAt) + u64(count) * 4 > size) return BitmapFontError::ImageOutOfRange;
    for (u32 g = 0; g < n; ++g) {
        const u8* m = p + HeaderSize + u64(g) * MetricsSize;
        const u32 at = ks::util::loadLE32(m);
        const u32 gw = m[6], gh = m[7];
        if (gw > w || gh > h) return BitmapFontError::GlyphTooLarge;
        if (u64(imageAt) + at + u64(gw) * gh > size) return BitmapFontError::ImageOutOfRange;
    }
    for (u32 i = 0; i < n; ++i)
        if (ks::util::loadLE16(p + tableAt + u64(i) * CodeEntrySize + 4) >= n) return BitmapFontError::GlyphIndexOutOfRange;
    bytes = p;
    metrics = p + HeaderSize;
    codes = p + tableAt;
    images = p + imageAt;
    palette = paletteAt != 0 ? p + paletteAt : nullptr;
    glyphCount = n;
    cellWidth = w;
    cellHeight = h;
    defaultCode = ks::util::loadLE32(p + 0x14);
    paletteFormat = p[0x18];
    paletteCount = count;
    const u16 given = ks::util::loadLE16(p + AscentAt);
    ascent = given != 0 ? given : h;
    return BitmapFontError::None;
}

BitmapFontGlyphMetrics BitmapFontData::getMetrics(u32 glyph) const {
    BitmapFontGlyphMetrics r{};
    if (glyph >= glyphCount) return r;
    const u8* m = metrics + u64(glyph) * MetricsSize;
    r.imageOffset = ks::util::loadLE32(m);
    r.bearing = static_cast<i8>(m[4]);
    r.advance = m[5];
    r.width = m[6];
    r.height = m[7];
    r.xOffset = static_cast<i8>(m[8]);
    r.yOffset = static_cast<i8>(m[9]);
    r.valid = m[10];
    r.zero = m[11];
    return r;
}

const u8* BitmapFontData::getImage(u32 glyph) const {
    return glyph < glyphCount ? images + ks::util::loadLE32(metrics + u64(glyph) * MetricsSize) : nullptr;
}

u32 BitmapFontData::getCode(u32 i) const {
    return i < glyphCount ? ks::util::loadLE32(codes + u64(i) * CodeEntrySize) : 0;
}

u16 BitmapFontData::getCodeGlyph(u32 i) const {
    return i < glyphCount ? ks::util::loadLE16(codes + u64(i) * CodeEntrySize + 4) : 0;
}

BitmapFontError BitmapFontData::loadInto(BitmapFontAsset& asset, u32 columns) const {
    if (!isOpen()) return BitmapFontError::BadHeader;
    if (asset.getGlyphCount() < glyphCount || !asset.isValid()) return BitmapFontError::AssetTooSmall;
    if (columns == 0) return BitmapFontError::TextureTooLarge;
    const u32 rows = (glyphCount + columns - 1) / columns;
    if (u64(columns) * cellWidth > 0x7FFF || u64(rows) * cellHeight > 0x7FFF) return BitmapFontError::TextureTooLarge;
    for (u32 i = 0; i < glyphCount; ++i) {
        const u32 g = getCodeGlyph(i);
        const BitmapFontGlyphMetrics m = getMetrics(g);
        BitmapGlyph glyph;
        glyph.textureX = static_cast<i16>((g % columns) * cellWidth);
        glyph.textureY = static_cast<i16>((g / columns) * cellHeight);
        glyph.width = m.width;
        glyph.height = m.height;
        glyph.left = m.xOffset;
        glyph.top = m.yOffset;
        glyph.advance = m.advance;
        glyph.ascent = static_cast<i16>(ascent);
        asset.setGlyph(g, getCode(i), glyph);
    }
    return BitmapFontError::None;
}

bool BitmapFontData::composeTexture(u8* plane, u32 pitch, u32 rows, u32 columns) const {
    if (!isOpen() || plane == nullptr || columns == 0) return false;
    const u64 gridRows = (glyphCount + columns - 1) / columns;
    if (u64(columns) * cellWidth > pitch || gridRows * cellHeight > rows) return false;
    for (u32 g = 0; g < glyphCount; ++g) {
        const BitmapFontGlyphMetrics m = getMetrics(g);
        const u8* image = getImage(g);
        u8* cell = plane + u64(g / columns) * cellHeight * pitch + u64(g % columns) * cellWidth;
        for (u32 y = 0; y < m.height; ++y)
            std::memcpy(cell + u64(y) * pitch, image + u64(y) * m.width, m.width);
    }
    return true;
}

} // namespace ks::text::font
