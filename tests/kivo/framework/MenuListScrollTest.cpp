// A list table over a list pane with a vertical scroll pane: scrolling just far enough to show
// an item.
#include "kivo/framework/MenuListTable.h"

#include <gtest/gtest.h>

#include <cstring>

#include "AreaPool.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuWindow.h"
#include "ks/lyt/ListPane.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/RootParam.h"
#include "ks/lyt/ScrollPane.h"
#include "ks/util/LittleEndian.h"
#include "support/RegisteredPool.h"

using namespace Kivo::Framework;

namespace {

class PlainWindow : public MenuWindowWrap {
public:
    u64 Procedure(const WindowMsg&) override { return 0; }
};

TEST(MenuListScrollTest, ScrollingToAnItemMovesTheViewOnlyAsFarAsItNeeds) {
    framework_test::AreaPool area(8, 1u << 20, "list scroll test");
    kivo::test::RegisteredPool pool{4u << 20, "list scroll panes"};
    ks::lyt::RootParam* root = ks::lyt::RootParam::create(pool.get());
    ks::lyt::PaneParamBase* block = root->addChild(static_cast<u32>(ks::lyt::PaneType::List));
    block->getData().size[1] = 100.0f;
    u8* b = block->getBody();
    const f32 cell = 25.0f;
    u32 bits;
    std::memcpy(&bits, &cell, 4);
    ks::util::storeLE32(b + ks::lyt::ListRecord::CellHeight, bits);
    ks::util::storeLE16(b + ks::lyt::ListRecord::Rows, 4);
    block->addChild(static_cast<u32>(ks::lyt::PaneType::Group));
    static_cast<ks::lyt::ListParam*>(block)->getItemRoot(0)->addChild(static_cast<u32>(ks::lyt::PaneType::Scroll));
    ks::lyt::RootPane* tree = ks::lyt::RootPane::create({root, pool.get(), 0});
    tree->initializePostConstruction();
    auto* pane = dynamic_cast<ks::lyt::ListPane*>(tree->getFirstChild());
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(pane->getScrollPane(0), nullptr);

    PlainWindow* window = NewMenuWindow<PlainWindow>();
    ASSERT_NE(window, nullptr);
    window->height = 100; // four rows of 25
    MenuListTable t;
    t.listPane = pane;
    t.listWindow = window;
    t.columnCount = 1;
    t.itemHeight = 25;
    t.itemCount = 20;
    struct Step {
        i32 item;
        i16 scrollRow;
    } steps[] = {{2, 0}, {9, 6}, {7, 6}, {3, 3}, {19, 16}, {-1, 16}};
    for (const Step& s : steps) {
        t.ScrollToItem(0, s.item, false);
        EXPECT_EQ(t.scrollRow, s.scrollRow) << "item " << s.item;
    }
    // Without a scroll pane in that group nothing moves.
    t.ScrollToItem(1, 0, false);
    EXPECT_EQ(t.scrollRow, 16);

    MenuWindow::Delete(window);
    tree->finalize();
    ks::lyt::RootPane::destroy(tree);
    ks::lyt::RootParam::destroy(root);
}

} // namespace
