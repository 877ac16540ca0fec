// The pause menu over the real menu layers: it opens on the menu button (pad) or the right
// pointer button once the screen fades are done, its skip entry skips, a cancel gives the owner
// back the focus, and the menu opens again as often as it is closed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kivo/application/title/PauseWindow.h"
#include "kivo/framework/MenuContextMenu.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/graphics/ScreenFade.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"

namespace {

using namespace Kivo::Application::TextSeq;
using Kivo::Framework::MenuContextMenu;
using Kivo::Framework::MenuInputState;

class PauseWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
        Kivo::Framework::InitMenuSystem();
        Kivo::Graphics::ResetScreenFades();
        callbacks.onMenuOpened = [this] { notes.push_back("opened"); };
        callbacks.onMenuClosed = [this](bool skipping) { notes.push_back(skipping ? "closed skipping" : "closed"); };
        callbacks.onSkip = [this] { notes.push_back("skip"); };
        pause = PauseWindow::Create(0);
        ASSERT_NE(pause, nullptr);
        pause->callbacks = &callbacks;
        pause->Show();
        Frames(2);
    }
    void TearDown() override {
        Kivo::Framework::ShutdownMenuSystem();
        Kivo::Graphics::ResetScreenFades();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            Kivo::Framework::UpdateMenuLayer(0, false, false);
            Kivo::Graphics::UpdateScreenFades(Kivo::Graphics::ScreenFadeAllChannels);
        }
    }
    static MenuInputState Pad(u32 trigger) {
        MenuInputState s;
        s.trigger = trigger;
        return s;
    }
    // Frames until the context menu has finished closing and the pause window has seen it.
    void UntilClosed() {
        for (int i = 0; i < 120 && pause->menuState == PauseWindow::MenuShown; ++i) {
            Frames(1);
            pause->HandleInput(MenuInputState{});
        }
    }

    PauseCallbacks callbacks;
    PauseWindow* pause = nullptr;
    std::vector<std::string> notes;
};

TEST_F(PauseWindowTest, MenuButtonOpensAndItsEntrySkips) {
    EXPECT_EQ(pause->menuState, PauseWindow::Ready);
    pause->HandleInput(Pad(Kivo::Framework::MenuButton::Decide));
    EXPECT_EQ(pause->menuState, PauseWindow::Ready) << "decide alone opens nothing";
    pause->HandleInput(Pad(PauseWindow::MenuButton));
    ASSERT_EQ(pause->menuState, PauseWindow::MenuShown);
    ASSERT_NE(pause->menu, nullptr);
    ASSERT_EQ(pause->menu->items.size(), 1u);
    EXPECT_EQ(pause->menu->items[0].value, PauseWindow::SkipCommand);
    Frames(3);
    pause->OnSelect(PauseWindow::SkipCommand);
    UntilClosed();
    EXPECT_EQ(notes, (std::vector<std::string>{"opened", "closed", "skip"}));
    EXPECT_EQ(pause->menuState, PauseWindow::Ready);
}

TEST_F(PauseWindowTest, CancelGivesBackAndTheMenuOpensAgain) {
    for (int round = 0; round < 3; ++round) {
        pause->HandleInput(Pad(PauseWindow::MenuButton));
        ASSERT_EQ(pause->menuState, PauseWindow::MenuShown) << "round " << round;
        Frames(3);
        pause->menu->OnCancel();
        UntilClosed();
        ASSERT_EQ(pause->menuState, PauseWindow::Ready) << "round " << round;
    }
    EXPECT_EQ(notes, (std::vector<std::string>{"opened", "closed", "opened", "closed", "opened", "closed"}));
}

TEST_F(PauseWindowTest, WaitsForTheFadesAndOpensAtThePointer) {
    Kivo::Graphics::ScreenFadeRequest black;
    black.targetColour = 0xFF000000u;
    black.duration = 10;
    Kivo::Graphics::SetScreenFade(1, black);
    pause->HandleInput(Pad(PauseWindow::MenuButton));
    EXPECT_EQ(pause->menuState, PauseWindow::Ready) << "a running fade keeps the menu shut";
    Frames(12);
    MenuInputState pointer;
    pointer.source = Kivo::Framework::InputSourcePointer;
    pointer.trigger = PauseWindow::MenuButton;
    pause->HandleInput(pointer);
    EXPECT_EQ(pause->menuState, PauseWindow::Ready) << "the pointer opens with its right button only";
    pointer.pointer.trigger = Kivo::Framework::PointerButton::Right;
    pointer.pointer.x = 120.7f;
    pointer.pointer.y = 64.2f;
    pause->HandleInput(pointer);
    ASSERT_EQ(pause->menuState, PauseWindow::MenuShown);
    EXPECT_EQ(pause->menu->posX, 120);
    EXPECT_EQ(pause->menu->posY, 64);
}

} // namespace
