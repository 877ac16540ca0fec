// Text objects turned into code streams (ToString) and submitted as text draw commands (Draw),
// over texts from the tagged-text writer and the fixed-metrics font (letters 10 px, a 16 px cell).
#include <cstring>
#include <string>
#include <vector>

#include "kivo/platform/TaggedTextSupport.h"
#include "ks/font/FixedMetricsProvider.h"
#include "ks/lyt/FontManager.h"
#include "ov/graphics/BatchMakers.h"
#include "ov/text/TextParser.h"
#include "ov/text/TextTestSupport.h"

using namespace Kivo::Platform;

namespace {

constexpr u32 Break = 0x100C00, ColorPush = 0x100C0D, ColorPop = 0x100C0E;

std::vector<u32> Codes(const std::string& ascii) {
    std::vector<u32> out(ascii.begin(), ascii.end());
    out.push_back(0);
    return out;
}

class TextDrawTest : public TaggedTextTest {
protected:
    void SetUp() override {
        TaggedTextTest::SetUp();
        object.Reset();
    }
    void Lay(const std::string& source, u16 box = 400) {
        object.SetText(Text(source), 3, 1);
        object.state->boxWidth = box;
        object.Update(nullptr);
    }

    texttest::LayoutArea layout; // the renderer's parser and formatter live there
    TextObject object;
};

TEST_F(TextDrawTest, RevealBudgetAndGlyphLimitCutTheStream) {
    struct Case {
        u32 flags;
        i32 reveal;
        u16 cost;
        i16 limit;
        std::string shown;
    } cases[] = {
        {0, 20, 10, -1, "ab"},               // the simple walk: 20 / 10 glyphs
        {TextFlagWordWrap, 20, 10, -1, "ab"}, // the full walk spends the budget glyph by glyph
        {TextFlagWordWrap, 21, 10, -1, "abc"},
        {0, 0x7FFFFFFF, 0, 1, "a"},
        {TextFlagWordWrap, 0x7FFFFFFF, 0, 2, "ab"},
        {0, 0x7FFFFFFF, 0, -1, "abc"},
    };
    for (const Case& c : cases) {
        Lay("abc");
        object.state->flags = c.flags;
        object.state->revealLimit = c.reveal;
        object.state->glyphRevealCost = c.cost;
        object.state->glyphLimit = c.limit;
        EXPECT_EQ(object.ToString(), Codes(c.shown)) << "flags " << c.flags << " reveal " << c.reveal;
        EXPECT_TRUE(g_fontRenderer->codeStream.empty());
    }
}

TEST_F(TextDrawTest, PagesAndPageEndsBoundTheWalk) {
    // Page 2 of a two-page text starts at the page table's entry.
    Lay("ab{page}cd");
    ASSERT_EQ(object.state->pageCount, 2);
    EXPECT_EQ(object.ToString(), Codes("ab"));
    object.state->currentPage = 1;
    EXPECT_EQ(object.ToString(), Codes("cd"));

    // A soft break that layout turned into a page break (second byte 0xDE) ends the page.
    Lay("ab{code 0x81 2 221}cd");
    EXPECT_EQ(object.ToString(), Codes("ab"));
    Lay("ab{code 0x81 2 7}cd");
    EXPECT_EQ(object.ToString(), Codes("abcd"));
}

TEST_F(TextDrawTest, ControlCodesBecomeAttributeCodes) {
    g_fontRenderer->globalAlpha = 128;
    Lay("{color 254 0 0 254}x{pop}{br}y");
    EXPECT_EQ(object.ToString(), (std::vector<u32>{ColorPush, 0x7F0000FEu, 'x', ColorPop, Break, 'y', 0}));
    g_fontRenderer->globalAlpha = 255;

    // Pen offsets count four times after 0x8C; bold and style-flag codes.
    Lay("{move -3}a{colorindex 0}{move 2}{code 0xAA 0}b{code 0xAA 1}");
    EXPECT_EQ(object.ToString(), (std::vector<u32>{0x100C08, static_cast<u32>(-3), 'a', 0x100C08, 8, 0x100C05, 'b',
                                                   0x100C07, 0}));
    // A single-line text ignores line breaks; a capital request converts the next letter.
    Lay("a{br}{cap}b");
    object.state->singleLine = 1;
    EXPECT_EQ(object.ToString(), Codes("aB"));
    // A tagged text's stream opens with style flag 1, off when the text says so.
    Lay("ab");
    object.state->flags |= TextFlagHeaderOption;
    EXPECT_EQ(object.ToString().front(), 0x100C02u);
    object.state->flags |= TextFlagNoStyle1;
    EXPECT_EQ(object.ToString().front(), 0x100C03u);
}

TEST_F(TextDrawTest, NamesAndArgumentsAreInsertedOnceEach) {
    // A name that holds the name code itself stops there instead of repeating.
    const char* name = Text("Al{name2}x");
    SetSecondNameText(name);
    Lay("<{name2}>");
    EXPECT_EQ(object.ToString(), Codes("<Alx>"));
    // Code 0x84 shows the renderer's "1" for a value of one and the number otherwise.
    Lay("{code 0x84 1 1 0 0}/{code 0x84 2 0 0 0}");
    object.state->args[0] = 1;
    object.state->args[1] = 42;
    object.Update(nullptr); // the glyph count follows the values
    EXPECT_EQ(object.ToString(), Codes("1/42"));
}

TEST_F(TextDrawTest, SegmentStopsShowOneMoreSegmentPerTick) {
    Lay("a{code 0xB0}b{code 0xB0}c");
    EXPECT_EQ(object.ToString(), Codes("abc")); // option B off: every segment shows
    g_fontRenderer->segmentOptionB = 1;
    EXPECT_EQ(object.ToString(), Codes("a"));
    object.Tick();
    EXPECT_EQ(object.ToString(), Codes("ab"));
    object.state->revealAll = 1;
    EXPECT_EQ(object.ToString(), Codes("abc"));
    // 0xB0 acts only while option A is 0.
    object.state->revealAll = 0;
    g_fontRenderer->segmentOptionA = 1;
    EXPECT_EQ(object.ToString(), Codes("abc"));
}

TEST_F(TextDrawTest, IconCodesDrawDeviceGlyphsOverThePlainGlyph) {
    BaseFontRenderer& r = *g_fontRenderer;
    r.iconEntries = {{1, 1, 0, 0}, {5, 0, 0, 0}};
    r.iconGlyphCodes = {{0, 0}, {0xE000, 0}};
    r.kindFonts[3] = 2;
    r.iconFonts[0] = 3;
    r.labelFontSlots[0] = 4;
    r.buttonGlyphTables[0].actions = {{}, {0xE100, 0}};
    r.buttonGlyphTables[0].labels = {{}, {0xE200, 0xE201}};
    const std::vector<u32> device = {0x100C09, 3, 0xE100, 0x100C0A, 0x100C0B, 4, 0xE200, 0x100C0C,
                                     0x100C0B, 4, 0xE201, 0x100C0C};
    std::vector<u32> full = {0x100C03, 0x100C09, 2, 0xE000, 0x100C0A, 0x100C13, static_cast<u32>(-5), 0x100C11};
    full.insert(full.end(), device.begin(), device.end());
    full.insert(full.end(), {0x100C14, 0x100C12, 0x100C04, 0});
    Lay("{icon 1 0 0}");
    EXPECT_EQ(object.ToString(), full);

    // The plain-icon code has no plain glyph first, so nothing is laid over it.
    std::vector<u32> plainless = {0x100C03};
    plainless.insert(plainless.end(), device.begin(), device.end());
    plainless.insert(plainless.end(), {0x100C04, 0});
    Lay("{icon-plain 1 0 0}");
    EXPECT_EQ(object.ToString(), plainless);

    // An entry whose plain glyph lies outside the glyph table emits nothing.
    Lay("x{icon 2 0 0}y");
    EXPECT_EQ(object.ToString(), Codes("xy"));
}

class EventLog final : public ITextDrawListener {
public:
    u32 OnTextEvent(int type, TextEventContext*) override {
        events.push_back(type);
        return type == TextEventBegin ? 1u : 0u; // the begin event pops a colour
    }
    bool OnControlCode(u8 code, TextEventContext*) override {
        codes.push_back(code);
        return false;
    }
    std::vector<int> events;
    std::vector<u8> codes;
};

class TextSubmitTest : public TextDrawTest {
protected:
    void SetUp() override {
        TextDrawTest::SetUp();
        g_fontRenderer->SetFont(0, font);
        fonts.setFontProvider(engine.provider);
        g_fontRenderer->drawListA.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(8, 4096));
    }
    void TearDown() override {
        g_fontRenderer->ClearReleaseList(0);
        g_fontRenderer->ClearReleaseList(1);
        fonts.clear();
        TextDrawTest::TearDown();
    }
    void LaySlot0(const std::string& source) {
        object.SetText(Text(source), 3, 0);
        object.state->boxWidth = 400;
        object.Update(nullptr);
    }
    const Ov::Graphics::ksGraphics::TextCommandRecord* LastRecord() const {
        const u8* record = g_fontRenderer->drawListA.GetFirst();
        const u8* last = nullptr;
        for (; record != nullptr; record = Ov::Graphics::NextCommand(record))
            last = record;
        if (last == nullptr || Ov::Graphics::ReadCommandOpcode(last) != 0x30) return nullptr;
        const Ov::Graphics::ksGraphics::TextCommandRecord* out = nullptr;
        std::memcpy(&out, Ov::Graphics::CommandPayload(last), sizeof out);
        return out;
    }

    kivo::test::RegisteredPool fontPool{8u << 20, "draw test fonts"};
    ks::text::test::FixedMetricsProvider engine{fontPool.get()};
    ks::lyt::TextFontProvider fonts{fontPool.get()};
};

TEST_F(TextSubmitTest, DrawQueuesOneTextCommandAndKeepsItsGeometryUntilTheListIsCleared) {
    g_fontRenderer->globalAlpha = 200;
    g_fontRenderer->originX = 10;
    LaySlot0("AB{br}C");
    object.Draw();
    ASSERT_EQ(g_fontRenderer->drawListA.CountCommands(), 1u);
    const auto* record = LastRecord();
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->text, nullptr);
    EXPECT_EQ(record->alpha, 200);
    u32 drawn = 0, breaks = 0;
    for (const ks::text::TextGlyph& g : record->text->glyphs) {
        if (g.isLineBreak()) ++breaks;
        if ((g.flags & ks::text::TextGlyphControl) == 0) ++drawn;
    }
    EXPECT_EQ(drawn, 3u);
    EXPECT_EQ(breaks, 1u);
    EXPECT_EQ(record->text->lines.size(), 2u);
    // Quarter-pixel glyphs at x = 10 px: the origin lands 10 px right of the screen's left edge.
    EXPECT_FLOAT_EQ(record->matrix[12], 10.0f / 960 - 1);
    EXPECT_FLOAT_EQ(record->matrix[0], 0.25f / 960);
    EXPECT_TRUE(g_fontRenderer->codeStream.empty());
    // The geometry outlives the next frame step and goes with the one after.
    ASSERT_NE(g_fontRenderer->releaseLists[0], nullptr);
    g_fontRenderer->FlipReleaseList();
    EXPECT_NE(g_fontRenderer->releaseLists[0], nullptr);
    g_fontRenderer->FlipReleaseList();
    EXPECT_EQ(g_fontRenderer->releaseLists[0], nullptr);
}

TEST_F(TextSubmitTest, NothingIsQueuedWithoutTextScaleOrCharacters) {
    LaySlot0("");
    object.Draw();
    object.state->text = nullptr;
    object.Draw();
    LaySlot0("AB");
    object.state->scaleX = 0;
    object.Draw();
    EXPECT_EQ(g_fontRenderer->drawListA.CountCommands(), 0u);
    EXPECT_EQ(g_fontRenderer->releaseLists[0], nullptr);
}

TEST_F(TextSubmitTest, TheListenerSeesTheDrawEventsAndItsResultsEmitCodes) {
    EventLog log;
    LaySlot0("A{br}{code 0x9B}B");
    object.state->drawListener = &log;
    object.Draw();
    EXPECT_EQ(log.events, (std::vector<int>{TextEventBegin, TextEventWrapAfter, TextEventEnd}));
    EXPECT_EQ(log.codes, (std::vector<u8>{0x80, 0x9B}));
    EXPECT_EQ(g_fontRenderer->drawListA.CountCommands(), 1u);
    // The line height in force while drawing comes back afterwards.
    EXPECT_EQ(g_fontRenderer->lineHeight, 16);
}

TEST_F(TextSubmitTest, StylePresetsSetTheParserEffect) {
    struct Case {
        u8 preset;
        u8 effectOn, kind;
        u32 effectColor;
    } cases[] = {{0, 1, 4, 0xFF000000u}, {2, 1, 2, 0xFF0000FFu}, {6, 1, 2, 0xFF000000u}, {7, 1, 2, 0xFF4C92BBu},
                 {3, 0, 0, 0}};
    LaySlot0("A");
    object.state->color = 0x80112233u;
    g_fontRenderer->globalAlpha = 128;
    for (const Case& c : cases) {
        g_fontRenderer->presetWord = c.preset;
        ConfigureTextStyle(*g_fontRenderer, object);
        const Ov::Text::TextCodeStyle& style = g_fontRenderer->textParser->GetCodeStyle();
        EXPECT_EQ(style.effectOn, c.effectOn) << int(c.preset);
        EXPECT_EQ(style.effectKind, c.kind) << int(c.preset);
        EXPECT_EQ(style.effectColor, c.effectColor) << int(c.preset);
        EXPECT_EQ(style.color, 0x40112233u); // alpha 128 * 128 / 255
    }
    g_fontRenderer->presetWord = 7;
    ConfigureTextStyle(*g_fontRenderer, object);
    EXPECT_EQ(g_fontRenderer->textParser->GetCodeStyle().secondColor, 0x80BCF0F7u);
}

} // namespace

namespace {

TEST_F(TextSubmitTest, TheFrameworkParserLaysTheStreamOutAsGlyphRecords) {
    ConfigureTextStyle(*g_fontRenderer, object);
    Ov::Text::TextParserKesto& parser = *g_fontRenderer->textParser;
    parser.ResetCodeStyle();
    const std::vector<u32> codes = {'A', ColorPush, 0xFF0000FFu, 'B', ColorPop, 0x100C08, 12,
                                    0x100C11, 'A', 'B', 0x100C12, 'C', 0};
    ks::fnd::RefPtr<ks::text::Text> text = parser.ParseCodes(engine.provider, codes.data());
    ASSERT_TRUE(text);
    std::vector<const ks::text::TextGlyph*> drawn;
    const ks::text::TextGlyph* advance = nullptr;
    for (const ks::text::TextGlyph& g : text->glyphs) {
        if ((g.flags & ks::text::TextGlyphControl) == 0) drawn.push_back(&g);
        if (g.code == ks::text::TextCodeAdvance && (g.flags & ks::text::TextGlyphControl) != 0) advance = &g;
    }
    ASSERT_EQ(drawn.size(), 5u);
    EXPECT_EQ(drawn[0]->color, 0xFFFFFFFFu);
    EXPECT_EQ(drawn[1]->color, 0xFF0000FFu);
    EXPECT_EQ(drawn[2]->color, 0xFFFFFFFFu); // the colour was popped
    ASSERT_NE(advance, nullptr);
    EXPECT_FLOAT_EQ(advance->advance, 12.0f);
    // The group's second glyph stands over its first; the glyph after the group does not.
    EXPECT_EQ(drawn[2]->flags & ks::text::TextGlyphOverlaid, 0);
    EXPECT_NE(drawn[3]->flags & ks::text::TextGlyphOverlaid, 0);
    EXPECT_EQ(drawn[4]->flags & ks::text::TextGlyphOverlaid, 0);
    // Without a provider there is nothing to lay out.
    EXPECT_FALSE(parser.ParseCodes(nullptr, codes.data()));
}

} // namespace
