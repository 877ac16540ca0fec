#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "kivo/application/menu/EquipSelectList.h"
#include "kivo/application/menu/MenuSubCategory.h"

namespace {

using namespace Kivo::Application;

struct FillCase {
    const char* what;
    EquipListView view;
    std::vector<std::pair<int, int>> runs; // [from, to) in the order they are built
    i32 positionAfter;
};

std::vector<int> Expand(const std::vector<std::pair<int, int>>& runs) {
    std::vector<int> rows;
    for (auto [from, to] : runs)
        for (int r = from; r < to; ++r)
            rows.push_back(r);
    return rows;
}

TEST(EquipSelectListTest, OneFrameBuildsThePagesAroundCursorAndViewThenOneRollingPage) {
    const FillCase cases[] = {
        {"a list shorter than a page is built whole by the cursor's page", {8, 5, 0, 0, true}, {{0, 5}}, 4},
        {"cursor pages, then the view's page before it, then the rolling page",
         {10, 100, 40, 35, true},
         {{40, 60}, {30, 40}, {25, 30}, {60, 65}},
         65},
        {"a view at the top also builds the last page", {10, 100, 0, 0, false}, {{0, 20}, {90, 100}, {20, 30}}, 30},
        {"rows stop below the list's capacity", {10, 2000, 0, 1840, false}, {{1840, 1846}, {1830, 1840}}, 1870 % 1846},
    };
    for (const FillCase& c : cases) {
        EquipListFill fill;
        fill.Reset();
        std::vector<int> built;
        fill.FillVisibleRows(c.view, [&](int row) { built.push_back(row); });
        EXPECT_EQ(built, Expand(c.runs)) << c.what;
        EXPECT_EQ(fill.RollingPosition(), c.positionAfter) << c.what;
        EXPECT_EQ(fill.FilledCount(), static_cast<int>(built.size())) << c.what;
    }
}

TEST(EquipSelectListTest, RollingFillWrapsUntilEveryRowIsBuiltOnceAndResetStartsOver) {
    EquipListFill fill;
    fill.Reset();
    const EquipListView view{10, 57, 0, 0, false};
    std::multiset<int> built;
    for (int frame = 0; frame < 12; ++frame)
        fill.FillVisibleRows(view, [&](int row) { built.insert(row); });
    EXPECT_EQ(built.size(), 57u);
    EXPECT_EQ(std::set<int>(built.begin(), built.end()).size(), 57u) << "no row is built twice";
    EXPECT_TRUE(fill.Ready(56));
    EXPECT_FALSE(fill.Ready(57));

    fill.Reset();
    EXPECT_FALSE(fill.Ready(0));
    EXPECT_EQ(fill.RollingPosition(), -1);
    int again = 0;
    fill.FillVisibleRows({10, 0, 0, 0, true}, [&](int) { ++again; });
    fill.FillVisibleRows({0, 57, 0, 0, true}, [&](int) { ++again; });
    EXPECT_EQ(again, 0) << "an empty list or a page of no rows builds nothing";
    EXPECT_EQ(fill.RollingPosition(), -1);
}

TEST(EquipSelectListTest, TabsOfASlotListTheHeldCategoriesAfterTheAllItemsTab) {
    const int slotModes[][2] = {{1, 9}, {2, 6}, {5, 6}, {6, 7}, {0, 10}, {7, 10}};
    for (auto [slot, mode] : slotModes)
        EXPECT_EQ(EquipSlotBuilderMode(slot), mode) << "slot " << slot;

    MenuSubCategoryItemWork entries[EquipSubCategoryTableRows + 1];
    auto holding = [](std::set<int> held) { return [held](int category) { return held.count(category) != 0; }; };
    EXPECT_EQ(BuildItemSubCategories(entries, 9, holding({})), 0) << "a lone all-items tab means no bar";
    EXPECT_EQ(BuildItemSubCategories(entries, 10, holding({22, 6})), 0)
        << "mode 10 stops before category 22 and category 6 has no tab";

    ASSERT_EQ(BuildItemSubCategories(entries, 9, holding({22, 1, 12})), 4);
    const i32 ids[] = {AllItemsSubCategoryId, 1, 12, 22};
    const i32 rows[] = {167, 168, 179, 189};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(entries[k].id, ids[k]) << k;
        EXPECT_EQ(SubCategoryMenuRow(entries[k]), rows[k]) << k;
        EXPECT_EQ(SubCategoryBuilderMode(entries[k]), 9) << k;
    }
    EXPECT_EQ(BuildItemSubCategories(entries, 6, holding({1})), 0) << "other modes are not built here";
}

TEST(EquipSelectListTest, CategoryGroupsListTheirCategoriesInRowOrder) {
    const struct {
        int group;
        std::vector<u16> categories;
    } cases[] = {
        {0, {1, 2, 3, 4, 5, 7, 8, 10, 11, 12, 14, 15, 16}},
        {1, {17, 18, 19, 20, 21}},
        {2, {22, 23, 24, 25, 26, 27, 28, 29}},
        {3, {34}},
        {4, {32, 33, 35, 36, 37}},
        {6, {23, 24, 25, 26, 27, 28}},
        {9, {1, 2, 3, 4, 5, 7, 8, 10, 11, 12, 14, 15, 16, 17, 18, 19, 20, 21, 22}},
        {10, {1, 2, 3, 4, 5, 7, 8, 10, 11, 12, 14, 15, 16, 17, 18, 19, 20, 21}},
        {5, {}},
        {-1, {}},
    };
    for (const auto& c : cases) {
        u16 out[EquipSubCategoryTableRows];
        const int n = GetCategoriesOfGroup(out, c.group);
        EXPECT_EQ(std::vector<u16>(out, out + n), c.categories) << "group " << c.group;
    }
}

} // namespace
