#pragma once
// Builds pre-rendered bitmap font files: header, 12-byte glyph records, the three code tables
// (Shift_JIS, UTF-16, packed UTF-8; N entries each) and the 8-bit glyph images, unpaletted.
// The first 16 bits of the header's reserved block at 0x1C carry the baseline (cell top to
// baseline). `RasteriseBitmapFont` fills a writer from an outline font through FreeType.
#include <string>
#include <vector>

#include "writers/ArcBytes.h"

namespace kivo::tools {

struct BitmapFontWriterGlyph {
    u32 codes[3] = {}; // Shift_JIS, UTF-16, packed UTF-8
    i8 bearing = 0;
    u8 advance = 0;
    u8 width = 0;
    u8 height = 0;
    i8 xOffset = 0;
    i8 yOffset = 0;
    std::vector<u8> image; // height rows of width bytes
};

class BitmapFontWriter {
public:
    void setCell(u16 width, u16 height) { cellWidth_ = width, cellHeight_ = height; }
    void setAscent(u16 ascent) { ascent_ = ascent; }
    void setDefaultCode(u32 code) { defaultCode_ = code; }
    void addGlyph(BitmapFontWriterGlyph glyph) { glyphs_.push_back(std::move(glyph)); }
    // Fixtures: a different glyph count in the header, or code-table entry i naming glyph g.
    void setStoredCount(u32 count) { storedCount_ = count, storedCountSet_ = true; }
    void setCodeGlyph(u32 i, u16 glyph) { overrides_.push_back({i, glyph}); }

    u32 glyphCount() const { return static_cast<u32>(glyphs_.size()); }
    u16 cellWidth() const { return cellWidth_; }
    u16 cellHeight() const { return cellHeight_; }
    u16 ascent() const { return ascent_; }
    const std::vector<BitmapFontWriterGlyph>& glyphs() const { return glyphs_; }
    Bytes build() const;

private:
    struct Override {
        u32 entry;
        u16 glyph;
    };
    std::vector<BitmapFontWriterGlyph> glyphs_;
    std::vector<Override> overrides_;
    u16 cellWidth_ = 0;
    u16 cellHeight_ = 0;
    u16 ascent_ = 0;
    u32 defaultCode_ = 0;
    u32 storedCount_ = 0;
    bool storedCountSet_ = false;
};

// A code's UTF-8 bytes packed into one word, the first byte highest.
u32 PackUtf8(u32 code);

// Renders `codes` of the font at `pixelSize` (1 to 200) into `out`, sizing the cell to hold
// every glyph; codes the font lacks are left out. Shift_JIS codes are given for ASCII only
// (others are 0). False with a message when the font cannot be opened or rendered.
bool RasteriseBitmapFont(const Bytes& font, u32 pixelSize, const std::vector<u32>& codes, BitmapFontWriter& out,
                         std::string& error);

} // namespace kivo::tools
