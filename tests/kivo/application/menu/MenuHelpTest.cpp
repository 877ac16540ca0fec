// The help windows over draw objects of the test's own: a text object measured with the
// fixed-metrics font (letters 10 px) inside a clip 100 px wide.
#include "kivo/application/menu/MenuHelp.h"

#include <cstring>
#include <string>
#include <vector>

#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuFocusOwner.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/platform/TaggedTextSupport.h"
#include "nn/diag/Log.h"

using namespace Kivo::Application;
using Kivo::Framework::MenuDrawObject;
using Kivo::Framework::MenuTextDrawObject;
using Kivo::Framework::MenuWindowAnim;
using Kivo::Framework::ReleaseMenuFocusOwner;

namespace {

class MenuHelpTest : public TaggedTextTest {
protected:
    void SetUp() override {
        TaggedTextTest::SetUp();
        Kivo::Framework::InitMenuSystem();
        savedTiming = g_helpScrollTiming;
        g_helpScrollTiming = {100, 5, 3, 2, 6, 2}; // 1 px per frame
        MenuHelp::CreateAll();
        ASSERT_NE(MenuHelp::GetCurrent(), nullptr);
        for (MenuHelp* w : {g_helpWindows.main, static_cast<MenuHelp*>(g_helpWindows.systemMenu)}) {
            for (int k = 0; k < HelpKindCount; ++k) {
                w->text[k] = &texts_[w == g_helpWindows.main ? 0 : 1];
                w->clip[k] = &clip;
                w->scrollMarker[k] = &marker;
            }
        }
        for (MenuTextDrawObject& t : texts_)
            t.fontIndex = 1;
        clip.w = 100;
    }
    void TearDown() override {
        MenuHelp::DestroyAll();
        Kivo::Framework::ShutdownMenuSystem();
        MenuBlockFlags[HelpBlockWord] = 0;
        g_helpScrollTiming = savedTiming;
        TaggedTextTest::TearDown();
    }
    static MenuHelp* Main() { return g_helpWindows.main; }
    static void Frame(MenuHelp* w) { w->Send(Kivo::Framework::WindowMsgId::Update); }
    static bool Closing(const MenuHelp* w) {
        return w->transition.state == MenuWindowAnim::Closed || w->transition.state == MenuWindowAnim::Closing;
    }

    MenuTextDrawObject texts_[2];
    MenuDrawObject clip;
    MenuDrawObject marker;
    HelpScrollTiming savedTiming;
};

TEST_F(MenuHelpTest, LongTextScrollsThroughTheStatesAndJumpsBack) {
    int owner = 0;
    MenuHelp::SetHelp(&owner, 0, Text(std::string(15, 'A')), 255, false);
    MenuHelp* w = Main();
    ASSERT_GT(w->textWidth, 100);
    EXPECT_EQ(w->shared.released, 0);
    EXPECT_EQ(w->needsScroll, 1);

    struct Seen {
        i32 state;
        i32 x;
    };
    std::vector<Seen> log;
    for (int i = 0; i < 200; ++i) {
        Frame(w);
        log.push_back({w->scrollState, static_cast<i32>(texts_[0].x)});
    }
    // Five frames of waiting; the marker shows when scrolling begins.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(log[i].state, MenuHelp::WaitStart) << i;
    EXPECT_EQ(log[4].state, MenuHelp::Scrolling);
    EXPECT_TRUE(marker.IsVisible());
    // One pixel a frame until the text's end is inside the room.
    const int scrollFrames = w->textWidth - 100 + 1;
    EXPECT_EQ(log[5].x, -1);
    EXPECT_EQ(log[4 + scrollFrames - 1].state, MenuHelp::Scrolling);
    EXPECT_EQ(log[4 + scrollFrames].state, MenuHelp::WaitEnd);
    const int endAt = 4 + scrollFrames;
    EXPECT_EQ(log[endAt].x, -scrollFrames);
    // Three frames at the end, then the reset; the text jumps back two frames into it.
    EXPECT_EQ(log[endAt + 2].state, MenuHelp::WaitEnd);
    EXPECT_EQ(log[endAt + 3].state, MenuHelp::Reset);
    EXPECT_EQ(log[endAt + 4].x, -scrollFrames);
    EXPECT_EQ(log[endAt + 5].x, 0);
    EXPECT_EQ(log[endAt + 8].state, MenuHelp::Reset);
    EXPECT_EQ(log[endAt + 9].state, MenuHelp::WaitStart);
    // And the cycle starts over.
    EXPECT_EQ(log[endAt + 13].state, MenuHelp::WaitStart);
    EXPECT_EQ(log[endAt + 14].state, MenuHelp::Scrolling);
}

TEST_F(MenuHelpTest, TheRefreshCommandLaysTheTextOutAgainAndOtherKindsDoNothing) {
    int owner = 0;
    MenuHelp::SetHelp(&owner, 1, Text(std::string(15, 'A')), 255, false);
    MenuHelp* w = Main();
    for (int i = 0; i < 12; ++i)
        Frame(w);
    ASSERT_EQ(w->scrollState, MenuHelp::Scrolling);
    const i32 offset = w->scrollOffset;
    ASSERT_LT(offset, 0);
    // Kinds other than the refresh leave the scroll where it stands.
    for (u64 kind : {0ull, 2ull, 4ull}) {
        (void)w->Send(Kivo::Framework::WindowMsgId::Command, 0, kind);
        EXPECT_EQ(w->scrollOffset, offset) << kind;
        EXPECT_EQ(w->scrollState, MenuHelp::Scrolling) << kind;
    }
    (void)w->Send(Kivo::Framework::WindowMsgId::Command, 0, MenuHelp::RefreshCommand);
    EXPECT_EQ(w->scrollState, MenuHelp::WaitStart);
    EXPECT_EQ(w->scrollOffset, 0);
    EXPECT_EQ(w->waitCounter, 5);
    EXPECT_EQ(w->needsScroll, 1) << "still too wide for its room";
    EXPECT_EQ(w->kind, 1u);
    EXPECT_EQ(w->shared.owner, &owner);
    char out[HelpTextCapacity];
    MenuHelp::GetText(out);
    EXPECT_EQ(std::string(out), std::string(15, 'A'));
    Frame(w);
    EXPECT_EQ(texts_[0].x, 0) << "the text stands at its start again";
}

TEST_F(MenuHelpTest, TextThatFitsNeverScrollsAndNullIsEmpty) {
    MenuHelp::SetHelp(nullptr, 0, Text("AB"), 255, false);
    MenuHelp* w = Main();
    for (int i = 0; i < 20; ++i)
        Frame(w);
    EXPECT_EQ(w->needsScroll, 0);
    EXPECT_EQ(w->scrollState, MenuHelp::WaitStart);
    EXPECT_EQ(w->waitCounter, 5);
    EXPECT_EQ(texts_[0].x, 0);

    MenuHelp::SetHelp(nullptr, 1, nullptr, 255, false);
    char out[HelpTextCapacity];
    MenuHelp::GetText(out);
    EXPECT_STREQ(out, "");
}

TEST(HelpTextCut, LongTextsAreCutBelowByte2047OnACharacterBoundary) {
    const std::string e = "\xC3\xA9";      // two bytes
    const std::string ri = "\xE6\x97\xA5"; // three bytes
    auto repeat = [](const std::string& s, int n) {
        std::string r;
        while (n-- > 0)
            r += s;
        return r;
    };
    struct Case {
        std::string text;
        u32 kept;
    } cases[] = {
        {std::string(3000, 'x'), 2046},
        {"a" + repeat(e, 1500), 2045}, // the character at 2045 would end at 2047
        {"ab" + repeat(e, 1500), 2046},
        {"a" + repeat(ri, 1000), 2044}, // the one at 2044 would end at 2047
        {std::string(2047, 'x'), 2046}, // 2048 with its terminator: cut
        {std::string(2046, 'x'), 2046}, // fits whole
        {"", 0},
    };
    std::vector<char> out(HelpTextCapacity, '#');
    for (const Case& c : cases) {
        EXPECT_EQ(CutHelpText(c.text.c_str(), out.data()), c.kept) << c.text.size();
        EXPECT_EQ(std::strlen(out.data()), c.kept);
        EXPECT_EQ(std::memcmp(out.data(), c.text.data(), c.kept), 0);
    }
    EXPECT_EQ(CutHelpText(nullptr, out.data()), 0u);
    // A control code is stepped over whole: one cut short by the end keeps what precedes it.
    std::string coded = std::string(2040, 'x') + Kivo::Platform::ControlMarker + "\x80" + std::string(1000, 'y');
    EXPECT_EQ(CutHelpText(coded.c_str(), out.data()), 2046u);
    EXPECT_EQ(std::string(out.data()).substr(2040, 3), Kivo::Platform::ControlMarker);
}

TEST_F(MenuHelpTest, SetTextCutsTheCallersTextToo) {
    const std::string big(3000, 'x');
    MenuHelp::SetText(nullptr, 0, big.c_str(), 255, false);
    char out[HelpTextCapacity];
    MenuHelp::GetText(out);
    EXPECT_EQ(std::strlen(out), 2046u);
}

TEST_F(MenuHelpTest, FormatsFillTheirSlotsLikeThePlainText) {
    MenuHelp* w = Main();
    auto widthOf = [&](const std::string& plain) {
        MenuHelp::SetHelp(nullptr, 0, Text(plain), 255, false);
        return w->textWidth;
    };
    const i32 gold = widthOf("Gold 12345");
    MenuHelp::SetHelpFormat(nullptr, 0, Text("Gold {num 1 0 0 0}"), 12345, false);
    EXPECT_EQ(w->textWidth, gold);
    EXPECT_EQ(w->shared.released, 0);

    const i32 joined = widthOf("Mira joined");
    static const char mira[] = "Mira";
    MenuHelp::SetHelpFormat(nullptr, 0, Text("{arg 1 7 0 0 0} joined"), reinterpret_cast<u64>(mira), false);
    EXPECT_EQ(w->textWidth, joined);

    const i32 both = widthOf("Mira has 7 of 20 AAAAAAAAAAAAAA");
    MenuHelp::SetHelpTextFormat(Text("{arg 1 7 0 0 0} has {num 2 0 0 0} of {num 3 0 0 0} AAAAAAAAAAAAAA"), mira, 7, 20);
    EXPECT_EQ(w->textWidth, both);
    EXPECT_EQ(w->needsScroll, 1); // the overflow test runs on the filled text
}

TEST_F(MenuHelpTest, OwnersCountdownsAndBlockWord) {
    int a = 0, b = 0;
    MenuHelp* w = Main();
    MenuHelp::SetHelp(&a, 0, Text("AB"), 255, false);
    MenuHelp::Release(&b);
    EXPECT_FALSE(Closing(w));
    MenuHelp::Release(nullptr);
    EXPECT_TRUE(Closing(w));

    // The shared owner's release and Close are refused while a countdown runs; the countdown
    // closes it.
    MenuHelp::SetHelpTimed(&a, 2, Text("AB"), 3, 255, false);
    EXPECT_FALSE(Closing(w));
    EXPECT_TRUE(Kivo::Framework::IsMenuFocusOwner(&a));
    EXPECT_FALSE(ReleaseMenuFocusOwner(&a));
    EXPECT_FALSE(ReleaseMenuFocusOwner(nullptr));
    MenuHelp::Close();
    EXPECT_EQ(w->shared.released, 0);
    EXPECT_FALSE(Closing(w));
    EXPECT_TRUE(MenuHelp::IsWarningKind());
    Frame(w);
    Frame(w);
    EXPECT_FALSE(Closing(w));
    Frame(w);
    EXPECT_TRUE(Closing(w));
    EXPECT_EQ(w->shared.busy, 1);

    // Once closing the line is busy: nobody's release is taken.
    EXPECT_FALSE(ReleaseMenuFocusOwner(nullptr));

    // Another window's release leaves the owner's line; the owner's (or anyone's) release of an
    // idle line clears the owner and closes the line at the next update.
    for (void* releaser : {static_cast<void*>(&a), static_cast<void*>(nullptr)}) {
        MenuHelp::SetHelp(&a, 0, Text("AB"), 255, false);
        EXPECT_EQ(w->shared.busy, 0);
        EXPECT_FALSE(ReleaseMenuFocusOwner(&b));
        EXPECT_EQ(w->shared.released, 0);
        EXPECT_EQ(Kivo::Framework::GetMenuFocusOwner(), &a);
        EXPECT_TRUE(ReleaseMenuFocusOwner(releaser));
        EXPECT_EQ(w->shared.released, 1);
        EXPECT_EQ(Kivo::Framework::GetMenuFocusOwner(), nullptr);
        EXPECT_FALSE(Closing(w));
        Frame(w);
        EXPECT_TRUE(Closing(w));
    }

    // Block word 14 closes an open help and keeps it from opening.
    MenuHelp::SetHelp(&a, 0, Text("AB"), 255, false);
    EXPECT_FALSE(Closing(w));
    MenuBlockFlags[HelpBlockWord] = 1;
    Frame(w);
    EXPECT_TRUE(Closing(w));
    MenuHelp::SetHelp(&a, 0, Text("AB"), 255, false);
    EXPECT_TRUE(Closing(w));
    MenuBlockFlags[HelpBlockWord] = 0;
    MenuHelp::SetHelp(&a, 0, Text("AB"), 255, false);
    EXPECT_FALSE(Closing(w));
}

// The release countdown closes the line after its tenth update; the owner's new text on the
// fifth frame cancels it and the line stays.
TEST_F(MenuHelpTest, TheReleaseCountdownClosesTheLineUnlessANewTextComes) {
    int owner = 0;
    MenuHelp* w = Main();
    for (bool newText : {false, true}) {
        SCOPED_TRACE(newText);
        MenuHelp::SetText(&owner, 0, Text("AB"), 255, false);
        MenuHelp::SetReleaseCountdown(10);
        for (int frame = 1; frame <= 9; ++frame) {
            Frame(w);
            if (newText && frame == 5) MenuHelp::SetText(&owner, 0, Text("CD"), 255, false);
        }
        EXPECT_FALSE(Closing(w));
        Frame(w);
        EXPECT_EQ(Closing(w), !newText);
        for (int frame = 0; frame < 20; ++frame)
            Frame(w);
        EXPECT_EQ(Closing(w), !newText);
    }
}

TEST_F(MenuHelpTest, SystemMenuHelpTakesOverAndGivesBack) {
    EXPECT_EQ(g_helpWindows.main->priority, 70);
    EXPECT_EQ(g_helpWindows.systemMenu->priority, 50);
    int a = 0;
    MenuHelp::SetHelp(&a, 0, Text("AB"), 255, false);
    MenuHelp::UseSystemMenuHelp();
    EXPECT_EQ(MenuHelp::GetCurrent(), g_helpWindows.systemMenu);
    EXPECT_EQ(Kivo::Framework::GetMenuFocusObject(), &g_helpWindows.systemMenu->shared);
    EXPECT_EQ(g_helpWindows.main->shared.released, 1); // closes at its next update
    MenuHelp::SetHelp(&a, 0, Text("CD"), 255, false);
    EXPECT_EQ(g_helpWindows.systemMenu->shared.released, 0);
    MenuHelp::UseMainHelp();
    EXPECT_EQ(MenuHelp::GetCurrent(), g_helpWindows.main);
    EXPECT_EQ(Kivo::Framework::GetMenuFocusObject(), &g_helpWindows.main->shared);
    EXPECT_EQ(g_helpWindows.systemMenu->shared.released, 1);
    // Without help windows a release finds nothing to let go.
    MenuHelp::DestroyAll();
    EXPECT_EQ(Kivo::Framework::GetMenuFocusObject(), nullptr);
    EXPECT_FALSE(ReleaseMenuFocusOwner(nullptr));
}

TEST_F(MenuHelpTest, TheIconTakesTheTextureNamedAfterTheKind) {
    Kivo::Framework::MenuImageDrawObject icon;
    icon.textureId = 9;
    Main()->icon = &icon;
    Main()->kind = 2;
    const int level = nn::diag::GetLogLevel();
    nn::diag::SetLogLevel(1); // the missing icon's line is -v's
    testing::internal::CaptureStderr();
    Main()->Layout();
    const std::string log = testing::internal::GetCapturedStderr();
    nn::diag::SetLogLevel(level);
    // No such texture is loaded here: the empty chip, and the name it was looked up by.
    EXPECT_EQ(icon.textureId, -1);
    EXPECT_NE(log.find("\"com_parts00_com_parts00_helpicon_2\""), std::string::npos) << log;
    Main()->icon = &Kivo::Framework::DummyDrawObject();
}

} // namespace
