// The controller driven as the battle flow drives it, the action menu's rows per kind and its
// commands, and the cancel walking up a chain of pop-ups.
#include "BattleMenuTestSupport.h"
#include "../menu/MenuPaneTestSupport.h"
#include "kivo/application/battlemenu/BattleActionMenu.h"
#include "kivo/application/battlemenu/BattleActionSecondMenu.h"
#include "kivo/application/battlemenu/BattleCommandMain.h"
#include "kivo/application/battlemenu/ContextMenu.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuSystemButton.h"
#include "kivo/application/result/MenuBtMerits.h"
#include "kivo/framework/MenuContextMenu.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuListTable.h"
#include "ks/lyt/ButtonPane.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/RootParam.h"

using namespace Kivo::Application;
using Kivo::Framework::ContextMenuInfo;
using Kivo::Framework::MenuCommandPanel;
using Kivo::Framework::MenuContextMenu;

namespace {

class ContextMenuTest : public battlemenu_test::BattleMenuTest {
protected:
    void SetUp() override {
        BattleMenuTest::SetUp();
        ContextMenu::Create();
        ASSERT_NE(g_contextMenu, nullptr);
        ASSERT_NE(g_battleCommandMain, nullptr);
        ASSERT_NE(g_battleActionMenu, nullptr);
        ASSERT_NE(g_contextReturnMenu, nullptr);
    }
    void TearDown() override {
        ContextMenu::Destroy();
        EXPECT_EQ(g_contextMenu, nullptr);
        if (layoutTree != nullptr) {
            layoutTree->finalize();
            ks::lyt::RootPane::destroy(layoutTree);
            ks::lyt::RootParam::destroy(layoutRoot);
        }
        BattleMenuTest::TearDown();
    }
    // Gives the action menu a list pane of `rows` rows, each with its button.
    void GiveActionMenuRows(int rows) {
        using T = ks::lyt::PaneType;
        namespace Pane = Kivo::Framework::ContextMenuPane;
        layoutRoot = ks::lyt::RootParam::create(pool.get());
        ks::lyt::PaneParamBase* listPane = menutest::AddHashedPane(layoutRoot, T::List, Pane::List, 200, 20.0f * rows);
        ks::lyt::PaneParamBase* row = menutest::AddHashedPane(listPane, T::Group, 0x100u, 200, 20);
        menutest::AddHashedPane(row, T::Button, Pane::RowButton, 200, 20);
        menutest::SetListGrid(listPane, static_cast<u16>(rows), 1, 200, 20);
        layoutTree = ks::lyt::RootPane::create({layoutRoot, pool.get(), 0});
        layoutTree->initializePostConstruction();
        ASSERT_TRUE(Kivo::Framework::BuildDrawObjectsFromPanes(g_battleActionMenu, layoutTree));
    }
    ks::lyt::ButtonPane* RowButton(int row) const {
        auto* lo = dynamic_cast<Kivo::Framework::MenuListDrawObject*>(g_battleActionMenu->listObject);
        if (lo == nullptr) return nullptr;
        return static_cast<ks::lyt::ButtonPane*>(
            lo->FindItemChild(static_cast<u32>(row), Kivo::Framework::ContextMenuPane::RowButton));
    }
    ks::lyt::RootParam* layoutRoot = nullptr;
    ks::lyt::RootPane* layoutTree = nullptr;
    BattleCommandRequest Request(u8 kind, u16 flags = 0, u8 current = 1) const {
        BattleCommandRequest r = BattleCommandRequest::FromFlags(unit, kind, flags, false);
        r.unitIsCurrent = current;
        return r;
    }
    static std::vector<int> ActionCommands() {
        std::vector<int> out;
        for (const ContextMenuInfo& e : g_battleActionMenu->items)
            out.push_back(e.value);
        return out;
    }
    static i16 LabelOf(int command) {
        for (const ContextMenuInfo& e : g_battleActionMenu->items)
            if (e.value == command) return e.textId;
        return -1;
    }
};

TEST_F(ContextMenuTest, SubmitIsDroppedWhilePendingOrBlocked) {
    BattleCommandRequest blocked = Request(0);
    blocked.blocked = 1;
    ContextMenu::Submit(blocked);
    EXPECT_EQ(g_contextMenu->state, ContextMenu::StateIdle);
    EXPECT_EQ(g_contextMenu->request.kind, BattleCommandRequest::KindNone);
    ContextMenu::Submit(Request(0));
    EXPECT_EQ(g_contextMenu->state, ContextMenu::StateWaiting);
    ContextMenu::Submit(Request(4));
    EXPECT_EQ(g_contextMenu->request.kind, 0);
    Frame();
    EXPECT_EQ(g_contextMenu->state, ContextMenu::StateOpen);
    EXPECT_EQ(g_contextMenu->usesMain, 1);
    ContextMenu::Submit(Request(4));
    EXPECT_EQ(g_contextMenu->request.kind, 0);
}

TEST_F(ContextMenuTest, DecisionIsPolledHandedBackOnceAndTheStateReturnsToIdle) {
    ContextMenu::Submit(Request(0));
    Frame();
    Frame();
    Frame();
    EXPECT_EQ(g_battleCommandMain->openState, MenuCommandPanel::Active);
    g_contextMenu->decisionPending = 1;
    g_battleCommandMain->DecideEntry(g_battleCommandMain->FindEntryByCommand(BattleCommand::Wait));
    EXPECT_EQ(g_contextMenu->state, ContextMenu::StateIdle);
    EXPECT_EQ(g_contextMenu->decisionPending, 0);
    CommandRef got;
    ASSERT_TRUE(g_contextMenu->TakeDecided(got));
    EXPECT_EQ(got, (CommandRef{4, -1, -1}));
    EXPECT_FALSE(g_contextMenu->TakeDecided(got));
    // Restore reopens the saved request; a saved request of kind 6 does not.
    EXPECT_TRUE(ContextMenu::Restore());
    EXPECT_EQ(g_contextMenu->state, ContextMenu::StateWaiting);
    EXPECT_EQ(g_contextMenu->request.kind, 0);
    Frame();
    g_contextMenu->state = ContextMenu::StateIdle;
    g_battleCommandMain->savedRequest.kind = BattleCommandRequest::KindNone;
    EXPECT_FALSE(ContextMenu::Restore());
    EXPECT_EQ(g_contextMenu->state, ContextMenu::StateIdle);
}

TEST_F(ContextMenuTest, KindsThreeAndFiveNeverTouchTheMainPanel) {
    for (u8 kind : {3, 5}) {
        ContextMenu::Submit(Request(kind));
        Frame();
        EXPECT_EQ(g_contextMenu->usesMain, 0);
        EXPECT_EQ(g_battleCommandMain->state, BattleCommandMain::StateClosed);
        EXPECT_EQ(g_battleCommandMain->openState, MenuCommandPanel::Closed);
        EXPECT_EQ(g_battleActionMenu->state, BattleActionMenu::StateIdle);
        EXPECT_EQ(g_battleActionMenu->request.kind, kind);
        ContextMenu::Reset();
        g_battleActionMenu->Close();
        g_contextMenu->state = ContextMenu::StateIdle;
    }
}

TEST_F(ContextMenuTest, PointerPressStartedOnTheMenuKeepsItsAnswerUntilRelease) {
    ContextMenu::Submit(Request(0));
    for (int i = 0; i < 3; ++i)
        Frame();
    BattleCommandMain* panel = g_battleCommandMain;
    ASSERT_NE(panel->shownPanel, 0);
    panel->x = 100;
    panel->y = 100;
    panel->width = 200;
    panel->height = 100;
    panel->pointerCell = Kivo::Framework::PanelCursor{0, 0}; // the pointer on the first cell
    Kivo::Framework::MenuInputState in;
    in.source = Kivo::Framework::InputSourcePointer;
    Kivo::Framework::g_menuInputState.source = Kivo::Framework::InputSourcePointer;
    auto step = [&](bool held, bool pressed, f32 px, f32 py) {
        in.pointer.hold = held ? Kivo::Framework::PointerButton::Left : 0;
        in.pointer.trigger = pressed ? Kivo::Framework::PointerButton::Left : 0;
        in.pointer.x = px;
        in.pointer.y = py;
        return g_contextMenu->IsPointerOnMenu(in);
    };
    EXPECT_TRUE(step(true, true, 150, 150));
    EXPECT_TRUE(step(true, false, 900, 900)); // left the menu, still pressed
    EXPECT_FALSE(step(false, false, 900, 900));
    EXPECT_FALSE(step(true, true, 900, 900)); // a press that started elsewhere
    EXPECT_FALSE(step(true, false, 150, 150));
    EXPECT_FALSE(step(false, false, 150, 150));
}

// Under touch the action menu previews the row whose button is pressed, whatever the list
// cursor says; with the pad it previews the row under the cursor. The preview reaches the
// controller.
TEST_F(ContextMenuTest, TouchPreviewsThePressedRowAndThePadTheCursorRow) {
    GiveActionMenuRows(6);
    ContextMenu::Submit(Request(5));
    Frame();
    ASSERT_EQ(g_battleActionMenu->state, BattleActionMenu::StateIdle);
    ASSERT_EQ(ActionCommands(), (std::vector<int>{37, 39, 40, 41, 18, 45}));
    ASSERT_NE(RowButton(2), nullptr);
    ASSERT_EQ(g_battleActionMenu->list->CurrentIndex(), 0);
    Kivo::Framework::MenuInputState in;
    in.source = Kivo::Framework::InputSourcePad;
    g_battleActionMenu->OnInputHandled(in);
    EXPECT_EQ(g_contextMenu->preview.command, 37);
    // Touch with nothing pressed points at nothing and leaves the preview alone.
    in.source = Kivo::Framework::InputSourcePointer;
    g_battleActionMenu->OnInputHandled(in);
    EXPECT_EQ(g_contextMenu->preview.command, 37);
    RowButton(2)->moveToState(ks::lyt::ButtonPressed, true);
    g_battleActionMenu->OnInputHandled(in);
    EXPECT_EQ(g_contextMenu->preview.command, 40);
    EXPECT_EQ(g_battleActionMenu->preview.ref.command, 40);
}

TEST_F(ContextMenuTest, ActionMenuRowsPerKind) {
    struct Case {
        u8 kind;
        u16 flags;
        u8 current;
        bool flags1171, flags1172, flag1972;
        std::vector<int> commands;
    };
    int pending = 1;
    g_battleMenuHooks.pendingRequest = [&] { return pending; };
    g_battleMenuHooks.command38Allowed = [] { return true; };
    GiveSkills({2});
    const Case cases[] = {
        {0, 0, 1, true, false, false, {2, 23, 5, 15, 14, 4}},
        {0, 0x1, 1, false, false, false, {3, 23, 5, 15, 4}},
        {1, 0, 1, false, false, false, {15}},
        {1, 0x80, 0, false, false, false, {15, 48, 16}},
        {2, 0x80, 1, true, false, false, {15, 14, 16}},
        {2, 0, 0, true, false, false, {15, 14, 48}},
        {3, 0x80, 1, true, true, false, {31, 40, 41, 42, 39, 38, 18, 45, 46, 32, 48, 16}},
        {3, 0, 1, false, false, false, {40, 41, 39, 38, 18, 45, 46, 32, 48}},
        {3, 0x80, 1, false, false, true, {18, 45, 46, 33, 48, 16}},
        {4, 0, 1, false, false, false, {15}},
        {5, 0, 1, false, false, false, {37, 39, 40, 41, 18, 45}},
    };
    for (const Case& c : cases) {
        SetFlag(1171, c.flags1171);
        SetFlag(1172, c.flags1172);
        SetFlag(1972, c.flag1972);
        g_battleActionMenu->Setup(Request(c.kind, c.flags, c.current));
        EXPECT_EQ(ActionCommands(), c.commands) << int(c.kind) << " flags " << c.flags;
        g_battleActionMenu->Close();
    }
    // Command 42 without a pending entry, or under a lock, is shown disabled with its help.
    SetFlag(1972, 0);
    SetFlag(1172, 1);
    pending = 2;
    g_battleActionMenu->Setup(Request(3));
    EXPECT_EQ(g_battleActionMenu->items[2].value, 42);
    EXPECT_EQ(g_battleActionMenu->items[2].enabled, 0);
    EXPECT_EQ(g_battleActionMenu->items[2].helpTextId, 5069);
    EXPECT_FALSE(g_battleActionMenu->OnDecide(42));
    EXPECT_EQ(g_battleActionMenu->state, BattleActionMenu::StateIdle);
}

TEST_F(ContextMenuTest, CycleSettingWalksItsLabelsAndProgressBits) {
    g_battleActionMenu->Setup(Request(5));
    EXPECT_EQ(LabelOf(18), 328);
    const struct {
        i16 label;
        u8 bits;
    } steps[] = {{571, 0x20}, {572, 0x40}, {328, 0}};
    for (const auto& s : steps) {
        EXPECT_FALSE(g_battleActionMenu->OnDecide(BattleCommand::CycleSetting));
        EXPECT_EQ(LabelOf(18), s.label);
        EXPECT_EQ(g_battleMenuSettingsByte & 0x60, s.bits);
        EXPECT_EQ(g_battleActionMenu->state, BattleActionMenu::StateIdle);
        EXPECT_EQ(g_battleActionMenu->decided.command, -1);
    }
}

// Command 46 flips the battle manager's speed request and relabels itself; deciding it twice
// gives the first state back. While the system buttons are up without leave to change the
// speed, it changes nothing.
TEST_F(ContextMenuTest, SpeedUpTogglesTheBattlesRequestAndItsLabel) {
    g_battleManager.speedRequested = 0;
    g_battleActionMenu->Setup(Request(3));
    EXPECT_EQ(LabelOf(46), 570);
    const struct {
        u8 speed;
        i16 label;
    } steps[] = {{1, 327}, {0, 570}};
    for (const auto& s : steps) {
        EXPECT_FALSE(g_battleActionMenu->OnDecide(BattleCommand::SpeedUp));
        EXPECT_EQ(g_battleManager.speedRequested, s.speed);
        EXPECT_EQ(LabelOf(46), s.label);
        EXPECT_EQ(g_battleActionMenu->state, BattleActionMenu::StateIdle);
        EXPECT_EQ(g_battleActionMenu->decided.command, -1);
    }
    MenuSystemButton* buttons = MenuSystemButton::Create();
    ASSERT_NE(buttons, nullptr);
    buttons->systemFlags = MenuSystemButton::FlagUsable | MenuSystemButton::FlagReady;
    EXPECT_FALSE(g_battleActionMenu->OnDecide(BattleCommand::SpeedUp));
    EXPECT_EQ(g_battleManager.speedRequested, 0);
    EXPECT_EQ(LabelOf(46), 570);
    MenuSystemButton::DestroyResident();
    EXPECT_EQ(g_menuSystemButton, nullptr);
}

TEST_F(ContextMenuTest, ConfirmThirtySevenYesFinishesAndNoReturnsToTheMenu) {
    int answer = 3;
    g_battleMenuHooks.confirmResult = [&](int message) {
        EXPECT_EQ(message, 2073);
        return answer;
    };
    ContextMenu::Submit(Request(5));
    Frame();
    ASSERT_EQ(g_battleActionMenu->state, BattleActionMenu::StateIdle);
    EXPECT_FALSE(g_battleActionMenu->OnDecide(BattleCommand::Confirm37));
    EXPECT_EQ(g_battleActionMenu->state, BattleActionMenu::StateConfirm37);
    Frame();
    EXPECT_EQ(g_battleActionMenu->state, BattleActionMenu::StateConfirm37); // waiting
    answer = 1;
    Frame();
    EXPECT_EQ(g_battleActionMenu->state, BattleActionMenu::StateIdle);
    EXPECT_EQ(g_contextMenu->state, ContextMenu::StateOpen);
    answer = 3;
    EXPECT_FALSE(g_battleActionMenu->OnDecide(BattleCommand::Confirm37));
    answer = 0;
    Frame();
    EXPECT_EQ(g_battleActionMenu->state, BattleActionMenu::StateFinished);
    EXPECT_EQ(g_battleActionMenu->decided.command, 37);
    CommandRef got;
    ASSERT_TRUE(g_contextMenu->TakeDecided(got));
    EXPECT_EQ(got.command, 37);
}

// Command 39 shows the objective card with the menu's block bits set, and the menu comes back
// once the card is closed.
TEST_F(ContextMenuTest, TheObjectiveCommandWaitsForTheCardThenReturnsToTheMenu) {
    ContextMenu::Submit(Request(5));
    Frame();
    ASSERT_EQ(g_battleActionMenu->state, BattleActionMenu::StateIdle);
    EXPECT_FALSE(g_battleActionMenu->OnDecide(BattleCommand::Objective));
    EXPECT_EQ(g_battleActionMenu->state, BattleActionMenu::StateObjective);
    ASSERT_NE(MenuBtMerits::Instance(), nullptr);
    EXPECT_EQ(MenuBtMerits::Instance()->mode, MenuBtMerits::ModeStage);
    EXPECT_NE(MenuBlockFlags[15] & 0x40u, 0u);
    Frame();
    Frame();
    EXPECT_EQ(g_battleActionMenu->state, BattleActionMenu::StateObjective) << "waits for the card";
    MenuBtMerits::Close();
    for (int i = 0; i < 30 && g_battleActionMenu->state == BattleActionMenu::StateObjective; ++i)
        Frame();
    EXPECT_EQ(g_battleActionMenu->state, BattleActionMenu::StateIdle);
    EXPECT_EQ(MenuBlockFlags[15] & 0x40u, 0u);
    EXPECT_EQ(MenuBlockFlags[1] & 0x4u, 0u);
    EXPECT_EQ(MenuBlockFlags[17] & 0x4u, 0u);
    EXPECT_EQ(g_contextMenu->state, ContextMenu::StateOpen);
}

// The first menu's leading commands open the second menu and wait on it: its cancel hands the
// first menu back in state 0, its decision finishes the first menu with the second's record.
TEST_F(ContextMenuTest, TheSecondMenuOpensBesideTheFirstAndHandsBackItsDecision) {
    GiveSkills({2});
    g_battleActionMenu->Setup(Request(0));
    EXPECT_FALSE(g_battleActionMenu->OnDecide(BattleCommand::Skills));
    EXPECT_EQ(g_battleActionMenu->state, BattleActionMenu::StateChild);
    BattleActionSecondMenu* second = g_battleActionMenu->child;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->parentMenu, g_battleActionMenu);
    EXPECT_EQ(second->maxRows, 9);
    EXPECT_EQ(second->items.size(), 1u); // the one skill
    second->OnCancel();
    g_battleActionMenu->OnUpdate();
    EXPECT_EQ(g_battleActionMenu->state, BattleActionMenu::StateIdle);

    // With lockCommand23 the categories list nothing: the empty pop-up cancels at once.
    g_battleActionMenu->Setup(Request(0, 0x2));
    ASSERT_NE(g_battleActionMenu->request.lockCommand23, 0);
    EXPECT_FALSE(g_battleActionMenu->OnDecide(BattleCommand::ActionCategories));
    EXPECT_TRUE(second->items.empty() || second->CategoryEntries().empty());
    EXPECT_EQ(second->decided.command, BattleCommand::Cancelled);
    g_battleActionMenu->OnUpdate();
    EXPECT_EQ(g_battleActionMenu->state, BattleActionMenu::StateIdle);

    // A command the list does not hold is nothing chosen.
    EXPECT_TRUE(g_battleActionMenu->OnDecide(41));
    EXPECT_EQ(g_battleActionMenu->decided.command, -1);
    // Cancel with swapFirstCommand and lockCommand3 clear returns to command 3.
    g_battleActionMenu->Setup(Request(0, 0x1));
    g_battleActionMenu->OnCancel();
    EXPECT_EQ(g_battleActionMenu->decided.command, 3);
    EXPECT_EQ(g_battleActionMenu->state, BattleActionMenu::StateFinished);
    EXPECT_EQ(g_battleActionMenu->restorePosition, 1);
}

TEST_F(ContextMenuTest, MenusHiddenPutsAwayTheOpenWindowsOfBothChainsOnly) {
    namespace F = Kivo::Framework::MenuWindowFlags;
    auto shown = [](const Kivo::Framework::MenuWindow* w) {
        return (w->flags & (F::Open | F::Enabled)) == (F::Open | F::Enabled) && (w->flags & F::AcceptsInput) != 0;
    };
    GiveSkills({2});
    ContextMenu::Submit(Request(0));
    Frame();
    g_battleActionMenu->Setup(Request(0));
    ASSERT_FALSE(g_battleActionMenu->OnDecide(BattleCommand::Skills));
    BattleActionSecondMenu* second = g_battleActionMenu->child;
    ASSERT_NE(second, nullptr);
    // A window of neither chain, open beside them.
    Kivo::Framework::MenuWindow* other = g_contextReturnMenu;
    Kivo::Framework::MenuWindow::Open(Kivo::Framework::GetMenuRootWindow(0)->root, other, nullptr);
    for (int f = 0; f < 20; ++f)
        Frame();
    const std::vector<Kivo::Framework::MenuWindow*> chain{g_battleCommandMain, g_battleActionMenu, second};
    for (Kivo::Framework::MenuWindow* w : chain)
        ASSERT_TRUE(shown(w));
    ASSERT_TRUE(shown(other));

    ContextMenu::SetMenusHidden(true);
    EXPECT_TRUE(ContextMenu::MenusHidden());
    for (Kivo::Framework::MenuWindow* w : chain) {
        EXPECT_EQ(w->flags & F::Enabled, 0u) << "not drawn";
        EXPECT_EQ(w->flags & F::AcceptsInput, 0u) << "no input";
    }
    EXPECT_TRUE(shown(other)) << "a window of neither chain keeps its place";
    ContextMenu::SetMenusHidden(false);
    EXPECT_FALSE(ContextMenu::MenusHidden());
    for (Kivo::Framework::MenuWindow* w : chain)
        EXPECT_TRUE(shown(w));
    EXPECT_TRUE(shown(other));
}

// The setting rows' confirms: a no returns both menus to their idle lists, a yes finishes the
// chain with 34, 35 or (under a lock) 36.
TEST_F(ContextMenuTest, TheSecondMenusConfirmsReturnOnNoAndFinishOnYes) {
    struct Case {
        i16 row;
        u16 flags;
        int message;
        i16 result;
    };
    const Case cases[] = {{34, 0, 2100, 34}, {35, 0, 2101, 35}, {35, 0x1, 2105, 36}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        int answer = 3;
        int asked = 0;
        g_battleMenuHooks.confirmResult = [&](int message) {
            asked = message;
            return answer;
        };
        // The system row opens the second menu; it is then set up for the settings row (31).
        g_battleActionMenu->Setup(Request(3, c.flags));
        ASSERT_FALSE(g_battleActionMenu->OnDecide(32));
        BattleActionSecondMenu* second = g_battleActionMenu->child;
        ASSERT_NE(second, nullptr);
        second->Setup(g_battleActionMenu->request, CommandRef{31, -1, -1}, false);
        ASSERT_EQ(second->items.size(), 2u);
        EXPECT_FALSE(second->OnDecide(c.row));
        g_battleActionMenu->OnUpdate(); // opens the confirm
        g_battleActionMenu->OnUpdate();
        EXPECT_EQ(asked, c.message);
        answer = 1;
        g_battleActionMenu->OnUpdate();
        EXPECT_EQ(second->state, BattleActionSecondMenu::StateIdle);
        EXPECT_EQ(g_battleActionMenu->state, BattleActionMenu::StateChild);
        EXPECT_FALSE(second->OnDecide(c.row));
        answer = 0;
        for (int i = 0; i < 3; ++i)
            g_battleActionMenu->OnUpdate();
        EXPECT_EQ(g_battleActionMenu->state, BattleActionMenu::StateFinished);
        EXPECT_EQ(g_battleActionMenu->decided.command, c.result);
        g_battleActionMenu->Close();
    }
}

TEST_F(ContextMenuTest, CancelWalksUpAChainWhileTheCloseChainByteIsSet) {
    MenuContextMenu* menus[3];
    ContextMenuInfo row;
    row.label = "row";
    row.enabled = 1;
    for (int i = 0; i < 3; ++i) {
        menus[i] = Kivo::Framework::NewMenuWindow<MenuContextMenu>();
        ASSERT_NE(menus[i], nullptr);
        menus[i]->MenuWindowWrap::Open(0, nullptr);
        menus[i]->holdOnOutside = 1;
        menus[i]->Popup(&row, 1, 0, 0);
        if (i > 0) {
            menus[i]->parentMenu = menus[i - 1];
            menus[i - 1]->subWindow = menus[i];
        }
    }
    menus[0]->cancelClosesParents = 0; // the root would have no parent anyway
    menus[1]->cancelClosesParents = 1;
    menus[2]->cancelClosesParents = 1;
    menus[2]->CancelChain();
    for (MenuContextMenu* m : menus)
        EXPECT_EQ(m->state, MenuContextMenu::Closing);
    // A clear byte stops the walk at that menu.
    for (MenuContextMenu* m : menus)
        m->Popup(&row, 1, 0, 0);
    menus[1]->cancelClosesParents = 0;
    menus[2]->CancelChain();
    EXPECT_EQ(menus[2]->state, MenuContextMenu::Closing);
    EXPECT_EQ(menus[1]->state, MenuContextMenu::Closing);
    EXPECT_NE(menus[0]->state, MenuContextMenu::Closing);
}

} // namespace
