// The base panel's answer to a decided entry and the pointer test on a context menu's rows.
#include "BattleMenuTestSupport.h"
#include "../menu/MenuPaneTestSupport.h"
#include "kivo/application/battlemenu/BattleActionMenu.h"
#include "kivo/application/battlemenu/BattleCommandMain.h"
#include "kivo/application/battlemenu/ContextMenu.h"
#include "kivo/framework/MenuContextMenu.h"
#include "kivo/framework/MenuContextMenuItems.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuInputState.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/RootParam.h"

using namespace Kivo::Application;
using Kivo::Framework::ContextMenuInfo;
using Kivo::Framework::MenuCommandPanel;
namespace Pane = Kivo::Framework::ContextMenuPane;

namespace {

class PanelAndMenuCallbacksTest : public battlemenu_test::BattleMenuTest {
protected:
    void SetUp() override {
        BattleMenuTest::SetUp();
        ContextMenu::Create();
        ASSERT_NE(g_contextMenu, nullptr);
    }
    void TearDown() override {
        Kivo::Framework::g_menuInputState.source = Kivo::Framework::InputSourcePad;
        ContextMenu::Destroy();
        if (layoutTree != nullptr) {
            layoutTree->finalize();
            ks::lyt::RootPane::destroy(layoutTree);
            ks::lyt::RootParam::destroy(layoutRoot);
        }
        BattleMenuTest::TearDown();
    }
    // The action menu's list of `rows` rows: background, button and highlight in each.
    void GiveActionMenuRows(int rows) {
        using T = ks::lyt::PaneType;
        layoutRoot = ks::lyt::RootParam::create(pool.get());
        ks::lyt::PaneParamBase* listPane = menutest::AddHashedPane(layoutRoot, T::List, Pane::List, 200, 20.0f * rows);
        ks::lyt::PaneParamBase* row = menutest::AddHashedPane(listPane, T::Group, 0x100u, 200, 20);
        menutest::AddHashedPane(row, T::Group, Pane::RowBackground, 200, 20);
        menutest::AddHashedPane(row, T::Button, Pane::RowButton, 200, 20);
        menutest::AddHashedPane(row, T::Image, Pane::RowHighlight, 200, 20);
        menutest::SetListGrid(listPane, static_cast<u16>(rows), 1, 200, 20);
        layoutTree = ks::lyt::RootPane::create({layoutRoot, pool.get(), 0});
        layoutTree->initializePostConstruction();
        ASSERT_TRUE(Kivo::Framework::BuildDrawObjectsFromPanes(g_battleActionMenu, layoutTree));
    }
    static void PointAt(f32 x, f32 y) {
        Kivo::Framework::g_menuInputState.pointer.x = x;
        Kivo::Framework::g_menuInputState.pointer.y = y;
    }
    ks::lyt::RootParam* layoutRoot = nullptr;
    ks::lyt::RootPane* layoutTree = nullptr;
};

TEST_F(PanelAndMenuCallbacksTest, NotifyDecideCallsBackAndFinishesOnlyWhenAsked) {
    struct Case {
        bool callback, finish;
        bool wantClosing;
    } cases[] = {{false, false, false}, {true, false, false}, {false, true, true}, {true, true, true}};
    for (const Case& c : cases) {
        ContextMenu::Submit(BattleCommandRequest::FromFlags(unit, 0, 0, false));
        for (int i = 0; i < 3; ++i)
            Frame();
        MenuCommandPanel* panel = g_battleCommandMain;
        ASSERT_EQ(panel->openState, MenuCommandPanel::Active);
        int calls = 0;
        u16 seen = 0;
        panel->decideCallback = nullptr;
        if (c.callback) {
            panel->decideCallback = [&](const ContextMenuInfo& e) {
                ++calls;
                seen = e.value;
            };
        }
        panel->finishOnDecide = c.finish ? 1 : 0;
        ContextMenuInfo entry;
        entry.value = 4;
        EXPECT_EQ(panel->NotifyDecide(entry), c.wantClosing) << c.callback << c.finish;
        EXPECT_EQ(calls, c.callback ? 1 : 0);
        if (c.callback) {
            EXPECT_EQ(seen, 4);
        }
        EXPECT_EQ(panel->openState, c.finish ? MenuCommandPanel::Closing : MenuCommandPanel::Active);
        panel->decideCallback = nullptr;
        panel->finishOnDecide = 0;
        panel->CloseNow();
        g_contextMenu->state = ContextMenu::StateIdle;
        Frame();
    }
}

TEST_F(PanelAndMenuCallbacksTest, TheRowVisitorFillsItsThreeSlots) {
    GiveActionMenuRows(2);
    ContextMenu::Submit(BattleCommandRequest::FromFlags(unit, 5, 0, false));
    Frame();
    auto* lo = dynamic_cast<Kivo::Framework::MenuListDrawObject*>(g_battleActionMenu->listObject);
    ASSERT_NE(lo, nullptr);
    const auto* grid = dynamic_cast<const ks::lyt::ListPane*>(lo->pane);
    ASSERT_NE(grid, nullptr);
    const Kivo::Framework::ContextItemPanes panes = Kivo::Framework::CollectContextItemPanes(grid->getItem(1));
    ASSERT_NE(panes.background(), nullptr);
    ASSERT_NE(panes.button(), nullptr);
    ASSERT_NE(panes.highlight(), nullptr);
    EXPECT_EQ(panes.button()->getType(), static_cast<u32>(ks::lyt::PaneType::Button));
    EXPECT_EQ(panes.highlight()->getParam()->templateHashId, Pane::RowHighlight) << "found by its layout name";
    EXPECT_EQ(Kivo::Framework::CollectContextItemPanes(nullptr).button(), nullptr);
}

TEST_F(PanelAndMenuCallbacksTest, PointerOnItemCountsTheButtonsEdgesAndAnswersTrueForUnknownIds) {
    GiveActionMenuRows(6);
    ContextMenu::Submit(BattleCommandRequest::FromFlags(unit, 5, 0, false));
    Frame();
    ASSERT_GE(g_battleActionMenu->items.size(), 3u);
    const i16 id = static_cast<i16>(g_battleActionMenu->items[2].value);
    auto* lo = dynamic_cast<Kivo::Framework::MenuListDrawObject*>(g_battleActionMenu->listObject);
    ASSERT_NE(lo, nullptr);
    const auto* grid = dynamic_cast<const ks::lyt::ListPane*>(lo->pane);
    ASSERT_NE(grid, nullptr);
    ks::lyt::PaneBase* button = Kivo::Framework::CollectContextItemPanes(grid->getItem(2)).button();
    ASSERT_NE(button, nullptr);
    const Kivo::Framework::MenuDrawObject* object = nullptr;
    const auto* list = g_battleActionMenu->drawObjects;
    for (u32 k = 0; k < list->count; ++k)
        if (list->objects[k] != nullptr && list->objects[k]->pane == button) object = list->objects[k];
    ASSERT_NE(object, nullptr);
    const Kivo::Framework::MenuDrawObject::Rect r = object->GetPaneRect(true);

    PointAt(r.x + r.w, r.y + r.h);
    EXPECT_TRUE(g_battleActionMenu->IsPointerOnItem(id)) << "the right and bottom edges are inside";
    PointAt(r.x + r.w + 1, r.y + r.h / 2);
    EXPECT_FALSE(g_battleActionMenu->IsPointerOnItem(id));
    PointAt(r.x - 1, r.y);
    EXPECT_FALSE(g_battleActionMenu->IsPointerOnItem(id));
    EXPECT_TRUE(g_battleActionMenu->IsPointerOnItem(999)) << "no row has that id";
}

} // namespace
