// The shop's windows over the sample layout "mn_shop" (layout 8, read through the menu
// resources): the rows' list table takes its cells from the row panes, and the quantity
// window's limited-stock box moves the stock and in-use lines apart while it is hidden.

#include "../menu/SampleLayoutTestSupport.h"
#include "kivo/application/shop/ShopBuySell.h"
#include "kivo/application/shop/ShopCommon.h"
#include "kivo/application/shop/ShopMenu.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"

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
    static constexpr int ShopLayoutId = 8, ListPart = 1, QuantityPart = 8;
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

} // namespace
