// The select help: its tables in the menu data (and the help line's scroll timing beside them), the way between
// markers, the cut of the help line's copy, the text box's measures over real text panes, and the resident window
// over a menu system without its layout (no panes carry an explanation, so nothing is marked).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuSelectHelp.h"
#include "kivo/framework/MenuDrawParamManager.h"
#include "kivo/framework/MenuInputLayer.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuDrawObject.h"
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
#include "../data/GameDataFixture.h"
#include "support/FixedMetricsFont.h"
#include "support/RegisteredPool.h"
#include "writers/TaggedTextWriter.h"
#include "writers/MenuDataWriter.h"

using namespace Kivo::Application;
using Kivo::Framework::MenuWindow;
using kivo::tools::Bytes;

namespace {

TEST(SelectHelpTargetTest, TheWayToTheNextMarker) {
    struct Case {
        const char* what;
        std::vector<SelectHelpPoint> targets; // target 0 is the current one, at the origin
        int direction;
        i32 expected;
    };
    const Case cases[] = {
        {"straight up", {{0, 0}, {0, -100}, {0, 100}}, 0, 1},
        {"straight down", {{0, 0}, {0, -100}, {0, 100}}, 2, 2},
        {"right and left", {{0, 0}, {-80, 0}, {80, 0}}, 1, 2},
        {"nothing that way", {{0, 0}, {0, 100}}, 0, -1},
        // 959 steps of the circle off the direction still count; 960 do not.
        {"at the edge of the cone", {{0, 0}, {100, -10}}, 0, 1},
        {"past the edge of the cone", {{0, 0}, {102, -10}}, 0, -1},
        // Equal scores: the earlier target keeps it.
        {"a tie", {{0, 0}, {30, -100}, {-30, -100}}, 0, 1},
        {"nearer but further off the line loses", {{0, 0}, {90, -90}, {0, -110}}, 0, 2},
        {"a disabled target is passed over", {{0, 0}, {0, -50, false}, {0, -100}}, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FindSelectHelpTarget(c.targets.data(), static_cast<i32>(c.targets.size()), 0, c.direction),
                  c.expected);
    }
    const SelectHelpPoint one[1] = {{0, 0}};
    EXPECT_EQ(FindSelectHelpTarget(one, 1, -1, 0), -1);
}

TEST(SelectHelpTextCutTest, TheHelpLineIsCutBeforeACharacterThatDoesNotFit) {
    char out[8];
    EXPECT_EQ(CutSelectHelpText("short", out, sizeof out), 5u);
    EXPECT_STREQ(out, "short");
    // "abcde" then a three-byte character: seven bytes fit only up to "abcde".
    EXPECT_EQ(CutSelectHelpText("abcde\xE3\x81\x82z", out, sizeof out), 5u);
    EXPECT_STREQ(out, "abcde");
    EXPECT_EQ(CutSelectHelpText("abcdefghij", out, sizeof out), 7u);
    EXPECT_STREQ(out, "abcdefg");
    EXPECT_EQ(CutSelectHelpText(nullptr, out, sizeof out), 0u);
    EXPECT_STREQ(out, "");
}

class SelectHelpTest : public TaggedTextTest {
protected:
    void SetUp() override {
        TaggedTextTest::SetUp();
        kivo::tools::MenuDataWriter w;
        w.setSelectHelp({{0, -1}, {0, 19200}, {43, -1}, {1, -1}}, {{1, 7, 19202}, {5, 7, 19203}}, 19201);
        file = w.build();
        file.push_back(0);
        MenuDataManager::Install(file.data(), file.size() - 1);
        Kivo::Framework::InitMenuSystem();
        std::fill(std::begin(MenuBlockFlags), std::end(MenuBlockFlags), 0u);
        Kivo::Framework::g_menuInputLayer.helpRequest = 0;
        help = MenuSelectHelp::Create();
        ASSERT_NE(help, nullptr);
    }
    void TearDown() override {
        DestroySelectHelp();
        EXPECT_EQ(MenuSelectHelp::Current(), nullptr);
        Kivo::Framework::ShutdownMenuSystem();
        MenuDataManager::Release();
        Kivo::Framework::g_menuInputState = {};
        Kivo::Framework::g_menuInputLayer.helpRequest = 0;
        TaggedTextTest::TearDown();
    }
    void Input(u32 trigger) {
        Kivo::Framework::g_menuInputState.trigger = trigger;
        help->Send(Kivo::Framework::WindowMsgId::Input);
    }
    void Updates(int n) {
        for (int i = 0; i < n; ++i)
            Kivo::Framework::UpdateMenuLayer(1, true, false);
    }

    Bytes file;
    MenuSelectHelp* help = nullptr;
};

TEST_F(SelectHelpTest, TheTablesGiveKindsTextsAndTheDefaultAndNothingPastThem) {
    EXPECT_EQ(GetSelectHelpKind(1).kind, 0);
    EXPECT_EQ(GetSelectHelpKind(1).textId, 19200);
    EXPECT_EQ(GetSelectHelpKind(2).kind, 43);
    EXPECT_EQ(GetSelectHelpKind(4).kind, -1);
    EXPECT_EQ(GetSelectHelpKind(-1).kind, -1);
    EXPECT_EQ(GetSelectHelpKindText(1, 7), 19202);
    EXPECT_EQ(GetSelectHelpKindText(5, 7), 19203);
    EXPECT_EQ(GetSelectHelpKindText(1, 8), -1);
    EXPECT_EQ(GetDefaultSelectHelpText(), 19201);
}

TEST_F(SelectHelpTest, OnlyTheHelpButtonAloneAsksForTheHelpAndOnlyWhileNothingBlocksIt) {
    EXPECT_TRUE(IsSelectHelpClosed());
    Input(0x200 | 0x1);
    EXPECT_EQ(Kivo::Framework::g_menuInputLayer.helpRequest, 0);
    MenuBlockFlags[15] = 1u << 4;
    Input(0x200);
    EXPECT_EQ(Kivo::Framework::g_menuInputLayer.helpRequest, 0);
    MenuBlockFlags[15] = 0;
    help->padOpening = 0;
    Input(0x200);
    EXPECT_EQ(Kivo::Framework::g_menuInputLayer.helpRequest, 0);
    help->padOpening = 1;
    Input(0x200);
    EXPECT_EQ(Kivo::Framework::g_menuInputLayer.helpRequest, 1);
}

TEST_F(SelectHelpTest, WithoutTargetsNoMarkerShowsAndDirectionsDoNothingUntilCancelCloses) {
    OpenSelectHelp();
    EXPECT_FALSE(IsSelectHelpClosed());
    Updates(3);
    ASSERT_EQ(help->phase, MenuSelectHelp::PhaseInteractive);
    EXPECT_EQ(help->targetCount, 0);
    EXPECT_EQ(help->current, -1);
    EXPECT_TRUE(help->icons.empty());
    EXPECT_EQ(help->remembered, 0);
    EXPECT_EQ(Kivo::Framework::g_menuSystem.modal.top, help);
    Input(Kivo::Framework::MenuButton::Up);
    EXPECT_EQ(help->current, -1);
    EXPECT_EQ(help->phase, MenuSelectHelp::PhaseInteractive);
    Input(Kivo::Framework::MenuButton::Cancel);
    EXPECT_EQ(help->phase, MenuSelectHelp::PhaseClosing);
    Updates(4);
    EXPECT_TRUE(IsSelectHelpClosed());
    EXPECT_EQ(Kivo::Framework::g_menuSystem.modal.count, 0);
}

TEST_F(SelectHelpTest, TheReleaseOfTheOpeningTouchKeepsTheHelpAndTheNextTapClosesIt) {
    Kivo::Framework::MenuInputState& in = Kivo::Framework::g_menuInputState;
    in.source = Kivo::Framework::InputSourcePointer;
    in.pointer.hold = Kivo::Framework::PointerButton::Left;
    OpenSelectHelp();
    EXPECT_EQ(help->openedByTouch, 1);
    Updates(3);
    ASSERT_EQ(help->phase, MenuSelectHelp::PhaseInteractive);
    in.pointer.hold = 0;
    in.pointer.release = Kivo::Framework::PointerButton::Left;
    Input(0);
    EXPECT_EQ(help->phase, MenuSelectHelp::PhaseInteractive);
    EXPECT_EQ(help->openedByTouch, 0);
    Input(0);
    EXPECT_EQ(help->phase, MenuSelectHelp::PhaseClosing);
}

TEST_F(SelectHelpTest, AfterTheConfirmWindowClosesTheHelpWaitsThreeMessages) {
    auto* confirm = Kivo::Framework::NewMenuWindow<MenuConfirmWindow>();
    ASSERT_NE(confirm, nullptr);
    g_confirmWindows.main = confirm;
    confirm->state = MenuConfirmWindow::Choosing;
    Input(0);
    EXPECT_EQ(help->blockCountdown, 3);
    confirm->state = MenuConfirmWindow::Closed;
    for (int i = 0; i < 2; ++i) {
        Input(0x200);
        EXPECT_EQ(Kivo::Framework::g_menuInputLayer.helpRequest, 0) << i;
    }
    Input(0x200);
    EXPECT_EQ(Kivo::Framework::g_menuInputLayer.helpRequest, 1);
    g_confirmWindows.main = nullptr;
    MenuWindow::Delete(confirm);
}

// The box keeps the frames' margin around its text; on the left it keeps its bottom edge, so it
// moves by the height change only while it stays there.
TEST_F(SelectHelpTest, TheBoxFitsItsFramesToTheTextAndALeftBoxKeepsItsBottomEdge) {
    MenuSelectHelpText* box = CreateMenuSelectHelpText();
    ASSERT_NE(box, nullptr);
    Kivo::Framework::MenuDrawObject frame, back, body;
    frame.h = 168;
    back.h = 160;
    body.h = 144;
    box->frames[0] = &frame;
    box->frames[1] = &back;
    box->text = &body;
    MenuWindow::SetScreenPosition(box, 80, 852);
    struct Step {
        bool right;
        f32 lineHeight;
        f32 frame, back, y;
    };
    // No text is laid out here, so the line height stays the one set; three lines at least.
    const Step steps[] = {
        {false, 36, 132, 124, 888}, // the layout's text height (144) gives way to 3 x 36
        {true, 48, 168, 160, 888},  // moving to the right: no move
        {false, 36, 132, 124, 888}, // back from the right: no move
        {false, 48, 168, 160, 852}, // staying left: up by the growth
        {false, 48, 168, 160, 852}, // the same height again changes nothing
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(testing::Message() << "right " << st.right << ", line " << st.lineHeight);
        box->lineHeight = st.lineHeight;
        box->SetText("", st.right, 255);
        EXPECT_EQ(box->lines, 3);
        EXPECT_FLOAT_EQ(body.h, 3 * st.lineHeight);
        EXPECT_FLOAT_EQ(frame.h, st.frame);
        EXPECT_FLOAT_EQ(back.h, st.back);
        EXPECT_FLOAT_EQ(box->y, st.y);
        EXPECT_FLOAT_EQ(box->x, 80);
    }
    box->frames[0] = box->frames[1] = box->text = nullptr;
    MenuWindow::Destroy(box);
}

struct Style {
    u32 fixedAdvance = 0;
    f32 glyphHeight = 8, lineSpacing = 0, scaleY = 1;
};

// Text panes of a layout in the fixed font (8-pixel glyphs, line height 12), laid out with the
// layout's own parser.
class SelectHelpMeasureTest : public TaggedTextTest {
protected:
    void SetUp() override {
        kivo_test::EnsureMemoryAreas();
        TaggedTextTest::SetUp();
        names.setFontProvider(font.provider);
        names.registerFontName("Fixed", 0);
    }
    void TearDown() override {
        if (tree != nullptr) ks::lyt::RootPane::destroy(tree);
        ks::lyt::RootParam::destroy(root);
        TaggedTextTest::TearDown();
    }
    void AddPane(const char* literal, const Style& st = {}) {
        namespace ts = ks::lyt::text_style;
        auto* p = static_cast<ks::lyt::TextParam*>(root->addChild(static_cast<u32>(ks::lyt::PaneType::Text)));
        p->getData().serial = ++serial;
        p->getData().size[0] = 400;
        p->getData().size[1] = 200;
        p->getData().scale[0] = 1;
        p->getData().scale[1] = st.scaleY;
        u8* style = p->getMutableStyle();
        const f32 one = 1.0f;
        for (u32 i = 0; i < 4; ++i)
            std::memcpy(style + ts::Color + 4 * i, &one, 4);
        std::memcpy(style + ts::GlyphHeight, &st.glyphHeight, 4);
        std::memcpy(style + ts::GlyphWidth, &st.glyphHeight, 4);
        std::memcpy(style + ts::LineSpacing, &st.lineSpacing, 4);
        std::memcpy(style + ts::FixedLineAdvance, &st.fixedAdvance, 4);
        std::memcpy(style + ts::Reduction, &one, 4);
        style[ts::Proportional] = 1;
        std::strcpy(reinterpret_cast<char*>(style + ks::lyt::kTextFontName.offset), "fixed");
        std::strcpy(reinterpret_cast<char*>(style + ks::lyt::kTextString.offset), literal);
    }
    void Build() { tree = ks::lyt::RootPane::create({root, pool.get(), 0}); }
    ks::lyt::TextPane* Pane(u32 i) const {
        ks::lyt::PaneBase* p = tree->getFirstChild();
        for (; p != nullptr && i > 0; --i)
            p = p->getNext();
        return static_cast<ks::lyt::TextPane*>(p);
    }

    texttest::LayoutArea layout;
    ks::text::test::FixedMetricsProvider font{pool.get()};
    ks::lyt::TextFontProvider names{pool.get()};
    ks::lyt::Sys sys;
    ks::lyt::RootParam* root = ks::lyt::RootParam::create(pool.get());
    ks::lyt::RootPane* tree = nullptr;
    u32 serial = 0;
};

TEST_F(SelectHelpMeasureTest, TheBoxCountsThePanesLaidOutLinesAndTheirMeanHeight) {
    struct Case {
        const char* text;
        i32 lines;
    };
    const Case cases[] = {{"A", 1}, {"AB\nBA", 2}, {"A\nB\nA\nB\nA", 5}, {"", 0}};
    for (const Case& c : cases)
        AddPane(c.text);
    Build();
    ASSERT_NE(tree, nullptr);
    for (u32 i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].text);
        Kivo::Framework::MenuDrawObject object;
        object.pane = Pane(i);
        EXPECT_EQ(GetTextLineCount(&object), cases[i].lines);
        // Whatever the count, a line is the font's line height.
        EXPECT_FLOAT_EQ(GetTextLineExtent(&object), 12.0f * static_cast<f32>(cases[i].lines));
    }
    Kivo::Framework::MenuDrawObject bare;
    EXPECT_EQ(GetTextLineCount(&bare), 0);
    EXPECT_EQ(GetTextLineExtent(&bare), 0.0f);
    EXPECT_EQ(GetTextLineCount(nullptr), 0);
}

TEST_F(SelectHelpMeasureTest, ThePanesLineHeightIsItsSizeByItsVerticalScale) {
    struct Case {
        const char* what;
        Style style;
        i32 expected;
    };
    const Case cases[] = {
        {"the fixed line advance first", {20, 8, 3, 1}, 20},
        {"else the glyph height with its spacing", {0, 8, 3, 1}, 11},
        {"by the vertical scale", {0, 8, 0, 1.5f}, 12},
        {"the scale's fraction is dropped", {0, 9, 0, 0.5f}, 4},
        {"without a size, the font's line height", {0, 0, 0, 1}, 12},
    };
    for (const Case& c : cases)
        AddPane("A", c.style);
    Build();
    ASSERT_NE(tree, nullptr);
    for (u32 i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(GetTextPaneLineHeight(*Pane(i)), cases[i].expected);
    }
}

// The explanations the game data gives: every text row r names itself "n<r>" and "h<r>".
class SelectHelpKindsTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        GameDataTest::SetUp();
        savedPool = ks::memory::GetMemoryAreaTable()[8].pool;
        ks::memory::GetMemoryAreaTable()[8].pool = pool.get();
        Kivo::Platform::FontRenderer::Create();
        font = std::make_shared<kivo::test::FixedMetricsFont>();
        Kivo::Platform::g_fontRenderer->SetFont(1, font);
    }
    void TearDown() override {
        Kivo::Platform::FontRenderer::Release();
        ks::memory::GetMemoryAreaTable()[8].pool = savedPool;
        GameDataTest::TearDown();
    }
    kivo::test::RegisteredPool pool{4u << 20, "select help kinds"};
    ks::memory::MemoryPool* savedPool = nullptr;
    std::shared_ptr<kivo::test::FixedMetricsFont> font;
};

TEST_F(SelectHelpKindsTest, TheGameDataKindsExplainSkillsClassRowsItemsAndMovementKinds) {
    kivo::tools::GameDataWriter w;
    auto& texts = w.table(37, 24);
    texts.ensureRows(3700);
    for (u32 r = 1; r < 3700; ++r) {
        texts.setLabel(r, 8, "n" + std::to_string(r));
        texts.setLabel(r, 16, "h" + std::to_string(r));
    }
    texts.setLabel(3671, 8, kivo::tools::EncodeTaggedText("{arg 1 0 0 0 0}: {arg 2 0 0 0 0}"));
    auto& skills = w.table(27, 104);
    skills.ensureRows(4);
    skills.setU16(3, 92, 6);
    auto& classes = w.table(16, 210);
    classes.ensureRows(6);
    classes.setU16(5, 178, 2); // class row 5 names class-text row 2
    auto& classTexts = w.table(17, 40);
    classTexts.ensureRows(3);
    classTexts.setLabel(2, 8, "Fencer");
    classTexts.setLabel(2, 16, "Fencers");
    classTexts.setLabel(2, 24, "Parries a blow");
    auto& abilities = w.table(15, 60);
    abilities.ensureRows(4);
    abilities.setU16(3, 10, 1007); // ability 1003's text reference: row 7 of its texts
    auto& items = w.table(13, 152);
    items.ensureRows(761);
    items.setU16(4, 98, 41); // item 4's help row
    auto& moves = w.table(35, 8);
    moves.ensureRows(2);
    moves.setU16(0, 2, 2); // movement kind 0 names action 2
    moves.setU16(1, 2, 3);
    auto& actions = w.table(18, 180);
    actions.ensureRows(4);
    actions.setU16(2, 22, 9);
    actions.setU16(3, 22, 4);
    LoadGameData(w);

    struct Case {
        i32 kind, id;
        const char* expected;
    };
    const Case cases[] = {
        {24, 3, "h1669"},    // skill row 3's help, text row 1663 + 6
        {28, 1003, "h2470"}, // an ability: its reference 1007 mod 1000, + 2463
        {28, 4, "h41"},      // an item: its help row
        {44, 1, "h765"},     // movement kind 1's action 3: its text 4, + 761
        {44, -1, "h761"},    // a negative id names action 0 (movement kind 0's action 2 is not read)
        {44, 9, "h761"},     // as does one past the table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", id " << c.id);
        const char* text = SelectHelpKindText(SelectHelpKindRow{c.kind, -1}, c.id);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.expected);
    }
    EXPECT_EQ(SelectHelpKindText(SelectHelpKindRow{27, -1}, 5), nullptr) << "kind 27 is built at selection";
    EXPECT_EQ(SelectHelpKindText(SelectHelpKindRow{45, -1}, 5), nullptr);

    // Kind 27: the class row of the low byte, its label by bit 8, then the row's ability text.
    char out[MenuSelectHelp::TextBufferSize];
    ASSERT_GT(BuildRowKindText(5, out, sizeof out), 0u);
    EXPECT_STREQ(out, "Fencer: Parries a blow");
    ASSERT_GT(BuildRowKindText(0x105, out, sizeof out), 0u);
    EXPECT_STREQ(out, "Fencers: Parries a blow");
}

TEST(HelpScrollTimingTest, TheMenuConstantsGiveTheTimingAndATableWithoutThemKeepsIt) {
    const HelpScrollTiming saved = g_helpScrollTiming;
    g_helpScrollTiming = HelpScrollTiming{};
    kivo::tools::MenuDataWriter short_;
    short_.setConstant(57, 1);
    std::vector<u8> file = short_.build();
    file.push_back(0);
    MenuDataManager::Install(file.data(), file.size() - 1);
    LoadHelpScrollTiming();
    EXPECT_EQ(g_helpScrollTiming.scrollSpeed, 50);
    EXPECT_EQ(g_helpScrollTiming.startWait, 90);
    MenuDataManager::Release();

    kivo::tools::MenuDataWriter w;
    const u32 rows[5] = {120, 30, 40, 5, 7};
    for (u32 i = 0; i < 5; ++i)
        w.setConstant(58 + i, rows[i]);
    file = w.build();
    file.push_back(0);
    MenuDataManager::Install(file.data(), file.size() - 1);
    LoadHelpScrollTiming();
    EXPECT_EQ(g_helpScrollTiming.scrollSpeed, 120);
    EXPECT_EQ(g_helpScrollTiming.startWait, 30);
    EXPECT_EQ(g_helpScrollTiming.endWait, 40);
    EXPECT_EQ(g_helpScrollTiming.animCue, 5);
    EXPECT_EQ(g_helpScrollTiming.resetJump, 7);
    EXPECT_EQ(g_helpScrollTiming.resetLength, 20);
    MenuDataManager::Release();
    g_helpScrollTiming = saved;
}

} // namespace
