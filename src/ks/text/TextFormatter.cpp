#include "ks/text/TextFormatter.h"

#include <algorithm>

#include "ks/memory/Allocation.h"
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

} // namespace ks::text
