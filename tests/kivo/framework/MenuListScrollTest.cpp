// A list table over a list pane with a vertical scroll pane: scrolling just far enough to show
// an item.
#include "kivo/framework/MenuListTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "AreaPool.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuSe.h"
#include "ks/lyt/ButtonPane.h"
#include "kivo/framework/MenuWindow.h"
#include "ks/lyt/ListPane.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/RootParam.h"
#include "ks/lyt/ScrollPane.h"
#include "ks/util/LittleEndian.h"
#include "support/RegisteredPool.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/Texture.h"
#include "kivo/framework/MenuChipTexture.h"
#include "support/CommandRecords.h"

using namespace Kivo::Framework;

namespace {

class PlainWindow : public MenuWindowWrap {
public:
    u64 Procedure(const WindowMsg&) override { return 0; }
};

// A list pane 100 units high of four rows of 25, its row group holding a scroll pane; the tree is
// torn down with the fixture.
struct ScrollingListTree {
    explicit ScrollingListTree(kivo::test::RegisteredPool& pool) {
        root = ks::lyt::RootParam::create(pool.get());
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
        tree = ks::lyt::RootPane::create({root, pool.get(), 0});
        tree->initializePostConstruction();
        pane = dynamic_cast<ks::lyt::ListPane*>(tree->getFirstChild());
    }
    ~ScrollingListTree() {
        tree->finalize();
        ks::lyt::RootPane::destroy(tree);
        ks::lyt::RootParam::destroy(root);
    }
    ks::lyt::RootParam* root = nullptr;
    ks::lyt::RootPane* tree = nullptr;
    ks::lyt::ListPane* pane = nullptr;
};

TEST(MenuListScrollTest, ScrollingToAnItemMovesTheViewOnlyAsFarAsItNeeds) {
    framework_test::AreaPool area(8, 1u << 20, "list scroll test");
    kivo::test::RegisteredPool pool{4u << 20, "list scroll panes"};
    ScrollingListTree list(pool);
    ks::lyt::ListPane* pane = list.pane;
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
}

// The list's own scroll area shows an item the least it can, never past the content's ends;
// a column without an area leaves everything as it is.
TEST(MenuListScrollTest, ScrollListToItemMovesTheColumnsAreaWithinItsContent) {
    framework_test::AreaPool area(8, 1u << 20, "list scroll area test");
    kivo::test::RegisteredPool pool{4u << 20, "list scroll area panes"};
    ScrollingListTree list(pool);
    ks::lyt::ListPane* pane = list.pane;
    ASSERT_NE(pane, nullptr);
    ks::lyt::ScrollPane* rows = pane->getScrollPane(0);
    ASSERT_NE(rows, nullptr);
    pane->setColRow(1, 20);
    rows->axis.viewExtent = 100.0f;

    MenuListTable t;
    t.listPane = pane;
    t.columnCount = 1;
    t.itemCount = 20;
    auto first = [&] {
        return static_cast<i32>(std::lround((rows->axis.origin - rows->axis.targetPosition) / rows->axis.step));
    };
    struct Step {
        i32 item;
        i32 first;
    } steps[] = {{2, 0}, {9, 6}, {7, 6}, {3, 3}, {19, 16}, {30, 16}, {0, 0}};
    for (const Step& s : steps) {
        ScrollListToItem(&t, 0, s.item, true);
        EXPECT_EQ(first(), s.first) << "item " << s.item;
    }
    ScrollListToItem(&t, 0, 9, true);
    ScrollListToItem(&t, 1, 0, true);
    ScrollListToItem(nullptr, 0, 0, true);
    EXPECT_EQ(first(), 6);
    EXPECT_EQ(ComputeScrollOffset(nullptr, 3, true), -1);
}

// A list over a list pane keeps its windows in layout units: its draw window stands where the
// pane's rows have scrolled to, and its edge fades are drawn a quarter of that size, in the
// menu's units.
TEST(MenuListScrollTest, ALayoutListsDrawWindowFollowsThePaneAndItsFadesComeInMenuUnits) {
    framework_test::AreaPool area(8, 1u << 20, "list follow test");
    kivo::test::RegisteredPool pool{4u << 20, "list follow panes"};
    ScrollingListTree list(pool);
    ASSERT_NE(list.pane, nullptr);
    list.pane->setColRow(1, 20);
    list.pane->getScrollPane(0)->axis.viewExtent = 100.0f;
    PlainWindow* shown = NewMenuWindow<PlainWindow>();
    PlainWindow* content = NewMenuWindow<PlainWindow>();
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(content, nullptr);
    shown->width = 200;
    shown->height = 100;
    content->height = 500;
    ChipTexture shade;
    shade.texture = std::make_shared<Ov::Graphics::Texture>();
    shade.flags = ChipTexture::Loaded;
    shade.width = shade.height = 16;
    MenuListTable t;
    t.listPane = list.pane;
    t.listWindow = shown;
    t.contentWindow = content;
    t.columnCount = 1;
    t.itemHeight = 25;
    t.halfCellHeight = 12;
    t.itemCount = 20;
    t.shadeTextureA = t.shadeTextureB = &shade;
    t.flags |= ListFlag::VerticalShading;

    t.scrollRow = 2;
    t.ScrollListPane(0);
    list.pane->callScrollValueUpdate();
    const WindowMsg update{WindowMsgId::Update, 0, 0, 0};
    t.DrawProcedure(update);
    EXPECT_EQ(content->y, 0.0f) << "without the follow flag the draw window stays";
    t.flags |= ListFlag::FollowsPane;
    t.DrawProcedure(update);
    EXPECT_EQ(content->y, -50.0f);

    // Rows hidden above and below: both strips, each as wide as the shown rows' quarter.
    Ov::Graphics::CommandContext context;
    context.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(8, 1u << 16));
    t.DrawEdgeFadesVertical(context);
    f32 right = 0, bottom = 0;
    int quads = 0;
    for (const kivo::test::CommandRecord& r : kivo::test::ReadCommandRecords(context.GetFirst())) {
        if (r.opcode != 0x09) continue;
        ++quads;
        const u8* vertices = r.Pointer(0);
        for (int v = 0; v < 4; ++v) {
            f32 x, y;
            std::memcpy(&x, vertices + 24 * v + 12, 4);
            std::memcpy(&y, vertices + 24 * v + 16, 4);
            right = std::max(right, x);
            if (quads <= 2) bottom = std::max(bottom, y);
        }
    }
    EXPECT_EQ(quads, 4);
    EXPECT_EQ(right, 50.0f);
    EXPECT_EQ(bottom, 3.0f) << "the top strip is a quarter of half a row";
    context.Init();
    MenuWindow::Delete(shown);
    MenuWindow::Delete(content);
}

// The buttons inside a list's rows: the pad sets their looks, the pointer's touch moves the
// cursor and its click decides once.
class EventWindow : public MenuWindowWrap {
public:
    u64 Procedure(const WindowMsg& msg) override {
        if (msg.id == WindowMsgId::ListEvent)
            events.push_back({static_cast<i32>(msg.param1), static_cast<i32>(msg.param2)});
        return 0;
    }
    std::vector<std::pair<i32, i32>> events;
};

std::vector<i32> g_played;
i32 RecordSe(i32 id, f32) {
    g_played.push_back(id);
    return 0;
}

TEST(MenuListScrollTest, RowButtonsFollowThePadAndTakeThePointersTouchAndClick) {
    framework_test::AreaPool area(8, 1u << 20, "list button test");
    kivo::test::RegisteredPool pool{4u << 20, "list button panes"};
    ks::lyt::RootParam* root = ks::lyt::RootParam::create(pool.get());
    root->getData().size[0] = root->getData().size[1] = 100.0f;
    ks::lyt::PaneParamBase* block = root->addChild(static_cast<u32>(ks::lyt::PaneType::List));
    block->getData().size[0] = 100.0f;
    block->getData().size[1] = 75.0f;
    u8* b = block->getBody();
    const f32 cell = 25.0f;
    u32 bits;
    std::memcpy(&bits, &cell, 4);
    ks::util::storeLE32(b + ks::lyt::ListRecord::CellHeight, bits);
    ks::util::storeLE16(b + ks::lyt::ListRecord::Rows, 3);
    ks::util::storeLE16(b + ks::lyt::ListRecord::Columns, 1);
    ks::lyt::PaneParamBase* row = block->addChild(static_cast<u32>(ks::lyt::PaneType::Group));
    row->getData().size[0] = 100.0f;
    row->getData().size[1] = 25.0f;
    ks::lyt::PaneParamBase* button = row->addChild(static_cast<u32>(ks::lyt::PaneType::Button));
    button->getData().size[0] = 100.0f;
    button->getData().size[1] = 25.0f;
    button->hashId = 0x5A17B0u;
    ks::lyt::RootPane* tree = ks::lyt::RootPane::create({root, pool.get(), 0});
    tree->initializePostConstruction();
    auto* pane = dynamic_cast<ks::lyt::ListPane*>(tree->getFirstChild());
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(pane->getItemCount(), 3u);
    ks::lyt::UpdateContext ctx;
    tree->update(ctx);

    EventWindow* owner = NewMenuWindow<EventWindow>();
    PlainWindow* window = NewMenuWindow<PlainWindow>();
    ASSERT_NE(owner, nullptr);
    ASSERT_NE(window, nullptr);
    owner->Open(0, nullptr);
    window->height = 75;
    MenuListTable t;
    t.owner = owner;
    t.listPane = pane;
    t.listWindow = window;
    t.columnCount = 1;
    t.itemHeight = 25;
    t.SetItemCount(3);

    // Without a hash the rows have no buttons and the pointer passes through.
    EXPECT_EQ(t.ItemButton(0), nullptr);
    EXPECT_FALSE(t.TakePointerHits());
    t.SetItemButtonHash(0x5A17B0u);
    for (i32 i = 0; i < 3; ++i)
        ASSERT_NE(t.ItemButton(i), nullptr) << "row " << i;
    EXPECT_EQ(t.ItemButton(3), nullptr);

    // The pad's looks: set only when they differ; the hovered look is held against the pointer.
    EXPECT_TRUE(t.SetItemButtonState(1, ks::lyt::ButtonHover));
    EXPECT_FALSE(t.SetItemButtonState(1, ks::lyt::ButtonHover));
    EXPECT_EQ(t.ItemButton(1)->getButtonState(), ks::lyt::ButtonHover);
    EXPECT_EQ(t.ItemButton(1)->hoverForced, 1);
    EXPECT_TRUE(t.SetItemButtonState(1, ks::lyt::ButtonSelected));
    EXPECT_EQ(t.ItemButton(1)->hoverForced, 0);
    // Toggles applied again release a chosen row that no toggle holds.
    t.ApplyToggleStates(true);
    EXPECT_EQ(t.ItemButton(1)->getButtonState(), ks::lyt::ButtonNormal);

    MenuSePlayer played = g_menuSePlayer;
    g_menuSePlayer = RecordSe;
    g_played.clear();
    t.SetCursorImmediate(0, false);
    // A touch on row 2 moves the cursor there with the touch sound.
    t.ItemButton(2)->moveToState(ks::lyt::ButtonHover, true);
    owner->events.clear();
    EXPECT_TRUE(t.TakePointerHits());
    EXPECT_EQ(t.CurrentIndex(), 2);
    EXPECT_EQ(g_played, std::vector<i32>{MenuSe::Hover});
    ASSERT_FALSE(owner->events.empty());
    EXPECT_EQ(owner->events.front(), (std::pair<i32, i32>{2, 2}));
    // On the cursor's own row the touch is nothing new.
    owner->events.clear();
    EXPECT_FALSE(t.TakePointerHits());
    EXPECT_TRUE(owner->events.empty());
    // A click (the latch a release leaves) decides that row once.
    t.ItemButton(2)->selectLatched = 1;
    EXPECT_TRUE(t.TakePointerHits());
    ASSERT_FALSE(owner->events.empty());
    EXPECT_EQ(owner->events.back().first, 17);
    EXPECT_NE(std::find(owner->events.begin(), owner->events.end(), std::pair<i32, i32>{3, 2}), owner->events.end());
    EXPECT_FALSE(t.TakePointerHits());
    // A disabled row takes no touch.
    t.ItemButton(0)->moveToState(ks::lyt::ButtonHover, true);
    t.ItemButton(0)->buttonEnabled = 0;
    EXPECT_FALSE(t.TakePointerHits());
    g_menuSePlayer = played;

    MenuWindow::Delete(window);
    MenuWindow::Delete(owner);
    tree->finalize();
    ks::lyt::RootPane::destroy(tree);
    ks::lyt::RootParam::destroy(root);
}

} // namespace
