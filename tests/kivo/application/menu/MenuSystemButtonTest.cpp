// The resident system buttons: owners, modes, the usable state and the speed toggle, with
// button draw objects of the test's own in place of the layout's.
#include "kivo/application/menu/MenuSystemButton.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kivo/application/battle/BattleManager.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"
#include "ks/lyt/ButtonPane.h"
#include "ks/memory/MemoryArea.h"
#include "ov/memory/Memory.h"
#include "support/LayoutTextTree.h"
#include "support/RegisteredPool.h"

using namespace Kivo::Application;
using Kivo::Framework::MenuDrawObject;

namespace {

struct Recorder : MenuSystemButtunEventListener {
    Recorder(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}
    void OnSystemButtonDecide() override {
        log->push_back(name);
        if (onDecide) onDecide();
    }
    std::string name;
    std::vector<std::string>* log;
    void (*onDecide)() = nullptr;
};

class SystemButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedPool = ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool;
        ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool = pool.get();
        Kivo::Framework::InitMenuSystem();
        w = MenuSystemButton::Create();
        ASSERT_NE(w, nullptr);
        w->buttonA = &a;
        w->buttonB = &b;
        w->buttonC = &c;
        w->buttonD = &d;
        savedSpeed = g_battleManager.speedRequested;
    }
    void TearDown() override {
        g_battleManager.speedRequested = savedSpeed;
        MenuSystemButton::DestroyResident();
        Kivo::Framework::ShutdownMenuSystem();
        ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool = savedPool;
    }
    std::string Shown() const {
        std::string s;
        for (const MenuDrawObject* o : {&a, &b, &c, &d})
            s += o->IsVisible() ? "1" : "0";
        return s;
    }

    kivo::test::RegisteredPool pool{1u << 20, "system button test"};
    ks::memory::MemoryPool* savedPool = nullptr;
    MenuSystemButton* w = nullptr;
    MenuDrawObject a, b, c, d;
    u8 savedSpeed = 0;
};

TEST_F(SystemButtonTest, OwnersAreToldNewestFirstAndMayChangeTheListMeanwhile) {
    std::vector<std::string> log;
    Recorder first("first", &log), second("second", &log), third("third", &log);
    MenuSystemButton::OpenFor(0, &first);
    MenuSystemButton::OpenFor(0, &second);
    MenuSystemButton::AddOwner(&third);
    static Recorder* removed = nullptr;
    removed = &first;
    // The second owner removes the first while it is told: the first still hears this decide.
    second.onDecide = [] { MenuSystemButton::RemoveOwner(removed); };
    w->OnSystemDecide();
    EXPECT_EQ(log, (std::vector<std::string>{"third", "second", "first"}));
    EXPECT_EQ(w->OwnerCount(), 2);
    log.clear();
    second.onDecide = nullptr;
    w->OnSystemDecide();
    EXPECT_EQ(log, (std::vector<std::string>{"third", "second"}));
}

TEST_F(SystemButtonTest, CloseRemovesEveryEntryOfItsOwner) {
    std::vector<std::string> log;
    Recorder screen("screen", &log), other("other", &log);
    MenuSystemButton::OpenFor(2, &screen);
    MenuSystemButton::AddOwner(&other);
    MenuSystemButton::AddOwner(&screen);
    EXPECT_EQ(w->OwnerCount(), 3);
    MenuSystemButton::Close(&screen, true);
    EXPECT_EQ(w->OwnerCount(), 1);
    EXPECT_EQ(w->OwnerAt(0), &other);
}

TEST_F(SystemButtonTest, ModesShowTheirButtons) {
    const struct {
        int mode;
        const char* shown; // A B C D
    } cases[] = {{0, "1000"}, {1, "0101"}, {2, "0010"}, {3, "1000"}, {5, "0000"}};
    for (const auto& k : cases) {
        MenuSystemButton::SetMode(k.mode);
        EXPECT_EQ(Shown(), k.shown) << k.mode;
        EXPECT_EQ(w->mode, k.mode);
    }
}

TEST_F(SystemButtonTest, SetHiddenActsOnlyOnAShownWindow) {
    // Made but never shown: the hidden state bit is set and nothing changes.
    MenuSystemButton::SetHidden(false);
    EXPECT_EQ(w->systemFlags & MenuSystemButton::FlagUsable, MenuSystemButton::FlagUsable);
    EXPECT_EQ(a.flags & MenuDrawObject::FlagInactive, 0);

    MenuSystemButton::OpenFor(0, nullptr);
    MenuSystemButton::SetHidden(false);
    for (const MenuDrawObject* o : {&a, &b, &c})
        EXPECT_NE(o->flags & MenuDrawObject::FlagInactive, 0);
    EXPECT_EQ(d.flags & MenuDrawObject::FlagInactive, 0);
    MenuSystemButton::SetHidden(true);
    EXPECT_EQ(a.flags & MenuDrawObject::FlagInactive, 0);
}

TEST_F(SystemButtonTest, SpeedToggleNeedsItsFlag) {
    MenuSystemButton::OpenFor(1, nullptr);
    g_battleManager.speedRequested = 0;
    w->OnSpeedDecide();
    EXPECT_EQ(g_battleManager.speedRequested, 1);
    EXPECT_TRUE(MenuSystemButton::SetSpeedIndicator(true));

    w->systemFlags &= ~MenuSystemButton::FlagSpeedAllowed;
    w->OnSpeedDecide();
    EXPECT_EQ(g_battleManager.speedRequested, 1);
    EXPECT_FALSE(MenuSystemButton::SetSpeedIndicator(false));
}

TEST(SystemButtonAbsent, EveryOperationDoesNothingWithoutTheWindow) {
    ASSERT_EQ(MenuSystemButton::Get(), nullptr);
    MenuSystemButton::OpenFor(0, nullptr);
    MenuSystemButton::SetMode(1);
    MenuSystemButton::SetHidden(true);
    MenuSystemButton::Close(nullptr, false);
    EXPECT_FALSE(MenuSystemButton::SetSpeedIndicator(true));
}

} // namespace

namespace {

TEST_F(SystemButtonTest, ButtonsWaitWhilePopupsAreShown) {
    using Kivo::Framework::UpdatePopupWindowList;
    Kivo::Framework::MenuWindow first, second;
    // Parked (made, never shown): the list changes, the state waits for the window.
    UpdatePopupWindowList(&first, false);
    EXPECT_NE(w->systemFlags & MenuSystemButton::FlagReady, 0u);
    UpdatePopupWindowList(&first, true);

    MenuSystemButton::OpenFor(0, nullptr);
    UpdatePopupWindowList(&first, false);
    UpdatePopupWindowList(&second, false);
    EXPECT_EQ(w->systemFlags & MenuSystemButton::FlagReady, 0u);
    EXPECT_NE(a.flags & MenuDrawObject::FlagInactive, 0);
    UpdatePopupWindowList(&first, true);
    UpdatePopupWindowList(&first, true); // not listed: nothing changes
    EXPECT_EQ(w->systemFlags & MenuSystemButton::FlagReady, 0u);
    UpdatePopupWindowList(&second, true);
    EXPECT_NE(w->systemFlags & MenuSystemButton::FlagReady, 0u);
    EXPECT_EQ(a.flags & MenuDrawObject::FlagInactive, 0);
}

} // namespace

namespace {

TEST_F(SystemButtonTest, TheSpeedButtonGreysWhileTheSpeedCannotChange) {
    using Kivo::Framework::UpdatePopupWindowList;
    Kivo::Framework::MenuImageDrawObject speed;
    w->buttonD = &speed;
    Kivo::Framework::MenuWindow popup;
    MenuSystemButton::OpenFor(1, nullptr);
    EXPECT_EQ(speed.colors[0], 0xFFFFFFFFu);
    EXPECT_EQ(speed.flags & MenuDrawObject::FlagInactive, 0);
    UpdatePopupWindowList(&popup, false);
    EXPECT_EQ(speed.colors[0], 0xFF808080u);
    EXPECT_EQ(speed.colors[3], 0xFF808080u);
    EXPECT_NE(speed.flags & MenuDrawObject::FlagInactive, 0);
    g_battleManager.speedRequested = 0;
    w->OnSpeedDecide();
    EXPECT_EQ(g_battleManager.speedRequested, 0) << "a locked button toggles nothing";
    UpdatePopupWindowList(&popup, true);
    EXPECT_EQ(speed.colors[0], 0xFFFFFFFFu);
    EXPECT_EQ(speed.flags & MenuDrawObject::FlagInactive, 0);
    w->OnSpeedDecide();
    EXPECT_EQ(g_battleManager.speedRequested, 1);
    w->buttonD = &d;
}

TEST_F(SystemButtonTest, TheGreyedSpeedButtonGivesBackTheStateItShowedBefore) {
    using Kivo::Framework::UpdatePopupWindowList;
    kivo::test::LayoutTextTree layout{4u << 20, "system button layout"};
    ASSERT_EQ(layout.build("root 1 r size 480 270\n"
                           "  button 2 speed size 80 80\n"
                           "  image 3 picture size 80 80\n"),
              "");
    auto* button = static_cast<ks::lyt::ButtonPane*>(layout.pane("speed"));
    ASSERT_NE(button, nullptr);
    Kivo::Framework::MenuImageDrawObject speed;
    MenuDrawObject picture;
    speed.pane = button;
    picture.pane = layout.pane("picture");
    EXPECT_EQ(GetScrollIndex(&picture), 0) << "an image pane has no state";
    EXPECT_EQ(GetScrollIndex(nullptr), 0);
    w->buttonD = &speed;
    MenuSystemButton::OpenFor(1, nullptr);
    button->moveToState(2, true);
    EXPECT_EQ(GetScrollIndex(&speed), 2);

    Kivo::Framework::MenuWindow first, second;
    UpdatePopupWindowList(&first, false);
    EXPECT_EQ(GetScrollIndex(&speed), 4) << "the locked look";
    EXPECT_EQ(speed.colors[0], 0xFF808080u);
    // Greyed again while grey: the state shown before is what stays kept.
    UpdatePopupWindowList(&second, false);
    EXPECT_EQ(w->savedScrollIndex, 2);
    UpdatePopupWindowList(&first, true);
    UpdatePopupWindowList(&second, true);
    EXPECT_EQ(GetScrollIndex(&speed), 2);
    EXPECT_EQ(speed.colors[0], 0xFFFFFFFFu);
    w->buttonD = &d;
}

TEST_F(SystemButtonTest, BusyWhileASystemButtonIsHeld) {
    EXPECT_FALSE(MenuSystemButton::IsBusy(false));
    w->pressedButton = 3;
    EXPECT_TRUE(MenuSystemButton::IsBusy(false));
    EXPECT_TRUE(MenuSystemButton::IsBusy(true));
    w->pressedButton = -1;
    EXPECT_FALSE(MenuSystemButton::IsBusy(true));
}

TEST_F(SystemButtonTest, RaisedTwiceTheButtonsGoBackToTheirRestingPriorityWithAnEmptyStack) {
    w->SetPriority(70);
    MenuSystemButton::PushPriority(60);
    MenuSystemButton::PushPriority(40);
    EXPECT_EQ(w->priority, 40);
    EXPECT_EQ(w->priorityDepth, 2);
    EXPECT_EQ(w->priorityStack[0], 70);
    EXPECT_EQ(w->priorityStack[1], 60);
    MenuSystemButton::ResetPriority();
    EXPECT_EQ(w->priority, 65);
    EXPECT_EQ(w->priorityDepth, 0);
}

} // namespace
