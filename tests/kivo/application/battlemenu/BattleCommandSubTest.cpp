// The command sub panel: the categories it offers, the way through the main panel (open, list,
// decide, cancel back), the mode change with its confirmation, the preview of the pointed
// entry, a resumed panel, and its placement.
#include "BattleMenuTestSupport.h"
#include "kivo/application/battlemenu/BattleCommandMain.h"
#include "kivo/application/battlemenu/BattleCommandSub.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuFilter.h"
#include "kivo/framework/MenuListTable.h"

using namespace Kivo::Application;
using Kivo::Framework::ContextMenuInfo;
using Kivo::Framework::PanelCursor;
namespace Button = Kivo::Framework::MenuButton;

namespace {

constexpr u16 Sword = 3;

class BattleCommandSubTest : public battlemenu_test::BattleMenuTest {
protected:
    void SetUp() override {
        BattleMenuTest::SetUp();
        // Item 3 is a weapon: its category (4) strikes.
        auto& items = w.table(13, 152);
        items.ensureRows(8);
        items.setU8(Sword, 2, 4);
        auto& categories = w.table(43, 8);
        categories.ensureRows(8);
        categories.setU8(4, 2, 1);
        LoadGameData(w);
        unit->param.equipment.itemIds[0] = Sword;
        main = Kivo::Framework::NewMenuWindow<BattleCommandMain>();
        ASSERT_NE(main, nullptr);
        main->MenuWindowWrap::Open(0, nullptr);
        main->onDecided = [this] { ++decidedCalls; };
        main->onPreview = [this](BattleMenu::CommandPreviewInfo& p) { previews.push_back(p); };
    }
    void TearDown() override {
        if (standalone != nullptr) Kivo::Framework::MenuWindow::Destroy(standalone);
        Kivo::Framework::MenuWindow::Destroy(main);
        DestroyConfirmWindow();
        while (g_menuFilter != nullptr)
            MenuFilter::Pop(0); // the dialog's dimming
        BattleMenuTest::TearDown();
    }
    BattleCommandRequest Request(u16 flags = 0, u8 current = 1) const {
        BattleCommandRequest r = BattleCommandRequest::FromFlags(unit, 0, flags, false);
        r.unitIsCurrent = current;
        return r;
    }
    static void Press(u32 button) {
        Kivo::Framework::g_menuInputState.decideKind =
            button == Button::Decide
                ? Kivo::Framework::DecideDecide
                : (button == Button::Cancel ? Kivo::Framework::DecideCancel : Kivo::Framework::DecideNone);
        Frame(button);
        Kivo::Framework::g_menuInputState.decideKind = Kivo::Framework::DecideNone;
        // A focus change lets the input settle for a few frames.
        for (int i = 0; i < 8; ++i)
            Frame();
    }
    // The main panel open on the command `command` with the pad.
    void OpenMainOn(i16 command, const BattleCommandRequest& r) {
        main->Setup(r);
        // Placed, faded in, active.
        for (int i = 0; i < 12; ++i)
            Frame();
        const PanelCursor at = main->FindEntryByCommand(command);
        ASSERT_GE(at.index, 0) << command;
        ASSERT_FALSE(main->categories.empty());
        main->cursor = at;
        main->categoryCursors[0] = at.index;
        if (Kivo::Framework::MenuListTable* t = main->categories[0].listTable) t->SetCursorImmediate(at.index, false);
    }
    // The main panel's cursor cell chosen, as its row's list reports the pad's decide.
    void DecideOnMain() {
        ASSERT_TRUE(main->DecideShownCell(main->categoryCursors[0], 0, false));
        for (int i = 0; i < 8; ++i)
            Frame();
    }
    BattleCommandSub* Sub() const { return main->sub; }
    std::vector<int> Headers() const {
        std::vector<int> out;
        for (const ContextMenuInfo& e : Sub()->groups[0])
            out.push_back(e.value);
        return out;
    }
    // A sub panel of its own (no main panel), set up for command `command`.
    BattleCommandSub* Standalone(i16 command, const BattleCommandRequest& r) {
        standalone = Kivo::Framework::NewMenuWindow<BattleCommandSub>();
        standalone->MenuWindowWrap::Open(0, nullptr);
        standalone->Setup(r, CommandRef{command, -1, -1}, false);
        return standalone;
    }

    BattleCommandMain* main = nullptr;
    BattleCommandSub* standalone = nullptr;
    int decidedCalls = 0;
    std::vector<BattleMenu::CommandPreviewInfo> previews;
};

TEST_F(BattleCommandSubTest, TheWeaponStrikeGoesThroughTheSubPanel) {
    OpenMainOn(BattleCommand::ActionCategories, Request());
    DecideOnMain();
    // The main panel waits for the sub panel, which lists the one category the unit has.
    ASSERT_NE(Sub(), nullptr);
    EXPECT_EQ(main->state, BattleCommandMain::StateSub);
    EXPECT_EQ(main->inputEnable, 0);
    EXPECT_EQ(Sub()->parentPanel, main);
    EXPECT_EQ(Headers(), (std::vector<int>{23}));
    ASSERT_EQ(Sub()->groups[1].size(), 1u);
    EXPECT_EQ(Sub()->groups[1][0].itemIconId, Sword);
    CommandRef got;
    EXPECT_FALSE(main->GetDecided(got));
    // The header's row beside it holds the entries: the first cell decides.
    EXPECT_EQ(Sub()->openState, Kivo::Framework::MenuCommandPanel::Active);
    EXPECT_EQ(Sub()->cursor, (PanelCursor{1, 0}));
    EXPECT_TRUE(Sub()->DecideShownCell(0, 0, false));
    for (int i = 0; i < 8; ++i)
        Frame();
    ASSERT_TRUE(main->GetDecided(got));
    EXPECT_EQ(got, (CommandRef{23, Sword, 0}));
    EXPECT_EQ(main->state, BattleCommandMain::StateDecided);
    EXPECT_EQ(Sub()->state, BattleCommandSub::StateDecided);
    EXPECT_EQ(decidedCalls, 1);
    EXPECT_EQ(Sub()->cursorMemory, (PanelCursor{0, 0}));
}

TEST_F(BattleCommandSubTest, CancelReturnsToTheMainPanel) {
    OpenMainOn(BattleCommand::ActionCategories, Request());
    DecideOnMain();
    EXPECT_EQ(Sub()->state, BattleCommandSub::StateInput);
    EXPECT_EQ(main->state, BattleCommandMain::StateSub);
    Press(Button::Cancel);
    // The sub panel reports the cancel; the main panel takes the input again, nothing decided.
    EXPECT_EQ(Sub()->state, BattleCommandSub::StateDecided);
    EXPECT_EQ(Sub()->decided.command, BattleCommand::Cancelled);
    EXPECT_EQ(main->state, BattleCommandMain::StateInput);
    EXPECT_EQ(main->inputEnable, 1);
    CommandRef got;
    EXPECT_FALSE(main->GetDecided(got));
    EXPECT_EQ(decidedCalls, 0);
    EXPECT_EQ(main->openState, Kivo::Framework::MenuCommandPanel::Active);
    EXPECT_NE(main->flags & Kivo::Framework::MenuWindowFlags::Active, 0u);
    EXPECT_EQ(main->cursor, main->FindEntryByCommand(BattleCommand::ActionCategories));
    // And the main panel decides again: the sub panel opens anew.
    DecideOnMain();
    EXPECT_EQ(main->state, BattleCommandMain::StateSub);
    EXPECT_EQ(Sub()->state, BattleCommandSub::StateInput);
    EXPECT_EQ(Headers(), (std::vector<int>{23}));
}

TEST_F(BattleCommandSubTest, CategoriesOfTheActionCommand) {
    // lockCommand23 empties every list: no category, the sub panel cancels at once and the
    // main panel is back to input.
    OpenMainOn(BattleCommand::ActionCategories, Request());
    main->request.lockCommand23 = 1;
    main->OnDecide(MakeCommandEntry(BattleCommand::ActionCategories, 582, true));
    EXPECT_TRUE(Headers().empty());
    EXPECT_EQ(Sub()->decided.command, BattleCommand::Cancelled);
    Frame();
    EXPECT_EQ(main->state, BattleCommandMain::StateInput);
    EXPECT_EQ(main->inputEnable, 1);

    // Under the lock the held value remains (with an ability slot to use), labelled by its kind;
    // an unusable one is not offered.
    unit->param.abilities.slots[0].id = 1001;
    w.table(15, 8).ensureRows(4); // ability table
    LoadGameData(w);
    HeldValue held{77, 781, true};
    g_commandListQueries.heldValue = [&](const UNIT*, HeldValue& h) {
        h = held;
        return true;
    };
    BattleCommandRequest locked = Request(0x2);
    BattleCommandSub* s = Standalone(BattleCommand::ActionCategories, locked);
    ASSERT_EQ(s->groups[0].size(), 1u);
    EXPECT_EQ(s->groups[0][0].value, 19);
    EXPECT_EQ(s->groups[0][0].textId, 604);
    EXPECT_EQ(s->heldValue, 77);
    // Its decision carries the held value, the slot's id and the entry.
    ASSERT_TRUE(s->DecideEntryOf(s->groups[1][0], 0));
    EXPECT_EQ(s->decided, (CommandRef{19, 77, 1001}));
    held.usable = false;
    s->Setup(locked, CommandRef{BattleCommand::ActionCategories, -1, -1}, false);
    EXPECT_TRUE(s->groups[0].empty());
    EXPECT_EQ(s->decided.command, BattleCommand::Cancelled);
    // Without the lock, the weapons and the ability slots; a unit that cannot act carries the
    // reason on its action headers only.
    g_commandListQueries.heldValue = {};
    unit->param.withdrawn = 1;
    s->Setup(Request(), CommandRef{BattleCommand::ActionCategories, -1, -1}, false);
    ASSERT_EQ(s->groups[0].size(), 2u);
    EXPECT_EQ(s->groups[0][0].value, 23);
    EXPECT_EQ(s->groups[0][0].disabledTextId, BattleCommandSub::ReasonCannotAct);
    EXPECT_EQ(s->groups[0][1].value, 12);
    EXPECT_EQ(s->groups[0][1].disabledTextId, -1);
    EXPECT_EQ(s->groupCommands[0], 23);
    EXPECT_EQ(s->groupCommands[1], 12);
    EXPECT_EQ(s->groups[2][0].itemIconId, 1001);
}

// Bare hands strike with the class's own weapon: a weapon row of category 23 like a held one.
TEST_F(BattleCommandSubTest, BareHandsStrikeWithTheClassWeapon) {
    unit->param.equipment.itemIds[0] = 0;
    auto& classes = w.table(16, 200);
    classes.ensureRows(4);
    classes.setU16(2, 74, 9);
    LoadGameData(w);
    CommandListEntry list[4];
    ASSERT_EQ(BuildActionList(unit, list, 4), 1);
    EXPECT_EQ(list[0].kind, CommandListEntry::KindWeapon);
    EXPECT_EQ(list[0].id, 9);
    BattleCommandSub* s = Standalone(BattleCommand::ActionCategories, Request());
    ASSERT_EQ(s->groupCommands[0], 23);
    EXPECT_EQ(s->groups[1][0].itemIconId, 9);
    ASSERT_TRUE(s->DecideEntryOf(s->groups[1][0], 0));
    CommandRef got;
    ASSERT_TRUE(s->GetDecided(got, true));
    EXPECT_EQ(got, (CommandRef{23, 9, 0}));
}

TEST_F(BattleCommandSubTest, SkillsAndTheirDisabledEntries) {
    GiveSkills({2, 6}); // 6 costs more magic points than the unit has
    OpenMainOn(BattleCommand::Skills, Request());
    DecideOnMain();
    EXPECT_EQ(Headers(), (std::vector<int>{5}));
    ASSERT_EQ(Sub()->groups[1].size(), 2u);
    EXPECT_EQ(Sub()->groups[1][0].enabled, 1);
    EXPECT_EQ(Sub()->groups[1][1].enabled, 0);
    // A disabled entry is not decided but explained; the other one is decided.
    // The magic cost's reason is battle text 3583.
    auto& texts = w.table(37, 24);
    texts.ensureRows(3600);
    texts.setLabel(3583, 8, "not enough magic");
    LoadGameData(w);
    EXPECT_FALSE(Sub()->DecideEntryOf(Sub()->groups[1][1], 0));
    EXPECT_EQ(Sub()->state, BattleCommandSub::StateInput);
    Sub()->ExplainEntry(Sub()->groups[1][1], 0);
    char shown[2048] = {};
    MenuHelp::GetText(shown);
    EXPECT_STREQ(shown, "not enough magic");
    // A usable entry has nothing to explain: the line stays.
    MenuHelp::SetText(nullptr, 2, "kept", 255, false);
    Sub()->ExplainEntry(Sub()->groups[1][0], 0);
    MenuHelp::GetText(shown);
    EXPECT_STREQ(shown, "kept");
    ASSERT_TRUE(Sub()->DecideEntryOf(Sub()->groups[1][0], 0));
    Frame();
    CommandRef got;
    ASSERT_TRUE(main->GetDecided(got));
    EXPECT_EQ(got, (CommandRef{5, 2, 0}));
}

TEST_F(BattleCommandSubTest, AModeChangeOfTheCurrentUnitIsConfirmed) {
    SetFlag(1171, 1);
    int answer = 3;
    g_battleMenuHooks.confirmResult = [&](int message) { return message == 2077 ? answer : 3; };
    OpenMainOn(BattleCommand::Mode, Request());
    DecideOnMain();
    ASSERT_EQ(Headers(), (std::vector<int>{14}));
    std::vector<int> modes;
    for (const ContextMenuInfo& e : Sub()->groups[1])
        modes.push_back(e.value);
    EXPECT_EQ(modes, (std::vector<int>{0, 7, 8, 9, 10}));
    EXPECT_EQ(Sub()->groups[1][1].textId, 610);
    // Choosing mode 7 asks first; "no" returns to the list, "yes" decides.
    EXPECT_FALSE(Sub()->DecideEntryOf(Sub()->groups[1][1], 0));
    EXPECT_EQ(Sub()->state, BattleCommandSub::StateConfirm);
    Frame();
    EXPECT_EQ(Sub()->state, BattleCommandSub::StateConfirm);
    answer = 1;
    Frame();
    EXPECT_EQ(Sub()->state, BattleCommandSub::StateInput);
    CommandRef got;
    EXPECT_FALSE(main->GetDecided(got));
    answer = 3;
    Sub()->DecideEntryOf(Sub()->groups[1][1], 0);
    answer = 0;
    Frame();
    Frame();
    ASSERT_TRUE(main->GetDecided(got));
    EXPECT_EQ(got.command, 14);
    EXPECT_EQ(got.value, 7);
    // Another unit's mode changes at once.
    BattleCommandSub* s = Standalone(BattleCommand::Mode, Request(0, 0));
    EXPECT_EQ(s->groups[1][0].decideSound, 1);
    EXPECT_FALSE(s->DecideEntryOf(s->groups[1][4], 0));
    ASSERT_TRUE(s->GetDecided(got, true));
    EXPECT_EQ(got.command, 14);
    EXPECT_EQ(got.value, 10);
}

TEST_F(BattleCommandSubTest, ThePointedEntryIsPreviewed) {
    BattleCommandSub* s = Standalone(BattleCommand::ActionCategories, Request());
    s->onPreview = [this](BattleMenu::CommandPreviewInfo& p) { previews.push_back(p); };
    s->openState = Kivo::Framework::MenuCommandPanel::Active;
    Kivo::Framework::MenuInputState in{};
    s->cursor = PanelCursor{1, 0};
    s->OnInput(in);
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0].ref, (CommandRef{23, Sword, 0}));
    EXPECT_EQ(previews[0].flag, 1);
    // A header or nothing under the cursor previews no action.
    s->cursor = PanelCursor{0, 0};
    s->OnInput(in);
    ASSERT_EQ(previews.size(), 2u);
    EXPECT_EQ(previews[1].ref.value, 0);
    EXPECT_EQ(previews[1].flag, 0);
}

TEST_F(BattleCommandSubTest, AResumedPanelOpensTheCategoryOfTheLastDecision) {
    BattleCommandSub* s = Standalone(BattleCommand::ActionCategories, Request());
    s->onPreview = [this](BattleMenu::CommandPreviewInfo& p) { previews.push_back(p); };
    ASSERT_TRUE(s->DecideEntryOf(s->groups[1][0], 0));
    EXPECT_EQ(s->cursorMemory, (PanelCursor{0, 0}));
    BattleCommandRequest resumed = Request(0x100);
    s->Setup(resumed, CommandRef{BattleCommand::ActionCategories, -1, -1}, false);
    EXPECT_EQ(s->skipFadeIn, 1);
    EXPECT_EQ(s->restoreCategory, 0);
    EXPECT_EQ(s->restoreCursor, 0);
    for (int i = 0; i < 8; ++i)
        Frame();
    EXPECT_EQ(s->openState, Kivo::Framework::MenuCommandPanel::Active);
    EXPECT_EQ(s->cursor, (PanelCursor{1, 0}));
    // A fresh (not resumed) set-up forgets it.
    s->Setup(Request(), CommandRef{BattleCommand::ActionCategories, -1, -1}, false);
    EXPECT_EQ(s->cursorMemory, (PanelCursor{0, -1}));
    EXPECT_EQ(s->restoreCursor, -1);
}

TEST_F(BattleCommandSubTest, PanelGoesUpNearTheBottomAndStaysInsideHorizontally) {
    BattleCommandSub* s = Standalone(BattleCommand::ActionCategories, Request());
    s->width = 300;
    s->height = 200;
    struct Case {
        f32 at[2];
        f32 x, y;
    };
    const Case cases[] = {
        {{100, 100}, 100, 100},
        {{100, 1000}, 100, 800 + s->groups[0].size() * (s->mainTable != nullptr ? s->mainTable->itemHeight : 0.0f)},
        {{-20, 100}, 0, 100},
        {{1800, 100}, 1620, 100},
    };
    for (const Case& c : cases) {
        s->posX = c.at[0];
        s->posY = c.at[1];
        f32 x = 0, y = 0;
        s->GetPanelPosition(x, y);
        EXPECT_FLOAT_EQ(x, c.x) << c.at[0] << "," << c.at[1];
        EXPECT_FLOAT_EQ(y, c.y) << c.at[0] << "," << c.at[1];
    }
}

} // namespace
