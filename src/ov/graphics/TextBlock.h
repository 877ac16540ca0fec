#pragma once
// Text blocks of the graphics manager's plain text: a UTF-8 string measured as a whole, split
// into lines at line feeds and at a width limit, and queued as one draw request per line on a
// back-end font's engine font (whose glyph pages are the block's glyph caches).
#include "common/Types.h"

namespace ks::font {
class Font;
}

namespace Ov::Graphics {

struct TextBlockParams {
    f32 x = 0, y = 0;
    const char* text = nullptr;
    // A line breaks before the character that would make it wider; <= 0: no limit.
    i32 maxWidth = -1;
    // 0: the font's own size.
    f32 glyphWidth = 0, glyphHeight = 0;
    f32 letterSpacing = 0;
    f32 lineSpacing = 0;
    f32 scaleX = 1, scaleY = 1, scale = 1;
    // One 4-byte header per character ({count, byte, u16 offset from the header to its
    // {i32 key, u32 value} entries}); key 1 is that character's glyph size. Optional.
    const u8* attributes = nullptr;
    // 1 centres the block on y, 2 puts its last line on y, others its first line.
    i32 verticalAlign = 0;
    bool proportional = true;
    // With an outline font, the lines draw its outline.
    bool option = true;
    // Copied into every line.
    u32 color = 0xFFFFFFFFu;
    u8 outlineColor[4] = {0, 0, 0, 255};
    f32 rotation = 0;
    i32 screen = 0;
    u8 layer = 0, subLayer = 0;
    u8 renderCode = 0;
    u8 alignX = 0;
};

namespace ksGraphics {

// Queues the block's lines on `font` (nothing is returned). Lines that no longer fit the font's
// request buffer are left out; those before them stay queued.
void BuildTextBlock(ks::font::Font& font, const TextBlockParams& params);

} // namespace ksGraphics
} // namespace Ov::Graphics
