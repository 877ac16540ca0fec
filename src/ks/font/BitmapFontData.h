#pragma once
// Pre-rendered bitmap font files: a header, one 12-byte metrics record per glyph, three code
// tables (Shift_JIS, UTF-16, packed UTF-8) and an area of 8-bit glyph images. `open` checks the
// whole file once, so nothing read afterwards can fall outside it; the view keeps no copy and
// allocates nothing (the bytes must outlive it). `loadInto` registers the glyphs in a bitmap
// font asset, each at its cell of a grid laid over the font texture.
#include "common/Types.h"

namespace ks::text::font {

class BitmapFontAsset;

// The 12-byte glyph record, as stored.
struct BitmapFontGlyphMetrics {
    u32 imageOffset; // from the start of the image area
    i8 bearing;
    u8 advance;
    u8 width;
    u8 height;
    i8 xOffset;
    i8 yOffset; // from the cell top
    u8 valid;
    u8 zero;
};

enum class BitmapFontError : u8 {
    None,
    Truncated,            // shorter than its header, metrics or code table say
    BadHeader,            // no glyphs, more than 65536, an empty cell, a code table too small for them
    BadEncoding,          // not 0, 1 or 2
    ImageOutOfRange,      // a glyph image or the palette past the end
    GlyphTooLarge,        // an image wider or taller than the cell
    GlyphIndexOutOfRange, // a code table entry naming no glyph
    AssetTooSmall,        // the asset holds fewer glyphs than the file
    TextureTooLarge,      // the grid would place a cell past the 16-bit texel range
};

const char* describe(BitmapFontError error);

class BitmapFontData {
public:
    static constexpr u32 HeaderSize = 0x24;
    static constexpr u32 MetricsSize = 12;
    static constexpr u32 CodeEntrySize = 8;

    // Checks the file for text encoding `encoding`; on failure the view stays empty.
    BitmapFontError open(const void* data, u64 size, u32 encoding);
    bool isOpen() const { return bytes != nullptr; }

    u32 getGlyphCount() const { return glyphCount; }
    u16 getCellWidth() const { return cellWidth; }
    u16 getCellHeight() const { return cellHeight; }
    u32 getDefaultCode() const { return defaultCode; }
    // Cell top to baseline, pixels; the cell height when the file does not say.
    u16 getAscent() const { return ascent; }
    u8 getPaletteFormat() const { return paletteFormat; }
    u16 getPaletteCount() const { return paletteCount; }
    const u8* getPalette() const { return palette; }

    BitmapFontGlyphMetrics getMetrics(u32 glyph) const;
    // Height rows of width bytes; null past the glyph count.
    const u8* getImage(u32 glyph) const;
    u32 getCodeCount() const { return glyphCount; }
    // Entry i of the open encoding's code table.
    u32 getCode(u32 i) const;
    u16 getCodeGlyph(u32 i) const;

    // Glyph g sits in cell (g % columns, g / columns) of the texture.
    BitmapFontError loadInto(BitmapFontAsset& asset, u32 columns) const;
    // Copies every glyph image into its cell of an 8-bit plane (`pitch` bytes a row, `rows` rows);
    // false when the grid does not fit.
    bool composeTexture(u8* plane, u32 pitch, u32 rows, u32 columns) const;

private:
    const u8* bytes = nullptr;
    const u8* metrics = nullptr;
    const u8* codes = nullptr;
    const u8* images = nullptr;
    const u8* palette = nullptr;
    u32 glyphCount = 0;
    u32 defaultCode = 0;
    u16 cellWidth = 0;
    u16 cellHeight = 0;
    u16 ascent = 0;
    u16 paletteCount = 0;
    u8 paletteFormat = 0;
};

} // namespace ks::text::font
