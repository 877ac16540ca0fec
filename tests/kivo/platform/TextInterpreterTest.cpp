// Text objects and the interpreter over texts from the tagged-text writer, measured with the
// fixed-metrics font (letters 10 px, space 5 px, a 16 px cell).
#include <cstring>
#include <string>

#include <algorithm>
#include <memory>
#include <vector>

#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/platform/TaggedTextSupport.h"
#include "writers/MenuDataWriter.h"
#include "writers/TextPackWriter.h"

using namespace Kivo::Platform;
using kivo::tools::EncodeTaggedText;

namespace {

const std::string kBreak = std::string(ControlMarker) + "\x80";

class TextLayoutTest : public TaggedTextTest {
protected:
    // The object was made before the menu area had its pool.
    void SetUp() override {
        TaggedTextTest::SetUp();
        object.Reset();
    }
    // A text object on slot 1 with the given box.
    void Lay(const std::string& source, u16 box = 400) {
        object.SetText(Text(source), 3, 1);
        object.state->boxWidth = box;
        object.Update(nullptr);
    }
    // The reflow of a text in the current language.
    std::string Reflow(const std::string& source, u16 box, u64 capacity = 256) {
        object.SetText(Text(source), 3, 1);
        object.state->boxWidth = box;
        std::vector<char> out(capacity + 8, '#');
        object.Reflow(out.data(), capacity, 8);
        return std::string(out.data());
    }

    TextObject object;
};

TEST_F(TextLayoutTest, LineBreaksGiveWidestLineLinesAndPages) {
    // Two letters, a line break and a third: the first line is 20 px plus the 6 px that end it.
    Lay("AB{br}C");
    EXPECT_EQ(object.state->width, 26);
    EXPECT_EQ(object.state->firstPageLines, 1);
    EXPECT_EQ(object.state->pageCount, 1);
    EXPECT_EQ(object.state->totalGlyphs, 3);
    EXPECT_EQ(object.state->lastLineTrail, 6);

    object.state->singleLine = 1;
    object.Update(nullptr);
    EXPECT_EQ(object.state->firstPageLines, 0);
    EXPECT_EQ(object.state->width, 36);

    object.state->singleLine = 0;
    object.SetText(Text("one{br}two{page}three{br}four{br}five"), 3, 1);
    object.Update(nullptr);
    EXPECT_EQ(object.state->pageCount, 2);
    EXPECT_EQ(object.state->firstPageLines, 1);
    EXPECT_EQ(object.state->firstPageGlyphs, 6);
    const TextPageEntry second = object.GetPage(1);
    EXPECT_EQ(second.lines, 2);
    EXPECT_EQ(second.glyphs, 13);
    EXPECT_EQ(std::string(object.state->text + second.start).substr(0, 5), "three");
    EXPECT_EQ(object.state->totalGlyphs, 19);
    EXPECT_EQ(object.state->width, 56); // "three" + its end
}

// A working copy (the choice list reads its rows from one) lays nothing out again and owns its
// page table, so the original may change or go while the copy is read.
TEST_F(TextLayoutTest, ACopyKeepsTheLayoutInAStateOfItsOwn) {
    struct Listener final : ITextDrawListener {
        u32 OnTextEvent(int, TextEventContext*) override { return 0; }
        bool OnControlCode(u8, TextEventContext*) override { return false; }
    } listener;
    auto original = std::make_unique<TextObject>();
    original->SetText(Text("one{br}two{page}three{br}four{br}five"), 3, 1);
    original->state->boxWidth = 300;
    original->state->color = 0xFF3366CCu;
    original->state->alignment = 2;
    original->state->scaleX = 0x18000;
    original->Update(&listener);
    original->quarterUnits = 1;
    ASSERT_EQ(original->state->pageCount, 2);

    const TextObject copy(*original);
    ASSERT_NE(copy.state, nullptr);
    EXPECT_NE(copy.state, original->state);
    EXPECT_EQ(copy.state->text, original->state->text) << "the text is shown, not copied";
    EXPECT_EQ(copy.state->drawListener, nullptr);
    EXPECT_EQ(copy.state->firstPageLines, 1);
    EXPECT_EQ(copy.state->boxWidth, 300);
    EXPECT_EQ(copy.state->color, 0xFF3366CCu);
    EXPECT_EQ(copy.state->alignment, 2);
    EXPECT_EQ(copy.state->scaleX, 0x18000);
    EXPECT_EQ(copy.state->width, original->state->width);
    EXPECT_EQ(copy.quarterUnits, 1);
    ASSERT_NE(copy.state->pages, nullptr);
    EXPECT_NE(copy.state->pages, original->state->pages);

    original->SetText(Text("A"), 3, 1);
    original->Update(nullptr);
    original.reset();
    const TextPageEntry second = copy.GetPage(1);
    EXPECT_EQ(second.lines, 2);
    EXPECT_EQ(second.glyphs, 13);

    const TextObject none(*std::make_unique<TextObject>());
    EXPECT_NE(none.state, nullptr) << "a reset object copies its state";
    EXPECT_EQ(none.state->pages, nullptr);
}

TEST_F(TextLayoutTest, KerningLetterSpacingAndScale) {
    font->kerning[{'A', 'V'}] = -8; // -2 px
    Lay("AV");
    EXPECT_EQ(object.state->width, 18 + 6);
    object.state->letterSpacing = 4; // +1 px to each advance and to the kerning
    object.Update(nullptr);
    EXPECT_EQ(object.state->width, 11 + 11 - 1 + 5);
    object.state->letterSpacing = 0;
    object.state->scaleX = 0x20000;
    object.Update(nullptr);
    EXPECT_EQ(object.state->width, 20 - 4 + 20); // the end of line (16 - 20) lowers nothing
}

TEST_F(TextLayoutTest, SoftBreaksTurnIntoAPageBreakAtMaxLinesPerPage) {
    // Three candidates whose segments each fill the 40 px line.
    char* text = Text("{soft}AAAA{soft}BBBB{soft}CCCC");
    object.SetText(text, 3, 1);
    object.state->boxWidth = 40;
    object.state->maxLinesPerPage = 2;
    object.SetWrapFlag(true);
    object.Update(nullptr);
    const char* candidates[3];
    const char* p = text;
    for (const char*& c : candidates) {
        p = std::strstr(p, ControlMarker) + MarkerLength;
        c = p;
    }
    EXPECT_NE(static_cast<u8>(candidates[0][2]), 0xDE);
    EXPECT_EQ(static_cast<u8>(candidates[1][2]), 0xDE);
    EXPECT_NE(static_cast<u8>(candidates[2][2]), 0xDE);
    EXPECT_EQ(static_cast<u8>(candidates[0][1]), 40 / 2 + 1); // the segment's width / 2, stored plus one
    EXPECT_EQ(object.state->pageCount, 2);
    EXPECT_EQ(object.state->pageFilled, 1);
    EXPECT_EQ(object.state->firstPageGlyphs, 4);
    const TextPageEntry second = object.GetPage(1);
    EXPECT_EQ(object.state->text + second.start, candidates[1] + 3);
    EXPECT_EQ(second.glyphs, 8);
    EXPECT_EQ(object.state->totalGlyphs, 12);
    // A second walk over the written bytes gives the same layout.
    object.Update(nullptr);
    EXPECT_EQ(object.state->pageCount, 2);
    EXPECT_EQ(object.state->totalGlyphs, 12);
}

TEST_F(TextLayoutTest, EnglishReflowMovesWordsAndDropsTheBreakingSpace) {
    // "one two " is 70 px; "three" does not fit a 75 px box and moves down with its space kept.
    EXPECT_EQ(Reflow("one two three", 75), "one two " + kBreak + "three");
    // A box that ends right after "two": the overflowing space is not written.
    EXPECT_EQ(Reflow("one two three", 65), "one two" + kBreak + "three");
    // Everything fits: nothing changes.
    EXPECT_EQ(Reflow("one two three", 200), "one two three");
    // A word wider than the line breaks where it overflows.
    EXPECT_EQ(Reflow("abcdefgh", 40), "abcd" + kBreak + "efgh");
    // Existing codes are copied; a no-break space keeps its neighbours together.
    EXPECT_EQ(Reflow("ab{color 1 2 3 4}cd ef", 200), EncodeTaggedText("ab{color 1 2 3 4}cd ef"));
    EXPECT_EQ(Reflow("aa bb\xC2\xA0"
                     "cc",
                     60),
              "aa " + kBreak +
                  "bb\xC2\xA0"
                  "cc");
}

// The pass turns on the line-break rule of the language it is given, and only for itself: a
// text without it is laid out unbroken, and a pane that already wraps keeps its flag.
TEST_F(TextLayoutTest, ReflowTurnsOnItsLanguagesBreakRuleForThePassOnly) {
    object.SetText(Text("one two three"), 3, 1);
    object.state->boxWidth = 75;
    char out[64];
    object.Interpret(nullptr, out, sizeof out);
    EXPECT_EQ(std::string(out), "one two three");
    const u32 before = object.state->flags;
    object.Reflow(out, sizeof out, 8);
    EXPECT_EQ(std::string(out), "one two " + kBreak + "three");
    EXPECT_EQ(object.state->flags, before);
    // Named outright, a break-anywhere language sets its own flag, which an English walk does
    // not read: the text stays whole.
    object.Reflow(out, sizeof out, 0);
    EXPECT_EQ(std::string(out), "one two three");
    EXPECT_EQ(object.state->flags, before);
    object.state->flags |= TextFlagWordWrap;
    object.Reflow(out, sizeof out, 1);
    EXPECT_EQ(std::string(out), "one two " + kBreak + "three");
    EXPECT_NE(object.state->flags & TextFlagWordWrap, 0u);
}

TEST_F(TextLayoutTest, SoftHyphenShowsOnlyAtTheBreak) {
    EXPECT_EQ(Reflow("abc\xC2\xAD"
                     "def",
                     45),
              "abc\xC2\xAD" + kBreak + "def");
    EXPECT_EQ(Reflow("abc\xC2\xAD"
                     "def",
                     100),
              "abcdef");
}

TEST_F(TextLayoutTest, ReflowKeepsToItsCapacity) {
    const std::string full = Reflow("one two three", 75);
    for (u64 capacity : {1u, 5u, 9u, 12u}) {
        const std::string cut = Reflow("one two three", 75, capacity);
        EXPECT_LT(cut.size(), capacity);
        EXPECT_EQ(full.compare(0, cut.size(), cut), 0) << capacity;
    }
    // A buffer without room is left untouched.
    char none[2] = {'#', '#'};
    object.Interpret(nullptr, none, 0);
    EXPECT_EQ(none[0], '#');
}

TEST_F(TextLayoutTest, JapaneseClosingPunctuationHangs) {
    Kivo::Application::SetLanguage(0);
    g_fontRenderer->language = 0;
    SetLineBreakLists(Text("{tag 0}\xE3\x80\x81\xE3\x80\x82"), Text("\xE3\x80\x8C"));
    // Five cells fit (the sixth is reserved); the full stop hangs into it once.
    const std::string five = "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A";
    const std::string stop = "\xE3\x80\x82";
    const std::string ka = "\xE3\x81\x8B";
    EXPECT_EQ(Reflow(five + stop + ka, 96), five + stop + kBreak + ka);
    EXPECT_EQ(object.state->hangWidth, 0); // cleared by the glyph after it
    // Without the list the stop starts the next line.
    SetLineBreakLists(nullptr, nullptr);
    EXPECT_EQ(Reflow(five + stop + ka, 96), five + kBreak + stop + ka);
    // An opening bracket never ends a line: it moves down with what it opens.
    SetLineBreakLists(nullptr, Text("\xE3\x80\x8C"));
    const std::string four = five.substr(0, 12);
    const std::string open = "\xE3\x80\x8C";
    EXPECT_EQ(Reflow(four + open + ka + ka, 96), four + kBreak + open + ka + ka);
}

TEST_F(TextLayoutTest, TheMenuDataInstallsTheLineBreakLists) {
    Kivo::Application::SetLanguage(0);
    g_fontRenderer->language = 0;
    const std::string five = "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A";
    const std::string stop = "\xE3\x80\x82";
    const std::string ka = "\xE3\x81\x8B";
    {
        kivo::tools::MenuDataWriter w;
        auto& texts = w.table(Kivo::Application::MenuTextFirstWord + 19, 16);
        texts.ensureRows(51);
        texts.setLabel(49, 0, kivo::tools::textTag(0) + "\xE3\x80\x81" + stop);
        texts.setLabel(50, 0, "\xE3\x80\x8C");
        std::vector<u8> file = w.build();
        file.push_back(0);
        // Setting up the menu data scans the character sets and installs the lists.
        Kivo::Application::MenuDataManager::Install(file.data(), file.size() - 1);
        EXPECT_EQ(Kivo::Application::g_menuCharacterSets[0].lowest, 0x3001u);
        EXPECT_EQ(Kivo::Application::g_menuCharacterSets[0].highest, 0x3002u);
        // The lists outlive the menu data they came from.
        Kivo::Application::MenuDataManager::Release();
        std::fill(file.begin(), file.end(), u8{0});
    }
    EXPECT_EQ(Reflow(five + stop + ka, 96), five + stop + kBreak + ka);
    EXPECT_TRUE(IsNoLineEnd(0x300C));
    EXPECT_FALSE(IsNoLineEnd(0x3002));
    // Menu data without the rows leaves no lists.
    InstallMenuLineBreakLists();
    EXPECT_EQ(Reflow(five + stop + ka, 96), five + kBreak + stop + ka);
    EXPECT_FALSE(IsNoLineEnd(0x300C));
}

struct Names {
    ArgumentText one{"Arlen", "Arlens", nullptr, {}};
    ArgumentText potion{"potion", "potions", "a potion", {}};
};

TEST_F(TextLayoutTest, InsertionsAndConditionsInAnExpansion) {
    auto expand = [&](const std::string& source, auto fill) {
        object.SetText(Text(source), 3, 1);
        object.state->singleLine = 1;
        fill(*object.state);
        char out[128];
        object.Interpret(nullptr, out, sizeof out);
        object.state->singleLine = 0;
        return std::string(out);
    };
    Names names;
    auto none = [](TextState&) {};
    EXPECT_EQ(expand("{if-m}He{elif-f}She{else}They{end} left.", [](TextState& s) { s.variantTag1 = "F"; }),
              "She left.");
    EXPECT_EQ(object.state->totalGlyphs, 9);
    EXPECT_EQ(expand("n={num 1 0 0 0}", [](TextState& s) { s.args[0] = 1; }), "n=1");
    EXPECT_EQ(expand("n={num 1 0 0 0}", [](TextState& s) { s.args[0] = 12; }), "n=12");
    EXPECT_EQ(expand("{num 1 2 0 0}",
                     [&](TextState& s) {
                         s.args[0] = 1;
                         s.args[1] = reinterpret_cast<u64>(&names.potion);
                     }),
              "a potion");
    EXPECT_EQ(object.state->argCount, 1);
    EXPECT_EQ(object.state->argKinds[0], 1);
    // A text argument with its plural chosen by a number slot.
    EXPECT_EQ(expand("{arg 1 0 2 0 0}!",
                     [&](TextState& s) {
                         s.args[0] = reinterpret_cast<u64>(&names.potion);
                         s.args[1] = 3;
                     }),
              "potions!");
    EXPECT_EQ(object.state->argCount, 1);
    EXPECT_EQ(expand("[{arg 2 0 254 0 0}]", none), "[]"); // an empty slot inserts nothing
    EXPECT_EQ(object.state->argCount, 2);
    SetFirstNameText("Arlen");
    EXPECT_EQ(expand("Hi {name1}{br}!", none), "Hi Arlen!");
    EXPECT_EQ(object.state->width, 85 + 6); // "Hi Arlen!" and its end
}

const char* NumberedSubstitution(u32 index) {
    static std::string text;
    text = "<" + std::to_string(index) + ">";
    return text.c_str();
}

TEST_F(TextLayoutTest, SubstitutionsAreReadInPlace) {
    SetSubstitutionCallback(NumberedSubstitution);
    Lay("a{sub 3}b{sub 300}c");
    EXPECT_EQ(object.state->totalGlyphs, 3 + 3 + 5);
    EXPECT_NE(object.state->flags & TextFlagMarkers, 0u);
}

TEST_F(TextLayoutTest, SixteenPagesAtMost) {
    std::string forty;
    for (int i = 0; i < 40; ++i)
        forty += (i ? "{page}" : "") + std::string("ab");
    Lay(forty);
    ASSERT_EQ(object.state->pageCount, MaxTextPages);
    ASSERT_NE(object.state->pages, nullptr);
    EXPECT_EQ(object.state->pageTableCount, MaxTextPages - 1);
    u32 glyphs = 0;
    for (int page = 0; page < MaxTextPages; ++page) {
        const TextPageEntry entry = object.GetPage(page);
        glyphs += entry.glyphs;
        EXPECT_EQ(std::string(object.state->text + entry.start).substr(0, 2), "ab") << page;
    }
    EXPECT_EQ(glyphs, object.state->totalGlyphs);
    EXPECT_EQ(object.state->totalGlyphs, 32);
    // A shorter text on the same object gets a table of its own size.
    Lay("ab{page}cd");
    EXPECT_EQ(object.state->pageCount, 2);
    EXPECT_EQ(object.state->pageTableCount, 1);
    EXPECT_EQ(object.GetPage(1).glyphs, 2);
    EXPECT_EQ(object.GetPage(2).glyphs, 0);
}

TEST_F(TextLayoutTest, CutCodesAndStrayBytesStopCleanly) {
    const std::string cases[] = {
        std::string("AB") + ControlMarker + "\x82\x10",     // a colour cut in its arguments
        std::string("AB") + ControlMarker,                  // a marker without its code
        std::string("AB") + ControlMarker + "\xAB\xFF\xFF", // a branch past the end
        std::string("AB") + ControlMarker + "\xF0\x20",     // a code byte outside the table
        std::string("AB\xE3\x81"),                          // a character cut short
        std::string("AB") + SubstitutionMarkerB,            // a substitution without its index
        std::string(TagMarker) + "\x01\x02",                // a header cut short
    };
    for (const std::string& bytes : cases) {
        std::vector<char> text(bytes.begin(), bytes.end());
        text.push_back(0);
        object.state->variantTag2 = "Y";
        object.SetText(text.data(), 3, 1);
        object.Update(nullptr);
        EXPECT_LE(object.state->totalGlyphs, 3);
        char out[64];
        object.Interpret(nullptr, out, sizeof out);
        EXPECT_LT(std::strlen(out), sizeof out);
    }
}

class CountingListener : public ITextDrawListener {
public:
    u32 OnTextEvent(int type, TextEventContext* context) override {
        if (type == TextEventGlyph)
            glyphs += static_cast<char>(context->codePoint);
        else
            events.push_back(type);
        return 0;
    }
    bool OnControlCode(u8 code, TextEventContext*) override {
        codes.push_back(code);
        return false;
    }
    std::string glyphs;
    std::vector<int> events;
    std::vector<u8> codes;
};

TEST_F(TextLayoutTest, ListenerSeesBeginCodesGlyphsAndEnd) {
    CountingListener listener;
    object.SetText(Text("a{color 1 1 1 1}b{br}c"), 3, 1);
    object.Update(&listener);
    EXPECT_EQ(listener.glyphs, "abc");
    EXPECT_EQ(listener.events, (std::vector<int>{TextEventBegin, TextEventEnd}));
    EXPECT_EQ(listener.codes, (std::vector<u8>{0x82, 0x80}));
}

TEST_F(TextLayoutTest, HeaderPathTreatsTheTextAsOnePage) {
    object.SetText(Text("{tag 0 option}ab{page}cd"), 3, 0);
    g_fontRenderer->SetFont(0, font);
    object.Update(nullptr);
    EXPECT_EQ(object.state->pageCount, 1);
    EXPECT_EQ(object.state->firstPageGlyphs, 4);
    EXPECT_NE(object.state->flags & TextFlagHeaderOption, 0u);
}

TEST_F(TextLayoutTest, AlignmentFormulas) {
    struct Case {
        const char* text;
        int mode;
        u16 box;
        u32 flags;
        f32 offset;
    } cases[] = {
        {"", 2, 100, 0, 50 + 7},
        {"", 0, 100, 0, 100 + 7},
        {"AAAAAAAAAAAAAAA", 0, 100, 0, 7}, // wider than its box: clamped at 0
        {"AB", 1, 100, 0, 7},
        {"AB", 0, 100, 0, 100 - 26 + 7},
        {"AB", 2, 100, 0, (6 - 26 + 100) / 2 + 7},
        {"AB", 5, 100, 0, 6 - 26 + 100 + 7},
        {"AB", 0, 100, TextFlagShadow, 100 - 28 + 7},
        {"AB", 0, 100, TextFlagBreakAnywhere, 100 - 16 - 26 + 7},
    };
    for (const Case& c : cases) {
        object.SetText(Text(c.text), 3, 1);
        object.state->baseX = 7;
        object.state->boxWidth = c.box;
        object.state->flags = c.flags;
        object.state->alignment = static_cast<u8>(c.mode);
        object.Update(nullptr);
        EXPECT_FLOAT_EQ(object.state->offsetX, c.offset) << c.text << " mode " << c.mode;
    }
}

TEST_F(TextLayoutTest, TickStopsAtTheTopAndModeFiveClearsTheText) {
    Lay("abc");
    for (int i = 0; i < 300; ++i)
        object.Tick();
    EXPECT_EQ(object.state->frameCounter, 255);
    const u16 width = object.state->width;
    object.SetText("zzzzzzzz", 5, 1);
    EXPECT_EQ(object.state->text, nullptr);
    object.Update(nullptr);
    EXPECT_EQ(object.state->width, width);
    object.SetText(nullptr, 4, 1);
    EXPECT_STREQ(object.state->text, "");
}

TEST_F(TextLayoutTest, FontsArePreparedWithTheTextsParameters) {
    g_fontRenderer->kindFonts[0] = 1;
    object.SetText(Text("ab{bold on}c"), 3, 1);
    object.state->fontScale = 2.0f;
    const int before = font->prepareCount;
    object.Update(nullptr);
    EXPECT_GE(font->prepareCount - before, 3); // the text's slot, the kind font, then again for bold
    EXPECT_TRUE(font->preparedBold);
    // The font's own size (64) at the text's scale.
    EXPECT_EQ(font->preparedWidth, 128);
    EXPECT_EQ(font->preparedHeight, 128);
    EXPECT_EQ(font->preparedOverrides, 0u); // no effect sizes: no overrides
}

} // namespace

#include "kivo/application/text/TEXT_MANAGER.h"
#include "writers/TextPackWriter.h"

namespace {

TEST_F(TextLayoutTest, PackTextsCarryTheirVariantTags) {
    kivo::tools::TextPackWriter writer;
    const u32 block = writer.addBlock();
    writer.addTaggedRow(block, "GREETING", "{tag 0}{if-m}His{elif-f}Her{else}Their{end} sword", "F");
    writer.addTaggedRow(block, "PLAIN", "{if-x}plain{else}other{end}", "", "Y");
    const kivo::tools::Bytes bytes = writer.build();
    // The text manager copies packs into the "TEXT" area.
    kivo::test::RegisteredPool textPool(1u << 20, "text test");
    struct AreaGuard {
        ks::memory::MemoryPool* saved = ks::memory::GetMemoryAreaTable()[17].pool;
        ~AreaGuard() { ks::memory::GetMemoryAreaTable()[17].pool = saved; }
    } guard;
    ks::memory::GetMemoryAreaTable()[17].pool = textPool.get();
    Kivo::Application::TEXT_MANAGER manager;
    ASSERT_TRUE(manager.AddResourceBytes(4000, 1, bytes.data(), bytes.size()));
    Kivo::Application::TEXT_MANAGER* saved = Kivo::Application::g_textManager;
    Kivo::Application::g_textManager = &manager;
    auto expand = [&](const char* label) {
        object.SetText(manager.GetText(label), 3, 1);
        object.state->singleLine = 1;
        char out[64];
        object.Interpret(nullptr, out, sizeof out);
        return std::string(out);
    };
    EXPECT_EQ(expand("GREETING"), "Her sword");
    EXPECT_STREQ(object.state->variantTag1, "F");
    EXPECT_EQ(expand("PLAIN"), "other");
    Kivo::Application::g_textManager = saved;
    manager.ReleaseAll();
}

} // namespace

#include <fstream>
#include <iterator>

namespace {

TEST_F(TextLayoutTest, IconsAreMeasuredFromTheIconTables) {
    // Icon 1: a plain glyph (16 px in the plain font) and an action whose two buttons are 16 px
    // each in the icon font: the device glyphs are the wider.
    g_fontRenderer->iconEntries = {{0, 1, 0, 0}};
    g_fontRenderer->iconGlyphCodes = {{0xE000, 0}};
    g_fontRenderer->kindFonts[3] = 1;
    g_fontRenderer->iconFonts[0] = 1;
    g_fontRenderer->buttonGlyphTables[0].actions = {{}, {0xE100, 0xE101}};
    Lay("a{icon 1 0 0}b");
    EXPECT_EQ(object.state->width, 10 + 32 + 10 + 6);
    EXPECT_NE(object.state->flags & TextFlagIcons, 0u);
    EXPECT_NE(object.state->flags & TextFlagDeviceIcon, 0u);
    object.state->flags = 0;
    Lay("a{icon-plain 1 0 0}b"); // never the device glyphs
    EXPECT_EQ(object.state->width, 10 + 16 + 10 + 6);
    EXPECT_EQ(object.state->flags & TextFlagDeviceIcon, 0u);
    // An icon that overflows a reflow starts the next line.
    EXPECT_EQ(Reflow("abc {icon 1 0 0}", 60), "abc " + kBreak + EncodeTaggedText("{icon 1 0 0}"));
}

} // namespace
