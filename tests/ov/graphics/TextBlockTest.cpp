#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ks/font/Font.h"
#include "ks/font/FontDataAccessor.h"
#include "ov/graphics/TextBlock.h"
#include "support/RegisteredPool.h"
#include "writers/BitmapFontWriter.h"

namespace Ov::Graphics {
namespace {

using FontDrawRequest = ks::font::FontDrawRequest;

// Cells 40 x 20; "A" to "E" advance 40. Glyph 0 is a filler: index 0 ends a line's glyphs.
kivo::tools::Bytes BlockFont() {
    kivo::tools::BitmapFontWriter w;
    w.setCell(40, 20);
    w.setAscent(16);
    auto add = [&](u32 code) {
        kivo::tools::BitmapFontWriterGlyph g;
        g.codes[0] = g.codes[1] = code;
        g.codes[2] = kivo::tools::PackUtf8(code);
        g.width = 8, g.height = 8, g.advance = 40;
        g.image.assign(64, 0xFF);
        w.addGlyph(g);
    };
    add(0x7F);
    for (u32 c = 'A'; c <= 'E'; ++c)
        add(c);
    return w.build();
}

struct BlockFixture {
    explicit BlockFixture(u32 requestBuffer = 16384) : file(BlockFont()) {
        ks::font::FontConstructInfo info;
        info.data = file.data();
        info.size = static_cast<u32>(file.size());
        info.type = 0;
        info.encoding = 2;
        info.pageWidth = info.pageHeight = 256;
        info.pageCount = 1;
        info.allocator = pool.get();
        info.requestBufferSize = requestBuffer;
        font = new (pool.get(), 16u) ks::font::Font(info);
    }
    ~BlockFixture() { delete font; }
    std::vector<const FontDrawRequest*> Lines() const {
        std::vector<const FontDrawRequest*> out;
        for (const FontDrawRequest* r = font->getFirstRequest(); r != nullptr; r = r->next)
            out.push_back(r);
        return out;
    }
    // The line's characters, from its glyph indices (glyph n is 'A' + n - 1; '?' no glyph).
    static std::string Text(const FontDrawRequest& r) {
        std::string s;
        for (u32 i = 0; r.glyphs[i] != 0; ++i)
            s += r.glyphs[i] == ks::font::FontDataAccessor::NoGlyph ? '?' : static_cast<char>('A' + r.glyphs[i] - 1);
        return s;
    }

    kivo::test::RegisteredPool pool{4u << 20, "text block"};
    kivo::tools::Bytes file;
    ks::font::Font* font = nullptr;
};

TEST(TextBlock, LinesBreakAtLineFeedsAndTheWidthLimitAndAlignAsTheBlock) {
    struct Case {
        const char* name;
        const char* text;
        i32 maxWidth;
        f32 lineSpacing;
        i32 verticalAlign;
        std::vector<std::string> lines;
        std::vector<f32> ys; // from y = 100
        f32 blockWidth, blockHeight;
    } cases[] = {
        {"empty", "", -1, 0, 0, {}, {}, 0, 0},
        {"one", "ABC", -1, 0, 0, {"ABC"}, {100}, 120, 20},
        {"blank line between", "A\n\nB", -1, 5, 0, {"A", "B"}, {100, 145}, 40, 70},
        {"ends with a line feed", "AB\n", -1, 5, 0, {"AB"}, {100}, 80, 20},
        {"wrapped", "ABCDE", 100, 0, 0, {"AB", "CD", "E"}, {100, 120, 140}, 200, 20},
        {"carriage return", "AB\rC\nD", -1, 0, 0, {"AB", "C", "D"}, {100, 100, 120}, 80, 40},
        {"no glyph", "AXB", -1, 0, 0, {"A?B"}, {100}, 80, 20},
        {"bottom on y", "A\nB\nC", -1, 0, 2, {"A", "B", "C"}, {60, 80, 100}, 40, 60},
        {"centred on y", "A\nB\nC", -1, 0, 1, {"A", "B", "C"}, {80, 100, 120}, 40, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockFixture f;
        TextBlockParams p;
        p.y = 100;
        p.x = 7;
        p.text = c.text;
        p.maxWidth = c.maxWidth;
        p.lineSpacing = c.lineSpacing;
        p.verticalAlign = c.verticalAlign;
        ksGraphics::BuildTextBlock(*f.font, p);
        const auto lines = f.Lines();
        ASSERT_EQ(lines.size(), c.lines.size());
        u32 glyphs = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(BlockFixture::Text(*lines[i]), c.lines[i]) << i;
            EXPECT_EQ(lines[i]->y, c.ys[i]) << i;
            EXPECT_EQ(lines[i]->x, 7.0f);
            EXPECT_EQ(lines[i]->blockWidth, c.blockWidth);
            EXPECT_EQ(lines[i]->blockHeight, c.blockHeight);
            EXPECT_EQ(lines[i]->entryCount, c.lines[i].size() + 1);
            EXPECT_EQ(lines[i]->entries[lines[i]->entryCount - 1].cell, -1);
            glyphs += static_cast<u32>(c.lines[i].size());
        }
        EXPECT_EQ(f.font->getQuadCount(), glyphs);
    }
}

TEST(TextBlock, RequestedSizesScaleAdvancesAndGlyphsGetCells) {
    BlockFixture f;
    TextBlockParams p;
    p.text = "ABCDE";
    p.glyphWidth = 80; // twice the font's width: one glyph per line at a limit of 100
    p.glyphHeight = 40;
    p.maxWidth = 100;
    p.letterSpacing = 2;
    p.scale = 2;
    p.scaleX = 0.5f;
    ksGraphics::BuildTextBlock(*f.font, p);
    const auto lines = f.Lines();
    ASSERT_EQ(lines.size(), 5u);
    for (const FontDrawRequest* r : lines) {
        EXPECT_EQ(r->boxWidth, 80.0f); // the last letter spacing is not part of the line
        EXPECT_EQ(r->boxHeight, 40.0f);
        EXPECT_EQ(r->flags, FontDrawRequest::FlagProportional | FontDrawRequest::FlagSizeRequested);
        EXPECT_EQ(r->scaleX, 1.0f);
        EXPECT_EQ(r->scaleY, 2.0f);
        EXPECT_GE(r->entries[0].cell, 0);
    }
    EXPECT_EQ(lines[1]->y - lines[0]->y, 40.0f);

    // A per-character size: the second character at 80 makes "ABC" wider than the limit.
    BlockFixture g;
    struct Attribute {
        u8 count, spare;
        u16 offset;
    };
    std::vector<u8> attributes(3 * 4 + 8, 0);
    const Attribute none{0, 0, 0}, sized{1, 0, static_cast<u16>(12 - 4)};
    std::memcpy(attributes.data(), &none, 4);
    std::memcpy(attributes.data() + 4, &sized, 4);
    std::memcpy(attributes.data() + 8, &none, 4);
    const i32 key = 1;
    const u32 size = 80;
    std::memcpy(attributes.data() + 12, &key, 4);
    std::memcpy(attributes.data() + 16, &size, 4);
    TextBlockParams q;
    q.text = "ABC";
    q.maxWidth = 130;
    q.attributes = attributes.data();
    ksGraphics::BuildTextBlock(*g.font, q);
    const auto split = g.Lines();
    ASSERT_EQ(split.size(), 2u);
    EXPECT_EQ(BlockFixture::Text(*split[0]), "AB");
    EXPECT_EQ(BlockFixture::Text(*split[1]), "C");
    EXPECT_EQ(split[0]->boxWidth, 120.0f);
    EXPECT_EQ(split[0]->boxHeight, 80.0f); // 80 / the font's height 20
    EXPECT_EQ(split[1]->boxHeight, 20.0f);
    EXPECT_EQ(split[1]->commands, attributes.data() + 8); // its own first character's header
}

TEST(TextBlock, AFullBufferKeepsTheLinesBeforeItAndALongLineIsCutAtTheScratchArray) {
    // Room for about two short lines.
    BlockFixture small(2 * (sizeof(FontDrawRequest) + 8 * 6) + 16);
    TextBlockParams p;
    p.text = "A\nB\nC\nD";
    ksGraphics::BuildTextBlock(*small.font, p);
    const auto kept = small.Lines();
    ASSERT_GE(kept.size(), 1u);
    ASSERT_LT(kept.size(), 4u);
    EXPECT_EQ(BlockFixture::Text(*kept[0]), "A");
    EXPECT_EQ(small.font->getRequestCount(), kept.size());

    BlockFixture f(1u << 20);
    const u32 capacity = static_cast<u32>(f.font->getScratch().size()) - 1;
    const std::string longLine(capacity + 5, 'B');
    TextBlockParams q;
    q.text = longLine.c_str();
    ksGraphics::BuildTextBlock(*f.font, q);
    const auto lines = f.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->entryCount, capacity + 1);
    EXPECT_EQ(lines[1]->entryCount, 6u);
    EXPECT_EQ(lines[1]->y, 20.0f);
    EXPECT_EQ(f.font->getQuadCount(), capacity + 5);
}

} // namespace
} // namespace Ov::Graphics
