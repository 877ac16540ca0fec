// The text pane initializer over real text panes: labels from a text pack and literals set up
// through the game's text objects (tagged codes reach the laid-out glyphs), one laid-out text
// per label and per literal, and the panes it must leave alone.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "../application/data/GameDataFixture.h"
#include "kivo/application/text/TEXT_MANAGER.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/TextPaneInitializer.h"
#include "kivo/platform/TaggedTextSupport.h"
#include "ks/font/FixedMetricsProvider.h"
#include "ks/lyt/FontManager.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/RootParam.h"
#include "ks/lyt/Sys.h"
#include "ks/lyt/TextFont.h"
#include "ks/lyt/TextPane.h"
#include "ov/text/TextTestSupport.h"
#include "writers/TextPackWriter.h"

namespace {

using namespace ks::lyt;
namespace ts = ks::lyt::text_style;
using Kivo::Framework::text_pane_extension::TextPaneInitializer;

class TextPaneApplyTest : public TaggedTextTest {
protected:
    void SetUp() override {
        // The areas first: the tagged-text fixture puts its own menu pool over them and back.
        kivo_test::EnsureMemoryAreas();
        TaggedTextTest::SetUp();
        names.setFontProvider(font.provider);
        names.registerFontName("Fixed", 0);
        sys.setTextPaneInitializer(&init);
        texts = std::make_unique<Kivo::Application::TEXT_MANAGER>();
        Kivo::Application::g_textManager = texts.get();
        const kivo::tools::Bytes pack = kivo::tools::TextPackWriter::single(
            {{"RED", kivo::tools::EncodeTaggedText("{color 254 0 0 254}AB{pop}{br}BA")}, {"SAME", "A1"}});
        ASSERT_TRUE(texts->AddResourceBytes(4000, 1, pack.data(), pack.size()));
    }
    void TearDown() override {
        if (tree != nullptr) RootPane::destroy(tree);
        RootParam::destroy(root);
        Kivo::Application::g_textManager = nullptr;
        TaggedTextTest::TearDown();
    }
    // A text pane in the fixed font, 8-pixel glyphs, with a label or a literal string.
    TextParam* AddPane(RootParam* parent, const char* label, const char* literal, bool keep = false) {
        auto* p = static_cast<TextParam*>(parent->addChild(static_cast<u32>(PaneType::Text)));
        p->getData().serial = ++serial;
        p->getData().size[0] = 200;
        p->getData().size[1] = 40;
        u8* style = p->getMutableStyle();
        const f32 one = 1.0f, eight = 8.0f;
        for (u32 i = 0; i < 4; ++i) {
            std::memcpy(style + ts::Color + 4 * i, &one, 4);
            std::memcpy(style + ts::OutlineColor + 4 * i, &one, 4);
        }
        std::memcpy(style + ts::GlyphHeight, &eight, 4);
        std::memcpy(style + ts::GlyphWidth, &eight, 4);
        std::memcpy(style + ts::Reduction, &one, 4);
        style[ts::Proportional] = 1;
        style[ts::NoInitialText] = keep ? 1 : 0;
        std::strcpy(reinterpret_cast<char*>(style + kTextFontName.offset), "fixed");
        std::strcpy(reinterpret_cast<char*>(style + kTextLabel.offset), label);
        std::strcpy(reinterpret_cast<char*>(style + kTextString.offset), literal);
        return p;
    }
    TextPane* Pane(u32 i) const {
        PaneBase* p = tree->getFirstChild();
        for (; p != nullptr && i > 0; --i)
            p = p->getNext();
        return static_cast<TextPane*>(p);
    }
    static ks::text::Text* Laid(const TextPane* p) { return p->getTextFont()->getText(); }
    static std::string Codes(const TextPane* p) {
        std::string s;
        if (Laid(p) == nullptr) return "(none)";
        for (const ks::text::TextGlyph& g : Laid(p)->glyphs)
            if ((g.flags & ks::text::TextGlyphControl) == 0 || g.isLineBreak())
                s += g.isLineBreak() ? '|' : char(g.code);
        return s;
    }

    texttest::LayoutArea layout; // the code stream's parser lives there
    ks::text::test::FixedMetricsProvider font{pool.get()};
    TextFontProvider names{pool.get()};
    Sys sys;
    TextPaneInitializer init;
    std::unique_ptr<Kivo::Application::TEXT_MANAGER> texts;
    RootParam* root = RootParam::create(pool.get());
    RootPane* tree = nullptr;
    u32 serial = 0;
};

TEST_F(TextPaneApplyTest, LabelsAndLiteralsAreLaidOutOnceAndSharedByTheirCache) {
    AddPane(root, "RED", "-");  // 0
    AddPane(root, "RED", "x");  // 1: the same label
    AddPane(root, "", "A1");    // 2
    AddPane(root, "", "A1");    // 3: an equal literal
    AddPane(root, "SAME", "-"); // 4: a label whose text has the literal's characters
    AddPane(root, "", "B2", true);
    AddPane(root, "A9", "-"); // a label the pack lacks
    init.beginCollect();
    tree = RootPane::create({root, pool.get(), 0});
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(init.GetCount(), 7u);
    const ks::text::Text* kept = Laid(Pane(5));
    init.applyTexts();
    EXPECT_FALSE(init.IsCollecting());
    EXPECT_EQ(init.GetCount(), 0u);

    // The label's codes reach the glyphs: the colour of its first letters and its line break.
    // (The fixed font has A, B, digits and '-'.)
    EXPECT_EQ(Codes(Pane(0)), "AB|BA");
    ASSERT_NE(Laid(Pane(0)), nullptr);
    EXPECT_EQ(Laid(Pane(0))->glyphs[0].color & 0xFFFFFFu, 0x0000FEu) << "red from the colour code";
    EXPECT_EQ(Kivo::Framework::GetTextPaneLineCount(Pane(0)), 2);
    EXPECT_EQ(Laid(Pane(1)), Laid(Pane(0))) << "one layout per label";
    EXPECT_EQ(Laid(Pane(0))->getReferenceCount(), 2) << "the cache let its reference go";
    EXPECT_EQ(Laid(Pane(3)), Laid(Pane(2))) << "one layout per literal";
    EXPECT_EQ(Codes(Pane(4)), "A1");
    EXPECT_NE(Laid(Pane(4)), Laid(Pane(2))) << "labels and literals have caches of their own";
    EXPECT_EQ(Laid(Pane(5)), kept) << "a pane without initial text keeps its layout's";
    EXPECT_EQ(Codes(Pane(6)), "A9") << "a missing label shows itself";
}

// Equal texts in panes of other sizes are laid out apart: each keeps its own glyph size.
TEST_F(TextPaneApplyTest, EqualTextsOfOtherGlyphSizesAreNotShared) {
    AddPane(root, "", "A1");
    TextParam* large = AddPane(root, "", "A1");
    AddPane(root, "RED", "-");
    TextParam* largeLabel = AddPane(root, "RED", "-");
    const f32 sixteen = 16.0f;
    for (TextParam* p : {large, largeLabel}) {
        std::memcpy(p->getMutableStyle() + ts::GlyphHeight, &sixteen, 4);
        std::memcpy(p->getMutableStyle() + ts::GlyphWidth, &sixteen, 4);
    }
    init.beginCollect();
    tree = RootPane::create({root, pool.get(), 0});
    ASSERT_NE(tree, nullptr);
    init.applyTexts();
    for (u32 small : {0u, 2u}) {
        ASSERT_NE(Laid(Pane(small)), nullptr);
        ASSERT_NE(Laid(Pane(small + 1)), nullptr);
        EXPECT_NE(Laid(Pane(small + 1)), Laid(Pane(small))) << "pane " << small;
        EXPECT_GT(Laid(Pane(small + 1))->glyphs[0].height, Laid(Pane(small))->glyphs[0].height) << "pane " << small;
    }
}

// A colour code's four colour-table rows reach the pane's four colour slots and its glyphs; a
// fourth row of 255 leaves the fourth slot off and as it was.
TEST_F(TextPaneApplyTest, ATextColourCodeFillsTheFourColourSlotsAndTheGlyphs) {
    AddPane(root, "", "AB");
    tree = RootPane::create({root, pool.get(), 0});
    ASSERT_NE(tree, nullptr);
    static const u32 table[] = {0xFF0000FEu, 0xFF00FE00u, 0xFFFE0000u, 0x80404040u, 0xFF102030u};
    Kivo::Framework::SetMenuColorLookup([](u32 i) { return i < 5 ? table[i] : 0xFFFFFFFFu; });
    Kivo::Framework::MenuTextDrawObject text;
    text.pane = Pane(0);
    auto slot = [&](u32 offset, int k) {
        f32 v;
        std::memcpy(&v, Pane(0)->getTextParam()->getStyle() + offset + 4 * k, 4);
        return static_cast<u32>(v * 255.0f + 0.5f);
    };
    auto colour = [&](u32 offset) {
        return slot(offset, 0) | slot(offset, 1) << 8 | slot(offset, 2) << 16 | slot(offset, 3) << 24;
    };
    text.SetTextColor(0x03020100u);
    EXPECT_EQ(text.colorCode, 0x03020100u);
    EXPECT_EQ(colour(ts::Color), table[0]);
    EXPECT_EQ(colour(ts::OutlineColor), table[1]);
    EXPECT_EQ(colour(ts::ShadowColor), table[2]);
    EXPECT_EQ(colour(ts::FurtherColor), table[3]);
    EXPECT_EQ(Pane(0)->getTextParam()->getStyle()[ts::FurtherSwitch], 1);
    ASSERT_NE(Laid(Pane(0)), nullptr);
    EXPECT_EQ(Laid(Pane(0))->glyphs[0].color & 0xFFFFFFu, table[0] & 0xFFFFFFu) << "the glyphs take the fill";

    text.SetTextColor(0xFF010004u);
    EXPECT_EQ(colour(ts::Color), table[4]);
    EXPECT_EQ(colour(ts::OutlineColor), table[0]);
    EXPECT_EQ(colour(ts::FurtherColor), table[3]) << "the fourth slot is left as it was";
    EXPECT_EQ(Pane(0)->getTextParam()->getStyle()[ts::FurtherSwitch], 0) << "and off";
    EXPECT_EQ(Laid(Pane(0))->glyphs[0].color & 0xFFFFFFu, table[4] & 0xFFFFFFu);

    Kivo::Framework::DummyDrawObject().SetTextColor(0x01010101u); // does nothing
    Kivo::Framework::SetMenuColorLookup(nullptr);
}

TEST_F(TextPaneApplyTest, PanesGoneBeforeApplyAndPanesOutsideACollectAreNotSetUp) {
    AddPane(root, "RED", "-");
    RootParam* other = RootParam::create(pool.get());
    AddPane(other, "RED", "-");
    init.beginCollect();
    RootPane* gone = RootPane::create({other, pool.get(), 0});
    ASSERT_EQ(init.GetCount(), 1u);
    RootPane::destroy(gone);
    EXPECT_EQ(init.GetCount(), 0u) << "a destroyed pane leaves the set";
    init.applyTexts();
    RootParam::destroy(other);

    // Built outside a collect: the pane keeps the string its layout gave it.
    tree = RootPane::create({root, pool.get(), 0});
    EXPECT_EQ(init.GetCount(), 0u);
    init.applyTexts();
    EXPECT_EQ(Codes(Pane(0)), "-");
}

} // namespace
