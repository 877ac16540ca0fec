#pragma once
// A laid-out text: glyph records in source order, line records built by the formatter, the
// glyph pages the glyphs use and the effect settings drawing reads. Glyph and line records
// index the font provider's texture and asset tables by byte.
#include <vector>

#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/font/FontAsset.h"

namespace ks::text::font {
class FontProvider;
}

namespace ks::text {

// Glyph record flags.
constexpr u16 TextGlyphUser = 0x0001;     // the parser's glyph-flag stack was 1
constexpr u16 TextGlyphControl = 0x0008;  // no glyph: a missing glyph, a line break or an advance
constexpr u16 TextGlyphNoImage = 0x0040;  // the glyph has nothing to draw
constexpr u16 TextGlyphMarked = 0x0080;   // the code is one of the parser's marked codes
constexpr u16 TextGlyphSlanted = 0x0100;  // italic
constexpr u16 TextGlyphOverlaid = 0x0200; // drawn over the glyph before it; vertex tint 0
constexpr u16 TextGlyphProportional = 0x0800;
constexpr u16 TextGlyphNoGlyphByte = 0x1000; // glyph byte 0 from an asset without owner flags
constexpr u16 TextGlyphClass = 0x2000;       // the matched override rule's class flag

// Codes of control records.
constexpr u32 TextCodeMissing = 0;
constexpr u32 TextCodeLineBreak = 1;
constexpr u32 TextCodeAdvance = 2;

struct TextGlyph {
    ks::text::font::GlyphKey key;
    ks::text::font::GlyphCellLayout cell{};
    // Quad top-left relative to the line origin (the formatter adds the pen position to x and
    // the baseline alignment to y), and its size.
    f32 x = 0, y = 0, width = 0, height = 0;
    i16 texelX = 0, texelY = 0, texelWidth = 0, texelHeight = 0;
    u32 color = 0;          // RGBA bytes, R in the low byte
    u32 secondaryColor = 0; // the outline colour while the outline is on
    f32 offsetX = 0, offsetY = 0;
    i32 ruleValues[2] = {};
    f32 advance = 0;
    f32 lineAdvance = 0;
    f32 extent = 0;
    f32 lineHeight = 0;
    f32 baseline = 0;
    u32 code = 0;
    f32 alpha = 0;
    u32 layerMask = 0;
    u8 page = 0;
    u8 font = 0;
    u8 weight = 0;
    u8 glyphByte = 0;
    u16 flags = 0;

    bool isLineBreak() const { return (flags & TextGlyphControl) != 0 && code == TextCodeLineBreak; }
};

struct TextLine {
    u32 firstGlyph = 0;
    u32 glyphCount = 0;
    u32 spare = 0;
    f32 boxWidth = 0;
    f32 boxHeight = 0;
    f32 layout[8] = {}; // [0] text width, [1] ascent (largest baseline), [2] line advance
    f32 originX = 0;
    f32 originY = 0;
};

// An ordered set of byte values (pages, weights), iterated ascending.
class ByteSet {
public:
    void clear() {
        for (u64& w : bits)
            w = 0;
    }
    void insert(u8 v) { bits[v >> 6] |= u64{1} << (v & 63); }
    bool contains(u8 v) const { return (bits[v >> 6] >> (v & 63) & 1) != 0; }
    bool empty() const { return (bits[0] | bits[1] | bits[2] | bits[3]) == 0; }
    // The smallest value at or after `from`, or -1.
    i32 next(u32 from) const {
        for (u32 v = from; v < 256; ++v)
            if (contains(static_cast<u8>(v))) return static_cast<i32>(v);
        return -1;
    }

private:
    u64 bits[4] = {};
};

class Text : public ks::fnd::IntrusiveRefCounter {
public:
    Text();
    ~Text() override;

    // Drops the provider and the records, resets the shadow, outline and slant settings, takes a
    // new serial and marks the text changed.
    void clear();
    void setFontProvider(ks::text::font::FontProvider* provider);
    ks::text::font::FontProvider* getFontProvider() const { return fontProvider.get(); }

    u64 serial = 0;
    ks::fnd::RefPtr<ks::text::font::FontProvider> fontProvider;
    ByteSet pages;
    ByteSet weights;
    std::vector<TextLine> lines;
    std::vector<TextGlyph> glyphs;
    f32 bounds[4] = {}; // x0, y0, x1, y1
    f32 shadowBorder[2] = {0.0f, 1.0f};
    f32 shadowOffset[2] = {0.0f, 0.0f};
    u8 shadowColor[4] = {0, 0, 0, 255};
    f32 shadowBlur = 0;
    f32 outlineBorder[2] = {0.0f, 1.0f};
    f32 gradationColors[8][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1},
                                 {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    i32 gradationBlend = 0;
    i32 gradationType = 0;
    f32 gradationRotate = 0;
    f32 gradationRatio[2] = {1.0f, 1.0f};
    u8 perGlyphHorizontalGradation = 1;
    u8 perGlyphVerticalGradation = 1;
    f32 embossLightVector[3] = {1.0f, 0.0f, 0.0f};
    u8 embossHighlightColor[4] = {255, 255, 255, 255};
    u8 embossShadowColor[4] = {0, 0, 0, 255};
    i32 embossHighlightBlend = 2;
    i32 embossShadowBlend = 0;
    u32 embossDepth = 0;
    u32 embossGloss = 0;
    u8 color[4] = {255, 255, 255, 255};
    f32 slant = 0;
    u8 outlineOn = 0;
    u8 shadowOn = 0;
    u8 gradationOn = 0;
    u8 embossOn = 0;
    u8 changed = 1;
    // Switches the parser sets for the cache path and effects.
    u8 translucentGlyph = 0;
    u8 translucentOutline = 0;
    u8 overlay = 0;
    u8 classSwitch = 0;
    u8 externalStorage = 0;
    u8 tallLines = 0;      // a line was taller than the formatter's fixed line advance
    f32 firstBaseline = 0; // the first line's baseline, written by the formatter
};

} // namespace ks::text
