#pragma once
// Lays a parsed text out: lines split at line-break records, each aligned in the box, the block
// aligned vertically.
#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"

namespace ks::text {

class Text;

enum TextAlignment : i32 {
    TextAlignStart = 0, // left, or top
    TextAlignCenter = 1,
    TextAlignEnd = 2, // right, or bottom
};

// The request form of formatting: alignments 0-2 and a line width (0: the widest line) placed as
// TextFormatSettings modes 0-2 over a box of that width.
struct TextFormatRequest {
    i32 horizontalAlignment = TextAlignStart;
    i32 verticalAlignment = TextAlignStart;
    i32 lineWidth = 0;
    i32 boxHeight = 0;   // 0: the text's own height
    u8 layoutGlyphs = 0; // the callers set 1; records are always placed
};

// How a laid-out text is placed in its box; a box side of 0 takes the text's own size.
struct TextFormatSettings {
    // 0 left, 1 each line centred, 2 each line right-aligned, 3 the block centred, 4 the block
    // centred with its lines right-aligned.
    i32 horizontalMode = 0;
    i32 verticalMode = 0; // 0 top, 1 centred, 2 bottom
    f32 boxWidth = 0;
    f32 boxHeight = 0;
    u32 wrapWidth = 0;        // not 0: a line breaks before the advance would pass it
    i32 lineGap = 0;          // added to each line's advance
    u32 fixedLineAdvance = 0; // not 0: every line advances by it
    u32 fixedBaseline = 0;    // not 0: every line's baseline
    u8 baselineSwitch = 0;    // each line moved up by its baseline
    u8 leftOverhang = 0;      // mode 0: lines moved right by the first line's leading overhang
};

class TextFormatter : public ks::fnd::IntrusiveRefCounter {
public:
    TextFormatter() = default;
    ~TextFormatter() override = default;
    static void operator delete(void* p);

    // Builds the text's line records (a line ends after each line-break record), places every
    // glyph at its pen position on its line's baseline, aligns the lines in the box and writes
    // the bounds. The text is marked changed. False for a missing text.
    bool format(Text* text, const TextFormatSettings& settings) const;
    // False for a missing text or an alignment outside 0-2.
    bool format(Text* text, const TextFormatRequest& request) const;
};

} // namespace ks::text
