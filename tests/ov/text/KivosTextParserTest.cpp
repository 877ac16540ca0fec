#include "ov/text/KivosTextParser.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ov/text/TextFormatter.h"
#include "ov/text/TextParser.h"
#include "ov/text/TextTestSupport.h"

namespace {

using ks::text::TextEntry;
using namespace Ov::Text;
using texttest::FixedFont;

constexpr u32 kEnd = 0;

// Font 0: full size, ASCII and the line glyph. Font 1: half as wide. Font 2: only 'A' and 'B'
// (no "?").
class TextParse : public ::testing::Test {
protected:
    TextParse()
        : font0(1.0f, 0, 0xF0F0, texttest::asciiAnd({TextRunGlyph})), font1(0.5f, 2, 0xFF, texttest::asciiAnd({})),
          font2(1.0f, 1, 0x3, {u32{'A'}, u32{'B'}}) {
        fonts.fontSet = new ks::text::FontSet();
        fonts.fontSet->setFont(0, &font0);
        fonts.fontSet->setFont(1, &font1);
        fonts.fontSet->setFont(2, &font2);
        parser.reset(new TextParserKesto());
        parser->ResetStyle();
    }

    ks::text::TextObject& parse(std::vector<u32> codes) {
        codes.push_back(kEnd); // a spare terminator, so tests can end on an argument code
        object = parser->Parse(fonts, TextString{codes.data()});
        EXPECT_NE(object, nullptr);
        return *static_cast<TextObjectKesto&>(*object).GetEngineText();
    }

    // Glyph entries only, in order.
    static std::vector<const TextEntry*> glyphs(const ks::text::TextObject& t) {
        std::vector<const TextEntry*> out;
        for (u32 i = 0; i < t.getEntryCount(); ++i)
            if (t.getEntry(i).kind == ks::text::TextEntryGlyph) out.push_back(&t.getEntry(i));
        return out;
    }

    ks::text::TextParser& engine() { return *parser->GetEngineParser(); }

    texttest::LayoutArea area;
    FixedFont font0, font1, font2;
    FontHandle fonts;
    std::unique_ptr<TextParserKesto> parser;
    std::unique_ptr<TextObject> object;
};

TEST_F(TextParse, RunOfLineGlyphsBecomesOneWideGlyph) {
    {
        const ks::text::TextObject& t = parse({TextRunGlyph, TextRunGlyph, kEnd});
        ASSERT_EQ(t.getEntryCount(), 1u);
        EXPECT_EQ(t.getEntry(0).codePoint, TextRunGlyph);
        EXPECT_FLOAT_EQ(t.getEntry(0).width, 64.0f);
        EXPECT_FLOAT_EQ(t.getEntry(0).advanceX, 64.0f);
        EXPECT_EQ(engine().sizeStack.size(), 1u);
    }
    {
        // The run is placed where it ends, before the letter, and the size goes back.
        const ks::text::TextObject& t = parse({'x', TextRunGlyph, TextRunGlyph, TextRunGlyph, 'A', TextRunGlyph, '\n'});
        const auto g = glyphs(t);
        ASSERT_EQ(g.size(), 4u);
        EXPECT_EQ(g[0]->codePoint, u32{'x'});
        EXPECT_EQ(g[1]->codePoint, TextRunGlyph);
        EXPECT_FLOAT_EQ(g[1]->width, 96.0f);
        EXPECT_EQ(g[2]->codePoint, u32{'A'});
        EXPECT_FLOAT_EQ(g[2]->width, 32.0f);
        EXPECT_FLOAT_EQ(g[3]->width, 32.0f);
        EXPECT_EQ(t.getEntry(t.getEntryCount() - 1).kind, ks::text::TextEntryLineBreak);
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
        EXPECT_EQ(g[0]->glyphMode, c.mode) << c.what;
    }
    parse({TextCodeGlyphModePush, 3});
    EXPECT_TRUE(engine().glyphModeStack.empty());
}

TEST_F(TextParse, FlagSwitchAndVariantStacks) {
    const auto g =
        glyphs(parse({TextCodeGlyphFlagOn, 'A', TextCodeGlyphFlagPop, TextCodeGlyphFlagPop, 'B', TextCodeRenderingOff,
                      'C', TextCodeRenderingPop, TextCodeRenderingPop, 'D', TextCodeVariantPush, 0x0FF0, 'E',
                      TextCodeVariantPop, 'F', TextCodeGlyphFlagOn, TextCodeGlyphFlagOff, 'G'}));
    ASSERT_EQ(g.size(), 7u);
    EXPECT_TRUE(g[0]->flags & ks::text::GlyphFlagUser);
    EXPECT_FALSE(g[1]->flags & ks::text::GlyphFlagUser);
    EXPECT_EQ(g[2]->renderingSwitch, 0);
    EXPECT_EQ(g[3]->renderingSwitch, 1) << "the style's switch is never popped";
    EXPECT_EQ(g[4]->variant, 0x00F0u);
    EXPECT_EQ(g[5]->variant, 0xF0F0u);
    EXPECT_FALSE(g[6]->flags & ks::text::GlyphFlagUser);
}

TEST_F(TextParse, FontStackAndFallbacks) {
    struct Case {
        const char* what;
        std::vector<u32> codes;
        u32 code;
        f32 width;
        u16 emptyFlag;
    } cases[] = {
        {"font 1 is half wide", {TextCodeFontPush, 1, 'A'}, 'A', 16, 0},
        {"pop back to font 0", {TextCodeFontPush, 1, TextCodeFontPop, 'A'}, 'A', 32, 0},
        {"pop never removes the style's font", {TextCodeFontPop, TextCodeFontPop, 'A'}, 'A', 32, 0},
        {"missing code falls back to ?", {0x00E9}, '?', 32, 0},
        {"codes past the table are glyphs", {0x100C16}, '?', 32, 0},
        {"no ? in the font: an empty glyph", {TextCodeFontPush, 2, 'z'}, 0, 0, ks::text::GlyphFlagEmpty},
        {"no font at the index", {TextCodeFontPush, 9, 'A'}, 0, 0, ks::text::GlyphFlagEmpty},
    };
    for (const Case& c : cases) {
        const auto g = glyphs(parse(c.codes));
        ASSERT_EQ(g.size(), 1u) << c.what;
        EXPECT_EQ(g[0]->codePoint, c.code) << c.what;
        EXPECT_FLOAT_EQ(g[0]->width, c.width) << c.what;
        EXPECT_EQ(g[0]->flags & ks::text::GlyphFlagEmpty, c.emptyFlag) << c.what;
    }
}

TEST_F(TextParse, LineBreaksBlanksAndIgnoredCodes) {
    const ks::text::TextObject& t = parse({'A', '\r', TextCodeIgnored, '\n', TextCodeBlank, static_cast<u32>(-8),
                                           TextCodeBlank, 12, TextCodeLineBreak, 'B'});
    ASSERT_EQ(t.getEntryCount(), 6u);
    EXPECT_EQ(t.getEntry(1).kind, ks::text::TextEntryLineBreak);
    EXPECT_FLOAT_EQ(t.getEntry(1).advanceY, 40.0f);
    EXPECT_EQ(t.getEntry(2).kind, ks::text::TextEntrySpacing);
    EXPECT_FLOAT_EQ(t.getEntry(2).advanceX, -8.0f);
    EXPECT_FLOAT_EQ(t.getEntry(3).width, 12.0f);
    EXPECT_FLOAT_EQ(t.getEntry(3).height, 0.0f);
    EXPECT_EQ(t.getEntry(4).kind, ks::text::TextEntryLineBreak);
    EXPECT_EQ(t.lineCount, 3u);
}

TEST_F(TextParse, ZeroWidthPlaceholderUsesTheFirstPlaceableCode) {
    const auto g =
        glyphs(parse({TextCodeFontPush, 2, TextCodeZeroWidthGlyph, TextCodeFontPop, TextCodeZeroWidthGlyph}));
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0]->codePoint, u32{'A'});
    EXPECT_EQ(g[1]->codePoint, u32{' '});
    for (const TextEntry* e : g) {
        EXPECT_FLOAT_EQ(e->width, 0.0f);
        EXPECT_FLOAT_EQ(e->height, 0.0f);
        EXPECT_FLOAT_EQ(e->advanceX, 0.0f);
        EXPECT_FLOAT_EQ(e->offsetX, 0.0f);
    }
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
        EXPECT_EQ(g[1]->codePoint, TextRunGlyph) << "the pending run is still flushed";
    }
}

// Drawn centre of an entry once formatted.
f32 centre(const TextEntry& e) {
    return e.x + e.offsetX + e.width * 0.5f;
}

TEST_F(TextParse, OverlayDrawsGlyphsCentredOverTheOneBefore) {
    ks::text::TextObject& t = parse({'A', TextCodeOverlayBegin, 1, 'b', TextCodeOverlayEnd, 'C'});
    TextFormatterKesto formatter;
    ASSERT_TRUE(formatter.Format(*object));
    ASSERT_EQ(t.getEntryCount(), 3u);
    const TextEntry& a = t.getEntry(0);
    const TextEntry& b = t.getEntry(1);
    const TextEntry& c = t.getEntry(2);
    EXPECT_TRUE(b.flags & ks::text::GlyphFlagStacked);
    EXPECT_FALSE(c.flags & ks::text::GlyphFlagStacked);
    EXPECT_EQ(b.fontIndex, 1);
    EXPECT_EQ(c.fontIndex, 0);
    EXPECT_FLOAT_EQ(b.offsetX, 8.0f);
    EXPECT_FLOAT_EQ(a.advanceX, 0.0f);
    EXPECT_FLOAT_EQ(b.advanceX, 32.0f);
    EXPECT_FLOAT_EQ(centre(a), centre(b));
    EXPECT_FLOAT_EQ(c.x, 32.0f);

    // Nothing to stand on at the start of a text.
    const auto first = glyphs(parse({TextCodeOverlayBegin, 1, 'b'}));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_FALSE(first[0]->flags & ks::text::GlyphFlagStacked);
}

TEST_F(TextParse, ClosingAStackedGroupCentresTheTopOnTheBase) {
    struct Case {
        const char* what;
        std::vector<u32> codes;
        f32 half;
    } cases[] = {
        {"narrower top",
         {'A', TextCodeGroupMark, TextCodeFontPush, 1, 'b', TextCodeGroupClose, TextCodeFontPop, 'C'},
         0},
        {"wider top", {TextCodeFontPush, 1, 'a', TextCodeFontPop, TextCodeGroupMark, 'B', TextCodeGroupClose, 'C'}, 8},
    };
    for (const Case& c : cases) {
        ks::text::TextObject& t = parse(c.codes);
        TextFormatterKesto formatter;
        ASSERT_TRUE(formatter.Format(*object));
        ASSERT_EQ(t.getEntryCount(), 3u) << c.what;
        const TextEntry& base = t.getEntry(0);
        const TextEntry& top = t.getEntry(1);
        EXPECT_TRUE(t.hasStackedGlyphs) << c.what;
        EXPECT_TRUE(base.flags & ks::text::GlyphFlagGroupBase) << c.what;
        EXPECT_TRUE(top.flags & ks::text::GlyphFlagStacked) << c.what;
        EXPECT_EQ(top.placement, ks::text::GlyphPlacementGroupTop) << c.what;
        EXPECT_FLOAT_EQ(top.advanceX, 0.0f) << c.what;
        EXPECT_FLOAT_EQ(base.groupHalf, c.half) << c.what;
        EXPECT_FLOAT_EQ(base.offsetX, c.half) << c.what;
        EXPECT_FLOAT_EQ(centre(base), centre(top)) << c.what;
        EXPECT_FLOAT_EQ(t.getEntry(2).x, base.advanceX) << c.what;
    }
}

TEST_F(TextParse, GroupCloseWithoutAMarkChangesNothing) {
    struct Case {
        const char* what;
        std::vector<u32> codes;
        size_t untouchedFrom; // glyphs from here on keep their own placement
    } cases[] = {
        {"no mark", {'A', 'B', TextCodeGroupClose, 'C'}, 0},
        {"mark before any glyph", {TextCodeGroupMark, 'A', TextCodeGroupClose, 'B'}, 0},
        {"a close clears the mark", {'A', TextCodeGroupMark, 'B', TextCodeGroupClose, 'C', TextCodeGroupClose, 'D'}, 2},
    };
    for (const Case& c : cases) {
        const ks::text::TextObject& t = parse(c.codes);
        const auto g = glyphs(t);
        EXPECT_EQ(t.hasStackedGlyphs, c.untouchedFrom != 0) << c.what;
        for (size_t i = c.untouchedFrom; i < g.size(); ++i) {
            EXPECT_EQ(g[i]->flags & (ks::text::GlyphFlagStacked | ks::text::GlyphFlagGroupBase), 0) << c.what << i;
            EXPECT_EQ(g[i]->placement, 0) << c.what << i;
            EXPECT_FLOAT_EQ(g[i]->advanceX, 32.0f) << c.what << i;
        }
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
    }
    EXPECT_EQ(area.allocations(), before);
    EXPECT_EQ(parser->Parse(fonts, TextString{nullptr}), nullptr);
}

TEST_F(TextParse, FormatterAlignsLines) {
    TextFormatterKesto formatter;
    formatter.lineWidth = 100;
    struct Case {
        i32 horizontal;
        f32 firstX, secondX;
    } cases[] = {{0, 0, 0}, {1, 18, 34}, {2, 36, 68}, {3, 0, 0}, {-1, 0, 0}};
    for (const Case& c : cases) {
        ks::text::TextObject& t = parse({'A', 'B', '\n', 'C'});
        formatter.horizontalAlignment = c.horizontal;
        ASSERT_TRUE(formatter.Format(*object)) << c.horizontal;
        EXPECT_FLOAT_EQ(t.getEntry(0).x, c.firstX) << c.horizontal;
        EXPECT_FLOAT_EQ(t.getEntry(3).x, c.secondX) << c.horizontal;
        EXPECT_FLOAT_EQ(t.getEntry(3).y, 40.0f) << c.horizontal;
        EXPECT_FLOAT_EQ(t.width, 64.0f);
        EXPECT_FLOAT_EQ(t.height, 72.0f);
    }
    formatter.ResetFormat();
    EXPECT_EQ(formatter.lineWidth, 0);
    EXPECT_EQ(formatter.horizontalAlignment, 0);
}

} // namespace
