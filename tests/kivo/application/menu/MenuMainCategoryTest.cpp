// The main category bar without a layout of its own: its entries placed by hand, the plates
// without theirs.
#include <vector>

#include <gtest/gtest.h>

#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuMainCategory.h"
#include "kivo/application/menu/MenuNameWindow.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuSe.h"
#include "kivo/platform/TaggedTextSupport.h"

using namespace Kivo::Application;
using namespace Kivo::Framework;
using Bar = MenuMainCategory;

namespace {

std::vector<int> g_sounds;
i32 RecordSound(i32 id, f32) {
    g_sounds.push_back(id);
    return 1;
}

constexpr int Entries = 3;

class MainCategoryTest : public TaggedTextTest {
protected:
    void SetUp() override {
        TaggedTextTest::SetUp();
        InitMenuSystem();
        MenuHelp::CreateAll();
        g_sounds.clear();
        g_menuSePlayer = RecordSound;
        for (int i = 0; i < Entries; ++i) {
            items[i].id = 20 + i;
            items[i].helpText = items[i].disabledHelpText = 7105 + i;
            items[i].enabled = i != 1;
        }
    }
    void TearDown() override {
        g_menuSePlayer = DefaultMenuSe;
        if (bar != nullptr && (MenuWindow::DestroyTree(bar) || MenuWindow::DestroyTree(bar))) MenuWindow::Delete(bar);
        MenuHelp::DestroyAll();
        ShutdownMenuSystem();
        TaggedTextTest::TearDown();
    }
    MainCategoryOpenInfo Info(u16 count) { return MainCategoryOpenInfo{items, count, count, 0, 0}; }
    // Entries 100 units apart in a row; the body over them.
    Bar* Make() {
        const MainCategoryOpenInfo info = Info(Entries);
        bar = Bar::Create(&info);
        EXPECT_NE(bar, nullptr);
        for (int i = 0; i < Entries; ++i)
            bar->SetItemRect(u32(i), {f32(200 + 100 * i), 300, 90, 50});
        bar->SetBodyRect({200, 300, 290, 50});
        bar->plateLift = 60;
        bar->Setup(info, true, true);
        return bar;
    }
    static void Frame() { UpdateMenuLayer(0, true, false); }
    static bool Shown(const MenuNameWindow* p) { return p->closed == 0 && (p->flags & MenuWindowFlags::Open) != 0; }
    std::vector<int> ShownPlates() const {
        std::vector<int> out;
        for (size_t i = 0; i < bar->plates.size(); ++i)
            if (Shown(bar->plates[i])) out.push_back(int(i));
        return out;
    }
    static u32 HelpKind() { return MenuHelp::GetCurrent() != nullptr ? MenuHelp::GetCurrent()->kind : 99; }

    MenuMainCategoryItemWork items[Bar::Capacity];
    Bar* bar = nullptr;
};

TEST_F(MainCategoryTest, SelectingAnEntryLeavesOnlyItsPlateAndClosingItDoesNotMoveIt) {
    Make();
    EXPECT_EQ(bar->plates.size(), size_t(Bar::Capacity));
    EXPECT_EQ(ShownPlates(), std::vector<int>({0}));
    bar->OnProcessSelect(2, Bar::RefreshPlate);
    EXPECT_EQ(ShownPlates(), std::vector<int>({2}));
    EXPECT_EQ(bar->selected, 2);
    Frame();
    const f32 px = bar->plates[2]->x, py = bar->plates[2]->y;
    EXPECT_EQ(px, 400);
    EXPECT_EQ(py, 240);
    // Type 3 closes the chosen plate where it stands; type 0 only hides the others.
    bar->SetItemRect(2, {900, 700, 90, 50});
    bar->OnProcessSelect(2, Bar::ClosePlate);
    Frame();
    EXPECT_TRUE(ShownPlates().empty());
    EXPECT_EQ(bar->plates[2]->x, px);
    EXPECT_EQ(bar->plates[2]->y, py);
    bar->OnProcessSelect(0, Bar::OpenPlate);
    bar->OnProcessSelect(1, Bar::HidePlates);
    EXPECT_TRUE(ShownPlates().empty());
}

TEST_F(MainCategoryTest, ADisabledEntryGivesItsDisabledHelpOnlyWhenDecidedAndCallsNoOne) {
    Make();
    std::vector<i32> chosen;
    bar->selectCallback = [&](MenuMainCategoryItemWork* e) { chosen.push_back(e->id); };
    bar->decideCallback = [&](MenuMainCategoryItemWork* e) { chosen.push_back(-e->id); };
    bar->OnItemHover(1);
    EXPECT_EQ(HelpKind(), 0u);
    EXPECT_EQ(ShownPlates(), std::vector<int>({1}));
    bar->OnItemDecide(1);
    EXPECT_EQ(HelpKind(), 2u);
    EXPECT_EQ(g_sounds, std::vector<int>({Bar::SeHover, Bar::SeDecide}));
    // The pointer's decide tells the owner even of a disabled entry (the owner refuses it); the
    // pad's decide of one tells no one and gives its help.
    EXPECT_EQ(chosen, std::vector<i32>({21}));
    bar->SetCursor(1);
    bar->DecideCurrent();
    EXPECT_EQ(chosen, std::vector<i32>({21}));
    EXPECT_EQ(HelpKind(), 2u);
    bar->SetCursor(2);
    bar->DecideCurrent();
    EXPECT_EQ(chosen, std::vector<i32>({21, -22}));
    bar->OnItemHover(2);
    EXPECT_EQ(HelpKind(), 0u);
}

TEST_F(MainCategoryTest, WithPadNavigationTheFocusedBarStepsDecidesAndCancelsByThePad) {
    Make();
    std::vector<i32> calls;
    bar->selectCallback = [&](MenuMainCategoryItemWork* e) { calls.push_back(e->id); };
    bar->decideCallback = [&](MenuMainCategoryItemWork* e) { calls.push_back(-e->id); };
    bar->cancelCallback = [&](MenuMainCategoryItemWork*) { calls.push_back(0); };
    const MenuInputState saved = g_menuInputState;
    auto press = [&](u32 button) {
        g_menuInputState = MenuInputState{};
        g_menuInputState.source = InputSourcePad;
        g_menuInputState.trigger = button;
        (void)bar->Procedure(WindowMsg{WindowMsgId::Input, 0, 0, 0});
    };
    // Without the owner's leave, or without the focus, the pad is not the bar's.
    press(MenuButton::Right);
    bar->padNavigation = 1;
    press(MenuButton::Right);
    EXPECT_TRUE(calls.empty());
    PushMenuFocus(CurrentFocusStack(), bar);
    press(MenuButton::Right); // onto the disabled entry: it is selected, not decided
    press(MenuButton::Decide);
    EXPECT_EQ(HelpKind(), 2u);
    press(MenuButton::Down);
    press(MenuButton::Down); // past the last entry: nothing
    press(MenuButton::Decide);
    press(MenuButton::Left);
    press(MenuButton::Cancel);
    EXPECT_EQ(calls, std::vector<i32>({21, 22, -22, 21, 0}));
    PopMenuFocus(CurrentFocusStack(), bar);
    g_menuInputState = saved;
}

TEST_F(MainCategoryTest, AnInactiveBarIsNeverHitAndTakesNoPointer) {
    Make();
    EXPECT_TRUE(bar->HitTest(200, 300));
    EXPECT_FALSE(bar->HitTest(490, 300)); // half-open on the right
    EXPECT_EQ(bar->ItemAtPointer(310, 320), 1);
    EXPECT_EQ(bar->ItemAtPointer(295, 320), -1); // between two entries
    bar->inactive = 1;
    EXPECT_FALSE(bar->HitTest(250, 320));
    EXPECT_EQ(bar->ItemAtPointer(250, 320), -1);
    bar->OnItemHover(2);
    EXPECT_TRUE(g_sounds.empty());
}

TEST_F(MainCategoryTest, TheCursorFollowsTheIdsAndTooManyEntriesChangeNothing) {
    Make();
    EXPECT_EQ(bar->FindIndexById(22), 2);
    bar->Setup(Info(Entries), false, false);
    EXPECT_EQ(bar->Cursor(), 2);
    EXPECT_EQ(bar->GetCurrentItem(), &items[2]);
    // An id none holds keeps the cursor; a reset returns to the first entry.
    EXPECT_EQ(bar->FindIndexById(99), 2);
    bar->Setup(Info(Entries), false, true);
    EXPECT_EQ(bar->Cursor(), 0);
    MainCategoryOpenInfo tooMany = Info(Bar::Capacity + 1);
    bar->Setup(tooMany, false, false);
    EXPECT_EQ(bar->count, Entries);
    bar->Setup(Info(0), false, true);
    EXPECT_EQ(bar->GetCurrentItem(), nullptr);
}

TEST_F(MainCategoryTest, TheChosenEntrysHighlightFadesInAndTheOthersFadeOut) {
    Make();
    auto alphas = [this] {
        std::vector<int> out;
        for (int i = 0; i < Entries; ++i)
            out.push_back(bar->highlights[i].alpha);
        return out;
    };
    for (int i = 0; i < Bar::HighlightSteps; ++i)
        bar->StepHighlights();
    EXPECT_EQ(alphas(), std::vector<int>({255, 0, 0}));
    // Half-way through a change both are partly lit; further steps stop at the ends.
    bar->OnProcessSelect(2, Bar::RefreshPlate);
    for (int i = 0; i < 3; ++i)
        bar->StepHighlights();
    EXPECT_EQ(alphas(), std::vector<int>({127, 0, 127}));
    for (int i = 0; i < 2 * Bar::HighlightSteps; ++i)
        bar->StepHighlights();
    EXPECT_EQ(alphas(), std::vector<int>({0, 0, 255}));
    // Closing the bar puts every highlight out, so the next opening fades in again.
    bar->Send(WindowMsgId::CloseStarted);
    EXPECT_EQ(alphas(), std::vector<int>({0, 0, 0}));
}

} // namespace
