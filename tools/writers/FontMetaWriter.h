#pragma once
// Builds ".fontmeta" files (little-endian, no magic): a skipped word, the font size (float),
// two font-wide words, the code entries {u32 code, u16 glyph, u16 0}, the kerning pairs
// {u16 first, u16 second, i32 adjustment}, a skipped word and the ten-word glyph records.
// The text source, one statement a line ('#' starts a comment):
//   size 16          the font size
//   values B C       the two font-wide words
//   code C G         code C draws glyph record G
//   kern A B N       pair (A, B) moves by N
//   glyph W0 .. W9   a glyph record, in file order
#include <array>
#include <string>
#include <vector>

#include "writers/ArcBytes.h"

namespace kivo::tools {

class FontMetaWriter {
public:
    struct Code {
        u32 code;
        u16 glyph;
    };
    struct Pair {
        u16 first, second;
        i32 adjustment;
    };

    void setSize(f32 size) { size_ = size; }
    void setValues(u32 b, u32 c) { valueB_ = b, valueC_ = c; }
    void addCode(u32 code, u16 glyph) { codes_.push_back({code, glyph}); }
    void addKerning(u16 first, u16 second, i32 adjustment) { pairs_.push_back({first, second, adjustment}); }
    void addGlyph(const std::array<u32, 10>& words) { glyphs_.push_back(words); }
    // Fixtures: a glyph-record count other than the records written.
    void setStoredGlyphCount(u32 count) { storedGlyphs_ = count, storedGlyphsSet_ = true; }

    u32 codeCount() const { return static_cast<u32>(codes_.size()); }
    u32 pairCount() const { return static_cast<u32>(pairs_.size()); }
    u32 glyphCount() const { return static_cast<u32>(glyphs_.size()); }
    Bytes build() const;

private:
    f32 size_ = 0;
    u32 valueB_ = 0, valueC_ = 0;
    std::vector<Code> codes_;
    std::vector<Pair> pairs_;
    std::vector<std::array<u32, 10>> glyphs_;
    u32 storedGlyphs_ = 0;
    bool storedGlyphsSet_ = false;
};

// Fills `writer` from the text source; false with "line N: reason" in `error`.
bool ParseFontMetaSource(const std::string& text, FontMetaWriter& writer, std::string& error);

} // namespace kivo::tools
