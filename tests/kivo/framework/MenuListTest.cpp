// List tables and list draw objects over parts data from the parts-data writer.
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuListWindowMove.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AreaPool.h"
#include "kivo/framework/MenuChipTexture.h"
#include "kivo/framework/InputDeviceManager.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuPartsData.h"
#include "writers/PartsDataWriter.h"

using namespace Kivo::Framework;

namespace {

class PlainWindow : public MenuWindowWrap {
public:
    u64 Procedure(const WindowMsg&) override { return 0; }
};

class MenuListTest : public ::testing::Test {
protected:
    void SetUp() override {
        area = std::make_unique<framework_test::AreaPool>(8, 8u << 20, "menu test");
        InitMenuSystem();
        owner = NewMenuWindow<PlainWindow>();
        owner->Open(0, nullptr);
        MenuWindow::AddChild(GetMenuRootWindow(0)->root, owner);
    }
    void TearDown() override {
        ShutdownMenuSystem();
        ReleaseMenuTables();
        area.reset();
    }
    MenuListDrawObject* BuildList(const std::string& windows) {
        kivo::tools::PartsDataDesc desc;
        std::string error;
        EXPECT_TRUE(kivo::tools::parsePartsDataText("pack id=7\n" + windows, desc, error)) << error;
        block = kivo::tools::partsDataBlock(desc);
        EXPECT_TRUE(parts.Parse(block.data(), block.size()));
        EXPECT_TRUE(BuildDrawObjectsFromParts(owner, &parts, 0));
        return owner->drawObjects != nullptr ? dynamic_cast<MenuListDrawObject*>(owner->drawObjects->Get(0)) : nullptr;
    }

    std::unique_ptr<framework_test::AreaPool> area;
    PlainWindow* owner = nullptr;
    kivo::tools::Bytes block;
    PartsData parts;
};

TEST_F(MenuListTest, TrimScrollKeepsTheItemUnderTheCursorOrLandsOnTheLastColumn) {
    struct Case {
        i16 scroll, columns, cursor;
        i16 wantScroll, wantCursor;
    } cases[] = {
        {3, 5, 0, 2, 1}, // the same item stays under the cursor
        {3, 3, 0, 0, 2}, // the cursor lands on the last column
        {0, 5, 0, 0, 0}, // nothing to trim
        {3, 6, 0, 3, 0}, // the view ends inside the list
    };
    for (const Case& c : cases) {
        MenuListTableDesc desc;
        desc.owner = owner;
        desc.columns = c.columns;
        desc.itemWidth = 40;
        desc.itemHeight = 20;
        MenuListTable* t = CreateMenuListTable(desc);
        ASSERT_NE(t, nullptr);
        MenuWindow::AddChild(owner, t->listWindow);
        t->listWindow->width = 130; // three whole columns
        t->scrollColumn = c.scroll;
        t->scrollRow = 1;
        t->cursorColumn = c.cursor;
        t->contentWindow->x = -40.0f * c.scroll;
        t->contentWindow->y = -20.0f;
        t->contentWindow->move.direction = 1;
        EXPECT_EQ(t->VisibleColumns(), 3);
        EXPECT_EQ(t->TrimScroll(), 1);
        EXPECT_EQ(t->scrollColumn, c.wantScroll) << c.scroll << "/" << c.columns;
        EXPECT_EQ(t->cursorColumn, c.wantCursor) << c.scroll << "/" << c.columns;
        EXPECT_EQ(t->contentWindow->x, -40.0f * c.wantScroll);
        EXPECT_EQ(t->contentWindow->y, -20.0f);
        // A changed offset ends the content window's eased move.
        EXPECT_EQ(t->contentWindow->move.direction, c.wantScroll != c.scroll ? 0 : 1);
    }
}

TEST_F(MenuListTest, AttachOfARecordListBuildsTheItemWindow) {
    MenuListDrawObject* list = BuildList("window index=0 x=0 y=0 w=200 h=200\n"
                                         "list id=4 x=10 y=20 w=60 h=90 window=1 columns=2 rows=3\n"
                                         "window index=1 x=2 y=3 w=30 h=30 flags=1\n"
                                         "group id=1 x=0 y=0 w=30 h=30\n"
                                         "text id=2 depth=1 x=4 y=4 w=20 h=10\n");
    ASSERT_NE(list, nullptr);
    MenuListTable* t = list->table;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->columnCount, 2);
    EXPECT_EQ(t->itemsPerPage, 6);
    EXPECT_EQ(t->itemWidth, 30);
    EXPECT_EQ(t->itemHeight, 30);
    EXPECT_EQ(t->mode, 6);
    EXPECT_EQ(t->listPane, nullptr);
    // The list window sits under the owner at the record's place and size.
    EXPECT_EQ(t->listWindow->parent, owner);
    EXPECT_EQ(t->listWindow->x, static_cast<f32>(static_cast<i32>(list->offsetX + 10)));
    EXPECT_EQ(t->listWindow->y, static_cast<f32>(static_cast<i32>(list->offsetY + 20)));
    EXPECT_EQ(t->listWindow->width, 60);
    EXPECT_EQ(t->listWindow->height, 90);
    EXPECT_EQ(t->VisibleColumns(), 2);
    // The content window holds the item window's objects, hidden, shifted by its record.
    MenuWindowWrap* content = t->contentWindow;
    EXPECT_EQ(content->parent, t->listWindow);
    ASSERT_NE(content->drawObjects, nullptr);
    EXPECT_EQ(content->drawObjects->count, 2);
    EXPECT_EQ(content->drawObjects->flags & MenuDrawObjectList::RootVisible, 0u);
    EXPECT_EQ(content->x, 2);
    EXPECT_EQ(content->y, 3);

    // A list whose item window is missing gets the empty one.
    MenuListDrawObject* bare = BuildList("window index=0 x=0 y=0 w=200 h=200\n"
                                         "list id=4 x=0 y=0 w=60 h=90 window=9 columns=1 rows=1\n");
    ASSERT_NE(bare, nullptr);
    ASSERT_NE(bare->table, nullptr);
    EXPECT_EQ(bare->table->itemWidth, 0);
    EXPECT_EQ(bare->table->VisibleColumns(), 0);

    // A window that lists itself, directly or through a second list, is built once.
    MenuListDrawObject* self = BuildList("window index=0 x=0 y=0 w=200 h=200\n"
                                         "list id=4 w=60 h=90 window=1 columns=1 rows=1\n"
                                         "text id=5\n"
                                         "window index=1 w=60 h=90\n"
                                         "list id=6 w=60 h=90 window=0 columns=1 rows=1\n");
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(owner->drawObjects->count, 2);
    MenuWindowWrap* inner = self->table->contentWindow;
    ASSERT_NE(inner->drawObjects, nullptr);
    ASSERT_EQ(inner->drawObjects->count, 1);
    auto* innerList = dynamic_cast<MenuListDrawObject*>(inner->drawObjects->Get(0));
    ASSERT_NE(innerList, nullptr);
    ASSERT_NE(innerList->table, nullptr);
    ASSERT_NE(innerList->table->contentWindow->drawObjects, nullptr);
    EXPECT_EQ(innerList->table->contentWindow->drawObjects->count, 2);
}

TEST_F(MenuListTest, QueuedRequestsForMissingItemsAreDropped) {
    MenuListDrawObject* list = BuildList("window index=0 x=0 y=0 w=200 h=200\n"
                                         "list id=4 x=0 y=0 w=60 h=90 window=1 columns=1 rows=2\n"
                                         "window index=1 x=0 y=0 w=60 h=45\n"
                                         "group id=1 x=0 y=0 w=60 h=45\n");
    ASSERT_NE(list, nullptr);
    MenuListDrawObject::ItemAnim anim;
    anim.item = 5;
    anim.childHash = 0x1234;
    anim.delay = 3;
    anim.name = "Focus";
    MenuListDrawObject::ItemFade fade;
    fade.item = 7;
    fade.duration = 10;
    fade.to = 1;
    MenuListDrawObject::ItemMove move;
    move.item = 1;
    move.move.active = 1;
    move.move.duration = 5;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(QueueItemAnim(list, anim));
        ASSERT_TRUE(QueueItemFade(list, fade));
        ASSERT_TRUE(QueueItemMove(list, move));
    }
    EXPECT_EQ(list->animCount, 3u);
    EXPECT_GE(list->animCapacity, 3u);
    EXPECT_EQ(list->FindItemChild(0, 0x1234), nullptr); // a record list has no item panes
    list->Update();
    EXPECT_EQ(list->animCount, 0u);
    EXPECT_EQ(list->fadeCount, 0u);
    EXPECT_EQ(list->moveCount, 0u);
    // The object's own fade still runs beside the queues.
    list->fade.duration = 2;
    list->fade.to = 0;
    list->fade.hideAtEnd = 1;
    list->SetVisible(true, true);
    list->Update();
    list->Update();
    EXPECT_EQ(list->fade.duration, 0.0f);
    EXPECT_FALSE(list->IsVisible());
}

TEST(ScrollPaneMath, ScrollToClampsToTheContentAndPositionMapsBack) {
    ScrollPaneMetrics m;
    m.content = 200;
    m.view = 50;
    m.firstLength = 100;
    m.secondLength = 20; // range 120
    EXPECT_FLOAT_EQ(ScrollPaneValueFor(m, 0), -50);
    EXPECT_FLOAT_EQ(ScrollPaneValueFor(m, 100), 35);
    EXPECT_FLOAT_EQ(ScrollPaneValueFor(m, 200), 120);
    EXPECT_FLOAT_EQ(ScrollPaneValueFor(m, 900), 120); // beyond the end: the end
    EXPECT_FLOAT_EQ(ScrollPaneValueFor(m, -30), -50); // before the start: the start
    m.offset = -35;                                   // view - offset = 85 of 170
    const ScrollPanePosition p = ScrollPaneGetPosition(m);
    EXPECT_FLOAT_EQ(p.position, 100);
    EXPECT_FLOAT_EQ(p.range, 120);
    EXPECT_FLOAT_EQ(p.scrolled, 85);
    // A range below -view is bounded there; no content scrolls nowhere.
    m.secondLength = -500;
    EXPECT_FLOAT_EQ(ScrollPaneGetPosition(m).range, -50);
    EXPECT_FLOAT_EQ(ScrollPaneGetPosition(m).position, 0);
    m.content = 0;
    EXPECT_FLOAT_EQ(ScrollPaneValueFor(m, 10), -50);
}

} // namespace

#include <utility>
#include <vector>

#include "kivo/framework/MenuSe.h"

namespace {

// Hears the list events and answers decides with `reply`.
class EventOwner : public MenuWindowWrap {
public:
    u64 Procedure(const WindowMsg& msg) override {
        if (msg.id != WindowMsgId::ListEvent) return 0;
        events.emplace_back(static_cast<int>(msg.param1), static_cast<int>(static_cast<i64>(msg.param2)));
        return reply;
    }
    std::vector<std::pair<int, int>> events;
    u64 reply = 0;
};

std::vector<int> g_sounds;
i32 RecordSound(i32 id, f32) {
    g_sounds.push_back(id);
    return 1;
}

class MenuListTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        area = std::make_unique<framework_test::AreaPool>(8, 8u << 20, "menu test");
        InitMenuSystem();
        owner = NewMenuWindow<EventOwner>();
        owner->Open(0, nullptr);
        g_menuInputState = MenuInputState{};
        g_sounds.clear();
        g_menuSePlayer = RecordSound;
    }
    void TearDown() override {
        g_menuSePlayer = DefaultMenuSe;
        g_menuInputState = MenuInputState{};
        // The menu system releases its windows' memory without running their destructors.
        std::vector<std::pair<int, int>>().swap(owner->events);
        ShutdownMenuSystem();
        area.reset();
    }
    MenuListTable* Make(i32 columns, i32 count, i32 cellHeight = 20) {
        ListTableParams p;
        p.owner = owner;
        p.columns = columns;
        p.itemCount = count;
        p.cellWidth = 40;
        p.cellHeight = cellHeight;
        MenuListTable* t = MenuListTable::Create(p);
        EXPECT_NE(t, nullptr);
        if (t != nullptr) MenuWindow::AddChild(owner, t->listWindow);
        return t;
    }

    std::unique_ptr<framework_test::AreaPool> area;
    EventOwner* owner = nullptr;
};

TEST_F(MenuListTableTest, ItemCountsRowsAndClampedPlacements) {
    MenuListTable* t = Make(3, 10);
    EXPECT_EQ(t->rows, 4);
    EXPECT_EQ(t->listWindow->width, 120.0f);
    EXPECT_EQ(t->listWindow->height, 80.0f);
    t->SetCursor(20, true);
    EXPECT_EQ(t->CurrentIndex(), 9);
    EXPECT_EQ(t->scrollRow + t->cursorRow, 3);
    EXPECT_EQ(t->scrollColumn + t->cursorColumn, 0);

    owner->events.clear();
    t->SetItemCount(0);
    EXPECT_EQ(t->rows, 0);
    EXPECT_EQ(t->listWindow->height, 20.0f) << "one cell";
    EXPECT_EQ(t->PlaceCursor(3, 0, 0, 0), 1);
    EXPECT_EQ(t->cursorRow + t->cursorColumn + t->scrollRow + t->scrollColumn, 0);
    t->MoveCursorBy(1);
    EXPECT_TRUE(owner->events.empty());
}

TEST_F(MenuListTableTest, ALongListScrollsItsView) {
    MenuListTable* t = Make(1, 20);
    t->listWindow->height = 13 * 20.0f; // 13 rows shown
    EXPECT_EQ(t->VisibleRows(), 13);
    t->SetCursor(15, true);
    EXPECT_EQ(t->scrollRow, 3);
    EXPECT_EQ(t->cursorRow, 12);
    EXPECT_EQ(t->contentWindow->y, -60.0f);
    t->PlaceCursor(1, 1, 0, 0);
    EXPECT_EQ(t->scrollRow, 0) << "mode 1 shows the list's top";
    EXPECT_EQ(t->cursorRow, 1);
    t->SetCursor(15, true);
    t->SetCursor(1, true);
    EXPECT_EQ(t->scrollRow, 1) << "a row above the view becomes its top";
    EXPECT_EQ(t->cursorRow, 0);
}

TEST_F(MenuListTableTest, PlaceCursorScrollsTheLeastThatShowsTheItem) {
    // Ten items in one column, four rows shown.
    struct Case {
        i16 scroll;
        i32 index, mode;
        i16 wantScroll, wantCursor;
    } cases[] = {
        {0, 7, 0, 4, 3},  // below the view: it ends the view
        {4, 2, 0, 2, 0},  // above: it starts the view
        {4, 2, 1, 0, 2},  // mode 1 shows the list's top when the item fits there
        {6, 1, 0, 1, 0},  //
        {4, 5, 0, 4, 1},  // inside: only the cursor moves
        {0, 20, 0, 6, 3}, // past the end: the last item
        {2, -1, 0, 0, 0}, // a negative index is the first without the pointer
    };
    for (const Case& c : cases) {
        MenuListTable* t = Make(1, 10);
        t->listWindow->height = 4 * 20.0f;
        t->scrollRow = c.scroll;
        t->cursorRow = 0;
        EXPECT_EQ(t->PlaceCursor(c.index, c.mode, 0, 0), 1);
        EXPECT_EQ(t->scrollRow, c.wantScroll) << c.scroll << " " << c.index << " " << c.mode;
        EXPECT_EQ(t->cursorRow, c.wantCursor) << c.scroll << " " << c.index << " " << c.mode;
    }

    MenuListTable* fits = Make(1, 3);
    fits->listWindow->height = 4 * 20.0f;
    fits->PlaceCursor(2, 0, 0, 0);
    EXPECT_EQ(fits->scrollRow, 0) << "rows that all fit never scroll";
    EXPECT_EQ(fits->cursorRow, 2);

    MenuListTable* flat = Make(1, 10);
    flat->itemHeight = 0;
    flat->itemWidth = 0;
    EXPECT_EQ(flat->PlaceCursor(5, 0, 0, 0), 1) << "an item size of 0 is one visible row and column";
    EXPECT_EQ(flat->scrollRow + flat->cursorRow, 5);
    EXPECT_EQ(flat->CurrentIndex(), 5);
}

TEST_F(MenuListTableTest, PlaceCursorUnderThePointer) {
    MenuListTable* t = Make(1, 10);
    t->listWindow->height = 4 * 20.0f;
    t->PlaceCursor(3, 0, 0, 0);
    const u16 before = g_menuInputState.source;
    g_menuInputState.source = InputSourcePointer;
    EXPECT_EQ(t->PlaceCursor(-1, 0, 0, 0), 0) << "the pointer takes the cursor away";
    EXPECT_EQ(t->cursorHidden, 1);
    EXPECT_EQ(t->cursorRow, 3) << "nothing else moves";
    EXPECT_EQ(t->PlaceCursor(8, 0, 0, 0), 1);
    EXPECT_EQ(t->cursorHidden, 0);
    EXPECT_EQ(t->scrollRow, 5);
    g_menuInputState.source = before;
}

TEST_F(MenuListTableTest, EventsArriveInOrderAndCanBeSuppressed) {
    MenuListTable* t = Make(1, 5);
    t->SetCursor(2, true);
    EXPECT_EQ(owner->events, (std::vector<std::pair<int, int>>{{2, 2}, {18, 0}, {17, 0}}));
    owner->events.clear();
    t->MoveCursorBy(1);
    EXPECT_EQ(owner->events, (std::vector<std::pair<int, int>>{{2, 3}}));
    owner->events.clear();
    t->Procedure(WindowMsg{WindowMsgId::CursorHalfWay});
    t->Procedure(WindowMsg{WindowMsgId::CursorArrived});
    EXPECT_EQ(owner->events, (std::vector<std::pair<int, int>>{{18, 2}, {17, 2}}));
    EXPECT_EQ(t->previousIndex, 3);

    owner->events.clear();
    t->flags |= ListFlag::EventsSuppressed;
    t->SetCursor(0, true);
    t->MoveCursorBy(2);
    EXPECT_EQ(t->Decide(), 0u);
    EXPECT_TRUE(owner->events.empty());
    EXPECT_EQ(t->CurrentIndex(), 2) << "the cursor still moves";
    EXPECT_EQ(g_sounds, (std::vector<int>{MenuSe::Decide})) << "and the decide sound still plays";
}

TEST_F(MenuListTableTest, DecidePicksItsSoundFromTheReply) {
    MenuListTable* t = Make(1, 5);
    struct Case {
        u64 reply;
        int sound;
    } cases[] = {{0, MenuSe::Decide}, {1, MenuSe::Error}, {2, MenuSe::Decide},
                 {3, MenuSe::Decide}, {4, MenuSe::Error}, {static_cast<u64>(-1), MenuSe::Error}};
    for (const Case& c : cases) {
        g_sounds.clear();
        owner->events.clear();
        owner->reply = c.reply;
        EXPECT_EQ(t->Decide(), c.reply);
        EXPECT_EQ(owner->events, (std::vector<std::pair<int, int>>{{3, 0}}));
        EXPECT_EQ(g_sounds, (std::vector<int>{c.sound})) << c.reply;
    }
    t->SetDecideSound(false);
    g_sounds.clear();
    owner->reply = 0;
    t->Decide();
    EXPECT_TRUE(g_sounds.empty());
}

TEST_F(MenuListTableTest, InputMovesWrapsDecidesAndCancels) {
    MenuListTable* t = Make(1, 3);
    t->SetCursor(0, true);
    owner->events.clear();
    g_menuInputState.trigger = MenuButton::Up;
    t->Procedure(WindowMsg{WindowMsgId::Input});
    EXPECT_EQ(t->CurrentIndex(), 2) << "a fresh press wraps";
    g_menuInputState = MenuInputState{};
    g_menuInputState.repeat = MenuButton::Down;
    t->Procedure(WindowMsg{WindowMsgId::Input});
    EXPECT_EQ(t->CurrentIndex(), 2) << "a repeat does not";
    g_menuInputState = MenuInputState{};
    g_menuInputState.trigger = MenuButton::Cancel;
    t->Procedure(WindowMsg{WindowMsgId::Input});
    g_menuInputState.trigger = MenuButton::Decide;
    t->Procedure(WindowMsg{WindowMsgId::Input});
    EXPECT_EQ(owner->events, (std::vector<std::pair<int, int>>{{1, 0}, {2, 2}, {4, 2}, {3, 2}}));
    EXPECT_EQ(g_sounds, (std::vector<int>{MenuSe::Cancel, MenuSe::Decide}));
}

// Up and down in a table of several columns keep the column: a fresh press past the first or
// last row wraps into the same column (a short last row gives the row above), a repeat stays;
// a table of one row has nowhere to go.
TEST_F(MenuListTableTest, UpAndDownKeepTheColumnOverSeveralColumns) {
    struct Case {
        int columns, items, from;
        u32 trigger, repeat;
        int to;
    } cases[] = {
        {3, 9, 1, MenuButton::Up, 0, 7},   {3, 8, 2, MenuButton::Up, 0, 5}, {3, 9, 7, MenuButton::Down, 0, 1},
        {3, 9, 1, 0, MenuButton::Up, 1},   {4, 4, 2, MenuButton::Up, 0, 2}, {4, 4, 2, MenuButton::Down, 0, 2},
        {3, 9, 4, MenuButton::Down, 0, 7},
    };
    for (const Case& c : cases) {
        MenuListTable* t = Make(c.columns, c.items);
        t->SetCursor(c.from, true);
        g_menuInputState = MenuInputState{};
        g_menuInputState.trigger = c.trigger;
        g_menuInputState.repeat = c.trigger | c.repeat;
        t->Procedure(WindowMsg{WindowMsgId::Input});
        EXPECT_EQ(t->CurrentIndex(), c.to) << c.columns << "x" << c.items << " from " << c.from;
        g_menuInputState = MenuInputState{};
    }
}

// Left and right in a grid keep the row: a fresh press past the row's first or last column
// wraps to its other end (a short last row ends at the last item), a repeat stays, and a table
// without the wrap flags stays at the edge. Each move tells the owner where it came from.
TEST_F(MenuListTableTest, LeftAndRightKeepTheRowAcrossAGrid) {
    struct Case {
        int columns, items, from;
        u32 trigger, repeat;
        u32 clearFlags;
        int to;
    } cases[] = {
        {3, 9, 4, MenuButton::Left, 0, 0, 3},
        {3, 9, 4, MenuButton::Right, 0, 0, 5},
        {3, 9, 3, MenuButton::Left, 0, 0, 5},
        {3, 9, 5, MenuButton::Right, 0, 0, 3},
        {3, 8, 6, MenuButton::Left, 0, 0, 7},
        {3, 8, 7, MenuButton::Right, 0, 0, 6},
        {3, 9, 3, 0, MenuButton::Left, 0, 3},
        {3, 9, 5, 0, MenuButton::Right, 0, 5},
        {3, 9, 2, 0, MenuButton::Left, 0, 1},
        {3, 9, 3, MenuButton::Left, 0, ListFlag::WrapLeft, 3},
        {3, 9, 5, MenuButton::Right, 0, ListFlag::WrapRight, 5},
        {4, 8, 1, MenuButton::LeftStickRight, 0, 0, 2},
    };
    for (const Case& c : cases) {
        MenuListTable* t = Make(c.columns, c.items);
        t->flags &= ~c.clearFlags;
        t->SetCursor(c.from, true);
        owner->events.clear();
        g_menuInputState = MenuInputState{};
        g_menuInputState.trigger = c.trigger;
        g_menuInputState.repeat = c.trigger | c.repeat;
        t->Procedure(WindowMsg{WindowMsgId::Input});
        EXPECT_EQ(t->CurrentIndex(), c.to) << c.columns << "x" << c.items << " from " << c.from;
        if (c.to != c.from) {
            ASSERT_GE(owner->events.size(), 2u) << c.from;
            EXPECT_EQ(owner->events[0], (std::pair<int, int>{1, c.from}));
            EXPECT_EQ(owner->events[1], (std::pair<int, int>{2, c.to}));
        } else {
            EXPECT_TRUE(owner->events.empty()) << c.from;
        }
        g_menuInputState = MenuInputState{};
    }
}

TEST_F(MenuListTableTest, PageScrollDurations) {
    MenuListTable* t = Make(1, 20, 24);
    t->listWindow->height = 48;
    t->contentWindow->height = 480; // the view is shorter than its content
    EXPECT_EQ(t->ComputeScrollDuration(4 | 0x100, 5, 0), 17);
    EXPECT_EQ(t->ComputeScrollDuration(4, 5, 0), 0);
    EXPECT_EQ(t->ComputeScrollDuration(5, 5, 0), 11);
    EXPECT_EQ(t->ComputeScrollDuration(7, 0, 0), 16);
    EXPECT_EQ(t->ComputeScrollDuration(9, 0, 0), 6);
    EXPECT_EQ(t->ComputeScrollDuration(3, 0, 0), 4);
}

} // namespace

TEST_F(MenuListTableTest, AWindowMovesBesideTheCursorsCellUnlessTheCursorIsHidden) {
    MenuListTable* t = Make(3, 10);
    EventOwner* popup = NewMenuWindow<EventOwner>();
    popup->Open(0, nullptr);
    t->SetCursor(4, true); // row 1, column 1 of 40 x 20 cells
    EXPECT_TRUE(MoveWindowToListCursor(popup, *t, 10, -5, 100, 2.0f));
    EXPECT_EQ(popup->move.x0 + popup->move.dx, 100);
    EXPECT_EQ(popup->move.y0 + popup->move.dy, 30);

    const i32 before = popup->move.dx;
    t->cursorHidden = 1;
    EXPECT_FALSE(MoveWindowToListCursor(popup, *t, 0, 0, 100, 1.0f));
    EXPECT_EQ(popup->move.dx, before);
}
