#pragma once
// What the text engine asks of a font, and the set of fonts a text is parsed with. The font
// module implements TextFont over its glyph data; the font set holds the fonts by index.
#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"

namespace ks::text {

class TextFont {
public:
    virtual ~TextFont() = default;

    virtual bool hasGlyph(u32 codePoint) const = 0;
    // Drawn width in pixels of a glyph at the glyph size in force.
    virtual f32 getGlyphWidth(u32 codePoint, i32 sizeWidth, i32 sizeHeight) const = 0;
    virtual f32 getLineHeight(i32 sizeHeight) const = 0;
    // The font's own glyph mode (0, 1 or 2), used while the parser's glyph-mode stack is empty.
    virtual u8 getGlyphMode() const = 0;
    virtual u32 getVariantBits() const = 0;
    // The owner bits that the parser's font mask and override rules select by.
    virtual u32 getOwnerFlags() const { return 0; }
};

// Fonts by index; the set does not own them.
class FontSet : public ks::fnd::IntrusiveRefCounter {
public:
    static constexpr u32 MaxFonts = 16;

    void setFont(u32 index, TextFont* font) {
        if (index < MaxFonts) m_fonts[index] = font;
    }
    TextFont* getFont(u32 index) const { return index < MaxFonts ? m_fonts[index] : nullptr; }

private:
    TextFont* m_fonts[MaxFonts] = {};
};

} // namespace ks::text
