#include "ks/text/TextParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ks/memory/Allocation.h"
#include "ks/text/NumberTextParser.h"
#include "ks/text/StandardTextParser.h"
#include "ks/util/StringParser.h"
#include "ov/text/TextTestSupport.h"

namespace ks::text {
namespace {

// Emits what the test's script says.
class ScriptParser final : public TextParser {
public:
    using TextParser::applyFontState;
    using TextParser::emitAdvance;
    using TextParser::emitChar;
    using TextParser::emitLineBreak;
    using TextParser::emitPlaceholder;
    using TextParser::TextParser;

    void (*script)(ScriptParser&) = nullptr;

protected:
    void interpretCodes(const u32*) override {
        if (script != nullptr) script(*this);
    }
};

// Font 0: ASCII, 4 wide. Font 1: only '?' and 'A'. Font 2: ASCII, owner flags 0x4. Laid out at
// the fonts' own size 8.
class ParserFixture : public ::testing::Test {
protected:
    ParserFixture()
        : fonts(area.get(), {{texttest::asciiAnd({}), 4}, {{u32{'?'}, u32{'A'}}, 4}, {texttest::asciiAnd({}), 4, 0, 0x4}}) {
        settings.size[0] = settings.size[1] = 8;
        settings.color = 0xFF102030u;
    }
    ks::fnd::RefPtr<Text> run(TextParser& parser) { return parser.createText(fonts.ref(), settings); }

    texttest::LayoutArea area;
    texttest::BitmapFonts fonts;
    TextParserSettings settings;
};

TEST(StyleStackTest, TheNinthPushReplacesTheEighthAndTheBottomIsNeverPopped) {
    StyleStack<u32> s;
    EXPECT_EQ(s.top(), 0u) << "an empty stack answers its first entry";
    s.reset(100);
    for (u32 i = 1; i <= 8; ++i)
        s.push(100 + i);
    EXPECT_EQ(s.size(), 8u);
    EXPECT_EQ(s.top(), 108u) << "the ninth push overwrote the eighth entry";
    for (int i = 0; i < 20; ++i)
        s.pop();
    EXPECT_EQ(s.size(), 1u);
    EXPECT_EQ(s.top(), 100u) << "the default stays";
    EXPECT_FALSE(s.pop());
}

TEST_F(ParserFixture, AdvancesFollowTheFixedAdvanceProportionalAndCellStacks) {
    const u32 before = area.allocations();
    ks::fnd::RefPtr<ScriptParser> owner(new (area.get(), 16u) ScriptParser(area.get()));
    ScriptParser& parser = *owner;
    parser.script = [](ScriptParser& p) {
        p.emitChar('a'); // proportional: width 4 + letter spacing 2
        p.fixedAdvanceStack.push(7);
        p.emitChar('b');
        p.fixedAdvanceStack.pop();
        p.proportionalStack.push(0);
        p.emitChar('c'); // a cell of the size width, the glyph centred
        p.emitAdvance(5, 3);
        p.emitLineBreak();
        p.layerMaskStack.push(2);
        p.weightStack.push(1);
        p.emitChar('d');
    };
    settings.spacing[0] = 2;
    settings.spacing[1] = 4;
    settings.layerMask = 9;
    ks::fnd::RefPtr<Text> text = run(parser);
    ASSERT_TRUE(text);
    ASSERT_EQ(text->glyphs.size(), 6u);
    const std::vector<TextGlyph>& g = text->glyphs;
    EXPECT_FLOAT_EQ(g[0].advance, 6);
    EXPECT_FLOAT_EQ(g[0].x, 0);
    EXPECT_FLOAT_EQ(g[1].advance, 7);
    EXPECT_FLOAT_EQ(g[2].advance, 10);
    EXPECT_FLOAT_EQ(g[2].x, 2);
    EXPECT_EQ(g[3].code, TextCodeAdvance);
    EXPECT_FLOAT_EQ(g[3].advance, 5);
    EXPECT_TRUE(g[4].isLineBreak());
    EXPECT_FLOAT_EQ(g[0].lineAdvance, 10 + 4) << "line height plus line spacing";
    EXPECT_EQ(g[0].layerMask, 9u);
    EXPECT_EQ(g[0].weight, 0u);
    EXPECT_EQ(g[5].layerMask, 2u);
    EXPECT_EQ(g[5].weight, 1u);

    // A second parse starts every stack afresh.
    parser.script = [](ScriptParser& p) { p.emitChar('a'); };
    text = run(parser);
    ASSERT_EQ(text->glyphs.size(), 1u);
    EXPECT_EQ(parser.layerMaskStack.size(), 1u);
    EXPECT_EQ(parser.fixedAdvanceStack.top(), NoFixedAdvance);
    EXPECT_FLOAT_EQ(text->glyphs[0].advance, 6);
    text = {};
    owner = {};
    EXPECT_EQ(area.allocations(), before);
}

TEST_F(ParserFixture, APlaceholderFallsBackToQuestionMarkWithNoAdvanceAndNoAlpha) {
    ks::fnd::RefPtr<ScriptParser> owner(new (area.get(), 16u) ScriptParser(area.get()));
    ScriptParser& parser = *owner;
    parser.script = [](ScriptParser& p) {
        p.emitPlaceholder(); // font 0 has a space
        p.fontIndexStack.push(1);
        p.applyFontState();
        p.emitPlaceholder(); // font 1 has only '?' and 'A'
    };
    ks::fnd::RefPtr<Text> text = run(parser);
    ASSERT_TRUE(text);
    ASSERT_EQ(text->glyphs.size(), 2u);
    const u32 codes[] = {' ', '?'};
    for (u32 i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const TextGlyph& g = text->glyphs[i];
        EXPECT_EQ(g.code, codes[i]);
        EXPECT_EQ(g.flags & TextGlyphControl, 0);
        EXPECT_FLOAT_EQ(g.advance, 0);
        EXPECT_FLOAT_EQ(g.width, 0);
        EXPECT_FLOAT_EQ(g.lineAdvance, 10) << "keeps the font's height, so an empty line still has one";
        EXPECT_FLOAT_EQ(g.alpha, 0);
        EXPECT_EQ(g.color, 0xFF102030u) << "the colour kept";
    }
}

TEST(TextFontOverrideTest, MatchModesCompareTheMaskWithTheMaskedOwnerFlags) {
    struct Case {
        u32 mode, mask, value;
        bool match;
    };
    const Case cases[] = {
        {0, 0x6, 0x6, true}, {0, 0x6, 0x2, false}, {1, 0x6, 0x2, true}, {1, 0x6, 0x9, false},
        {2, 0x6, 0xE, true}, {2, 0x6, 0x2, false}, {2, 0x0, 0x0, true}, {3, 0x6, 0x6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.mask << " " << c.value);
        TextFontOverride rule;
        rule.matchMode = c.mode;
        rule.mask = c.mask;
        EXPECT_EQ(rule.matches(c.value), c.match);
    }
}

TEST_F(ParserFixture, TheFirstMatchingOverrideRuleSizesTheFontsGlyphsAndStampsItsValues) {
    ks::fnd::RefPtr<ScriptParser> owner(new (area.get(), 16u) ScriptParser(area.get()));
    ScriptParser& parser = *owner;
    parser.script = [](ScriptParser& p) {
        p.emitChar('a'); // font 0 has no owner flags: the MatchEqual rule for 0 applies
        p.fontIndexStack.push(2);
        p.applyFontState();
        p.emitChar('b'); // 0x4: the second rule (the first one's mode never matches)
        p.fontMaskStack.push(0x1);
        p.applyFontState();
        p.emitChar('c'); // masked to 0: the rule for 0 again
        p.fontMaskStack.push(0x2);
        p.overlayMode = 1;
        p.emitChar('d'); // drawn over 'c': no rule values of its own
        p.overlayMode = 0;
    };
    settings.overrideCount = 9; // only four rules exist
    settings.overrides[0].matchMode = 7;
    settings.overrides[0].mask = 0x4;
    settings.overrides[1].matchMode = TextFontOverride::MatchAny;
    settings.overrides[1].mask = 0x4;
    settings.overrides[1].sizeWidth = settings.overrides[1].sizeHeight = 16;
    settings.overrides[1].values[0] = 11;
    settings.overrides[1].values[1] = 12;
    settings.overrides[1].classFlag = 1;
    settings.overrides[2].matchMode = TextFontOverride::MatchEqual;
    settings.overrides[2].mask = 0;
    settings.overrides[2].sizeWidth = settings.overrides[2].sizeHeight = 8;
    settings.overrides[2].values[0] = 21;
    ks::fnd::RefPtr<Text> text = run(parser);
    ASSERT_TRUE(text);
    ASSERT_EQ(text->glyphs.size(), 4u);
    struct Expect {
        f32 advance;
        i32 value0, value1;
        bool classFlag;
    };
    // 'd' takes over the step of 'c', which it stands on.
    const Expect expected[] = {{4, 21, 0, false}, {8, 11, 12, true}, {0, 21, 0, false}, {4, 0, 0, false}};
    for (u32 i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const TextGlyph& g = text->glyphs[i];
        EXPECT_FLOAT_EQ(g.advance, expected[i].advance);
        EXPECT_EQ(g.ruleValues[0], expected[i].value0);
        EXPECT_EQ(g.ruleValues[1], expected[i].value1);
        EXPECT_EQ((g.flags & TextGlyphClass) != 0, expected[i].classFlag);
    }
    EXPECT_TRUE(text->classSwitch) << "class flag 1 switches the text";
}

struct NumberCase {
    const char* source;
    u8 decimalChar;
    i32 decimalAdvance;
    i32 groupAdvance;
    u8 leadingZeroLayer;
    const char* shown;
    const char* layers; // per glyph: '1' or '2'
    std::vector<f32> advances;
};

TEST_F(ParserFixture, NumbersReplaceTheDecimalCharacterAndPutLeadingZerosOnTheirOwnLayer) {
    settings.proportional = 0; // digits in cells of 8, the glyphs 4 wide
    const NumberCase cases[] = {
        {"1.5", ',', 0, 0, 0, "1,5", "111", {8, 4, 8}},
        {"1.5", ',', 3, 0, 0, "1,5", "111", {8, 3, 8}},
        {"1.5", ',', 3, 5, 0, "1,5", "111", {8, 5, 8}}, // ',' is also the group character
        {"1.5", 0, 0, 0, 0, "1.5", "111", {8, 4, 8}},
        {"0", '.', 0, 0, 1, "0", "1", {8}},
        {"007", '.', 0, 0, 1, "007", "221", {8, 8, 8}},
        {"000", '.', 0, 0, 1, "000", "221", {8, 8, 8}},
        {"0,012", '.', 0, 0, 1, "0,012", "22211", {8, 4, 8, 8, 8}},
        {"-12%", '.', 0, 0, 0, "-12%", "1111", {4, 8, 8, 4}},
    };
    ks::fnd::RefPtr<NumberTextParser> owner(new (area.get(), 16u) NumberTextParser(area.get()));
    NumberTextParser& parser = *owner;
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " leading zeros " + std::to_string(c.leadingZeroLayer));
        parser.decimalChar = c.decimalChar;
        parser.decimalAdvance = c.decimalAdvance;
        parser.groupAdvance = c.groupAdvance;
        parser.leadingZeroLayer = c.leadingZeroLayer;
        settings.source = c.source;
        ks::fnd::RefPtr<Text> text = run(parser);
        ASSERT_TRUE(text);
        std::string shown, layers;
        std::vector<f32> advances;
        for (const TextGlyph& g : text->glyphs) {
            shown += static_cast<char>(g.code);
            layers += static_cast<char>('0' + g.layerMask);
            advances.push_back(g.advance);
            EXPECT_EQ(g.weight, g.layerMask == LeadingZeroLayer ? 1 : 0);
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(layers, c.layers);
        EXPECT_EQ(advances, c.advances);
    }
}

TEST(PrintLimitedNumberTest, ClampsToTheDigitCountAndFillsWithZeros) {
    struct Case {
        i32 value;
        u32 digits;
        bool zeroFill;
        const char* text;
    };
    const Case cases[] = {
        {12345, 3, true, "999"},
        {7, 3, true, "007"},
        {-7, 1, false, "-7"},
        {-12, 1, false, "-9"},
        {-12, 0, false, "-12"},
        {150, 2, false, "99"},
        {5, 0, true, "5"}, // no limit: a plain field
        {2147483647, 10, false, "2147483647"},
        {-2147483647 - 1, 12, false, "-2147483647"}, // ten digits or more: the i32 range
        {123, 12, true, "000000000123"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char out[24];
        EXPECT_EQ(printLimitedNumber(out, sizeof out, c.value, c.digits, c.zeroFill), std::strlen(c.text));
        EXPECT_STREQ(out, c.text);
    }
    char small[3];
    EXPECT_EQ(printLimitedNumber(small, sizeof small, 12345, 0, false), 2u);
    EXPECT_STREQ(small, "12");
}

} // namespace
} // namespace ks::text
