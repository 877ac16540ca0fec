// The encyclopedia controller's page stack and the commands its pages send it.
#include <gtest/gtest.h>

#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/encyclopedia/MasterControl.h"
#include "kivo/application/event/EventProgress.h"
#include "kivo/application/event/EventReplay.h"
#include "kivo/graphics/ScreenFade.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"

namespace {

using namespace Kivo::Application::HadrelReport;
using Kivo::Framework::MenuWindow;
using Kivo::Framework::NewMenuWindow;
using Kivo::Framework::WindowMsg;

class MasterControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
        m = NewMenuWindow<MasterControl>();
        ASSERT_NE(m, nullptr);
        m->pages[0] = NewMenuWindow<TopMenu>();
        m->pages[1] = NewMenuWindow<ChartMenu>();
        m->pages[3] = NewMenuWindow<PublicListMenu>();
        m->pages[7] = NewMenuWindow<TextWindowMenu>();
        m->pages[8] = NewMenuWindow<TextWindowChrMenu>();
        m->front = NewMenuWindow<FrontMenu>();
    }
    void TearDown() override {
        for (Page*& p : m->pages)
            if (p != nullptr) MenuWindow::Delete(p), p = nullptr;
        MenuWindow::Delete(m->front);
        m->front = nullptr;
        MenuWindow::Delete(m);
    }
    u64 Command(u32 n, u64 arg = 0) { return m->OnCommand(WindowMsg{Kivo::Framework::WindowMsgId::Command, n, arg, 0}); }

    MasterControl* m = nullptr;
};

TEST_F(MasterControlTest, TextCodesGoToTheirWindowWithTheirHeader) {
    struct Case {
        int code;
        int field; // -1: refused
        int header;
        int entry;
        bool runScript;
    };
    const Case cases[] = {
        {0x0012, 7, 11, 0x12, true},     {0x1003, 7, 2, 3, true},     {0x8005 | 0x10000, 7, 9, 5, false},
        {0x5007, 8, 4, 7, true},         {0x6001, -1, 0, 0, false},   {0x9001, -1, 0, 0, false},
        {0xF123, -1, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const i32 depth = m->StackDepth();
        const bool pushed = m->PushTextPage(c.code, false);
        if (c.field < 0) {
            EXPECT_FALSE(pushed);
            EXPECT_EQ(m->StackDepth(), depth);
            continue;
        }
        ASSERT_TRUE(pushed);
        const MasterControl::StackEntry& top = m->stack[m->stackIndex];
        EXPECT_EQ(top.window, m->pages[c.field]);
        EXPECT_EQ(top.header, c.header);
        EXPECT_EQ(top.code, c.code);
        EXPECT_EQ(m->targetPage, m->pages[c.field]);
        if (c.field == 7) {
            EXPECT_EQ(m->PageAt<TextWindowMenu>(7)->entry, c.entry);
            EXPECT_EQ(m->PageAt<TextWindowMenu>(7)->runFlagScript != 0, c.runScript);
        } else {
            EXPECT_EQ(m->PageAt<TextWindowChrMenu>(8)->entry, c.entry);
        }
    }
}

TEST_F(MasterControlTest, AFullStackRefusesThePushAndKeepsItsEntries) {
    for (int i = 0; i < MasterControl::StackSize; ++i)
        ASSERT_TRUE(m->PushPage(i, false, true, false, m->pages[i % 2]));
    EXPECT_EQ(m->StackDepth(), 8);
    EXPECT_FALSE(m->PushPage(9, false, true, false, m->pages[3]));
    EXPECT_FALSE(m->PushTextPage(0x0001, true));
    EXPECT_EQ(m->stackIndex, 0);
    for (int i = 0; i < MasterControl::StackSize; ++i)
        EXPECT_EQ(m->stack[MasterControl::StackSize - 1 - i].header, i);
}

TEST_F(MasterControlTest, BackReturnsThroughTheTextPagesToTheList) {
    ASSERT_TRUE(m->PushPage(0, false, true, false, m->Top()));
    EXPECT_EQ(m->currentPage, m->Top()); // nothing was shown: at once
    ASSERT_TRUE(m->PushPage(2, false, true, false, m->pages[3]));
    ASSERT_TRUE(m->PushTextPage(0x2004, true));
    ASSERT_TRUE(m->PushTextPage(0x5002, false));
    EXPECT_EQ(m->StackDepth(), 4);
    EXPECT_EQ(m->stack[m->stackIndex + 1].flags, 31); // kept list
    EXPECT_EQ(m->stack[m->stackIndex].flags, 25);

    const MenuWindow* back[] = {m->pages[7], m->pages[3], m->Top()};
    for (const MenuWindow* w : back) {
        ASSERT_TRUE(m->PopPage());
        EXPECT_EQ(m->targetPage, w);
        EXPECT_EQ(m->state, 12); // switched through the page-switch states
    }
    EXPECT_FALSE(m->PopPage()); // the top page was the last
    EXPECT_EQ(m->StackDepth(), 0);
}

TEST_F(MasterControlTest, ButtonCommandsBindOnlyListedActions) {
    const struct {
        u32 command;
        u64 arg;
        bool bound;
    } cases[] = {{26, 1, true}, {26, 10024, true}, {27, 10038, true}, {27, 2, true},  {26, 10023, true},
                 {26, 0, false}, {27, 3, false},   {26, 999, false},  {27, 10037, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        (void)Command(c.command, c.arg);
        const FrontMenu::Action a = m->front->buttons[c.command == 26 ? 0 : 1];
        EXPECT_EQ(a != FrontMenu::Nothing, c.bound);
    }
    (void)Command(28);
    EXPECT_EQ(m->front->buttons[0], FrontMenu::Nothing);
    EXPECT_EQ(m->front->buttons[1], FrontMenu::Nothing);
}

TEST_F(MasterControlTest, EntryCodeReplacementKeepsTheKindBits) {
    ASSERT_TRUE(m->PushTextPage(0x12005, false));
    (void)Command(31, 0x42);
    EXPECT_EQ(m->stack[m->stackIndex].code, 0x12042);
    EXPECT_EQ(Command(38), 0u);
    EXPECT_EQ(m->stack[m->stackIndex].code, 0x12042);
}

} // namespace

TEST(MoviePlayerTest, TheWindowsHideOnlyOnceTheBlackIsReachedAndTheMovieWaitsFourFramesMore) {
    Kivo::Graphics::ResetScreenFades();
    MoviePlayerMenu player;
    player.SetMovie(2);
    EXPECT_EQ(player.state, 1);
    player.Step(); // the 30-frame fade to black has only begun
    EXPECT_EQ(player.state, 1);
    Kivo::Graphics::SetScreenFadeAtOnce(2, 0xFF000000u, 128);
    player.Step();
    EXPECT_EQ(player.state, 2);
    for (int i = 0; i < 4; ++i) player.Step();
    EXPECT_EQ(player.state, 2); // the movie starts on the fifth frame
    Kivo::Graphics::ResetScreenFades();
}

TEST(EventPlayerTest, TheSceneIsHandedOverOnceTheBlackIsReachedAndNeverAgain) {
    using namespace Kivo::Application;
    Kivo::Graphics::ResetScreenFades();
    g_eventFlow = EventFlow{};
    g_eventFlow.pendingStepId = 2;
    g_deferredCalls = DeferredCallStack{};
    EventPlayerMenu player;
    player.SetEvent(1, 8, 0);
    player.Step(); // the 10-frame fade to black has only begun
    EXPECT_EQ(g_eventFlow.replay, 0);
    EXPECT_EQ(g_deferredCalls.top, DeferredCallStack::Size);

    g_eventSceneState.eventReturn = 1;
    Kivo::Graphics::SetScreenFadeAtOnce(2, 0xFF000000u, 128);
    player.Step();
    EXPECT_EQ(g_eventFlow.replay, 1);
    EXPECT_EQ(g_eventFlow.pendingStepId, 8);
    EXPECT_EQ(g_eventSceneState.eventReturn, 0);
    const u32 top = g_deferredCalls.top;
    EXPECT_EQ(top, DeferredCallStack::Size - 2);
    // The controller takes a few frames to leave; the black stays and nothing is armed again.
    for (int i = 0; i < 20; ++i) player.Step();
    EXPECT_EQ(g_deferredCalls.top, top);
    EXPECT_EQ(g_eventFlow.replayStepId, 2) << "a second start would have kept step 8 as the way back";

    // Closing or destroying the page clears the return flag.
    for (u32 id : {Kivo::Framework::WindowMsgId::CloseStarted, Kivo::Framework::WindowMsgId::Destroy}) {
        g_eventSceneState.eventReturn = 1;
        (void)player.Procedure(WindowMsg{id, 0, 0, 0});
        EXPECT_EQ(g_eventSceneState.eventReturn, 0) << id;
    }
    g_eventFlow = EventFlow{};
    g_deferredCalls = DeferredCallStack{};
    Kivo::Graphics::ResetScreenFades();
}
