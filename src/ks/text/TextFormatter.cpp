#include "ks/text/TextFormatter.h"

#include <algorithm>

#include "ks/memory/Allocation.h"
#include "ks/text/Text.h"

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

} // namespace
void TextFormatter::operator delete(void* p) {
    ks::memory::free(p);
}

bool TextFormatter::format(Text* text, const TextFormatRequest& request) const {
    if (text == nullptr || request.horizontalAlignment < 0 || request.horizontalAlignment > 2 ||
        request.verticalAlignment < 0 || request.verticalAlignment > 2)
        return false;
    TextFormatSettings settings;
    settings.horizontalMode = request.horizontalAlignment;
    settings.verticalMode = request.verticalAlignment;
    settings.boxWidth = request.lineWidth > 0 ? static_cast<f32>(request.lineWidth) : 0.0f;
    settings.boxHeight = request.boxHeight > 0 ? static_cast<f32>(request.boxHeight) : 0.0f;
    return format(text, settings);
}

bool TextFormatter::format(Text* text, const TextFormatSettings& settings) const {
    if (text == nullptr) return false;
    text->changed = 1;
    for (f32& b : text->bounds)
        b = 0;
    text->lines.clear();
    text->firstBaseline = 0;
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
            const bool drawn = (g.flags & TextGlyphControl) == 0;
            // A wrap width breaks the line before the glyph that would pass it.
            if (settings.wrapWidth != 0 && drawn && i > first && pen + g.extent > static_cast<f32>(settings.wrapWidth))
                break;
            g.offsetX = pen;
            if (drawn) width = std::max(width, pen + g.extent);
            pen += g.advance;
            advance = std::max(advance, g.lineAdvance);
            if (drawn) ascent = std::max(ascent, g.baseline);
            if (g.isLineBreak()) {
                ++i;
                break;
            }
        }
        if (settings.fixedBaseline != 0) ascent = static_cast<f32>(settings.fixedBaseline);
        if (settings.fixedLineAdvance != 0) {
            if (advance > static_cast<f32>(settings.fixedLineAdvance)) text->tallLines = 1;
            advance = static_cast<f32>(settings.fixedLineAdvance);
        }
        advance += static_cast<f32>(settings.lineGap);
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
    f32 overhang = 0;
    if (settings.horizontalMode == 0 && settings.leftOverhang != 0) {
        const TextLine& line = text->lines.front();
        for (u32 k = line.firstGlyph; k < line.firstGlyph + line.glyphCount; ++k) {
            const TextGlyph& g = text->glyphs[k];
            if ((g.flags & TextGlyphControl) != 0) continue;
            overhang = std::max(0.0f, -(g.x + g.offsetX));
            break;
        }
    }
    f32 y = alignedStart(settings.verticalMode == 1 || settings.verticalMode == 2 ? settings.verticalMode : 0,
                         boxHeight, textHeight);
    f32 x0 = 0, x1 = 0;
    bool any = false;
    const f32 block = (boxWidth - textWidth) * 0.5f;
    for (TextLine& line : text->lines) {
        switch (settings.horizontalMode) {
        case 1:
            line.originX = (boxWidth - line.boxWidth) * 0.5f;
            break;
        case 2:
            line.originX = boxWidth - line.boxWidth;
            break;
        case 3:
            line.originX = block;
            break;
        case 4:
            line.originX = block + textWidth - line.boxWidth;
            break;
        default:
            line.originX = overhang;
            break;
        }
        line.originY = settings.baselineSwitch != 0 ? y - line.layout[1] : y;
        y += line.boxHeight;
        x0 = any ? std::min(x0, line.originX) : line.originX;
        x1 = any ? std::max(x1, line.originX + line.boxWidth) : line.originX + line.boxWidth;
        any = true;
    }
    text->firstBaseline = text->lines.front().layout[1];
    text->bounds[0] = x0;
    text->bounds[1] = text->lines.front().originY;
    text->bounds[2] = x1;
    text->bounds[3] = text->lines.front().originY + textHeight;
    return true;
}

} // namespace ks::text
