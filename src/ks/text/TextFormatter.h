#pragma once
// Lays a parsed text out: lines split at line-break entries, each aligned in the line width,
// the block aligned vertically.
#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"

namespace ks::text {

class Text;
class TextObject;

enum TextAlignment : i32 {
    TextAlignStart = 0, // left, or top
    TextAlignCenter = 1,
    TextAlignEnd = 2, // right, or bottom
};

struct TextFormatRequest {
    i32 horizontalAlignment = TextAlignStart;
    i32 verticalAlignment = TextAlignStart;
    i32 lineWidth = 0;   // 0: the widest line
    i32 boxHeight = 0;   // 0: the text's own height
    u8 layoutGlyphs = 0; // 1: write the pen positions; 0: measure only
};

// The box a laid-out text is placed in; a size of 0 takes the text's own.
struct TextFormatSettings {
    i32 horizontalAlignment = TextAlignStart;
    i32 verticalAlignment = TextAlignStart; // 3 (baseline) places the block as the start does
    f32 boxWidth = 0;
    f32 boxHeight = 0;
};

class TextFormatter : public ks::fnd::IntrusiveRefCounter {
public:
    TextFormatter() = default;
    ~TextFormatter() override = default;
    static void operator delete(void* p);

    // Writes the text's size and, when asked, every entry's pen position. False for a missing
    // text or an alignment outside 0-2.
    bool format(TextObject* text, const TextFormatRequest& request) const;
    // Builds the text's line records (a line ends after each line-break record), places every
    // glyph at its pen position on its line's baseline, aligns the lines in the box and writes
    // the bounds. The text is marked changed. False for a missing text.
    bool format(Text* text, const TextFormatSettings& settings) const;
};

} // namespace ks::text
