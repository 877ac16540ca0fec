#include "ov/text/KivosTextParser.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ks/text/Text.h"
#include "ov/text/TextFormatter.h"
#include "ov/text/TextParser.h"
#include "ov/text/TextTestSupport.h"

namespace {

using ks::text::TextGlyph;
using namespace Ov::Text;

constexpr u32 kEnd = 0;

// Font 0: ASCII and the line glyph, 8 wide. Font 1: ASCII, 4 wide, glyph byte 2. Font 2: only
// 'A' and 'B' (no "?"), glyph byte 1.
class TextParse : public ::testing::Test {
protected:
    TextParse()
        : fontTable(area.get(), {{texttest::asciiAnd({TextRunGlyph}), 8, 0},
                                 {texttest::asciiAnd({}), 4, 2},
                                 {{u32{'A'}, u32{'B'}}, 8, 1}}) {
        fonts.provider = fontTable.ref();
        parser.reset(new TextParserKesto());
        parser->ResetStyle();
        parser->GetStyle().glyphWidth = parser->GetStyle().glyphHeight = 8;
        parser->GetStyle().renderingSwitch = 0;
    }

    ks::text::Text& parse(std::vector<u32> codes) {
        codes.push_back(kEnd); // a spare terminator, so tests can end on an argument code
        object = parser->Parse(fonts, TextString{codes.data()});
        EXPECT_NE(object, nullptr);
        return *static_cast<TextObjectKesto&>(*object).GetEngineText();
    }

    // Records that are not control records, in order.
    static std::vector<const TextGlyph*> glyphs(const ks::text::Text& t) {
        std::vector<const TextGlyph*> out;
        for (const TextGlyph& g : t.glyphs)
            if ((g.flags & ks::text::TextGlyphControl) == 0) out.push_back(&g);
        return out;
    }

    ks::text::TextParser& engine() { return *parser->GetEngineParser(); }

    texttest::LayoutArea area;
    texttest::BitmapFonts fontTable;
    FontHandle fonts;
    std::unique_ptr<TextParserKesto> parser;
    std::unique_ptr<TextObject> object;
};

// Where a record is drawn once formatted: its line's origin, its pen position and its own offset.
f32 drawnX(const ks::text::Text& t, const TextGlyph& g) {
    const u32 i = static_cast<u32>(&g - t.glyphs.data());
    for (const ks::text::TextLine& line : t.lines)
        if (i >= line.firstGlyph && i < line.firstGlyph + line.glyphCount) return line.originX + g.offsetX + g.x;
    return g.offsetX + g.x;
}
f32 centre(const ks::text::Text& t, const TextGlyph& g) {
    return drawnX(t, g) + g.width * 0.5f;
}

TEST_F(TextParse, RunOfLineGlyphsBecomesOneWideGlyph) {
    const f32 one = parse({TextRunGlyph}).glyphs.at(0).advance;
    ASSERT_GT(one, 0.0f);
    {
        const ks::text::Text& t = parse({TextRunGlyph, TextRunGlyph, kEnd});
        ASSERT_EQ(t.glyphs.size(), 1u);
        EXPECT_EQ(t.glyphs[0].code, TextRunGlyph);
        EXPECT_FLOAT_EQ(t.glyphs[0].advance, 2 * one);
        EXPECT_EQ(engine().sizeStack.size(), 1u);
    }
    {
        // The run is placed where it ends, before the letter, and the size goes back.
        const ks::text::Text& t = parse({'x', TextRunGlyph, TextRunGlyph, TextRunGlyph, 'A', TextRunGlyph, '\n'});
        const auto g = glyphs(t);
        ASSERT_EQ(g.size(), 4u);
        EXPECT_EQ(g[0]->code, u32{'x'});
        EXPECT_EQ(g[1]->code, TextRunGlyph);
        EXPECT_FLOAT_EQ(g[1]->advance, 3 * one);
        EXPECT_EQ(g[2]->code, u32{'A'});
        EXPECT_FLOAT_EQ(g[2]->advance, one);
        EXPECT_FLOAT_EQ(g[3]->advance, one);
        EXPECT_TRUE(t.glyphs.back().isLineBreak());
    }
}

TEST_F(TextParse, ColorStackKeepsEightAndNeverLosesTheStyleColor) {
    parser->GetStyle().color = 0x00332211; // alpha is forced opaque
    std::vector<u32> codes;
    for (u32 i = 1; i <= 9; ++i)
        codes.insert(codes.end(), {TextCodeColorPush, 0xA0000000u + i});
    codes.push_back('A');
    for (int i = 0; i < 9; ++i)
        codes.push_back(TextCodeColorPop);
    codes.push_back('B');
    const auto g = glyphs(parse(codes));
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0]->color, 0xA0000009u);
    EXPECT_EQ(g[1]->color, 0xFF332211u);
    EXPECT_EQ(engine().colorStack.size(), 1u);

    parse({TextCodeColorPush, 1, TextCodeColorPush, 2, TextCodeColorPush, 3});
    EXPECT_EQ(engine().colorStack.size(), 4u) << "each parse starts the stacks afresh";
    parse({'A'});
    EXPECT_EQ(engine().colorStack.size(), 1u);
}

TEST_F(TextParse, GlyphModeTakesOnlyModesZeroToTwo) {
    struct Case {
        const char* what;
        std::vector<u32> codes;
        u8 mode;
    } cases[] = {
        {"font's own", {'A'}, 0},
        {"font 1's own", {TextCodeFontPush, 1, 'A'}, 2},
        {"mode 3 ignored", {TextCodeGlyphModePush, 3, 'A'}, 0},
        {"low byte 1", {TextCodeGlyphModePush, 0x301, 'A'}, 1},
        {"mode 0 over font 1's 2", {TextCodeFontPush, 1, TextCodeGlyphModePush, 0x100, 'A'}, 0},
        {"pop on empty", {TextCodeGlyphModePop, TextCodeGlyphModePop, 'A'}, 0},
        {"pop back to empty", {TextCodeGlyphModePush, 2, TextCodeGlyphModePop, 'A'}, 0},
        {"nested", {TextCodeGlyphModePush, 2, TextCodeGlyphModePush, 1, TextCodeGlyphModePop, 'A'}, 2},
    };
    for (const Case& c : cases) {
        const auto g = glyphs(parse(c.codes));
        ASSERT_EQ(g.size(), 1u) << c.what;
        EXPECT_EQ(g[0]->glyphByte, c.mode) << c.what;
    }
    parse({TextCodeGlyphModePush, 3});
    EXPECT_TRUE(engine().glyphModeStack.empty());
}

TEST_F(TextParse, FlagSwitchAndVariantStacks) {
    const auto g =
        glyphs(parse({TextCodeGlyphFlagOn, 'A', TextCodeGlyphFlagPop, TextCodeGlyphFlagPop, 'B', TextCodeGlyphFlagOn,
                      TextCodeGlyphFlagOff, 'G'}));
    ASSERT_EQ(g.size(), 3u);
    EXPECT_TRUE(g[0]->flags & ks::text::TextGlyphUser);
    EXPECT_FALSE(g[1]->flags & ks::text::TextGlyphUser) << "the style's flag is never popped";
    EXPECT_FALSE(g[2]->flags & ks::text::TextGlyphUser);
    parser->GetStyle().glyphFlag = 1;
    EXPECT_TRUE(glyphs(parse({'A'}))[0]->flags & ks::text::TextGlyphUser) << "the style starts the stack";

    // The rendering switch is the bold face; the style's entry stays.
    parse({TextCodeRenderingOff, TextCodeRenderingPop, TextCodeRenderingPop, TextCodeRenderingOn});
    EXPECT_EQ(engine().boldStack.size(), 2u);
    EXPECT_EQ(engine().boldStack.top(), 1);
    EXPECT_EQ(engine().renderingSwitchStack.top(), 1);

    parse({TextCodeVariantPush, 0x0FF0, 'E'});
    EXPECT_EQ(engine().variantMaskStack.top(), 0x0FF0u);
    parse({TextCodeVariantPush, 0x0FF0, TextCodeVariantPop, TextCodeVariantPop});
    EXPECT_EQ(engine().variantMaskStack.top(), 0xFFFFFFFFu) << "each parse starts with every variant";
}

TEST_F(TextParse, FontStackAndFallbacks) {
    struct Case {
        const char* what;
        std::vector<u32> codes;
        u32 code;
        u8 font;
        f32 advance;
        bool control;
    } cases[] = {
        {"font 1 is half wide", {TextCodeFontPush, 1, 'A'}, 'A', 1, 4, false},
        {"pop back to font 0", {TextCodeFontPush, 1, TextCodeFontPop, 'A'}, 'A', 0, 8, false},
        {"pop never removes the style's font", {TextCodeFontPop, TextCodeFontPop, 'A'}, 'A', 0, 8, false},
        {"missing code falls back to ?", {0x00E9}, '?', 0, 8, false},
        {"codes past the table are glyphs", {0x100C16}, '?', 0, 8, false},
        {"no ? in the font: a control record", {TextCodeFontPush, 2, 'z'}, 0, 0, 0, true},
        {"no font at the index", {TextCodeFontPush, 9, 'A'}, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        const ks::text::Text& t = parse(c.codes);
        ASSERT_EQ(t.glyphs.size(), 1u) << c.what;
        const TextGlyph& g = t.glyphs[0];
        EXPECT_EQ(g.code, c.code) << c.what;
        EXPECT_EQ((g.flags & ks::text::TextGlyphControl) != 0, c.control) << c.what;
        if (c.control) continue;
        EXPECT_EQ(g.font, c.font) << c.what;
        EXPECT_FLOAT_EQ(g.advance, c.advance) << c.what;
    }
}

TEST_F(TextParse, LineBreaksBlanksAndIgnoredCodes) {
    const ks::text::Text& t = parse({'A', '\r', TextCodeIgnored, '\n', TextCodeBlank, static_cast<u32>(-8),
                                     TextCodeBlank, 12, TextCodeLineBreak, 'B'});
    ASSERT_EQ(t.glyphs.size(), 6u);
    EXPECT_TRUE(t.glyphs[1].isLineBreak());
    EXPECT_FLOAT_EQ(t.glyphs[1].lineAdvance, 10.0f) << "the font's line height";
    for (u32 i : {2u, 3u}) {
        EXPECT_EQ(t.glyphs[i].flags, ks::text::TextGlyphControl) << i;
        EXPECT_EQ(t.glyphs[i].code, ks::text::TextCodeAdvance) << i;
    }
    EXPECT_FLOAT_EQ(t.glyphs[2].advance, -8.0f);
    EXPECT_FLOAT_EQ(t.glyphs[3].advance, 12.0f);
    EXPECT_FLOAT_EQ(t.glyphs[3].lineAdvance, 0.0f);
    EXPECT_TRUE(t.glyphs[4].isLineBreak());
    EXPECT_EQ(t.glyphs[5].code, u32{'B'});
}

TEST_F(TextParse, ZeroWidthPlaceholderUsesTheFirstPlaceableCode) {
    const ks::text::Text& t =
        parse({TextCodeFontPush, 2, TextCodeZeroWidthGlyph, TextCodeFontPop, 'A', TextCodeZeroWidthGlyph, 'B'});
    const auto g = glyphs(t);
    ASSERT_EQ(g.size(), 4u);
    EXPECT_EQ(g[0]->code, u32{'A'}) << "font 2's first code";
    EXPECT_EQ(g[2]->code, u32{' '});
    for (const TextGlyph* e : {g[0], g[2]}) {
        EXPECT_FLOAT_EQ(e->width, 0.0f);
        EXPECT_FLOAT_EQ(e->height, 0.0f);
        EXPECT_FLOAT_EQ(e->advance, 0.0f);
        EXPECT_FLOAT_EQ(e->extent, 0.0f);
        EXPECT_FLOAT_EQ(e->x, 0.0f);
    }
    EXPECT_FLOAT_EQ(g[1]->advance, 8.0f) << "the glyph before keeps its step";
    TextFormatterKesto formatter;
    ASSERT_TRUE(formatter.Format(*object));
    EXPECT_FLOAT_EQ(drawnX(t, *g[3]) - drawnX(t, *g[1]), 8.0f) << "the placeholder takes no room";
}

// The terminator may stand where an argument belongs; the text ends there.
TEST_F(TextParse, TextEndsAtATerminatorInArgumentPlace) {
    for (u32 code : {TextCodeBlank, TextCodeFontPush, TextCodeOverlayBegin, TextCodeColorPush, TextCodeGlyphModePush,
                     TextCodeVariantPush}) {
        std::vector<u32> codes = {'A', TextRunGlyph, code, kEnd, 'X', 'Y'};
        object = parser->Parse(fonts, TextString{codes.data()});
        ASSERT_NE(object, nullptr);
        const auto g = glyphs(*static_cast<TextObjectKesto&>(*object).GetEngineText());
        ASSERT_EQ(g.size(), 2u) << std::hex << code;
        EXPECT_EQ(g[1]->code, TextRunGlyph) << "the pending run is still flushed";
    }
}


// The game's renderer uses the overlay codes for its icon font: the icon stands in line.
TEST_F(TextParse, TheIconFontCodesSetTheirGlyphsInLine) {
    ks::text::Text& t = parse({'A', TextCodeOverlayBegin, 1, 'b', TextCodeOverlayEnd, 'C'});
    TextFormatterKesto formatter;
    ASSERT_TRUE(formatter.Format(*object));
    const auto g = glyphs(t);
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[1]->font, 1);
    EXPECT_EQ(g[2]->font, 0);
    for (const TextGlyph* e : g)
        EXPECT_FALSE(e->flags & ks::text::TextGlyphOverlaid);
    EXPECT_FLOAT_EQ(drawnX(t, *g[1]), 8.0f);
    EXPECT_FLOAT_EQ(drawnX(t, *g[2]), 12.0f);
}

TEST_F(TextParse, TheGlyphsSinceTheMarkStandCentredOverTheFirst) {
    struct Case {
        const char* what;
        std::vector<u32> codes;
        f32 base; // the group's first glyph's step, taken over by the glyphs on it
    } cases[] = {
        {"narrower top", {'A', TextCodeGroupMark, 'B', TextCodeFontPush, 1, 'b', TextCodeGroupClose, TextCodeFontPop, 'C'},
         8},
        {"wider top", {'A', TextCodeGroupMark, TextCodeFontPush, 1, 'a', TextCodeFontPop, 'B', TextCodeGroupClose, 'C'},
         4},
    };
    for (const Case& c : cases) {
        ks::text::Text& t = parse(c.codes);
        TextFormatterKesto formatter;
        ASSERT_TRUE(formatter.Format(*object));
        const auto g = glyphs(t);
        ASSERT_EQ(g.size(), 4u) << c.what;
        const TextGlyph& base = *g[1];
        const TextGlyph& top = *g[2];
        EXPECT_FALSE(base.flags & ks::text::TextGlyphOverlaid) << c.what;
        EXPECT_TRUE(top.flags & ks::text::TextGlyphOverlaid) << c.what;
        EXPECT_TRUE(t.overlay) << c.what;
        EXPECT_FLOAT_EQ(base.advance, 0.0f) << c.what;
        EXPECT_FLOAT_EQ(top.advance, c.base) << c.what;
        EXPECT_FLOAT_EQ(centre(t, base), centre(t, top)) << c.what;
        EXPECT_FLOAT_EQ(drawnX(t, *g[3]), 8 + c.base) << c.what << ": the glyph after the group";
        EXPECT_FALSE(g[3]->flags & ks::text::TextGlyphOverlaid) << c.what;
    }
}

TEST_F(TextParse, GroupCloseWithoutAMarkChangesNothing) {
    struct Case {
        const char* what;
        std::vector<u32> codes;
        size_t overlaid; // glyphs drawn over the one before
    } cases[] = {
        {"no mark", {'A', 'B', TextCodeGroupClose, 'C'}, 0},
        {"a close ends the group", {'A', TextCodeGroupMark, 'B', 'A', TextCodeGroupClose, 'C', TextCodeGroupClose, 'D'},
         1},
    };
    for (const Case& c : cases) {
        const ks::text::Text& t = parse(c.codes);
        size_t overlaid = 0;
        for (const TextGlyph* g : glyphs(t))
            overlaid += (g->flags & ks::text::TextGlyphOverlaid) != 0 ? 1 : 0;
        EXPECT_EQ(overlaid, c.overlaid) << c.what;
        EXPECT_EQ(t.overlay != 0, c.overlaid != 0) << c.what;
        EXPECT_FLOAT_EQ(t.glyphs.back().advance, 8.0f) << c.what;
    }
}

TEST_F(TextParse, StyleDefaultsAndTextObjectLifetime) {
    TextParserKesto fresh;
    EXPECT_EQ(fresh.GetStyle().glyphWidth, 0) << "zero until reset";
    fresh.ResetStyle();
    const TextParseStyle& s = fresh.GetStyle();
    EXPECT_FLOAT_EQ(s.value1, 0.3f);
    EXPECT_EQ(s.color, 0xFFFFFFFFu);
    EXPECT_EQ(s.glyphWidth, 32);
    EXPECT_EQ(s.glyphHeight, 32);
    EXPECT_FLOAT_EQ(s.value11, 1.0f);
    EXPECT_FLOAT_EQ(s.value13, 1.0f);
    EXPECT_EQ(s.value17, 2u);
    EXPECT_FLOAT_EQ(s.value18, 1.0f);
    EXPECT_EQ(s.renderingSwitch, 1);

    const u32 before = area.allocations();
    {
        std::vector<u32> codes = {'A', 'B', kEnd};
        std::unique_ptr<TextObject> t = parser->Parse(fonts, TextString{codes.data()});
        ASSERT_NE(t, nullptr);
        auto& kesto = static_cast<TextObjectKesto&>(*t);
        EXPECT_EQ(kesto.GetAlpha(), 255);
        EXPECT_EQ(kesto.GetUserValue(), 0u);
        EXPECT_TRUE(area.get()->contains(t.get()));
        EXPECT_GT(area.allocations(), before);
        EXPECT_EQ(kesto.GetEngineText()->getFontProvider(), fontTable.provider) << "laid out over the handle's fonts";
        EXPECT_FLOAT_EQ(kesto.GetEngineText()->slant, 0.3f) << "value 1 is the slant";
    }
    EXPECT_EQ(area.allocations(), before);
    EXPECT_EQ(parser->Parse(fonts, TextString{nullptr}), nullptr);
    std::vector<u32> codes = {'A', kEnd};
    EXPECT_EQ(parser->Parse(FontHandle{}, TextString{codes.data()}), nullptr) << "no fonts";
}

TEST_F(TextParse, FormatterAlignsLines) {
    TextFormatterKesto formatter;
    formatter.lineWidth = 100;
    struct Case {
        i32 horizontal;
        f32 firstX, secondX;
    } cases[] = {{0, 0, 0}, {1, 42, 46}, {2, 84, 92}, {3, 0, 0}, {-1, 0, 0}};
    for (const Case& c : cases) {
        ks::text::Text& t = parse({'A', 'B', '\n', 'C'});
        formatter.horizontalAlignment = c.horizontal;
        ASSERT_TRUE(formatter.Format(*object)) << c.horizontal;
        EXPECT_FLOAT_EQ(drawnX(t, t.glyphs[0]), c.firstX) << c.horizontal;
        EXPECT_FLOAT_EQ(drawnX(t, t.glyphs[3]), c.secondX) << c.horizontal;
        ASSERT_EQ(t.lines.size(), 2u);
        EXPECT_FLOAT_EQ(t.lines[1].originY - t.lines[0].originY, 10.0f) << "the line height";
        EXPECT_FLOAT_EQ(t.bounds[2] - t.bounds[0], 16.0f) << "the wider line";
    }
    formatter.ResetFormat();
    EXPECT_EQ(formatter.lineWidth, 0);
    EXPECT_EQ(formatter.horizontalAlignment, 0);
}

} // namespace
