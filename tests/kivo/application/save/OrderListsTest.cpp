#include "kivo/application/save/OrderLists.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Kivo::Application;

namespace {

std::vector<u16> Front(const u16* list, int n) {
    return std::vector<u16>(list, list + n);
}

TEST(OrderListsTest, MovesShiftTheEntriesBetween) {
    struct Case {
        u16 moved, target;
        std::vector<u16> after;
    };
    const Case cases[] = {
        {16, 13, {11, 12, 16, 13, 14, 15, 17}}, // a at 5 onto b at 2
        {12, 15, {11, 13, 14, 15, 12, 16, 17}}, // towards the back
        {99, 14, {12, 13, 14, 11, 15, 16, 17}}, // an absent id moves the front entry
        {15, 99, {15, 11, 12, 13, 14, 16, 17}}, // onto an absent target: to the front
    };
    for (const Case& c : cases) {
        auto lists = std::make_unique<ORDER_LISTS>();
        for (int kind : {0, 1}) {
            u16* list = kind == 1 ? lists->list2 : lists->list1;
            for (u16 i = 0; i < 7; ++i)
                list[i] = u16(11 + i);
            EXPECT_EQ(lists->MoveStockEntry(kind, c.moved, c.target), 1);
            EXPECT_EQ(Front(list, 7), c.after) << c.moved << " onto " << c.target << ", kind " << kind;
        }
    }
    // List 4 is searched in its first 800 entries only.
    auto lists = std::make_unique<ORDER_LISTS>();
    lists->list4[0] = 1;
    lists->list4[1] = 2;
    lists->list4[900] = 3;
    lists->MoveList4Entry(3, 2);
    EXPECT_EQ(Front(lists->list4, 2), (std::vector<u16>{2, 1})) << "3 is past the searched part";
}

TEST(OrderListsTest, RemovingAnIdMovesTheRestUpAndClearsTheLastEntry) {
    auto lists = std::make_unique<ORDER_LISTS>();
    u16* l = lists->list3;
    for (u16 i = 0; i < 5; ++i)
        l[i] = u16(1 + i);
    l[ORDER_LISTS::List3Size - 1] = 77;
    ORDER_LISTS::RemoveFromList3(l, 2);
    EXPECT_EQ(Front(l, 5), (std::vector<u16>{1, 3, 4, 5, 0}));
    EXPECT_EQ(l[ORDER_LISTS::List3Size - 1], 0) << "the last entry becomes 0";
    ORDER_LISTS::RemoveFromList3(l, 9);
    EXPECT_EQ(Front(l, 5), (std::vector<u16>{1, 3, 4, 5, 0}));

    u16* full = lists->list2;
    for (int i = 0; i < ORDER_LISTS::List2Size; ++i)
        full[i] = u16(i + 1);
    ORDER_LISTS::RemoveFromList2(full, u16(ORDER_LISTS::List2Size));
    EXPECT_EQ(full[ORDER_LISTS::List2Size - 1], 0);
    EXPECT_EQ(full[ORDER_LISTS::List2Size - 2], ORDER_LISTS::List2Size - 1) << "only the last entry changed";
}

TEST(OrderListsTest, RemovingARosterEntryCompactsAndMarksTheRecord) {
    auto p = std::make_unique<GAME_PROGRESS_WORK>();
    const i8 slots[] = {4, 7, 2, 9};
    for (int i = 0; i < 4; ++i)
        p->rosterOrder[i].slot = slots[i];
    p->formations[1][3] = {1, 2, 7, 0};
    p->formations[4][0] = {0, 0, 7, 0};
    p->formations[4][1] = {1, 0, 2, 0};

    p->RemoveRosterEntry(-1);
    EXPECT_EQ(p->changed, 0);
    p->RemoveRosterEntry(7);
    EXPECT_EQ(p->changed, 1);
    std::vector<int> order;
    for (const ROSTER_ORDER_ENTRY& e : p->rosterOrder)
        order.push_back(e.slot);
    std::vector<int> expected(GAME_PROGRESS_WORK::RosterOrderSize, -1);
    expected[0] = 4, expected[1] = 2, expected[2] = 9;
    EXPECT_EQ(order, expected);
    EXPECT_EQ(u8(p->formations[1][3].slot), 255);
    EXPECT_EQ(u8(p->formations[4][0].slot), 255);
    EXPECT_EQ(p->formations[4][1].slot, 2);

    // An index in no order entry still compacts and marks.
    p->changed = 0;
    p->rosterOrder[0].slot = -1;
    p->RemoveRosterEntry(50);
    EXPECT_EQ(p->changed, 1);
    EXPECT_EQ(p->rosterOrder[0].slot, 2);
    EXPECT_EQ(p->rosterOrder[1].slot, 9);
    EXPECT_EQ(p->rosterOrder[2].slot, -1);
}

TEST(OrderListsTest, FormationProbesRunBottomRowFirst) {
    auto p = std::make_unique<GAME_PROGRESS_WORK>();
    int out[12];
    p->GetFormationSlots(0, out);
    for (int v : out)
        EXPECT_EQ(v, -1);
    p->formations[2][0] = {0, 2, 5, 0};
    p->formations[2][1] = {3, 0, 6, 0};
    p->formations[2][2] = {1, 1, -1, 0}; // an empty cell is not found
    p->formations[2][3] = {1, 1, 8, 0};
    p->GetFormationSlots(2, out);
    EXPECT_EQ(std::vector<int>(out, out + 12), (std::vector<int>{5, -1, -1, -1, -1, 8, -1, -1, -1, -1, -1, 6}));
    EXPECT_EQ(FindGridCell(*p, 2, 1, 1), &p->formations[2][3]);
    EXPECT_EQ(FindGridCell(*p, 9, 1, 1), nullptr);
    EXPECT_EQ(p->FindFormationCellBySlot(2, 6), &p->formations[2][1]);
}

} // namespace
