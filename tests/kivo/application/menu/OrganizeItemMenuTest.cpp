// The item menu's list arranging against the saved order lists: pick-up, carry, put-down and
// cancel on a list without its layout.
#include <vector>

#include <gtest/gtest.h>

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
    void ShowRowInfo(int row) override { shown.push_back(row); }
    void StepMainCategory(int) override {}
    void DecideMainCategory(int) override {}
    bool CanArrange() override { return arrange; }
};

std::vector<u16> Ids(const std::vector<OrganizeItemRow>& rows) {
    std::vector<u16> out;
    for (const OrganizeItemRow& r : rows) out.push_back(r.id);
    return out;
}

class ItemListArrangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = GetProgressRecord().work.orders;
        ORDER_LISTS& o = GetProgressRecord().work.orders;
        o = ORDER_LISTS{};
        const u16 first[] = {5, 1, 2, 3, 4};
        for (int i = 0; i < 5; ++i) o.list1[i] = first[i];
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

} // namespace
