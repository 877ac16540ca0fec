// The layout text font over a bitmap font of fixed metrics: the style's font looked up by name
// (opaque magenta when it is missing), strings and numbers laid out in the pane's box, and
// spacing re-applied without touching line breaks.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

#include "ks/font/FixedMetricsProvider.h"
#include "ks/lyt/FontManager.h"
#include "ks/lyt/FontSet.h"
#include "ks/lyt/ResourceManager.h"
#include "ks/lyt/TextFont.h"
#include "support/RegisteredPool.h"
#include "writers/ArcWriter.h"
#include "writers/FontSetWriter.h"

namespace {

using namespace ks::lyt;
namespace ts = ks::lyt::text_style;

class TextFontTest : public testing::Test {
protected:
    TextFontTest() {
        names.setFontProvider(font.provider);
        names.registerFontName("Fixed", 0);
        // A new style record's defaults that the font reads, glyphs of 8 pixels, top-left.
        putF32(ts::Color, 1.0f, 4);
        putF32(ts::OutlineColor, 1.0f, 4);
        putF32(ts::GlyphHeight, 8.0f);
        putF32(ts::GlyphWidth, 8.0f);
        putF32(ts::Reduction, 1.0f);
        style[ts::Proportional] = 1;
        style[ts::DigitCount] = 3;
        setFontName("fixed");
        textFont->setParser(layoutTextParser());
    }
    ~TextFontTest() override { textFont->releaseReference(); }
    void putF32(u32 offset, f32 v, u32 count = 1) {
        for (u32 i = 0; i < count; ++i)
            std::memcpy(style + offset + 4 * i, &v, 4);
    }
    void setFontName(const char* name) { std::strcpy(reinterpret_cast<char*>(style + 422), name); }
    std::string codes() const {
        std::string s;
        if (textFont->getText() == nullptr) return "(none)";
        for (const ks::text::TextGlyph& g : textFont->getText()->glyphs)
            s += g.isLineBreak() ? '|' : static_cast<char>(g.code);
        return s;
    }

    kivo::test::RegisteredPool pool{8u << 20, "lyt-text-font"};
    ks::text::test::FixedMetricsProvider font{pool.get()};
    TextFontProvider names{pool.get()};
    u8 style[1008] = {};
    TextFont* textFont = [this] {
        auto* f = new (pool.get(), 16u) TextFont();
        f->addReference();
        return f;
    }();
};

TEST_F(TextFontTest, TheStylesFontNamesTheFontAndAMissingOneDrawsMagenta) {
    ASSERT_TRUE(textFont->bind(style, nullptr, nullptr));
    EXPECT_FALSE(textFont->isFontMissing()) << "looked up without regard to case";
    textFont->setText("AB");
    EXPECT_EQ(codes(), "AB");
    EXPECT_EQ(textFont->getText()->glyphs[0].color, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(textFont->getLaidOutSize()[0], 17.0f) << "no box: the text's own width";

    setFontName("nowhere");
    EXPECT_TRUE(textFont->bind(style, nullptr, nullptr)) << "the provider's default font";
    EXPECT_TRUE(textFont->isFontMissing());
    textFont->setText("AB");
    ASSERT_EQ(codes(), "AB");
    for (const ks::text::TextGlyph& g : textFont->getText()->glyphs)
        EXPECT_EQ(g.color, TextFont::MissingFontColor) << "opaque magenta";

    textFont->setText(nullptr);
    EXPECT_EQ(textFont->getText(), nullptr);
}

TEST_F(TextFontTest, NumbersKeepToTheirDigitLimitAndZeroFill) {
    style[ts::LimitDigits] = 1;
    style[ts::ZeroFill] = 1;
    ASSERT_TRUE(textFont->bind(style, nullptr, nullptr));
    struct Case {
        u8 digits;
        u8 zeroFill;
        i32 value;
        const char* shown;
    } cases[] = {{3, 1, 12345, "999"}, {3, 1, 7, "007"}, {1, 0, -7, "-7"}, {1, 0, -12, "-9"}, {2, 0, 123, "99"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        style[ts::DigitCount] = c.digits;
        style[ts::ZeroFill] = c.zeroFill;
        textFont->setNumber(c.value);
        EXPECT_EQ(codes(), c.shown);
    }
    // The digits sit in cells as wide as the widest digit.
    style[ts::DigitCount] = 3;
    style[ts::ZeroFill] = 1;
    textFont->setNumber(7);
    EXPECT_FLOAT_EQ(textFont->getText()->glyphs[1].advance, 4.0f);
    EXPECT_EQ(textFont->getText()->glyphs[0].layerMask, 2u) << "a leading zero on its own layer";

    // The same value again does nothing; after another text it is laid out again.
    const ks::text::Text* before = textFont->getText();
    textFont->setNumber(7);
    EXPECT_EQ(textFont->getText(), before);
    textFont->setText("A");
    textFont->setNumber(7);
    EXPECT_EQ(codes(), "007");
}

TEST_F(TextFontTest, ReappliedSpacingMovesGlyphsAndLeavesLineBreaks) {
    ASSERT_TRUE(textFont->bind(style, nullptr, nullptr));
    textFont->setText("AB\nA");
    ks::text::Text* t = textFont->getText();
    ASSERT_NE(t, nullptr);
    const f32 breakAdvance = t->glyphs[2].lineAdvance;
    textFont->applySpacing(3.0f, 2.0f);
    EXPECT_FLOAT_EQ(t->glyphs[0].advance, 13.0f);
    EXPECT_FLOAT_EQ(t->glyphs[1].offsetX, 13.0f) << "laid out again";
    EXPECT_FLOAT_EQ(t->glyphs[2].lineAdvance, breakAdvance) << "the line break keeps its advance";
    EXPECT_FLOAT_EQ(t->glyphs[3].lineAdvance, 14.0f);
    textFont->applySpacing(0.0f, 0.0f);
    EXPECT_FLOAT_EQ(t->glyphs[0].advance, 10.0f);
}

// A layout archive's "fontset" entry names the engine font of each style font name, by pane
// state; once it is handed over, a name the set lacks is missing even when it is an engine
// font's own name.
TEST_F(TextFontTest, AFontSetFromTheArchiveChoosesTheEngineFontByPaneState) {
    using kivo::tools::FontSetFontDesc;
    const kivo::tools::Bytes payload =
        kivo::tools::fontSetPayload({FontSetFontDesc{"Menu", "ghost", {{0, "Fixed"}, {5, "ghost"}}},
                                     FontSetFontDesc{"Body", "fixed", {}}, FontSetFontDesc{"Lost", "ghost", {}}});
    kivo::tools::ArcWriter arc;
    arc.add("bin", 0, "other", kivo::tools::Bytes(16, 1));
    arc.add("bin", 1, "fontset", payload);
    const kivo::tools::Bytes archive = arc.build();
    kivo::tools::ArcWriter without;
    without.add("bin", 0, "fontsets", payload);
    const kivo::tools::Bytes noEntry = without.build();

    ResourceManager resources{pool.get()};
    EXPECT_FALSE(resources.addFontsetResource(noEntry.data(), noEntry.size())) << "the entry is found by its whole name";
    EXPECT_FALSE(resources.addFontsetResource(archive.data(), 8)) << "a cut archive";
    EXPECT_EQ(names.getFontSet(), nullptr);
    ASSERT_TRUE(resources.addFontsetResource(archive.data(), archive.size()));
    const FontSet* set = names.getFontSet();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->getCount(), 3u);
    EXPECT_STREQ(set->fontNameFor("Menu", 0), "Fixed");
    EXPECT_STREQ(set->fontNameFor("Menu", 5), "ghost");
    EXPECT_STREQ(set->fontNameFor("Menu", 6), "ghost") << "a state without a sub-entry takes the second name";
    EXPECT_EQ(set->fontNameFor("menu", 0), nullptr) << "set names are not folded";

    struct Case {
        const char* name;
        bool missing;
    } cases[] = {{"Menu", false}, {"Body", false}, {"Lost", true}, {"Fixed", true}};
    for (const Case& c : cases) {
        setFontName(c.name);
        EXPECT_TRUE(textFont->bind(style, nullptr, nullptr)) << c.name;
        EXPECT_EQ(textFont->isFontMissing(), c.missing) << c.name;
    }

    // A payload that does not read leaves the set in place.
    kivo::tools::Bytes bad = payload;
    bad[0] = 2;
    kivo::tools::ArcWriter badArc;
    badArc.add("bin", 0, "fontset", bad);
    const kivo::tools::Bytes badArchive = badArc.build();
    EXPECT_FALSE(resources.addFontsetResource(badArchive.data(), badArchive.size()));
    EXPECT_EQ(names.getFontSet(), set);
}

TEST(FontSetTest, DamagedPayloadsAreRefusedWhole) {
    kivo::test::RegisteredPool pool{1u << 20, "lyt-font-set"};
    using kivo::tools::FontSetFontDesc;
    const kivo::tools::Bytes good =
        kivo::tools::fontSetPayload({FontSetFontDesc{"A", "a", {{1, "b"}}}, FontSetFontDesc{"B", "b", {}}});
    FontSet set(pool.get());
    ASSERT_TRUE(set.read(good.data(), good.size()));
    EXPECT_EQ(set.getCount(), 2u);
    using Bytes = kivo::tools::Bytes;
    struct Case {
        const char* why;
        void (*damage)(Bytes&);
    } cases[] = {{"version 2", [](Bytes& b) { b[0] = 2; }},
                 {"one font more than there is", [](Bytes& b) { b[4] = 3; }},
                 {"a sub-entry count past the end", [](Bytes& b) { b[16 + 128] = 9; }},
                 {"an unterminated second name", [](Bytes& b) { std::memset(b.data() + 16 + 64, 'x', 64); }},
                 {"the last record cut", [](Bytes& b) { b.pop_back(); }},
                 {"only part of the header", [](Bytes& b) { b.resize(12); }}};
    for (const Case& c : cases) {
        Bytes b = good;
        c.damage(b);
        EXPECT_FALSE(set.read(b.data(), b.size())) << c.why;
        EXPECT_EQ(set.getCount(), 0u) << c.why;
    }
    const kivo::tools::Bytes twice =
        kivo::tools::fontSetPayload({FontSetFontDesc{"A", "first", {}}, FontSetFontDesc{"A", "second", {}}});
    ASSERT_TRUE(set.read(twice.data(), twice.size()));
    EXPECT_STREQ(set.fontNameFor("A", 0), "first") << "the first record of a name stays";
    EXPECT_EQ(pool->getAllocationCount(), 1u) << "one entry; the second went back";

    // Bytes above 0x7F count as negative in the name hash.
    const u32 signedE9 = 0xFFFFFFE9u;
    EXPECT_EQ(FontSet::nameHash("\xE9"), signedE9 + (signedE9 >> 5));
    EXPECT_NE(FontSet::nameHash("\xE9"), 0xE9u + (0xE9u >> 5));
}

} // namespace
