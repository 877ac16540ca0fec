#include "ks/text/TextFormatter.h"

#include <algorithm>

#include "ks/memory/Allocation.h"
#include "ks/text/Text.h"
#include "ks/text/TextObject.h"

namespace ks::text {
namespace {

f32 alignedStart(i32 alignment, f32 room, f32 extent) {
    switch (alignment) {
    case TextAlignCenter:
        return (room - extent) * 0.5f;
    case TextAlignEnd:
        return room - extent;
    default:
        return 0;
    }
}

struct LineExtent {
    f32 width = 0;
    f32 height = 0;
};

// Width and height of the line that starts at entry `first`; `next` receives the first entry
// of the following line.
LineExtent measureLine(const TextObject& text, u32 first, u32& next) {
    LineExtent line;
    u32 i = first;
    for (; i < text.getEntryCount(); ++i) {
        const TextEntry& e = text.getEntry(i);
        if (e.kind == TextEntryLineBreak) {
            line.height = std::max(line.height, e.advanceY);
            ++i;
            break;
        }
        line.width += e.advanceX;
        line.height = std::max(line.height, e.height);
    }
    next = i;
    return line;
}

} // namespace

void TextFormatter::operator delete(void* p) {
    ks::memory::free(p);
}

bool TextFormatter::format(TextObject* text, const TextFormatRequest& request) const {
    if (text == nullptr) return false;
    if (request.horizontalAlignment < 0 || request.horizontalAlignment > 2 || request.verticalAlignment < 0 ||
        request.verticalAlignment > 2)
        return false;

    f32 width = 0;
    f32 height = 0;
    for (u32 i = 0; i < text->getEntryCount();) {
        const LineExtent line = measureLine(*text, i, i);
        width = std::max(width, line.width);
        height += line.height;
    }
    text->width = width;
    text->height = height;
    if (request.layoutGlyphs == 0) return true;

    const f32 room = request.lineWidth > 0 ? static_cast<f32>(request.lineWidth) : width;
    const f32 box = request.boxHeight > 0 ? static_cast<f32>(request.boxHeight) : height;
    f32 y = alignedStart(request.verticalAlignment, box, height);
    for (u32 first = 0; first < text->getEntryCount();) {
        u32 next = 0;
        const LineExtent line = measureLine(*text, first, next);
        f32 x = alignedStart(request.horizontalAlignment, room, line.width);
        for (u32 i = first; i < next; ++i) {
            TextEntry& e = text->getEntry(i);
            e.x = x;
            e.y = y;
            x += e.advanceX;
        }
        y += line.height;
        first = next;
    }
    return true;
}

bool TextFormatter::format(Text* text, const TextFormatSettings& settings) const {
    if (text == nullptr) return false;
    text->changed = 1;
    for (f32& b : text->bounds)
        b = 0;
    text->lines.clear();
    if (text->glyphs.empty()) return true;

    const u32 n = static_cast<u32>(text->glyphs.size());
    f32 textWidth = 0, textHeight = 0;
    for (u32 first = 0; first < n;) {
        TextLine line;
        line.firstGlyph = first;
        f32 pen = 0, width = 0, ascent = 0, advance = 0;
        u32 i = first;
        for (; i < n; ++i) {
            TextGlyph& g = text->glyphs[i];
            g.offsetX = pen;
            if ((g.flags & TextGlyphControl) == 0) width = std::max(width, pen + g.extent);
            pen += g.advance;
            advance = std::max(advance, g.lineAdvance);
            if ((g.flags & TextGlyphControl) == 0) ascent = std::max(ascent, g.baseline);
            if (g.isLineBreak()) {
                ++i;
                break;
            }
        }
        line.glyphCount = i - first;
        for (u32 k = first; k < i; ++k) {
            TextGlyph& g = text->glyphs[k];
            g.offsetY = (g.flags & TextGlyphControl) == 0 ? ascent - g.baseline : 0;
        }
        line.boxWidth = width;
        line.boxHeight = advance;
        line.layout[0] = width;
        line.layout[1] = ascent;
        line.layout[2] = advance;
        text->lines.push_back(line);
        textWidth = std::max(textWidth, width);
        textHeight += advance;
        first = i;
    }

    const f32 boxWidth = settings.boxWidth > 0 ? settings.boxWidth : textWidth;
    const f32 boxHeight = settings.boxHeight > 0 ? settings.boxHeight : textHeight;
    const i32 vertical = settings.verticalAlignment == 3 ? TextAlignStart : settings.verticalAlignment;
    f32 y = alignedStart(vertical, boxHeight, textHeight);
    f32 x0 = 0, x1 = 0;
    bool any = false;
    for (TextLine& line : text->lines) {
        line.originX = alignedStart(settings.horizontalAlignment, boxWidth, line.boxWidth);
        line.originY = y;
        y += line.boxHeight;
        x0 = any ? std::min(x0, line.originX) : line.originX;
        x1 = any ? std::max(x1, line.originX + line.boxWidth) : line.originX + line.boxWidth;
        any = true;
    }
    text->bounds[0] = x0;
    text->bounds[1] = text->lines.front().originY;
    text->bounds[2] = x1;
    text->bounds[3] = text->lines.front().originY + textHeight;
    return true;
}

} // namespace ks::text
