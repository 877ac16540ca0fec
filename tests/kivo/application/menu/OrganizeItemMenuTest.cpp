// The item menu's list arranging against the saved order lists: pick-up, carry, put-down and
// cancel on a list without its layout; the item commands' lists, greying and money preview;
// the tabs of a main category and the rows each keeps.
#include <vector>

#include <gtest/gtest.h>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/menu/EquipSelectList.h"
#include "kivo/application/menu/OrganizeItemMenu.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/save/OrderLists.h"
#include "kivo/framework/MenuSe.h"

using namespace Kivo::Application;

namespace {

std::vector<int> g_sounds;
i32 RecordSound(i32 id, f32) {
    g_sounds.push_back(id);
    return 1;
}

struct FakeListener : OrganizeItemListener {
    bool arrange = true;
    std::vector<int> shown;
    void OnListCancel() override {}
    void OnListLeave() override { ++leaves; }
    void ActivateList() override {}
    int leaves = 0;
    void ShowRowInfo(int row) override { shown.push_back(row); }
    void StepMainCategory(int) override {}
    void DecideMainCategory(int index) override { decided.push_back(index); }
    std::vector<int> decided;
    int MainCategoryAtPointer(f32 x, f32) override { return x < 100 ? 1 : -1; }
    bool CanArrange() override { return arrange; }
    void OpenRowCommands(int) override {}
    void OnCommand(i32) override {}
    void SuspendListPointerInput() override {}
    void ResumeListPointerInput() override {}
    void StepTab(int) override {}
    void SuspendCategoryPointerInput() override {}
    void ResumeCategoryPointerInput() override {}
    void OpenItemCommands() override {}
};

std::vector<u16> Ids(const std::vector<OrganizeItemRow>& rows) {
    std::vector<u16> out;
    for (const OrganizeItemRow& r : rows)
        out.push_back(r.id);
    return out;
}

class ItemListArrangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = GetProgressRecord().work.orders;
        ORDER_LISTS& o = GetProgressRecord().work.orders;
        o = ORDER_LISTS{};
        const u16 first[] = {5, 1, 2, 3, 4};
        for (int i = 0; i < 5; ++i)
            o.list1[i] = first[i];
        o.list2[0] = 1002;
        o.list2[1] = 1001;
        g_sounds.clear();
        Kivo::Framework::g_menuSePlayer = RecordSound;
        list.listener = &listener;
        list.rows = {{1, 1, 0}, {1001, 1, 0}, {2, 1, 0}, {1002, 1, 0}, {3, 1, 0}, {5, 1, 0}};
        SortBySavedOrder(GetProgressRecord().work.orders, list.rows);
    }
    void TearDown() override {
        Kivo::Framework::g_menuSePlayer = Kivo::Framework::DefaultMenuSe;
        GetProgressRecord().work.orders = saved;
    }
    ORDER_LISTS saved;
    FakeListener listener;
    OrganizeItemListMenu list;
};

TEST_F(ItemListArrangeTest, RowsFollowTheirOwnOrderListAndEachListStaysTogether) {
    EXPECT_EQ(Ids(list.rows), (std::vector<u16>{5, 1, 2, 3, 1002, 1001}));
}

TEST_F(ItemListArrangeTest, ACancelAfterSeveralMovesGivesTheOrderBackExactly) {
    const std::vector<u16> before = Ids(list.rows);
    list.PickUp(0);
    list.MoveArrangedRow(1);
    list.MoveArrangedRow(2);
    list.MoveArrangedRow(1);
    list.MoveArrangedRow(3);
    EXPECT_NE(Ids(list.rows), before);
    list.CancelArrange();
    EXPECT_EQ(Ids(list.rows), before);
    EXPECT_EQ(list.cursor, 0);
    EXPECT_EQ(list.state, OrganizeItemListMenu::Browse);
    EXPECT_EQ(g_sounds.front(), OrganizeItemListMenu::SePickUp);
    EXPECT_EQ(g_sounds.back(), OrganizeItemListMenu::SeCancel);
    const ORDER_LISTS& o = GetProgressRecord().work.orders;
    EXPECT_EQ(std::vector<u16>(o.list1, o.list1 + 5), (std::vector<u16>{5, 1, 2, 3, 4}));
}

TEST_F(ItemListArrangeTest, APutDownMovesTheRowInTheSavedOrderWithSound50) {
    list.PickUp(0);
    list.MoveArrangedRow(1);
    list.MoveArrangedRow(2);
    list.PutDown();
    const ORDER_LISTS& o = GetProgressRecord().work.orders;
    EXPECT_EQ(std::vector<u16>(o.list1, o.list1 + 5), (std::vector<u16>{1, 2, 5, 3, 4}));
    EXPECT_EQ(Ids(list.rows), (std::vector<u16>{1, 2, 5, 3, 1002, 1001}));
    EXPECT_EQ(list.cursor, 2);
    EXPECT_EQ(g_sounds.back(), OrganizeItemListMenu::SeCommit);
}

TEST_F(ItemListArrangeTest, APutDownOnItsOwnPlaceOrRefusedArrangingChangesNothing) {
    list.PickUp(1);
    list.MoveArrangedRow(2);
    list.MoveArrangedRow(1);
    list.PutDown();
    listener.arrange = false;
    list.PickUp(2);
    EXPECT_EQ(list.state, OrganizeItemListMenu::Browse);
    const ORDER_LISTS& o = GetProgressRecord().work.orders;
    EXPECT_EQ(std::vector<u16>(o.list1, o.list1 + 5), (std::vector<u16>{5, 1, 2, 3, 4}));
    EXPECT_EQ(g_sounds, (std::vector<int>{OrganizeItemListMenu::SePickUp, 101, 101}));
}

TEST_F(ItemListArrangeTest, AnActivatedListTakesInputAgainOnItsFifthUpdate) {
    list.Activate();
    const Kivo::Framework::WindowMsg update{Kivo::Framework::WindowMsgId::Update, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        (void)list.Procedure(update);
        EXPECT_EQ(list.state, OrganizeItemListMenu::Activating) << "update " << i + 1;
    }
    (void)list.Procedure(update);
    EXPECT_EQ(list.state, OrganizeItemListMenu::Browse);
}

TEST_F(ItemListArrangeTest, ALeavingListTellsItsListenerOnItsFifthUpdateOnce) {
    list.Leave();
    const Kivo::Framework::WindowMsg update{Kivo::Framework::WindowMsgId::Update, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        (void)list.Procedure(update);
        EXPECT_EQ(listener.leaves, 0) << "update " << i + 1;
    }
    (void)list.Procedure(update);
    EXPECT_EQ(listener.leaves, 1);
    EXPECT_EQ(list.state, OrganizeItemListMenu::Inactive);
    (void)list.Procedure(update);
    EXPECT_EQ(listener.leaves, 1);
}

TEST_F(ItemListArrangeTest, APointerPressTakesTheCategoryOfTheBarsEntryUnderItAndNothingElsewhere) {
    namespace Fw = Kivo::Framework;
    list.active = 1;
    list.state = OrganizeItemListMenu::Browse;
    Fw::PushMenuFocus(Fw::CurrentFocusStack(), &list);
    const Fw::MenuInputState saved = Fw::g_menuInputState;
    const Fw::WindowMsg input{Fw::WindowMsgId::Input, 0, 0, 0};
    const struct {
        f32 x;
        std::vector<int> decided;
    } cases[] = {{50, {1}}, {500, {}}};
    for (const auto& c : cases) {
        listener.decided.clear();
        Fw::g_menuInputState = Fw::MenuInputState{};
        Fw::g_menuInputState.source = Fw::InputSourcePointer;
        Fw::g_menuInputState.pointer.x = c.x;
        Fw::g_menuInputState.pointer.y = 60;
        Fw::g_menuInputState.pointer.trigger = Fw::PointerButton::Left;
        (void)list.Procedure(input);
        EXPECT_EQ(listener.decided, c.decided) << "at x " << c.x;
    }
    Fw::g_menuInputState = saved;
    Fw::PopMenuFocus(Fw::CurrentFocusStack(), &list);
}

TEST(ItemMoveTest, OnlyMode5MovesAndOnlyWithinOneListHoldingBoth) {
    struct Case {
        i32 mode;
        u16 moved, target;
        bool saved;
        std::vector<u16> list1;
    };
    const Case cases[] = {
        {5, 3, 1, true, {3, 1, 2, 0}},
        {10, 3, 1, false, {1, 2, 3, 0}},
        // Not in the list: taking it for the first place would move an unrelated entry.
        {5, 7, 1, false, {1, 2, 3, 0}},
        {5, 1, 1001, false, {1, 2, 3, 0}},
    };
    for (const Case& c : cases) {
        ORDER_LISTS o;
        o.list1[0] = 1;
        o.list1[1] = 2;
        o.list1[2] = 3;
        o.list2[0] = 1001;
        EXPECT_EQ(CommitItemMove(o, c.mode, c.moved, c.target), c.saved) << c.mode << " " << c.moved;
        EXPECT_EQ(std::vector<u16>(o.list1, o.list1 + 4), c.list1) << c.mode << " " << c.moved;
    }
}

std::vector<std::pair<int, int>> Commands(const ItemCommandEntry* e, int n) {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < n; ++i)
        out.push_back({e[i].value, e[i].enabled * 10 + e[i].mark});
    return out;
}

class ItemCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = g_army;
        SetItemCount(g_army, 2, 3);
        SetItemCount(g_army, 1001, 2);
    }
    void TearDown() override { g_army = saved; }
    ARMY saved;
};

TEST_F(ItemCommandTest, TheCommandListPerModeAndRowGreysSellAndTakeOffByTheRow) {
    using E = std::vector<std::pair<int, int>>;
    struct Case {
        i32 mode;
        u16 id;
        E expected; // value, enabled * 10 + mark
    };
    const Case cases[] = {
        {5, 2, {{270, 10}, {309, 10}, {308, 10}, {271, 10}, {272, 10}}},
        // Nothing owned to sell, an id of 0 and item 535 grey the sale; id 0 also the take-off.
        {5, 3, {{270, 10}, {309, 10}, {308, 10}, {271, 0}, {272, 10}}},
        {5, 0, {{270, 10}, {309, 10}, {308, 10}, {271, 0}, {272, 0}}},
        {5, 535, {{270, 10}, {309, 10}, {308, 10}, {271, 0}, {272, 10}}},
        {5, 1001, {{270, 10}, {271, 10}}},
        {10, 2, {{270, 10}}},
    };
    for (const Case& c : cases) {
        ItemCommandEntry e[5];
        const int n = BuildItemCommandList(c.mode, c.id, e);
        EXPECT_EQ(Commands(e, n), c.expected) << c.mode << " " << c.id;
    }
}

TEST(ItemCommandHelpTest, AGreyedSaleOrTakeOffTellsWhyByTheRowsItem) {
    struct Case {
        i32 command;
        u16 id;
        i32 text;
    };
    const Case cases[] = {
        {272, 535, 5081}, {272, 2, 5098}, {272, 0, 5098}, {271, 0, 5097},
        {271, 535, 5058}, {271, 2, 5005}, {270, 2, 0},    {308, 2, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ItemCommandHelpText(c.command, c.id), c.text) << c.command << " " << c.id;
}

TEST_F(ItemCommandTest, TheRowCommandsFollowTheCategoryAndMarkTheChosenView) {
    using E = std::vector<std::pair<int, int>>;
    struct Case {
        i32 category;
        u8 itemCategory;
        u16 id;
        u8 view;
        bool button;
        E expected;
    };
    const Case cases[] = {
        {0, 1, 2, 0, false, {{270, 10}, {309, 11}, {308, 10}, {271, 10}, {272, 10}}},
        {1, 1, 2, 1, false, {{270, 10}, {309, 10}, {308, 11}, {271, 10}, {272, 10}}},
        {0, 1, 2, 1, true, {{14, 10}, {87, 10}, {88, 11}}},
        // A row without an id offers no sale and no take-off.
        {2, 0, 0, 0, false, {{270, 10}, {309, 11}, {308, 10}}},
        {3, 32, 1001, 0, false, {{270, 10}, {271, 10}, {272, 10}}},
        {4, 32, 1001, 0, false, {{270, 10}, {271, 10}, {272, 10}}},
        {4, 33, 1001, 0, false, {{270, 10}, {271, 10}}},
        {4, 33, 1001, 0, true, {{14, 10}}},
        {8, 1, 2, 0, false, {}},
    };
    for (const Case& c : cases) {
        ItemCommandEntry e[5];
        const int n = BuildRowCommandList(c.category, c.itemCategory, c.id, c.view, c.button, e);
        EXPECT_EQ(Commands(e, n), c.expected) << c.category << " " << c.id << " " << c.button;
    }
}

TEST(ItemSellPreviewTest, ChoicesOneAndTwoAddWhatTheCountBringsAndChoiceZeroTakesIt) {
    EXPECT_EQ(SellMoneyPreview(1000, 40, 100, 1), 1060u);
    EXPECT_EQ(SellMoneyPreview(1000, 40, 100, 2), 1060u);
    EXPECT_EQ(SellMoneyPreview(1000, 40, 100, 0), 940u);
    EXPECT_EQ(SellMoneyPreview(1000, 40, 100, 3), 1000u);
    EXPECT_EQ(SellMoneyPreview(10, 500, 0, 0), 510u);
    EXPECT_EQ(SellMoneyPreview(10, 0, 500, 0), 0u);
    EXPECT_EQ(SellMoneyPreview(ArmyMoneyCap, 0, 500, 1), ArmyMoneyCap);
}

TEST(ItemDragScrollTest, HeldPastTheBottomItScrollsAtOnceAfterHalfASecondThenEveryTenFrames) {
    ItemDragScroll scroll;
    std::vector<int> frames;
    for (int f = 0; f < 60; ++f)
        if (scroll.Step(900, 100, 600, true, true) == 1) frames.push_back(f);
    EXPECT_EQ(frames, (std::vector<int>{0, 30, 40, 50}));
    // Back inside the list the timer starts again; above the top it scrolls up at once, unless
    // the list is at its first row.
    EXPECT_EQ(scroll.Step(300, 100, 600, true, true), 0);
    EXPECT_EQ(scroll.Step(900, 100, 600, true, true), 1);
    EXPECT_EQ(scroll.Step(100, 100, 600, true, true), -1);
    EXPECT_EQ(scroll.Step(100, 100, 600, false, true), 0);
    EXPECT_EQ(scroll.direction, ItemDragScroll::None);
}

TEST(ItemSortKindTest, AbilitiesSortByKindSixOrSevenAndItemsByKindTwo) {
    EXPECT_EQ(ItemSortKind(2, 0), 2);
    EXPECT_EQ(ItemSortKind(1001, 0), 6);
    EXPECT_EQ(ItemSortKind(1001, 1), 7);
}

TEST(ItemTakeOffTest, TakingAnItemNoUnitWearsOffStillPlaysSound14) {
    g_sounds.clear();
    Kivo::Framework::g_menuSePlayer = RecordSound;
    OrganizeItemMenu menu;
    menu.target = {7, 1, 0};
    menu.hasTarget = 1;
    menu.TakeOffAllUnits();
    Kivo::Framework::g_menuSePlayer = Kivo::Framework::DefaultMenuSe;
    EXPECT_EQ(g_sounds, (std::vector<int>{OrganizeItemMenu::SeTakenOff}));
}

} // namespace

// Item categories of the test's own: items 1 and 2 swords and bows, 3 a bow, 4 an accessory
// (category 22, no tab of its own), 5 the last armour category.
class ItemMenuTabsTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        kivo::tools::GameDataWriter w;
        auto& items = w.table(13, 152);
        const u8 categories[] = {0, 1, 2, 2, 22, 21};
        for (u32 r = 0; r < 6; ++r)
            items.setU8(r, 2, categories[r]);
        LoadGameData(w);
    }
    static std::vector<OrganizeItemRow> Rows(std::initializer_list<u16> ids) {
        std::vector<OrganizeItemRow> out;
        for (u16 id : ids)
            out.push_back({id, 1, 0});
        return out;
    }
};

TEST_F(ItemMenuTabsTest, TheTabsAreTheAllItemsTabAndTheHeldWeaponAndArmourCategoriesInTableOrder) {
    struct Case {
        std::initializer_list<u16> rows;
        std::vector<i32> tabs;
    };
    const Case cases[] = {
        {{5, 3, 1, 4, 2}, {AllItemsSubCategoryId, 1, 2, 21}},
        {{4}, {}}, // only an accessory: nothing to pick between
        {{}, {}},
    };
    for (const Case& c : cases) {
        MenuSubCategoryItemWork tabs[ItemMenuTabCount] = {};
        const int n = BuildItemMenuTabs(Rows(c.rows), tabs);
        std::vector<i32> ids;
        for (int i = 0; i < n; ++i)
            ids.push_back(tabs[i].id);
        EXPECT_EQ(ids, c.tabs);
    }
}

TEST_F(ItemMenuTabsTest, ATabKeepsItsCategorysRowsInOrderAndTheAllItemsTabKeepsEveryRow) {
    struct Case {
        i32 tab;
        std::vector<u16> kept;
    };
    const Case cases[] = {
        {2, {3, 2}}, {1, {1}}, {21, {5}}, {AllItemsSubCategoryId, {3, 1, 4, 2, 5}}, {-1, {3, 1, 4, 2, 5}}, {7, {}},
    };
    for (const Case& c : cases) {
        std::vector<OrganizeItemRow> rows = Rows({3, 1, 4, 2, 5});
        KeepTabRows(rows, c.tab);
        EXPECT_EQ(Ids(rows), c.kept) << "tab " << c.tab;
    }
}
