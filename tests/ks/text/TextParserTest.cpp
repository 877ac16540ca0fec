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

using texttest::FixedFont;

// Emits what the test's script says, one code per character with a few control letters.
class ScriptParser final : public TextParser {
public:
    using TextParser::applyFontState;
    using TextParser::overlay;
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

class ParserFixture : public ::testing::Test {
protected:
    ParserFixture() : half(0.5f, 0, 0, texttest::asciiAnd({})), noSpace(0.5f, 0, 0, {u32{'?'}, u32{'A'}}) {
        fonts = new FontSet();
        fonts->setFont(0, &half);
        fonts->setFont(1, &noSpace);
        param.glyphWidth = param.glyphHeight = 20;
        param.color = 0xFF102030u;
    }
    texttest::LayoutArea area;
    FixedFont half;
    FixedFont noSpace;
    ks::fnd::RefPtr<FontSet> fonts;
    TextParseParam param;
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
    ks::fnd::RefPtr<ScriptParser> owner(new (area.get(), 16u) ScriptParser(area.get()));
    ScriptParser& parser = *owner;
    parser.script = [](ScriptParser& p) {
        p.emitChar('a'); // proportional: width 10 + letter spacing 2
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
    param.letterSpacing = 2;
    param.lineSpacing = 4;
    param.layerMask = 9;
    std::vector<u32> none{0};
    ks::fnd::RefPtr<TextObject> text = parser.parse(fonts, none.data(), param);
    ASSERT_TRUE(text);
    ASSERT_EQ(text->getEntryCount(), 6u);
    EXPECT_FLOAT_EQ(text->getEntry(0).advanceX, 12);
    EXPECT_FLOAT_EQ(text->getEntry(0).offsetX, 0);
    EXPECT_FLOAT_EQ(text->getEntry(1).advanceX, 7);
    EXPECT_FLOAT_EQ(text->getEntry(2).advanceX, 22);
    EXPECT_FLOAT_EQ(text->getEntry(2).offsetX, 5);
    EXPECT_EQ(text->getEntry(3).kind, TextEntrySpacing);
    EXPECT_FLOAT_EQ(text->getEntry(3).advanceX, 5);
    EXPECT_EQ(text->getEntry(4).kind, TextEntryLineBreak);
    EXPECT_FLOAT_EQ(text->getEntry(4).advanceY, 25 + 4) << "line height plus line spacing";
    EXPECT_EQ(text->getEntry(0).layerMask, 9u);
    EXPECT_EQ(text->getEntry(0).weight, 0u);
    EXPECT_EQ(text->getEntry(5).layerMask, 2u);
    EXPECT_EQ(text->getEntry(5).weight, 1u);
    EXPECT_EQ(text->lineCount, 2u);

    // A second parse starts every stack afresh.
    parser.script = [](ScriptParser& p) { p.emitChar('a'); };
    text = parser.parse(fonts, none.data(), param);
    ASSERT_EQ(text->getEntryCount(), 1u);
    EXPECT_EQ(parser.layerMaskStack.size(), 1u);
    EXPECT_EQ(parser.fixedAdvanceStack.top(), NoFixedAdvance);
    EXPECT_FLOAT_EQ(text->getEntry(0).advanceX, 12);
    text = {};
    owner = {};
    EXPECT_EQ(area.allocations(), 0u);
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
    std::vector<u32> none{0};
    ks::fnd::RefPtr<TextObject> text = parser.parse(fonts, none.data(), param);
    ASSERT_TRUE(text);
    ASSERT_EQ(text->getEntryCount(), 2u);
    const u32 codes[] = {' ', '?'};
    for (u32 i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const TextEntry& e = text->getEntry(i);
        EXPECT_EQ(e.codePoint, codes[i]);
        EXPECT_EQ(e.flags & GlyphFlagEmpty, 0);
        EXPECT_FLOAT_EQ(e.advanceX, 0);
        EXPECT_FLOAT_EQ(e.width, 0);
        EXPECT_FLOAT_EQ(e.height, 20) << "keeps the font's height, so an empty line still has one";
        EXPECT_EQ(e.color, 0x00102030u) << "alpha 0, the colour kept";
    }
    text = {};
    owner = {};
    EXPECT_EQ(area.allocations(), 0u);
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

// Owner flags 0x4: the override rules below select it by mask.
class OwnedFont final : public TextFont {
public:
    bool hasGlyph(u32) const override { return true; }
    f32 getGlyphWidth(u32, i32 w, i32) const override { return static_cast<f32>(w); }
    f32 getLineHeight(i32 h) const override { return static_cast<f32>(h); }
    u8 getGlyphMode() const override { return 0; }
    u32 getVariantBits() const override { return 0; }
    u32 getOwnerFlags() const override { return 0x4; }
};

TEST_F(ParserFixture, TheFirstMatchingOverrideRuleSizesTheFontsGlyphsAndStampsItsValues) {
    OwnedFont owned;
    fonts->setFont(2, &owned);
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
        p.overlay = true;
        p.emitChar('d'); // drawn over 'c': no rule values of its own
    };
    param.overrideCount = 9; // only four rules exist
    param.overrides[0].matchMode = 7;
    param.overrides[0].mask = 0x4;
    param.overrides[1].matchMode = TextFontOverride::MatchAny;
    param.overrides[1].mask = 0x4;
    param.overrides[1].sizeWidth = param.overrides[1].sizeHeight = 30;
    param.overrides[1].values[0] = 11;
    param.overrides[1].values[1] = 12;
    param.overrides[1].classFlag = 1;
    param.overrides[2].matchMode = TextFontOverride::MatchEqual;
    param.overrides[2].mask = 0;
    param.overrides[2].sizeWidth = param.overrides[2].sizeHeight = 8;
    param.overrides[2].values[0] = 21;
    std::vector<u32> none{0};
    ks::fnd::RefPtr<TextObject> text = parser.parse(fonts, none.data(), param);
    ASSERT_TRUE(text);
    ASSERT_EQ(text->getEntryCount(), 4u);
    struct Expect {
        f32 width, height;
        i32 value0, value1;
        bool classFlag;
    };
    const Expect expected[] = {{4, 8, 21, 0, false}, {30, 30, 11, 12, true}, {8, 8, 21, 0, false}, {8, 8, 0, 0, false}};
    for (u32 i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const TextEntry& e = text->getEntry(i);
        EXPECT_FLOAT_EQ(e.width, expected[i].width);
        EXPECT_FLOAT_EQ(e.height, expected[i].height);
        EXPECT_EQ(e.ruleValues[0], expected[i].value0);
        EXPECT_EQ(e.ruleValues[1], expected[i].value1);
        EXPECT_EQ((e.flags & GlyphFlagOverrideClass) != 0, expected[i].classFlag);
    }
    text = {};
    owner = {};
    EXPECT_EQ(area.allocations(), 0u);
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
    param.proportional = 0; // digits in cells of 20, the glyphs 10 wide
    const NumberCase cases[] = {
        {"1.5", ',', 0, 0, 0, "1,5", "111", {20, 10, 20}},
        {"1.5", ',', 4, 0, 0, "1,5", "111", {20, 4, 20}},
        {"1.5", ',', 4, 6, 0, "1,5", "111", {20, 6, 20}}, // ',' is also the group character
        {"1.5", 0, 0, 0, 0, "1.5", "111", {20, 10, 20}},
        {"0", '.', 0, 0, 1, "0", "1", {20}},
        {"007", '.', 0, 0, 1, "007", "221", {20, 20, 20}},
        {"000", '.', 0, 0, 1, "000", "221", {20, 20, 20}},
        {"0,012", '.', 0, 0, 1, "0,012", "22211", {20, 10, 20, 20, 20}},
        {"-12%", '.', 0, 0, 0, "-12%", "1111", {10, 20, 20, 10}},
    };
    ks::fnd::RefPtr<NumberTextParser> owner(new (area.get(), 16u) NumberTextParser(area.get()));
    NumberTextParser& parser = *owner;
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " leading zeros " + std::to_string(c.leadingZeroLayer));
        parser.decimalChar = c.decimalChar;
        parser.decimalAdvance = c.decimalAdvance;
        parser.groupAdvance = c.groupAdvance;
        parser.leadingZeroLayer = c.leadingZeroLayer;
        ks::fnd::RefPtr<TextObject> text = parser.parseNumber(fonts, c.source, param);
        ASSERT_TRUE(text);
        std::string shown, layers;
        std::vector<f32> advances;
        for (u32 i = 0; i < text->getEntryCount(); ++i) {
            const TextEntry& e = text->getEntry(i);
            shown += static_cast<char>(e.codePoint);
            layers += static_cast<char>('0' + e.layerMask);
            advances.push_back(e.advanceX);
            EXPECT_EQ(e.weight, e.layerMask == LeadingZeroLayer ? 1 : 0);
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(layers, c.layers);
        EXPECT_EQ(advances, c.advances);
    }
    EXPECT_FALSE(parser.parseNumber(fonts, nullptr, param));
    owner = {};
    EXPECT_EQ(area.allocations(), 0u);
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
