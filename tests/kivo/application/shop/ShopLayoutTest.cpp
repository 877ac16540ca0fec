// The shop's windows over the sample layout "mn_shop" (layout 8, read through the menu
// resources): the rows' list table takes its cells from the row panes, the quantity window's
// limited-stock box moves the stock and in-use lines apart while it is hidden, the recipe
// tree's help pointer follows its rows, and the hire's class status finds its unit model pane.

#include "../menu/SampleLayoutTestSupport.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/shop/EmployWindows.h"
#include "kivo/application/shop/ShopBlendItemInfo.h"
#include "kivo/application/shop/ShopBuySell.h"
#include "kivo/application/shop/ShopCommon.h"
#include "kivo/application/shop/ShopMenu.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuCursor.h"
#include "kivo/framework/MenuLayer.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneAnim.h"

namespace {

using Kivo::Application::ShopBuySell;
using Kivo::Application::ShopCommon;
using Kivo::Application::ShopPaneBySerial;
namespace F = Kivo::Framework;

class ShopLayoutTest : public sample_layout_test::SampleLayoutTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        LoadSampleLayouts({}, {}, {{ShopLayoutId, {"mn_shop", "shop.txt"}}});
        F::InitMenuSystem();
    }
    void TearDown() override {
        F::ShutdownMenuSystem();
        UnloadSampleLayouts();
        FileLayerTest::TearDown();
    }
    static constexpr int ShopLayoutId = 8, ListPart = 1, QuantityPart = 8, StatusPart = 4, TreePart = 10;
};

TEST_F(ShopLayoutTest, TheRowsListTableTakesOneColumnOfTheRowPanesCells) {
    ShopCommon list;
    ASSERT_TRUE(list.LoadLayout(ShopLayoutId, ListPart));
    list.SetupListTable();
    const F::MenuDrawObject* first = ShopPaneBySerial(&list, ShopCommon::NameSerial);
    const F::MenuDrawObject* second = ShopPaneBySerial(&list, ShopCommon::NameSerial + 1);
    const F::MenuDrawObject* band = ShopPaneBySerial(&list, ShopCommon::CursorSerial);
    ASSERT_FALSE(first->IsDummy());
    EXPECT_EQ(list.listTable.itemHeight, static_cast<u16>(second->y - first->y));
    EXPECT_EQ(list.listTable.itemWidth, static_cast<u16>(band->w));
    EXPECT_EQ(list.listTable.viewRows, ShopCommon::VisibleRows);
    // The cursor band stands on the table's cursor cell.
    for (u16 id = 1; id <= 12; ++id) {
        list.rows.push_back({id, 10, 1});
    }
    list.SetListCount(12);
    list.SetView(3, 5);
    list.Draw();
    EXPECT_TRUE(band->IsVisible());
    EXPECT_EQ(band->y, ShopPaneBySerial(&list, ShopCommon::NameSerial + 2)->y);
    list.SetView(3, -1);
    list.Draw();
    EXPECT_FALSE(band->IsVisible());
    list.ReleaseLayout();
}

TEST_F(ShopLayoutTest, AHiddenLimitedStockBoxMovesTheStockAndInUseLinesApartByHalfItsHeight) {
    struct Case {
        i32 left;
        bool shown;
    };
    for (const Case c : {Case{-1, false}, Case{5, true}}) {
        SCOPED_TRACE(c.left);
        ShopBuySell w;
        ASSERT_TRUE(w.LoadLayout(ShopLayoutId, QuantityPart));
        F::MenuDrawObject* box = ShopPaneBySerial(&w, ShopBuySell::LimitedBoxSerial);
        const F::MenuDrawObject* above = ShopPaneBySerial(&w, ShopBuySell::StockLineSerial);
        const F::MenuDrawObject* below = ShopPaneBySerial(&w, ShopBuySell::InUseSerial);
        ASSERT_FALSE(box->IsDummy());
        ASSERT_FALSE(above->IsDummy());
        const f32 aboveY = above->y, belowY = below->y, half = box->h / 2;
        ASSERT_GT(half, 0.0f);
        w.PlaceLimitedBox(c.left);
        EXPECT_EQ(box->IsVisible(), c.shown);
        EXPECT_EQ(ShopPaneBySerial(&w, ShopBuySell::LimitedSerial)->IsVisible(), c.shown);
        EXPECT_EQ(above->y, c.shown ? aboveY : aboveY - half);
        EXPECT_EQ(below->y, c.shown ? belowY : belowY + half);
        w.ReleaseLayout();
    }
}

TEST_F(ShopLayoutTest, TheRecipeTreesHelpPointerStandsAtTheCursorsEntryThroughTheHelpWindow) {
    using Kivo::Application::MenuHelp;
    using Kivo::Application::ShopBlendItemInfo;
    F::MenuCursor* cursor = F::CreateMenuCursor(nullptr);
    ASSERT_NE(cursor, nullptr);
    MenuHelp::CreateAll();
    ShopBlendItemInfo tree;
    ASSERT_TRUE(tree.LoadLayout(ShopLayoutId, TreePart));
    tree.CalcRowMetrics();
    const F::MenuDrawObject* header = ShopPaneBySerial(&tree, ShopBlendItemInfo::HeaderButtonSerial);
    const F::MenuDrawObject* anchor = ShopPaneBySerial(&tree, ShopBlendItemInfo::RowPointerAnchorSerial);
    const f32 step = ShopPaneBySerial(&tree, ShopBlendItemInfo::RowPane(1, 0))->y -
                     ShopPaneBySerial(&tree, ShopBlendItemInfo::RowPane(0, 0))->y;
    ASSERT_FALSE(anchor->IsDummy());
    ASSERT_GT(step, 0.0f);
    struct Case {
        i32 row, x, y;
    };
    const Case cases[] = {
        {0, static_cast<i32>(header->x), static_cast<i32>(header->y + header->h / 2)},
        {1, static_cast<i32>(anchor->x), static_cast<i32>(anchor->y)},
        {4, static_cast<i32>(anchor->x), static_cast<i32>(anchor->y + 3 * step)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        tree.rowCursor = c.row;
        tree.UpdateHelpPointer();
        EXPECT_EQ(cursor->cursorOwner, &tree);
        EXPECT_EQ(cursor->requestX, c.x);
        EXPECT_EQ(cursor->requestY, c.y);
        EXPECT_EQ(cursor->shown, 1);
    }
    // Message 28 of another kind is no pointer; no record lets the cursor go for the tree, and
    // another owner's pointer is left alone.
    MenuHelp* help = MenuHelp::GetCurrent();
    (void)help->Send(F::WindowMsgId::Command, 3, 0);
    EXPECT_EQ(cursor->cursorOwner, &tree);
    (void)help->Send(F::WindowMsgId::Command, 0, MenuHelp::PointerCommand);
    EXPECT_EQ(cursor->shown, 0);
    EXPECT_EQ(cursor->cursorOwner, nullptr);
    tree.UpdateHelpPointer();
    F::MenuCursorRequest other;
    other.owner = help;
    other.x = 7;
    (void)cursor->Send(F::WindowMsgId::Command, reinterpret_cast<u64>(&other), F::MenuCursorCommand::Place);
    (void)help->Send(F::WindowMsgId::Command, 0, MenuHelp::PointerCommand);
    EXPECT_EQ(cursor->cursorOwner, help) << "the release names the tree, not the cursor's new owner";
    tree.ReleaseLayout();
    MenuHelp::DestroyAll();
    F::DestroyMenuCursor();
}

TEST_F(ShopLayoutTest, TheClassStatusFindsItsUnitModelPanesRenderStateAndTakesItForEachCandidate) {
    using Kivo::Application::ShopEmployClassStatusWindow;
    ShopEmployClassStatusWindow w;
    ASSERT_TRUE(w.LoadLayout(ShopLayoutId, StatusPart));
    F::MenuDrawObject* model = w.FindDrawObject(ShopEmployClassStatusWindow::UnitModelPane);
    ASSERT_FALSE(model->IsDummy()) << "a pane of the sample's layout hashes to the unit model pane's id";
    w.ResetModelRenderState();
    EXPECT_EQ(w.renderStateMaterial, 0);
    EXPECT_FALSE(ks::lyt::isPaneAnimPlaying(model->pane->animState, "RenderState"));
    w.ApplyModelRenderState();
    EXPECT_TRUE(ks::lyt::isPaneAnimPlaying(model->pane->animState, "RenderState"));
    w.ResetModelRenderState();
    EXPECT_FALSE(ks::lyt::isPaneAnimPlaying(model->pane->animState, "RenderState")) << "the reset stops it";
    // A layout part without the pane has no entry to take.
    ShopEmployClassStatusWindow bare;
    ASSERT_TRUE(bare.LoadLayout(ShopLayoutId, ListPart));
    bare.ResetModelRenderState();
    EXPECT_EQ(bare.renderStateMaterial, -1);
    bare.ApplyModelRenderState();
    bare.ReleaseLayout();
    w.ReleaseLayout();
}

} // namespace
