// A command panel opened with its lists: the categories it builds, its open sounds, its walk from
// opening to closed, and the choice of a disabled or an empty cell.
#include "kivo/framework/MenuCommandPanel.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "AreaPool.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuSe.h"

using namespace Kivo::Framework;

namespace {

std::vector<i32> g_showSounds;

using Lists = std::vector<std::vector<ContextMenuInfo>>;

std::vector<ContextMenuInfo> ShowRow(int n, u16 firstValue) {
    std::vector<ContextMenuInfo> row(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        row[static_cast<size_t>(i)].value = static_cast<u16>(firstValue + i);
        row[static_cast<size_t>(i)].enabled = 1;
    }
    return row;
}

void StepPanel(MenuCommandPanel* p) {
    WindowMsg msg;
    msg.id = WindowMsgId::Update;
    p->Procedure(msg);
}

class MenuCommandPanelShowTest : public ::testing::Test {
protected:
    void SetUp() override {
        area = std::make_unique<framework_test::AreaPool>(8, 8u << 20, "menu test");
        InitMenuSystem();
        saved = g_menuSePlayer;
        g_menuSePlayer = [](i32 id, f32) {
            g_showSounds.push_back(id);
            return 0;
        };
        g_showSounds.clear();
        panel = NewMenuWindow<MenuCommandPanel>();
        ASSERT_NE(panel, nullptr);
        panel->Open(0, nullptr);
        panel->onSelect = [this](const ContextMenuInfo& item, int category) {
            chosen.push_back({category, static_cast<i32>(item.value)});
        };
        panel->onCancel = [this] { ++cancels; };
        panel->onClosed = [this] { ++closes; };
    }
    void TearDown() override {
        RemoveModalWindow(g_menuSystem.modal, panel);
        // A panel opened under the menu root goes with the menu tree.
        if (panel->parent == nullptr) {
            MenuWindow::Delete(panel);
        }
        g_menuSePlayer = saved;
        ShutdownMenuSystem();
        area.reset();
    }
    std::unique_ptr<framework_test::AreaPool> area;
    MenuSePlayer saved = nullptr;
    MenuCommandPanel* panel = nullptr;
    std::vector<PanelCursor> chosen;
    int cancels = 0, closes = 0;
};

TEST_F(MenuCommandPanelShowTest, MainCommandsGetACategoryEachUpToSixAndASingleListIsOneCategory) {
    struct Case {
        int mains;
        int expectedMains, expectedCategories;
    };
    for (const Case c : {Case{0, 0, 1}, Case{3, 3, 3}, Case{6, 6, 6}}) {
        Lists lists;
        if (c.mains == 0) {
            lists = {ShowRow(5, 10)};
        } else {
            lists.push_back(ShowRow(c.mains, 100));
            for (int k = 0; k < c.mains; ++k) {
                lists.push_back(ShowRow(k + 1, static_cast<u16>(10 * (k + 1))));
            }
        }
        panel->Show(lists, 40, 50);
        EXPECT_EQ(panel->MainCommandCount(), c.expectedMains) << c.mains;
        EXPECT_EQ(static_cast<int>(panel->categories.size()), c.expectedCategories) << c.mains;
        EXPECT_EQ(panel->openState, MenuCommandPanel::Opening) << c.mains;
        EXPECT_EQ(panel->posX, 40.0f);
        panel->StartClose(true);
    }
    // More than six commands: their rows stay in the lists, only six are shown.
    Lists seven{ShowRow(7, 100)};
    for (int k = 0; k < 7; ++k) {
        seven.push_back(ShowRow(2, static_cast<u16>(10 * (k + 1))));
    }
    panel->Show(seven, 0, 0);
    EXPECT_EQ(panel->MainCommandCount(), 7);
    EXPECT_EQ(panel->categories.size(), 6u);
}

TEST_F(MenuCommandPanelShowTest, AnEmptyFirstListCancelsWithoutOpening) {
    panel->Show(Lists{{}, ShowRow(3, 10)}, 0, 0);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(g_showSounds.empty());
    EXPECT_NE(panel->openState, MenuCommandPanel::Opening);
    EXPECT_NE(g_menuSystem.modal.top, panel);
}

TEST_F(MenuCommandPanelShowTest, OpenSoundsFollowTheVariantAndTheParent) {
    MenuCommandPanel* parent = NewMenuWindow<MenuCommandPanel>();
    ASSERT_NE(parent, nullptr);
    struct Case {
        u8 alt;
        i32 mode;
        bool withParent;
        std::vector<i32> sounds;
    };
    for (const Case& c : {Case{1, 0, false, {MenuSe::OpenMenuAlt}}, Case{0, 0, false, {MenuSe::OpenMenu}},
                          Case{1, 0, true, {}}, Case{0, 1, false, {}}}) {
        g_showSounds.clear();
        panel->altOpenSound = c.alt;
        panel->openMode = c.mode;
        panel->parentPanel = c.withParent ? parent : nullptr;
        panel->Show(Lists{ShowRow(2, 100), ShowRow(3, 10), ShowRow(1, 20)}, 0, 0);
        EXPECT_EQ(g_showSounds, c.sounds) << int(c.alt) << " " << c.mode << " " << c.withParent;
        panel->StartClose(true);
    }
    panel->parentPanel = nullptr;
    if (parent->parent == nullptr) {
        MenuWindow::Delete(parent);
    }
}

TEST_F(MenuCommandPanelShowTest, TheWalkOpensActivatesAndClosesOnce) {
    panel->Show(Lists{ShowRow(2, 100), ShowRow(3, 10), ShowRow(1, 20)}, 0, 0);
    EXPECT_EQ(g_menuSystem.modal.top, panel);
    StepPanel(panel);
    EXPECT_EQ(panel->openState, MenuCommandPanel::OpenAnim);
    StepPanel(panel);
    EXPECT_EQ(panel->openState, MenuCommandPanel::Active);
    EXPECT_EQ(panel->mainCursor, 0);
    panel->StartClose(false);
    EXPECT_EQ(panel->openState, MenuCommandPanel::Closing);
    EXPECT_NE(g_menuSystem.modal.top, panel);
    StepPanel(panel);
    StepPanel(panel);
    EXPECT_EQ(panel->openState, MenuCommandPanel::Closed);
    EXPECT_EQ(closes, 1);
}

TEST_F(MenuCommandPanelShowTest, DisabledAndEmptyCellsRefuseTheChoice) {
    Lists lists{ShowRow(2, 100), ShowRow(2, 10), ShowRow(3, 20)};
    lists[2][1].enabled = 0;
    lists[2][1].disabledText = "not now";
    panel->Show(lists, 0, 0);
    StepPanel(panel);
    StepPanel(panel);
    ASSERT_EQ(panel->openState, MenuCommandPanel::Active);
    // Category 0 shows 4 cells for its 2 items: the empty places cannot be chosen.
    EXPECT_EQ(panel->CategoryColumns(0), 4);
    EXPECT_FALSE(panel->DecideShownCell(3, 0, false));
    EXPECT_FALSE(panel->DecideShownCell(-1, 0, false));
    // The disabled cell is answered (its notice) but not chosen.
    EXPECT_TRUE(panel->DecideShownCell(1, 1, false));
    EXPECT_TRUE(chosen.empty());
    EXPECT_TRUE(panel->DecideShownCell(2, 1, false));
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0], (PanelCursor{1, 22}));
    // With closeOnSelect the choice closes the panel.
    panel->closeOnSelect = 1;
    EXPECT_TRUE(panel->DecideShownCell(0, 0, false));
    EXPECT_EQ(panel->openState, MenuCommandPanel::Closing);
}

// A panel its menu keeps (as the battle's sub panel): its update runs while it waits with input
// off and after it has closed, its close leaves it in the tree, and its cursor and pointer
// answer in entry groups (category k is group k + 1 beside main commands).
struct KeptPanel : MenuCommandPanel {
    void OnUpdate() override { ++updates; }
    int updates = 0;
};

TEST_F(MenuCommandPanelShowTest, AKeptPanelPollsWhileItWaitsAndStaysInTheTreeOnceClosed) {
    auto* kept = NewMenuWindow<KeptPanel>();
    ASSERT_NE(kept, nullptr);
    kept->Open(0, nullptr);
    for (const u8 keep : {u8{1}, u8{0}}) {
        kept->keptInTree = keep;
        kept->Show(Lists{ShowRow(2, 100), ShowRow(2, 10), ShowRow(3, 20)}, 0, 0);
        StepPanel(kept);
        StepPanel(kept);
        ASSERT_EQ(kept->openState, MenuCommandPanel::Active);
        ASSERT_TRUE(kept->DecideShownCell(2, 1, false));
        EXPECT_EQ(kept->cursor, (PanelCursor{2, 2}));
        kept->pointerCell = PanelCursor{1, 0};
        EXPECT_EQ(kept->PointerEntry(), (PanelCursor{2, 0}));
        kept->pointerCell = PanelCursor{1, -1};
        EXPECT_EQ(kept->PointerEntry(), (PanelCursor{0, 1}));
        kept->pointerCell = PanelCursor{0, -2};
        EXPECT_LT(kept->PointerEntry().index, 0);
        kept->pointerCell = PanelCursor{-1, -1};
        const int before = kept->updates;
        kept->SetInputEnabled(false, false);
        StepPanel(kept);
        EXPECT_EQ(kept->updates, before + 1);
        kept->SetInputEnabled(true, true);
        kept->Close(true);
        EXPECT_EQ(kept->openState, MenuCommandPanel::Closed);
        EXPECT_EQ((kept->stateFlags & MenuWindowState::Parked) == 0, keep != 0) << int(keep);
        StepPanel(kept);
        EXPECT_EQ(kept->updates, before + 2);
    }
    RemoveModalWindow(g_menuSystem.modal, kept);
    if (kept->parent == nullptr) {
        MenuWindow::Delete(kept);
    }
}

} // namespace
