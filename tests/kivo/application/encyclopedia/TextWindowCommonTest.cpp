// The text engine of the article pages: scrolling, stepping through related articles, link
// spans while the text draws and the picture tables' look-up.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "kivo/application/encyclopedia/HRCommon.h"
#include "kivo/application/encyclopedia/SharedDataParse.h"
#include "kivo/application/encyclopedia/TextWindowCommon.h"
#include "kivo/application/menu/MessageWindow.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/application/texture/TextureTestSupport.h"
#include "kivo/platform/TaggedTextSupport.h"
#include "ks/font/FixedMetricsProvider.h"
#include "ks/lyt/FontManager.h"
#include "ov/graphics/BatchMakers.h"
#include "ov/text/TextTestSupport.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"
#include "writers/EncyclopediaDataWriter.h"

using namespace Kivo::Application;
using namespace Kivo::Application::HadrelReport;
using Kivo::Platform::TextEventContext;
namespace W = kivo::tools::encyclopedia_words;

namespace {

constexpr u32 Up = 1u << 2, Down = 1u << 3, Prev = 1u << 6, Next = 1u << 7, PageMode = 1u << 11;

struct Engine final : TextWindowCommon {
    void ShowEntry(int id, bool fromNavigation) override {
        shown.push_back(id);
        EXPECT_TRUE(fromNavigation);
    }
    std::vector<int> shown;
};

// 100 high of content over a 60-high view, 20 a line.
Engine Scrolling(int content) {
    Engine e;
    e.viewHeight = 60;
    e.SetContent(content, 20.0f);
    e.EnableScrollInput();
    return e;
}

TEST(TextWindowScroll, StepsStopAtTheEndAndTheShownScrollIsClamped) {
    struct Case {
        const char* what;
        int content;
        u32 held, repeat;
        int presses;
        f32 target, shown;
    } cases[] = {
        {"short content never scrolls", 40, 0, Down, 3, 0.0f, 0.0f},
        {"short content, page mode", 40, PageMode, Down, 3, 0.0f, 0.0f},
        {"page steps stop at content - view", 100, PageMode, Down, 2, 40.0f, 40.0f},
        {"line steps overshoot in the target only", 110, 0, Down, 4, 60.0f, 50.0f},
        {"up stops at the top", 100, 0, Up, 2, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e = Scrolling(c.content);
        for (int i = 0; i < c.presses; ++i) e.OnInput({c.held, c.repeat, c.repeat, 0}, nullptr);
        EXPECT_FLOAT_EQ(e.targetScroll, c.target);
        for (int i = 0; i < 60; ++i) e.Update();
        EXPECT_FLOAT_EQ(e.shownScroll, c.shown);
    }
}

TEST(TextWindowScroll, NoScrollInputBeforeTheTextIsPlacedAndCancelAnswers17) {
    Engine e = Scrolling(100);
    e.OnShow();
    EXPECT_FALSE(e.OnInput({0, 0, Down, -1}, nullptr));
    EXPECT_FLOAT_EQ(e.targetScroll, 0.0f);
    EXPECT_TRUE(e.OnInput({0, 1u << 1, 0, 0}, nullptr));
    EXPECT_EQ(e.resultMessage, 17);
}

TEST(TextWindowNavigation, HeldPreviousStopsAtTheFirstAFreshPressWrapsAndBothTogetherDoNothing) {
    HRCommon::EntryList list;
    list.count = 3;
    list.ids[0] = 11, list.ids[1] = 12, list.ids[2] = 13;
    Engine e;
    e.related = &list;
    e.relatedIndex = 1;
    std::vector<u32> commands;
    const TextWindowCommon::Callback cb = [&](u32 command, u64) { commands.push_back(command); };

    e.OnInput({Prev | Next, 0, Prev | Next, 0}, cb); // both held
    e.OnInput({Prev, 0, Prev, 0}, cb);               // repeat: to 11
    e.OnInput({Prev, 0, Prev, 0}, cb);               // repeat at the first: stays
    e.OnInput({Prev, Prev, Prev, 0}, cb);            // fresh press: wraps to 13
    e.OnInput({Next, 0, Next, 0}, cb);               // repeat at the last: stays
    e.navigationRequest = 1;                         // an on-screen arrow wraps
    e.OnInput({}, cb);
    EXPECT_EQ(e.shown, (std::vector<int>{11, 13, 11}));
    EXPECT_EQ(commands, (std::vector<u32>{24, 24, 25}));
    EXPECT_EQ(e.navigationRequest, 0);
    EXPECT_EQ(e.relatedIndex, 0);

    e.navigationEnabled = 0;
    e.OnInput({Next, Next, Next, 0}, cb);
    EXPECT_EQ(e.shown.size(), 3u);
}

TEST(TextWindowNavigation, AStepRestartsTheText) {
    HRCommon::EntryList list;
    list.count = 2;
    Engine e = Scrolling(100);
    e.related = &list;
    e.relatedIndex = 0;
    e.targetScroll = e.shownScroll = 40.0f;
    e.ShowNext(nullptr, false);
    EXPECT_FLOAT_EQ(e.targetScroll, 0.0f);
    EXPECT_FLOAT_EQ(e.shownScroll, 0.0f);
}

// The listener over a drawing pass: pen positions and codes as the drawer reports them.
struct Pass {
    Listner listener;
    LinkSpan spans[Listner::Capacity + 4] = {};
    u16 x = 0, y = 0;
    TextEventContext context;
    Pass() {
        context.penX = &x;
        context.lineY = &y;
        listener.Begin(spans, 20, 0, 100, 400, 200);
    }
    void Link(u8 hi, u8 lo) {
        // The drawer hands the position of the code's arguments.
        const char code[] = {static_cast<char>(0x90), static_cast<char>(hi), static_cast<char>(lo), 0};
        context.position = code + 1;
        EXPECT_TRUE(listener.OnControlCode(0x90, &context));
        context.position = nullptr;
    }
    void LineBreak() {
        (void)listener.OnTextEvent(0, &context);
        y = static_cast<u16>(y + 20);
        x = 0;
        (void)listener.OnTextEvent(1, &context);
    }
};

TEST(TextWindowListener, ALinkAcrossALineBreakGivesTwoSpansOfOneId) {
    Pass p;
    p.y = 120;
    p.x = 50;
    p.Link(2, 3); // 2 x 255 + 3 - 256 = 257
    p.x = 300;
    p.LineBreak();
    p.x = 80;
    EXPECT_TRUE(p.listener.OnControlCode(0x91, &p.context));
    ASSERT_EQ(p.listener.SpanCount(), 2);
    const LinkSpan& a = p.spans[0];
    const LinkSpan& b = p.spans[1];
    EXPECT_EQ(a.linkId, 257);
    EXPECT_EQ(b.linkId, 257);
    EXPECT_FLOAT_EQ(a.startX, 50.0f);
    EXPECT_FLOAT_EQ(a.endX, 300.0f);
    EXPECT_FLOAT_EQ(a.bottomY, 140.0f);
    EXPECT_EQ(a.line, 0);
    EXPECT_FLOAT_EQ(b.startX, 0.0f);
    EXPECT_FLOAT_EQ(b.endX, 80.0f);
    EXPECT_EQ(b.line, 1);
    EXPECT_EQ(b.previous, &a);
    EXPECT_EQ(p.listener.activeLink, -1);
    EXPECT_FALSE(p.listener.OnControlCode(0x80, &p.context)); // the drawer keeps its own meaning
    EXPECT_EQ(p.listener.lineCount, 2);
}

TEST(TextWindowListener, ALinkCodeCutShortByTheTextsEndReadsNothingPastIt) {
    Pass p;
    // The text ends right after the code: the byte behind its terminator is not an argument.
    const char cut[] = {static_cast<char>(0x90), 0, 5};
    p.context.position = cut + 1;
    EXPECT_TRUE(p.listener.OnControlCode(0x90, &p.context));
    EXPECT_EQ(p.listener.activeLink, -256);
}

TEST(TextWindowListener, LinesOutsideTheViewAreCulledAndFortyLinksKeepThirtyTwoSpans) {
    Pass p;
    struct Line {
        u16 y;
        u32 verdict;
    } lines[] = {{70, 2}, {80, 0}, {150, 0}, {200, 0}, {201, 2}};
    for (const Line& l : lines) {
        p.y = l.y;
        EXPECT_EQ(p.listener.OnTextEvent(1, &p.context), l.verdict) << l.y;
        EXPECT_EQ(p.listener.OnTextEvent(5, &p.context), l.verdict) << l.y;
    }
    for (int i = 0; i < 40; ++i) {
        p.Link(1, static_cast<u8>(i + 2));
        p.x = static_cast<u16>(p.x + 5);
        EXPECT_TRUE(p.listener.OnControlCode(0x91, &p.context));
    }
    EXPECT_EQ(p.listener.SpanCount(), Listner::Capacity);
    EXPECT_EQ(p.spans[Listner::Capacity].linkId, 0); // nothing past the records
    EXPECT_EQ(p.spans[31].linkId, 32);
}

// An article's 400-line body (a link every twentieth line) drawn and laid out as the page draws
// it: what the listener culls adds no glyphs, so only the lines in view are built.
class ArticleDrawTest : public TaggedTextTest {
protected:
    static constexpr int Lines = 400;
    void SetUp() override {
        TaggedTextTest::SetUp();
        Kivo::Platform::g_fontRenderer->SetFont(0, font);
        fonts.setFontProvider(engine.provider);
        Kivo::Platform::g_fontRenderer->drawListA.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(8, 1u << 20));
        const std::string code = Kivo::Platform::ControlMarker;
        for (int i = 0; i < Lines; ++i) {
            body += "Line " + std::to_string(i + 1) + " of the chronicle";
            if (i % 20 == 0) body += " by the " + code + "\x90\x01" + static_cast<char>(2 + i / 20) + "ford" + code + "\x91";
            body += code + "\x80";
        }
        body.push_back(0);
        object.Reset();
        object.SetText(body.data(), 3, 0);
        object.state->boxWidth = 2000;
        object.SetWrapFlag(true);
        object.Update(nullptr);
        lineHeight = static_cast<i16>(object.LineHeight());
    }
    void TearDown() override {
        object.state->drawListener = nullptr;
        Kivo::Platform::g_fontRenderer->ClearReleaseList(0);
        Kivo::Platform::g_fontRenderer->ClearReleaseList(1);
        fonts.clear();
        TaggedTextTest::TearDown();
    }
    // The glyphs laid out on each line of the last draw.
    std::vector<int> GlyphsPerLine() {
        std::vector<int> out(1, 0);
        const u8* last = nullptr;
        for (const u8* r = Kivo::Platform::g_fontRenderer->drawListA.GetFirst(); r != nullptr;
             r = Ov::Graphics::NextCommand(r))
            last = r;
        EXPECT_NE(last, nullptr);
        if (last == nullptr) return out;
        const Ov::Graphics::ksGraphics::TextCommandRecord* record = nullptr;
        std::memcpy(&record, Ov::Graphics::CommandPayload(last), sizeof record);
        for (const ks::text::TextGlyph& g : record->text->glyphs) {
            if (g.isLineBreak())
                out.push_back(0);
            else if ((g.flags & ks::text::TextGlyphControl) == 0)
                ++out.back();
        }
        return out;
    }
    void Draw(Kivo::Platform::ITextDrawListener* listener) {
        Kivo::Platform::g_fontRenderer->ClearReleaseList(0);
        Kivo::Platform::g_fontRenderer->drawListA.Clear();
        object.state->drawListener = listener;
        object.Draw();
    }

    texttest::LayoutArea layout;
    kivo::test::RegisteredPool fontPool{8u << 20, "article fonts"};
    ks::text::test::FixedMetricsProvider engine{fontPool.get()};
    ks::lyt::TextFontProvider fonts{fontPool.get()};
    Kivo::Platform::TextObject object;
    std::string body;
    i16 lineHeight = 0;
};

TEST_F(ArticleDrawTest, ScrolledToLineTwoHundredOnlyTheLinesInViewAreBuiltAndTheLinkSpansStay) {
    // A 20-line view 200 lines down. Line k's top lies k - 1 lines below the text's base (the
    // first line sits above it), so the lines touching the view, 200 to 221, are kept.
    const i16 top = static_cast<i16>(lineHeight * 200), bottom = static_cast<i16>(top + lineHeight * 20);
    LinkSpan culledSpans[Listner::Capacity] = {}, fullSpans[Listner::Capacity] = {};
    Listner culled, full;
    culled.Begin(culledSpans, lineHeight, 0, top, 900, bottom);
    Draw(&culled);
    const std::vector<int> shown = GlyphsPerLine();
    full.Begin(fullSpans, lineHeight, 0, 0, 900, static_cast<i16>(lineHeight * (Lines + 1)));
    Draw(&full);
    const std::vector<int> all = GlyphsPerLine();
    ASSERT_EQ(shown.size(), all.size());
    ASSERT_GE(shown.size(), static_cast<std::size_t>(Lines));
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const bool inView = i >= 200 && i <= 221;
        EXPECT_EQ(shown[i], inView ? all[i] : 0) << "line " << i;
    }
    EXPECT_EQ(all[0], 35); // "Line 1 of the chronicle by the ford", above the base
    EXPECT_EQ(all[1], 23);
    // The pen went on over the culled lines: every link is where the full draw put it.
    EXPECT_EQ(culled.lineCount, full.lineCount);
    ASSERT_EQ(culled.SpanCount(), Lines / 20);
    ASSERT_EQ(full.SpanCount(), Lines / 20);
    for (int k = 0; k < culled.SpanCount(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(culledSpans[k].linkId, fullSpans[k].linkId);
        EXPECT_EQ(culledSpans[k].line, fullSpans[k].line);
        EXPECT_FLOAT_EQ(culledSpans[k].startX, fullSpans[k].startX);
        EXPECT_FLOAT_EQ(culledSpans[k].endX, fullSpans[k].endX);
        EXPECT_FLOAT_EQ(culledSpans[k].topY, fullSpans[k].topY);
    }
    EXPECT_EQ(culledSpans[10].line, 200);

    // A message window's listener culls nothing: every line is built, as without a listener.
    EvantMessageTextListener message;
    Draw(&message);
    EXPECT_EQ(GlyphsPerLine(), all);
    Draw(nullptr);
    EXPECT_EQ(GlyphsPerLine(), all);
}

class TextWindowPictureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
    }
    void SetUp() override {
        language = GetLanguage();
        h = HRCommon::Create();
    }
    void TearDown() override {
        HRCommon::Release();
        SetLanguage(language);
    }
    static kivo::tools::Bytes Table(std::vector<std::array<u32, 3>> rows) {
        kivo::tools::Bytes b;
        auto put = [&](u32 v) {
            for (int i = 0; i < 4; ++i) b.push_back(static_cast<u8>(v >> (8 * i)));
        };
        put(static_cast<u32>(rows.size()));
        for (const auto& r : rows)
            for (u32 v : r) put(v);
        while (b.size() < 16) b.push_back(0);
        return b;
    }
    kivo::test::DeviceScope scope;
    int language = 0;
    HRCommon* h = nullptr;
    std::vector<u8> copy;
};

TEST_F(TextWindowPictureTest, TheFirstTableOfTheLanguageWinsAndAnUnknownIdRequestsNothing) {
    kivo::tools::EncyclopediaFileWriter w(W::MainHeaderBytes);
    // Group g, language l at header word 0x16c + 0x20 g + 4 l.
    w.setBlock(0x16c + 4 * 1, Table({{5, 1, 0}, {6, 2, 3}}));
    w.setBlock(0x16c + 0x20 + 4 * 1, Table({{6, 9, 9}, {7, 0, 4}}));
    w.setBlock(0x16c + 4 * 2, Table({{5, 8, 0}}));
    kivo_test::ParseSharedData(h, copy, w.build(), false);
    struct Case {
        int language;
        u16 id;
        u32 localized, shared;
    } cases[] = {{1, 5, 1, 0}, {1, 6, 2, 3}, {1, 7, 0, 4}, {1, 8, 0, 0}, {2, 5, 8, 0}, {2, 6, 0, 0}};
    for (const Case& c : cases) {
        SetLanguage(c.language);
        h->lastPictureId = 0;
        const HRCommon::PictureIndices p = h->FindPicture(c.id);
        EXPECT_EQ(p.localized, c.localized) << c.language << "/" << c.id;
        EXPECT_EQ(p.shared, c.shared) << c.language << "/" << c.id;
    }

    SetLanguage(1);
    TextWindowPicture slot;
    slot.Set(8);
    EXPECT_EQ(slot.id, 8);
    EXPECT_EQ(h->cacheSlots[0].Request(751, 0, 1), nullptr);
    Engine e;
    e.pictures[0].Set(8);
    for (int i = 0; i < 5; ++i) e.Update();
    EXPECT_EQ(e.pictures[0].localizedRequested, 0);
    EXPECT_EQ(e.pictures[0].sharedRequested, 0);
    EXPECT_NEAR(e.pictures[0].alpha, 0.15f, 1e-5f);
}

TEST(TextWindowPictures, TheOldPictureFadesOutAndEmptiesItself) {
    Engine e;
    e.savedColor = 0xff4080c0u;
    e.pictures[1].id = 3;
    e.pictures[1].alpha = 0.06f;
    e.Update();
    EXPECT_EQ(e.pictures[1].id, 3);
    e.Update();
    EXPECT_EQ(e.pictures[1].id, 0);
    // At alpha 0 the localized layer shows the saved colour without its red and top green bits.
    e.pictures[0].alpha = 0.0f;
    e.Update();
    EXPECT_EQ(e.pictures[0].sharedColor, 0x00ffffffu);
    EXPECT_EQ(e.pictures[0].localizedColor, 0xff4080c0u & 0x0019ffffu);
}

} // namespace
