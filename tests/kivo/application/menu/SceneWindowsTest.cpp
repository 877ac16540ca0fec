// The windows around scenes and battles through the real window system: the letterbox bars as
// they are recorded, the event pause's menu and its resume, and the game over's choices.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/event/EventProgress.h"
#include "kivo/application/event/EventSoundSlots.h"
#include "kivo/application/event/StoryProgress.h"
#include "kivo/application/menu/BattleGameOver.h"
#include "kivo/application/menu/CinemaScopeWindow.h"
#include "kivo/application/menu/EventPause.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuFilter.h"
#include "kivo/application/menu/MenuInformation.h"
#include "kivo/framework/ContextMenuInfo.h"
#include "kivo/framework/MenuContextMenu.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/graphics/ScreenFade.h"
#include "ks/memory/MemoryArea.h"
#include "ov/graphics/CommandContext.h"
#include "ov/memory/Memory.h"
#include "support/RegisteredPool.h"

using namespace Kivo::Application;

namespace {

class SceneWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedPool = ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool;
        ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool = pool.get();
        Kivo::Framework::InitMenuSystem();
        context.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_MENU, 64 * 1024));
        Kivo::Graphics::g_screenFades = Kivo::Graphics::ScreenFadeTable{};
        for (auto& c : Kivo::Graphics::g_screenFades.channels)
            c.state = 1;
        g_eventSoundTable.music = EventMusicRequest{};
        g_eventFlow.pauseFlags[0] = g_eventFlow.pauseFlags[1] = 0;
        g_eventSkip.active = 0;
        g_gameStateSwitch.pause() = 0;
    }
    void TearDown() override {
        if (g_cinemaScopeWindow != nullptr) CloseLetterboxWindow();
        if (g_eventPause != nullptr) Kivo::Framework::MenuWindow::Destroy(g_eventPause);
        if (g_battleGameOver != nullptr) Kivo::Framework::MenuWindow::Destroy(g_battleGameOver);
        for (MenuInformation*& w : g_infoWindows)
            w = nullptr;
        while (g_menuFilter != nullptr)
            MenuFilter::Pop(0);
        Kivo::Framework::ShutdownMenuSystem();
        ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool = savedPool;
        g_gameStateSwitch.pause() = 0;
        g_eventSkip.active = 0;
    }
    static void Frame() { Kivo::Framework::UpdateMenuLayer(0, false, g_gameStateSwitch.pause() != 0); }

    // The vertex blocks the windows record this frame, in order: {vertex count, first colour,
    // the y of every vertex}.
    struct Drawn {
        int vertices;
        std::vector<u32> colors;
        std::vector<f32> ys;
    };
    std::vector<Drawn> Draw() {
        context.Clear();
        Kivo::Framework::DrawMenuWindows(context);
        std::vector<Drawn> out;
        const u8* block = nullptr;
        for (const u8* r = context.GetFirst(); r != nullptr; r = Ov::Graphics::NextCommand(r)) {
            const u8* p = Ov::Graphics::CommandPayload(r);
            if (Ov::Graphics::ReadCommandOpcode(r) == 0x09) std::memcpy(&block, p, sizeof block);
            if (Ov::Graphics::ReadCommandOpcode(r) != 0x24 || block == nullptr) continue;
            u32 count = 0;
            std::memcpy(&count, p + 4, 4);
            Drawn d{static_cast<int>(count), {}, {}};
            // Coloured vertices: {colour, x, y, z}.
            for (u32 v = 0; v < count; ++v) {
                u32 c = 0;
                f32 y = 0;
                std::memcpy(&c, block + 16 * v, 4);
                std::memcpy(&y, block + 16 * v + 8, 4);
                d.colors.push_back(c);
                d.ys.push_back(y);
            }
            out.push_back(d);
        }
        return out;
    }

    kivo::test::RegisteredPool pool{4u << 20, "scene windows test"};
    ks::memory::MemoryPool* savedPool = nullptr;
    Ov::Graphics::CommandContext context;
};

TEST_F(SceneWindowsTest, TheLetterboxDrawsBothBandsThenBothGradientsAndItsEndForgetsIt) {
    g_cinemaScopeWindow = CinemaScopeWindow::Create(nullptr, nullptr);
    ASSERT_NE(g_cinemaScopeWindow, nullptr);
    EXPECT_EQ(g_cinemaScopeWindow->priority, CinemaScopeWindow::Priority);
    Frame();
    const std::vector<Drawn> d = Draw();
    ASSERT_EQ(d.size(), 4u);
    // The bands are two-corner rectangles over rows 0-19 and 250-269.
    EXPECT_EQ(d[0].vertices, 2);
    EXPECT_FLOAT_EQ(d[0].ys[0], 0.0f);
    EXPECT_FLOAT_EQ(d[0].ys[1], 20.0f);
    EXPECT_EQ(d[0].colors[0], 0xFF000000u);
    EXPECT_EQ(d[1].vertices, 2);
    EXPECT_FLOAT_EQ(d[1].ys[0], 250.0f);
    EXPECT_FLOAT_EQ(d[1].ys[1], 270.0f);
    // The gradients are quads over rows 20-22 and 247-249, opaque at the band's edge.
    for (int g = 2; g < 4; ++g) {
        ASSERT_EQ(d[g].vertices, 4);
        for (int v = 0; v < 4; ++v) {
            const f32 y = d[g].ys[v];
            const bool bandEdge = g == 2 ? y == 20.0f : y == 250.0f;
            EXPECT_TRUE(g == 2 ? (y == 20.0f || y == 23.0f) : (y == 247.0f || y == 250.0f)) << y;
            EXPECT_EQ(d[g].colors[v] >> 24, bandEdge ? 0xFFu : 0u) << "gradient " << g << " vertex " << v;
        }
    }
    CloseLetterboxWindow();
    EXPECT_EQ(g_cinemaScopeWindow, nullptr);
    Frame();
    EXPECT_TRUE(Draw().empty());
}

TEST_F(SceneWindowsTest, TheLetterboxDestructorClearsThePointerSoTheNextSceneMakesANewOne) {
    g_cinemaScopeWindow = CinemaScopeWindow::Create(nullptr, nullptr);
    ASSERT_NE(g_cinemaScopeWindow, nullptr);
    // An open window closes first; the window system deletes it once it has.
    Kivo::Framework::MenuWindow::Destroy(g_cinemaScopeWindow);
    for (int i = 0; i < 60 && g_cinemaScopeWindow != nullptr; ++i) {
        Frame();
        Kivo::Framework::MenuWindow::RemoveClosedChildren(Kivo::Framework::GetMenuRootWindow(0)->root);
    }
    EXPECT_EQ(g_cinemaScopeWindow, nullptr);
}

class EventPauseTest : public SceneWindowsTest {
protected:
    void SetUp() override {
        SceneWindowsTest::SetUp();
        g_eventPause = EventPause::Create();
        ASSERT_NE(g_eventPause, nullptr);
        g_eventPause->enabled = 1;
        Frame();
    }
    static Kivo::Framework::MenuInputState PausePress() {
        Kivo::Framework::MenuInputState in;
        in.trigger = EventPause::PauseButton;
        return in;
    }
};

TEST_F(EventPauseTest, APausePressWhileAFadeRunsOrWhileNotAllowedIsIgnored) {
    Kivo::Graphics::g_screenFades.channels[2].state = 2;
    g_eventPause->HandleInput(PausePress());
    EXPECT_EQ(g_eventPause->state, EventPause::Idle);
    Kivo::Graphics::g_screenFades.channels[2].state = 1;
    g_eventPause->enabled = 0;
    g_eventPause->HandleInput(PausePress());
    EXPECT_EQ(g_eventPause->state, EventPause::Idle);
    EXPECT_EQ(g_gameStateSwitch.pause(), 0);
    g_eventPause->enabled = 1;
    g_eventPause->HandleInput(PausePress());
    EXPECT_EQ(g_eventPause->state, EventPause::MenuOpen);
}

TEST_F(EventPauseTest, TheMenuPausesTheGameAndItsSoundsAndAClosedMenuResumesThem) {
    g_eventPause->HandleInput(PausePress());
    ASSERT_EQ(g_eventPause->state, EventPause::MenuOpen);
    EXPECT_EQ(g_gameStateSwitch.pause(), 1);
    ASSERT_NE(g_menuFilter, nullptr);
    EXPECT_EQ(g_menuFilter->levels[0].alpha, 128);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(g_eventSoundTable.music.flags[i], 1) << i;
    ASSERT_NE(g_eventPause->menu, nullptr);
    ASSERT_EQ(g_eventPause->menu->items.size(), 2u);
    EXPECT_EQ(g_eventPause->menu->items[0].value, EventPause::SkipCommand);
    EXPECT_EQ(g_eventPause->menu->items[1].value, EventPause::OptionsCommand);
    EXPECT_EQ(g_eventPause->menu->items[0].enabled, 1);

    g_eventPause->HandleChoice(-1);
    EXPECT_EQ(g_eventPause->state, EventPause::Idle);
    EXPECT_EQ(g_gameStateSwitch.pause(), 0);
    EXPECT_EQ(g_menuFilter, nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(g_eventSoundTable.music.flags[i], 0) << i;
    EXPECT_EQ(g_eventSkip.active, 0);
}

TEST_F(EventPauseTest, UnderTheSkipLockTheSkipIsShownDisabledWithItsHelp) {
    g_eventFlow.pauseFlags[0] = 0x02;
    g_eventPause->HandleInput(PausePress());
    ASSERT_NE(g_eventPause->menu, nullptr);
    ASSERT_EQ(g_eventPause->menu->items.size(), 2u);
    EXPECT_EQ(g_eventPause->menu->items[0].enabled, 0);
    EXPECT_EQ(g_eventPause->menu->items[0].disabledTextId, EventPause::SkipLockedHelp);
    EXPECT_EQ(g_eventPause->menu->items[1].enabled, 1);
}

TEST_F(EventPauseTest, TheOptionsResumeWithoutSkippingAndTheSkipKeepsTheSceneSoundsStopped) {
    g_eventPause->HandleInput(PausePress());
    g_eventPause->HandleChoice(EventPause::OptionsCommand);
    EXPECT_EQ(g_eventPause->state, EventPause::OptionsOpen);
    Frame(); // no options window on this host: it counts as closed
    EXPECT_EQ(g_eventPause->state, EventPause::Idle);
    EXPECT_EQ(g_eventSkip.active, 0);
    EXPECT_EQ(g_eventSoundTable.music.flags[0], 0);

    g_eventPause->HandleInput(PausePress());
    g_eventSoundTable.music.fadeFrames = 30;
    g_eventPause->HandleChoice(EventPause::SkipCommand);
    EXPECT_EQ(g_eventSkip.active, 1);
    EXPECT_EQ(g_gameStateSwitch.pause(), 0);
    EXPECT_EQ(g_eventSoundTable.music.fadeFrames, 0);
    // The scene's banks stay paused (the skip stops them); the streams are let go.
    EXPECT_EQ(g_eventSoundTable.music.flags[0], 1);
    EXPECT_EQ(g_eventSoundTable.music.flags[1], 0);
    EXPECT_EQ(g_eventSoundTable.music.flags[2], 0);
    EXPECT_EQ(Kivo::Graphics::g_screenFades.currentColour[2], 0xFF000000u);
}

TEST(BattleGameOverEntriesTest, TheEntriesFollowTheModeTheFieldAndTheRestartRecord) {
    struct Case {
        bool mode;
        u16 field148;
        bool restart;
        std::vector<std::vector<i32>> want; // kind, label
    };
    const Case cases[] = {
        {false, 0, false, {{2, 6312}, {3, 6280}}},
        {true, 0, false, {{4, 6312}, {3, 6280}}},
        {false, 1, true, {{2, 6279}, {0, 6278}, {3, 6280}}},
        {true, 2, true, {{4, 6312}, {0, 6278}, {3, 6280}}},
    };
    for (const Case& c : cases) {
        BattleGameOver::Entry e[BattleGameOver::MaxEntries];
        const int n = BattleGameOver::BuildEntries(c.mode, c.field148, c.restart, e);
        ASSERT_EQ(n, static_cast<int>(c.want.size()));
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(e[i].kind, c.want[i][0]) << i;
            EXPECT_EQ(e[i].labelText, c.want[i][1]) << i;
        }
    }
    EXPECT_TRUE(BattleGameOver::AsksFirst(2));
    EXPECT_TRUE(BattleGameOver::AsksFirst(4));
    EXPECT_FALSE(BattleGameOver::AsksFirst(0));
    EXPECT_FALSE(BattleGameOver::AsksFirst(3));
}

TEST_F(SceneWindowsTest, TheGameOverTakesAnImmediateChoiceAndAsksBeforeARetry) {
    BattleGameOver* w = BattleGameOver::GetOrCreate();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(BattleGameOver::GetOrCreate(), w);
    EXPECT_EQ(w->entryCount, 2);
    EXPECT_EQ(w->chosenKind, 3);
    EXPECT_FALSE(BattleGameOver::IsFinished());
    // Choices count only while the list is up.
    w->OnChoice(1);
    EXPECT_EQ(w->chosenIndex, -1);
    w->state = 6;
    w->OnChoice(0);
    EXPECT_EQ(w->state, 8); // the question before a retry
    EXPECT_EQ(w->chosenKind, 2);
    w->state = 6;
    w->OnChoice(1);
    EXPECT_EQ(w->state, 7);
    EXPECT_EQ(w->chosenKind, 3);
    EXPECT_EQ(w->chosenIndex, 1);
    w->state = 11;
    EXPECT_TRUE(BattleGameOver::IsFinished());
    EXPECT_EQ(BattleGameOver::TakeChoice(), 3);
    EXPECT_EQ(g_battleGameOver, nullptr);
}

// The retry's question: the second answer goes back to the same choices, the first closes the
// list like a choice taken at once.
TEST_F(SceneWindowsTest, TheRetryQuestionReturnsToTheSameChoicesOrClosesTheList) {
    BattleGameOver* w = BattleGameOver::GetOrCreate();
    ASSERT_NE(w, nullptr);
    const Kivo::Framework::WindowMsg update{Kivo::Framework::WindowMsgId::Update};
    struct Case {
        i32 answer;
        u8 state;
    };
    for (const Case c : {Case{1, 6}, Case{0, 7}}) {
        w->state = 6;
        w->OnChoice(0);
        ASSERT_EQ(w->state, 8) << c.answer;
        ASSERT_NE(g_confirmWindows.main, nullptr);
        g_confirmWindows.main->state = MenuConfirmWindow::Finished;
        g_confirmWindows.main->result = c.answer;
        w->Procedure(update);
        EXPECT_EQ(w->state, c.state) << c.answer;
        EXPECT_EQ(w->chosenKind, 2) << c.answer;
        ASSERT_EQ(w->entryCount, 2);
        EXPECT_EQ(w->entries[0].kind, 2);
        EXPECT_EQ(w->entries[1].kind, 3);
    }
    DestroyConfirmWindow();
}

} // namespace

namespace {

using Kivo::Application::InfoWindowParam;
using Kivo::Application::MenuInformation;

TEST(MenuInformationTextTest, ALongTextIsCutAtACharacterBoundaryWithinTheLimit) {
    struct Case {
        const char* name;
        std::string text;
        int want; // bytes kept
    };
    const std::string two = "\xC3\xA9", three = "\xE3\x81\x82", four = "\xF0\x9F\x98\x80";
    const Case cases[] = {
        {"255 bytes are kept whole", std::string(255, 'a'), 255},
        {"256 bytes are cut to 254", std::string(256, 'a'), 254},
        {"a 2-byte character across the cut", std::string(253, 'a') + two + "bb", 253},
        {"a 3-byte character ending on the limit", std::string(251, 'a') + three + "bb", 254},
        {"a 4-byte character across the cut", std::string(252, 'a') + four + "bb", 252},
        {"a control code before a character past the cut", std::string(250, 'a') + "\xEF\xA3\xBD\x02" + "xyz", 250},
    };
    for (const Case& c : cases) {
        char out[MenuInformation::TextCapacity];
        const int n = MenuInformation::CopyText(c.text.c_str(), out);
        EXPECT_EQ(n, c.want) << c.name;
        EXPECT_EQ(std::strlen(out), static_cast<size_t>(c.want)) << c.name;
        EXPECT_EQ(std::string(out), c.text.substr(0, static_cast<size_t>(c.want))) << c.name;
    }
}

TEST_F(SceneWindowsTest, AnInfoPanelKeepsItsSlotForTheSameTextAndSwapsForAnother) {
    InfoWindowParam p;
    p.text = "Items were handed over.";
    p.frames = 0;
    p.truncate = 1;
    ShowInfoWindow(p, 0);
    MenuInformation* first = g_infoWindows[0];
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->silentOpen, 0);
    ShowInfoWindow(p, 0);
    EXPECT_EQ(g_infoWindows[0], first) << "the same text leaves the slot alone";
    InfoWindowParam q = p;
    q.text = "Another line.";
    q.playSound = 1;
    ShowInfoWindow(q, 0);
    ASSERT_NE(g_infoWindows[0], nullptr);
    EXPECT_NE(g_infoWindows[0], first);
    EXPECT_EQ(g_infoWindows[0]->silentOpen, 1) << "a swapped panel opens without its sound";
    EXPECT_STREQ(g_infoWindows[0]->Text(), "Another line.");
}

TEST_F(SceneWindowsTest, AnUntimedPanelIgnoresPressesInItsFirstTenFrames) {
    InfoWindowParam p;
    p.text = "Wait";
    ShowInfoWindow(p, 2);
    MenuInformation* w = g_infoWindows[2];
    ASSERT_NE(w, nullptr);
    Kivo::Framework::MenuInputState press;
    press.trigger = Kivo::Framework::MenuButton::Decide;
    w->inputContext[1] = &press;
    for (int i = 0; i < 10; ++i) {
        w->Send(Kivo::Framework::WindowMsgId::Update);
        w->Send(Kivo::Framework::WindowMsgId::Input);
    }
    EXPECT_EQ(g_infoWindows[2], w) << "pressed inside the guard";
    w->Send(Kivo::Framework::WindowMsgId::Update);
    w->Send(Kivo::Framework::WindowMsgId::Input);
    EXPECT_EQ(g_infoWindows[2], nullptr) << "a press after the guard closes it";
    w->inputContext[1] = nullptr;
}

} // namespace
