#include "ov/graphics/TextBlock.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ks/font/Font.h"
#include "ks/font/FontDataAccessor.h"
#include "ks/util/StringParser.h"

namespace Ov::Graphics::ksGraphics {

namespace {

constexpr u32 AttributeGlyphSize = 1;

// The glyph size an attribute header gives its character, 0 for the font's own.
u32 AttributeSize(const u8* header) {
    ks::font::FontCommandCursor c;
    ks::font::positionCommandCursor(c, header);
    u32 size = 0;
    for (u32 k = 0; k < c.count; ++k) {
        const u8* entry = c.at + 8 * k;
        i32 key;
        u32 value;
        std::memcpy(&key, entry, 4);
        std::memcpy(&value, entry + 4, 4);
        if (key == static_cast<i32>(AttributeGlyphSize)) size = value;
    }
    return size;
}

struct Measure {
    ks::font::Font& font;
    const TextBlockParams& p;
    f32 baseWidth, baseHeight, lineHeight;

    // Width and height scales of character `index`.
    void Scales(u32 index, f32& sx, f32& sy) const {
        sx = sy = 1.0f;
        if (p.attributes != nullptr) {
            const u32 size = AttributeSize(p.attributes + 4 * u64{index});
            if (size != 0) {
                if (baseWidth != 0) sx = static_cast<f32>(size) / baseWidth;
                if (baseHeight != 0) sy = static_cast<f32>(size) / baseHeight;
            }
            return;
        }
        if (p.glyphWidth != 0 && baseWidth != 0) sx = p.glyphWidth / baseWidth;
        if (p.glyphHeight != 0 && baseHeight != 0) sy = p.glyphHeight / baseHeight;
    }
    // Adds glyph g of character `index` to a line.
    void Add(u16 g, u32 index, f32& width, f32& height) const {
        f32 sx, sy;
        Scales(index, sx, sy);
        f32 w = baseWidth;
        if (p.proportional) {
            const ks::font::FontGlyphMetrics* m = font.getAccessor()->getMetrics(g);
            w = (m != nullptr ? m->advance : 0) + font.getDefaultLetterSpacing();
        }
        width += p.letterSpacing + sx * w;
        height = std::max(height, sy * lineHeight);
    }
};

} // namespace

void BuildTextBlock(ks::font::Font& font, const TextBlockParams& p) {
    ks::util::StringParser* parser = font.getParser();
    ks::font::FontDataAccessor* accessor = font.getAccessor();
    std::vector<u16>& scratch = font.getScratch();
    if (p.text == nullptr || parser == nullptr || accessor == nullptr || scratch.size() < 2) return;
    const Measure m{font, p, font.getNominalWidth(), font.getNominalHeight(), font.getNominalHeight()};
    auto heightScale = [&](u32 index) {
        f32 sx, sy;
        m.Scales(index, sx, sy);
        return sy;
    };

    // Measuring: the whole block.
    f32 lineWidth = 0, lineHeight = 0, blockWidth = 0, completed = 0;
    u32 lineFeeds = 0, characters = 0;
    bool endsWithLineFeed = false;
    const void* at = p.text;
    for (u32 code; (code = parser->decode(at)) != 0; ++characters) {
        if (code == '\r') {
            lineWidth = 0;
            continue;
        }
        if (code == '\n') {
            if (lineHeight == 0) lineHeight = m.lineHeight * heightScale(characters);
            completed += lineHeight;
            ++lineFeeds;
            lineWidth = lineHeight = 0;
            endsWithLineFeed = true;
            continue;
        }
        endsWithLineFeed = false;
        const u16 g = accessor->findGlyph(code);
        if (g == ks::font::FontDataAccessor::NoGlyph) continue;
        m.Add(g, characters, lineWidth, lineHeight);
        blockWidth = std::max(blockWidth, lineWidth);
    }
    const f32 gaps = static_cast<f32>(lineFeeds - (endsWithLineFeed ? 1 : 0));
    const f32 blockHeight = characters == 0 ? m.lineHeight : completed + lineHeight + p.lineSpacing * gaps;
    if (blockWidth > 0) blockWidth -= p.letterSpacing;

    // Building: one request per line.
    const u32 capacity = static_cast<u32>(std::min<size_t>(scratch.size() - 1, 0xFFFE));
    f32 y = p.y;
    bool first = true;
    u32 index = 0; // of the line's first character
    at = p.text;
    for (;;) {
        const void* peek = at;
        if (parser->decode(peek) == 0) break;
        u32 count = 0;
        bool wrapped = false;
        f32 width = 0, height = 0;
        const u32 firstIndex = index;
        for (;;) {
            const void* before = at;
            const u32 code = parser->decode(at);
            if (code == 0 || code == '\n' || code == '\r') {
                at = before;
                break;
            }
            // The scratch array bounds a line: a longer one goes on in the next line.
            if (count == capacity) {
                at = before;
                wrapped = true;
                break;
            }
            const u16 g = accessor->findGlyph(code);
            if (g != ks::font::FontDataAccessor::NoGlyph) {
                f32 w = width, h = height;
                m.Add(g, index, w, h);
                // A glyph wider than the limit on its own still takes a line, so the walk moves on.
                if (p.maxWidth > 0 && w > static_cast<f32>(p.maxWidth) && count != 0) {
                    at = before;
                    wrapped = true;
                    break;
                }
                width = w;
                height = h;
            }
            scratch[count++] = g;
            ++index;
        }
        if (height == 0) height = m.lineHeight * heightScale(firstIndex);
        if (width > 0) width -= p.letterSpacing;

        ks::font::FontDrawRequest* r = font.allocateRequest(count);
        if (r == nullptr) break;
        f32 sx, sy;
        m.Scales(firstIndex, sx, sy);
        const bool sized = p.glyphWidth != 0 || p.glyphHeight != 0;
        r->x = p.x;
        r->y = y;
        if (first) {
            const f32 rest = blockHeight - height;
            if (p.verticalAlign == 2) r->y -= rest;
            if (p.verticalAlign == 1) r->y -= rest / 2;
            y = r->y;
            first = false;
        }
        r->color = p.color;
        std::memcpy(r->outlineColor, p.outlineColor, 4);
        r->flags = (p.proportional ? ks::font::FontDrawRequest::FlagProportional : 0) |
                   (sized ? ks::font::FontDrawRequest::FlagSizeRequested : 0) |
                   (p.option && font.hasOutline() ? ks::font::FontDrawRequest::FlagOutline : 0);
        r->glyphWidth = p.glyphWidth != 0 ? p.glyphWidth : m.baseWidth;
        r->glyphHeight = p.glyphHeight != 0 ? p.glyphHeight : m.baseHeight;
        r->scaleX = p.scale * p.scaleX;
        r->scaleY = p.scale * p.scaleY;
        r->letterSpacing = p.letterSpacing;
        r->lineSpacing = p.lineSpacing;
        r->rotation = p.rotation;
        r->blockWidth = blockWidth;
        r->blockHeight = blockHeight;
        r->boxWidth = width;
        r->boxHeight = height;
        r->commands = p.attributes != nullptr ? p.attributes + 4 * u64{firstIndex} : nullptr;
        r->screen = p.screen;
        r->layer = p.layer;
        r->subLayer = p.subLayer;
        r->renderCode = p.renderCode;
        r->alignX = p.alignX;
        font.queueRequest(r, scratch.data(), count);

        // The line ends that follow: each line feed is a line; a wrap is one more.
        u32 feeds = 0;
        for (;;) {
            const void* before = at;
            const u32 code = parser->decode(at);
            if (code == '\n') {
                ++feeds;
            } else if (code != '\r') {
                at = before;
                break;
            }
            ++index;
        }
        y += height * static_cast<f32>(feeds + (wrapped ? 1 : 0)) + p.lineSpacing;
    }
}

} // namespace Ov::Graphics::ksGraphics
